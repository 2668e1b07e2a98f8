/// @file
/// Map-aware object operations: placing ships and minefields on a map that may
/// wrap around, and finding ships, planets and minefields at a point or within
/// a reach.
///
/// Coordinates and distances are signed 16-bit values; a stored position is
/// read as such. The ship operations check the ship number and the slot's use
/// as every ship accessor does, the minefield operations the slot number, and
/// end the run through KitAssert on misuse. The list queries write the numbers
/// they find, in ascending order and followed by a 0, into one module-owned
/// list of 501 entries and return it; the next list query overwrites it.
#pragma once

#include <cstdint>

namespace hostkit {

// ---- Ship and minefield placement ------------------------------------------
///@{
/// Moves the ship (a coordinate above 10000 becomes 10000, then it is wrapped)
/// and keeps its waypoint; returns the new waypoint distance.
int16_t SetShipX(uint16_t ship, int16_t x);
int16_t SetShipY(uint16_t ship, int16_t y);
///@}
///@{
/// Stores the distance the short way round and returns what was stored.
int16_t SetShipWaypointDx(uint16_t ship, int16_t dx);
int16_t SetShipWaypointDy(uint16_t ship, int16_t dy);
///@}
/// Brings the position into the map, keeping the waypoint; writes only an axis
/// whose coordinate changes.
void WrapShipPosition(uint16_t ship);
/// Wraps x and y of slot 1 to 500 into the map; returns the new y.
int16_t NormalizeMinefieldPosition(uint16_t slot);
/// With wrapping on, every ship in use and every present minefield is wrapped;
/// with it off nothing is written.
void WrapAllPositions();

// ---- Location queries ------------------------------------------------------
/// Ships in use exactly at (x, y), compared without wrapping.
const uint16_t* ShipsAt(int16_t x, int16_t y);
/// Ships in use exactly at the planet's coordinates.
const uint16_t* ShipsAtPlanet(uint16_t planet);
/// The lowest present planet exactly at the ship's position; 0 if none.
uint16_t PlanetAtShip(uint16_t ship);
/// The highest present planet within GravityWellRange on both axes (and, with
/// RoundGravityWells, within that distance); 0 if none.
uint16_t PlanetInGravityWell(int16_t x, int16_t y);
/// Present planets within distance r, the short way round.
const uint16_t* PlanetsWithin(int16_t x, int16_t y, uint16_t r);
/// Reach r rounded to the nearest whole number; a negative or undefined r
/// finds nothing, a reach beyond the largest distance on the map finds all.
const uint16_t* ShipsWithin(int16_t x, int16_t y, double r);
/// Present minefields whose radius (fraction dropped) plus `extra` reaches the
/// point.
const uint16_t* MinefieldsCovering(int16_t x, int16_t y, uint16_t extra);
/// As MinefieldsCovering with `extra` 0.
const uint16_t* MinefieldsAt(int16_t x, int16_t y);
/// Present minefields reached from the slot's centre by their radius plus its
/// own; a present minefield finds itself.
const uint16_t* MinefieldsOverlapping(uint16_t slot);

// ---- Result list -----------------------------------------------------------
/// Cleanup: frees the list and marks it absent.
void FreeQueryResultList();

}  // namespace hostkit
