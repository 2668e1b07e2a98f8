#include "kit/ext/enum.h"

#include <cstdint>
#include <limits>

#include "kit/config/pconfig.h"
#include "kit/core/lifecycle.h"
#include "kit/core/limits.h"
#include "kit/core/message.h"
#include "kit/data/mines.h"
#include "kit/data/planet.h"
#include "kit/data/ship.h"
#include "kit/data/xyplan.h"
#include "kit/ext/mapgeom.h"

namespace hostkit {

namespace {

// The query list has room for the largest object table.
constexpr uint16_t kListCapacity = MaxShips;
constexpr int16_t kLargestCoordinate = static_cast<int16_t>(MaxCoordinate);
// Beyond the farthest two points of the 16-bit plane (65535 * sqrt 2 apart).
constexpr uint32_t kWholePlane = 131072;

// 500 numbers and the closing 0.
uint16_t* Results = nullptr;

struct Axis {
    int16_t (*Wrap)(int16_t);
    int16_t (*WrapDifference)(int16_t);
    int16_t MapGeometry::*Period;
};

constexpr Axis kAxisX{WrapX, WrapDx, &MapGeometry::Width};
constexpr Axis kAxisY{WrapY, WrapDy, &MapGeometry::Height};

// The difference of two 16-bit coordinates needs 17 bits. On a wrapping axis
// whole periods come off first, so the geometry's 16-bit reduction sees a
// value equivalent to the exact one; otherwise it stays exact.
int32_t ShortOffset(int32_t d, const Axis& axis) {
    const MapGeometry* g = GetMapGeometry();
    const int32_t period = g->*axis.Period;
    if (!g->WrapEnabled || period <= 0) return d;
    constexpr int32_t kLow = std::numeric_limits<int16_t>::min();
    constexpr int32_t kHigh = std::numeric_limits<int16_t>::max();
    if (d > kHigh) d -= (d - kHigh + period - 1) / period * period;
    if (d < kLow) d += (kLow - d + period - 1) / period * period;
    return axis.WrapDifference(static_cast<int16_t>(d));
}

uint32_t AxisDistance(int16_t from, int16_t to, const Axis& axis) {
    int32_t d = ShortOffset(int32_t{to} - from, axis);
    return static_cast<uint32_t>(d < 0 ? -d : d);
}

// A stored coordinate, read as the signed value it stands for.
int16_t Signed(uint16_t coordinate) { return static_cast<int16_t>(coordinate); }

// Squares of distances up to 17 bits overflow 32 bits, so the sum is 64-bit.
int IsWithinReach(int16_t x, int16_t y, uint16_t cx, uint16_t cy, uint32_t reach) {
    uint64_t dx = AxisDistance(x, Signed(cx), kAxisX);
    uint64_t dy = AxisDistance(y, Signed(cy), kAxisY);
    if (dx > reach || dy > reach) return 0;
    return dx * dx + dy * dy <= uint64_t{reach} * reach;
}

// Moves one axis to `to` and points the distance from there at the old
// waypoint, taken exactly so that a distance reaching past the 16-bit range
// still names the same place on a wrapping map.
void Place(uint16_t& position, int16_t& distance, int16_t to, const Axis& axis) {
    int32_t waypoint = int32_t{Signed(position)} + distance;
    position = static_cast<uint16_t>(to);
    distance = static_cast<int16_t>(ShortOffset(waypoint - to, axis));
}

void WrapAxis(uint16_t& position, int16_t& distance, const Axis& axis) {
    int16_t wrapped = axis.Wrap(Signed(position));
    if (wrapped != Signed(position)) Place(position, distance, wrapped, axis);
}

// Collects the numbers of one list query into the module's list.
struct ResultWriter {
    uint16_t* List;
    uint16_t Count = 0;

    ResultWriter() : List(Results) {
        if (!List) {
            List = Results =
                static_cast<uint16_t*>(AllocZeroed(kListCapacity + 1, sizeof(uint16_t)));
            AddCleanupOnce(FreeQueryResultList);
        }
    }
    void Add(uint16_t number) {
        KIT_REQUIRE(Count < kListCapacity);
        List[Count++] = number;
    }
    const uint16_t* Finish() {
        List[Count] = 0;
        return List;
    }
};

}  // namespace

// ---- Ship and minefield placement ------------------------------------------

int16_t SetShipX(uint16_t ship, int16_t x) {
    if (x > kLargestCoordinate) x = kLargestCoordinate;
    ShipRecord* s = ShipRecordOf(ship);
    Place(s->X, s->WaypointDx, WrapX(x), kAxisX);
    return s->WaypointDx;
}

int16_t SetShipY(uint16_t ship, int16_t y) {
    if (y > kLargestCoordinate) y = kLargestCoordinate;
    ShipRecord* s = ShipRecordOf(ship);
    Place(s->Y, s->WaypointDy, WrapY(y), kAxisY);
    return s->WaypointDy;
}

int16_t SetShipWaypointDx(uint16_t ship, int16_t dx) {
    ShipRecord* s = ShipRecordOf(ship);
    s->WaypointDx = WrapDx(dx);
    return s->WaypointDx;
}

int16_t SetShipWaypointDy(uint16_t ship, int16_t dy) {
    ShipRecord* s = ShipRecordOf(ship);
    s->WaypointDy = WrapDy(dy);
    return s->WaypointDy;
}

void WrapShipPosition(uint16_t ship) {
    ShipRecord* s = ShipRecordOf(ship);
    WrapAxis(s->X, s->WaypointDx, kAxisX);
    WrapAxis(s->Y, s->WaypointDy, kAxisY);
}

int16_t NormalizeMinefieldPosition(uint16_t slot) {
    MinefieldRecord* m = MinefieldRecordOf(slot);
    int16_t x = WrapX(Signed(m->X));
    int16_t y = WrapY(Signed(m->Y));
    m->X = static_cast<uint16_t>(x);
    m->Y = static_cast<uint16_t>(y);
    return y;
}

void WrapAllPositions() {
    if (!GetMapGeometry()->WrapEnabled) return;
    for (uint16_t ship = 1; ship <= MaxShips; ++ship)
        if (IsShipInUse(ship)) WrapShipPosition(ship);
    for (uint16_t slot = 1; slot <= MaxMinefields; ++slot)
        if (IsMinefieldPresent(slot)) NormalizeMinefieldPosition(slot);
}

// ---- Location queries ------------------------------------------------------

const uint16_t* ShipsAt(int16_t x, int16_t y) {
    ResultWriter found;
    for (uint16_t ship = 1; ship <= MaxShips; ++ship) {
        if (!IsShipInUse(ship)) continue;
        const ShipRecord* s = ShipRecordOf(ship);
        if (Signed(s->X) == x && Signed(s->Y) == y) found.Add(ship);
    }
    return found.Finish();
}

const uint16_t* ShipsAtPlanet(uint16_t planet) {
    int16_t x = Signed(PlanetX(planet));
    int16_t y = Signed(PlanetY(planet));
    return ShipsAt(x, y);
}

uint16_t PlanetAtShip(uint16_t ship) {
    uint16_t x = ShipX(ship);
    uint16_t y = ShipY(ship);
    for (uint16_t planet = 1; planet <= MaxPlanets; ++planet)
        if (IsPlanetPresent(planet) && PlanetX(planet) == x && PlanetY(planet) == y) return planet;
    return 0;
}

uint16_t PlanetInGravityWell(int16_t x, int16_t y) {
    KIT_REQUIRE(HostConfig);
    const uint64_t range = HostConfig->GravityWellRange;
    const int round = HostConfig->RoundGravityWells != 0;
    for (uint16_t planet = MaxPlanets; planet >= 1; --planet) {
        if (!IsPlanetPresent(planet)) continue;
        uint64_t dx = AxisDistance(x, Signed(PlanetX(planet)), kAxisX);
        uint64_t dy = AxisDistance(y, Signed(PlanetY(planet)), kAxisY);
        if (dx > range || dy > range) continue;
        if (round && dx * dx + dy * dy > range * range) continue;
        return planet;
    }
    return 0;
}

const uint16_t* PlanetsWithin(int16_t x, int16_t y, uint16_t r) {
    ResultWriter found;
    for (uint16_t planet = 1; planet <= MaxPlanets; ++planet)
        if (IsPlanetPresent(planet) && IsWithinReach(x, y, PlanetX(planet), PlanetY(planet), r))
            found.Add(planet);
    return found.Finish();
}

const uint16_t* ShipsWithin(int16_t x, int16_t y, double r) {
    ResultWriter found;
    // A negative or undefined reach stands for no place at all.
    if (!(r >= 0)) return found.Finish();
    const double rounded = r + 0.5;
    const uint32_t reach = rounded >= kWholePlane ? kWholePlane : static_cast<uint32_t>(rounded);
    for (uint16_t ship = 1; ship <= MaxShips; ++ship) {
        if (!IsShipInUse(ship)) continue;
        const ShipRecord* s = ShipRecordOf(ship);
        if (IsWithinReach(x, y, s->X, s->Y, reach)) found.Add(ship);
    }
    return found.Finish();
}

const uint16_t* MinefieldsCovering(int16_t x, int16_t y, uint16_t extra) {
    ResultWriter found;
    for (uint16_t slot = 1; slot <= MaxMinefields; ++slot) {
        if (!IsMinefieldPresent(slot)) continue;
        // The radius is below 65536, so radius + extra needs 17 bits.
        uint32_t reach = static_cast<uint32_t>(MinefieldRadius(slot)) + extra;
        if (IsWithinReach(x, y, MinefieldX(slot), MinefieldY(slot), reach)) found.Add(slot);
    }
    return found.Finish();
}

const uint16_t* MinefieldsAt(int16_t x, int16_t y) { return MinefieldsCovering(x, y, 0); }

const uint16_t* MinefieldsOverlapping(uint16_t slot) {
    int16_t x = Signed(MinefieldX(slot));
    int16_t y = Signed(MinefieldY(slot));
    return MinefieldsCovering(x, y, static_cast<uint16_t>(MinefieldRadius(slot)));
}

// ---- Result list -----------------------------------------------------------

void FreeQueryResultList() {
    KitFree(Results);
    Results = nullptr;
}

}  // namespace hostkit
