/// @file
/// Planet and starbase transfers: changes of a planet and its starbase made
/// together, so that the starbase build queue of the auxiliary data stays in
/// step with the build orders.
///
/// Both end the run through KitAssert for a planet the planet or starbase
/// accessors would refuse.
#pragma once

#include <cstdint>

namespace hostkit {

/// The planet (1 to 500, in use) gets the new owner. Its starbase, if it has
/// one, loses its build order, its queue entry and its stored hulls, and takes
/// the new owner unless that is 0.
void TransferPlanet(uint16_t planet, uint32_t owner);
/// The starbase (present) gets no build order (hull slot 0; the other values
/// stay) and leaves the build queue.
void CancelStarbaseBuild(uint16_t planet);

}  // namespace hostkit
