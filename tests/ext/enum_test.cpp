/*
 * Tests the map-geometry calls that move ships, wrap positions and list the ships, planets or
 * minefields near a point. A typical test sets the map shape with Configure, fills the kit's
 * record tables through small helpers, makes a call and compares accessor values or a result list.
 * Tables and configuration are state shared by the whole process, so tests that vary the map shape
 * restart the kit before each case, then configure and fill it again. List queries share one
 * zero-terminated buffer, which is copied into a vector before a later query replaces it. The last
 * tests pass bad numbers and compare the text of the check that fails.
 */
#include "kit/ext/enum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "kit/config/pconfig.h"
#include "kit/data/mines.h"
#include "kit/data/planet.h"
#include "kit/data/ship.h"
#include "kit/data/xyplan.h"
#include "kit/ext/mapgeom.h"
#include "tests/support/datacheck.h"
#include "tests/support/kittest.h"

using namespace hostkit;

namespace {

using List = std::vector<uint16_t>;

// The bound allows indexes 0 to 500, enough for 500 results and the ending zero. A list without
// its zero gives 501 numbers and a failed comparison instead of a read that runs on.
List Numbers(const uint16_t* list) {
    List numbers;
    for (size_t i = 0; i <= 500 && list[i] != 0; ++i) numbers.push_back(list[i]);
    return numbers;
}

// Coordinates are stored modulo 65536, so -50 becomes 65486, and the geometry calls read the
// stored value as a signed 16-bit number. An owner of 0 leaves the slot free although its number
// is set; that is how the tests plant ships that must be passed over.
void AddShip(uint16_t n, int32_t x, int32_t y, int16_t dx = 0, int16_t dy = 0, uint32_t owner = 1) {
    ShipRecord s{};
    s.ShipNumber = n;
    s.Owner = owner;
    s.X = static_cast<uint16_t>(x);
    s.Y = static_cast<uint16_t>(y);
    s.WaypointDx = dx;
    s.WaypointDy = dy;
    PutShipRecord(n, &s);
}

// `number` 0 leaves the slot without a planet.
void AddPlanet(uint16_t n, int32_t x, int32_t y, uint16_t number = 1) {
    // A planet is spread over two tables, its position here and its record below. The position is
    // written even for an empty slot, so a query that looked at positions alone would report a
    // planet that is not there.
    PlanetLocationTable()[n] =
        PlanetLocation{static_cast<uint16_t>(x), static_cast<uint16_t>(y), 0};
    PlanetRecord p{};
    p.Number = number ? n : 0;
    PutPlanetRecord(n, &p);
}

// `units` sets the size of the field: the radius is the square root cut to a whole number, so 100
// units reach 10 and 99 reach 9. With 0 units the slot counts as empty, whatever its position.
void AddMinefield(uint16_t n, int32_t x, int32_t y, uint32_t units) {
    MinefieldRecord m{static_cast<uint16_t>(x), static_cast<uint16_t>(y), 1, units, 0};
    PutMinefieldRecord(n, &m);
}

// Wrapping around 1000..3000 on both axes (width 2000) or none.
class MapObjectTest : public KitTest {
protected:
    // Must run before the first geometry call of a test.
    void Configure(int wrap, uint16_t wellRange = 3, int roundWells = 0) {
        HostConfig->AllowWraparoundMap = wrap;
        // With a width of 2000, an offset beyond 1000 is shorter the other way round; many of the
        // expected values below rest on that.
        const uint16_t rect[4] = {1000, 1000, 3000, 3000};
        memcpy(HostConfig->WraparoundRectangle, rect, sizeof rect);
        HostConfig->GravityWellRange = wellRange;
        HostConfig->RoundGravityWells = roundWells;
    }
};

// ---- Moving ships ----------------------------------------------------------

TEST_F(MapObjectTest, MovingAShipKeepsItsWaypoint) {
    // `wantDx` is both what the setter returns and the distance stored afterwards. The waypoint
    // stays fixed while the ship moves, so the new distance is old position plus old distance
    // minus new position.
    struct Case {
        int wrap;
        int16_t x, dx, to;
        int16_t wantX, wantDx;
    };
    // Two rows traced: 100 + 30000 puts the waypoint at 30100, and 30100 + 30000 = 60100 reads as
    // -5436 in 16 bits. With wrapping, 2000 + 32000 - 1000 = 33000 must be reduced at full width
    // to 1000; cut to 16 bits first, it would be -32536 and end as -536. A difference of exactly
    // half the width keeps its sign, hence both 1000 and -1000 in the last rows.
    const Case cases[] = {
        {0, 9000, 2000, 12000, 10000, 1000},  // limited to 10000, waypoint 11000 kept
        {0, 500, 0, 32767, 10000, -9500},
        {0, 500, -100, -50, -50, 450},           // negative values pass
        {0, 100, 30000, -30000, -30000, -5436},  // waypoint as a 16-bit sum
        {1, 2000, 500, 3500, 1500, 1000},
        {1, 2000, 0, 12000, 2000, 0},    // the wrap of 10000
        {1, 2900, 200, 1050, 1050, 50},  // waypoint 3100 lies 50 past 1050 the short way
        {1, 1500, 0, 500, 2500, -1000},
        // Waypoint 34000 stands for 2000; from 1000 that is +1000, not the
        // value a 16-bit difference would give.
        {1, 2000, 32000, 1000, 1000, 1000},
        {1, 1000, -32000, 2000, 2000, -1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "wrap " << c.wrap << " x " << c.x << " dx " << c.dx << " to " << c.to);
        // Configure needs a started kit and must come before the first geometry call, so changing
        // `wrap` between rows takes a restart.
        KitShutdown();
        KitStartup();
        Configure(c.wrap);
        // The two ships mirror each other: ship 1 has the case on x, ship 2 on y. The values 2222
        // and 7 sit on the other axis and must come through unchanged, which shows that a setter
        // leaves that axis alone.
        AddShip(1, c.x, 2222, c.dx, 7);
        AddShip(2, 2222, c.x, 7, c.dx);
        EXPECT_EQ(SetShipX(1, c.to), c.wantDx);
        EXPECT_EQ(static_cast<int16_t>(ShipX(1)), c.wantX);
        EXPECT_EQ(ShipWaypointDx(1), c.wantDx);
        EXPECT_EQ(ShipY(1), 2222);
        EXPECT_EQ(ShipWaypointDy(1), 7);
        EXPECT_EQ(SetShipY(2, c.to), c.wantDx);
        EXPECT_EQ(static_cast<int16_t>(ShipY(2)), c.wantX);
        EXPECT_EQ(ShipWaypointDy(2), c.wantDx);
        EXPECT_EQ(ShipX(2), 2222);
        EXPECT_EQ(ShipWaypointDx(2), 7);
    }
}

// The setter returns what it stored. For a width of 2000, 1500 becomes -500, -1200 becomes 800,
// and -32768 becomes -768 after adding 16 widths; exactly 1000 either way is kept. With wraparound
// off the value is stored as given.
TEST_F(MapObjectTest, WaypointDistancesAreStoredTheShortWayRound) {
    struct Case {
        int wrap;
        int16_t in, out;
    };
    for (Case c :
         {Case{1, 1500, -500}, Case{1, -1200, 800}, Case{1, 1000, 1000}, Case{1, -1000, -1000},
          Case{1, -32768, -768}, Case{0, 1500, 1500}, Case{0, -32768, -32768}}) {
        KitShutdown();
        KitStartup();
        Configure(c.wrap);
        AddShip(4, 2000, 2000, 11, 12);
        EXPECT_EQ(SetShipWaypointDx(4, c.in), c.out) << c.in;
        EXPECT_EQ(ShipWaypointDx(4), c.out);
        EXPECT_EQ(ShipWaypointDy(4), 12);
        EXPECT_EQ(SetShipWaypointDy(4, c.in), c.out) << c.in;
        EXPECT_EQ(ShipWaypointDy(4), c.out);
        EXPECT_EQ(ShipWaypointDx(4), c.out);
    }
}

// Position and distance of an axis are rewritten together or not at all. Ship 1 moves from x 3500
// to 1500 and its waypoint from 3600 to 1600, so dx stays 100, while its dy of 1500 is not
// shortened to -500 because y was already inside.
TEST_F(MapObjectTest, WrappingAShipRewritesOnlyTheAxesThatMove) {
    Configure(1);
    AddShip(1, 3500, 2000, 100, 1500);  // y inside: its long distance stays
    AddShip(2, 500, 3200, -600, 0);
    AddShip(3, -1000, 40000, 0, 0);  // stored 64536 and 40000 read as signed
    WrapShipPosition(1);
    EXPECT_EQ(ShipX(1), 1500);
    EXPECT_EQ(ShipWaypointDx(1), 100);
    EXPECT_EQ(ShipY(1), 2000);
    EXPECT_EQ(ShipWaypointDy(1), 1500);
    WrapShipPosition(2);
    EXPECT_EQ(ShipX(2), 2500);
    EXPECT_EQ(ShipWaypointDx(2), -600);
    EXPECT_EQ(ShipY(2), 1200);
    EXPECT_EQ(ShipWaypointDy(2), 0);
    WrapShipPosition(3);
    EXPECT_EQ(ShipX(3), 1000);
    EXPECT_EQ(ShipWaypointDx(3), 0);
    EXPECT_EQ(ShipY(3), 2464);  // -25536 + 14 * 2000
    EXPECT_EQ(ShipWaypointDy(3), 0);
}

TEST_F(MapObjectTest, MinefieldPositionsAreWrapped) {
    Configure(1);
    AddMinefield(5, 3500, 500, 0);  // the slot need not hold a minefield
    // The returned number is the wrapped y coordinate, not a status: 500 + 2000 = 2500. The call
    // below returns y as well, although x needs no change there.
    EXPECT_EQ(NormalizeMinefieldPosition(5), 2500);
    EXPECT_EQ(MinefieldX(5), 1500);
    EXPECT_EQ(MinefieldY(5), 2500);
    AddMinefield(6, 2000, 40000, 9);
    EXPECT_EQ(NormalizeMinefieldPosition(6), 2464);
    EXPECT_EQ(MinefieldX(6), 2000);
}

// A free ship slot off the map is among the fixtures: wrapping it would end
// the run, so each pass shows that only ships in use are visited.
void AddWrapFixtures() {
    AddShip(1, 3500, 500, 1500, -1500);
    AddShip(2, 2000, 2000, 1500, 0);
    AddShip(3, 3500, 3500, 0, 0, /*owner=*/0);
    // Slot 500 is the last one, for ships and minefields alike, so a pass that stops one short
    // shows up. Here y 60000 reads as -5536.
    AddShip(500, -5, 60000, 0, 0);
    AddMinefield(1, 3500, 3500, 100);
    AddMinefield(2, 3500, 3500, 0);
    AddMinefield(500, 999, 3001, 1);
}

TEST_F(MapObjectTest, WrapAllPositionsWritesNothingWithWraparoundOff) {
    Configure(0);
    AddWrapFixtures();
    // The vector has 501 entries so that minefield numbers can index it directly; entry 0 stays
    // unused.
    std::vector<Bytes> ships, mines(501);
    // Whole encoded records are compared, so a write to an encoded field other than the position
    // would show too. Ship 3 is free and is checked through IsShipInUse instead.
    for (uint16_t n : NumberList{1, 2, 500})
        ships.push_back(EncodeRecord(ShipRecordLayout, *ShipRecordOf(n)));
    for (uint16_t n = 1; n <= 500; ++n)
        mines[n] = EncodeRecord(MinefieldRecordLayout, *MinefieldRecordOf(n));
    WrapAllPositions();
    size_t i = 0;
    for (uint16_t n : NumberList{1, 2, 500})
        EXPECT_EQ(EncodeRecord(ShipRecordLayout, *ShipRecordOf(n)), ships[i++]) << n;
    for (uint16_t n = 1; n <= 500; ++n)
        ASSERT_EQ(EncodeRecord(MinefieldRecordLayout, *MinefieldRecordOf(n)), mines[n])
            << "minefield " << n;
    EXPECT_EQ(IsShipInUse(3), 0);
}

// Ship 1 needs both axes wrapped, and its distances are shortened along with them: 1500 becomes
// -500 and -1500 becomes 500. Ship 2 also has a dx of 1500 but lies inside, so its record must
// stay identical to the last byte. Minefield 500 starts one step outside each edge, at 999 and
// 3001.
TEST_F(MapObjectTest, WrapAllPositionsWrapsShipsInUseAndPresentMinefields) {
    Configure(1);
    AddWrapFixtures();
    const Bytes inside = EncodeRecord(ShipRecordLayout, *ShipRecordOf(2));
    WrapAllPositions();
    EXPECT_EQ(ShipX(1), 1500);
    EXPECT_EQ(ShipWaypointDx(1), -500);
    EXPECT_EQ(ShipY(1), 2500);
    EXPECT_EQ(ShipWaypointDy(1), 500);
    EXPECT_EQ(EncodeRecord(ShipRecordLayout, *ShipRecordOf(2)), inside)
        << "inside the map: untouched";
    EXPECT_EQ(ShipX(500), 1995);
    EXPECT_EQ(ShipY(500), 2464);  // -5536 + 4 * 2000
    EXPECT_EQ(MinefieldX(1), 1500);
    EXPECT_EQ(MinefieldY(1), 1500);
    EXPECT_EQ(MinefieldX(2), 3500) << "empty minefield slot untouched";
    EXPECT_EQ(MinefieldX(500), 2999);
    EXPECT_EQ(MinefieldY(500), 1001);
    EXPECT_EQ(IsShipInUse(3), 0);
}

// ---- Exact positions -------------------------------------------------------

TEST_F(MapObjectTest, ExactPositionsAreComparedWithoutWrapping) {
    // Wraparound is switched on deliberately: x 1000 and x 3000 are the same column then, and an
    // exact match must still tell them apart.
    Configure(1);
    AddShip(2, 3000, 2000);
    AddShip(7, 3000, 2000);
    AddShip(8, 3000, 2000, 0, 0, /*owner=*/0);
    AddShip(9, 1000, 2000);  // the same column of the torus, not the same point
    AddShip(10, -50, 2000);
    EXPECT_EQ(Numbers(ShipsAt(3000, 2000)), (List{2, 7}));
    EXPECT_EQ(Numbers(ShipsAt(1000, 2000)), (List{9}));
    EXPECT_EQ(Numbers(ShipsAt(-50, 2000)), (List{10}));
    EXPECT_EQ(Numbers(ShipsAt(3000, 2001)), List{});

    AddPlanet(30, 3000, 2000);
    AddPlanet(40, 1000, 2000);
    EXPECT_EQ(Numbers(ShipsAtPlanet(30)), (List{2, 7}));
    EXPECT_EQ(Numbers(ShipsAtPlanet(40)), (List{9}));
    AddPlanet(41, 2500, 2500);
    EXPECT_EQ(Numbers(ShipsAtPlanet(41)), List{});
}

// The result follows planet numbers, not the order of adding: 9 is added before 5 at the same
// point, yet 5 wins. Number 2 is lower still but its slot is empty.
TEST_F(MapObjectTest, PlanetAtShipIsTheLowestPresentPlanetThere) {
    Configure(1);
    AddShip(1, 2000, 2000);
    AddShip(2, 3000, 2000);
    AddShip(3, 4000, 2000);
    AddPlanet(2, 2000, 2000, /*number=*/0);  // slot without a planet
    AddPlanet(9, 2000, 2000);
    AddPlanet(5, 2000, 2000);
    AddPlanet(6, 1000, 2000);  // same torus column as ship 2, not the same point
    AddPlanet(7, 4000, 2000);  // outside the map: not present
    EXPECT_EQ(PlanetAtShip(1), 5);
    EXPECT_EQ(PlanetAtShip(2), 0);
    EXPECT_EQ(PlanetAtShip(3), 0);
}

// ---- Gravity wells ---------------------------------------------------------

TEST_F(MapObjectTest, GravityWellsSquareAndRound) {
    struct Case {
        int round;
        int32_t px, py;  // planet, seen from (1001, 2000)
        int inWell;
    };
    // With a range of 3, a square well tests each axis alone and a round one the true distance.
    // Offsets of 3 and 3 pass the square test, but their distance of 4.24 fails the round one; 2
    // and 2 give 2.83 and pass both. A planet at x 2998 is 3 from 1001 across the edge.
    const Case cases[] = {
        {0, 1004, 2003, 1}, {1, 1004, 2003, 0}, {0, 1004, 2000, 1},
        {1, 1004, 2000, 1}, {1, 1001, 1997, 1}, {0, 998, 1997, 0},  // 998 lies outside the map
        {0, 1001, 1997, 1}, {1, 1003, 2002, 1}, {0, 1005, 2000, 0},
        {1, 1005, 2000, 0}, {0, 1001, 2004, 0}, {0, 1001, 2000, 1},
        {0, 2998, 2003, 1}, {1, 2998, 2003, 0}, {1, 2999, 2002, 1},  // round the edge
        {0, 2997, 2000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "round " << c.round << " planet " << c.px << "," << c.py);
        KitShutdown();
        KitStartup();
        Configure(1, 3, c.round);
        AddPlanet(17, c.px, c.py);
        EXPECT_EQ(PlanetInGravityWell(1001, 2000), c.inWell ? 17 : 0);
    }
}

// Where wells overlap the highest number wins, the opposite of PlanetAtShip. At (104, 100), planet
// 40 is 2 away on both axes and qualifies, yet 300 is given; at (98, 100) planet 40 is 4 away on
// x, which leaves 12.
TEST_F(MapObjectTest, GravityWellGivesTheHighestQualifyingPlanet) {
    Configure(0, 3, 0);
    AddPlanet(12, 100, 100);
    AddPlanet(40, 102, 98);
    AddPlanet(41, 101, 101, /*number=*/0);
    AddPlanet(300, 105, 100);
    EXPECT_EQ(PlanetInGravityWell(101, 100), 40);
    EXPECT_EQ(PlanetInGravityWell(98, 100), 12);
    EXPECT_EQ(PlanetInGravityWell(104, 100), 300);
    EXPECT_EQ(PlanetInGravityWell(200, 200), 0);
}

// ---- Reaches ---------------------------------------------------------------

TEST_F(MapObjectTest, ShipsWithinRoundsTheReach) {
    Configure(0);
    const int16_t x = 500, y = 500;
    AddShip(1, x, y);
    AddShip(2, x + 2, y);
    AddShip(3, x, y - 3);
    AddShip(4, x + 2, y + 2);  // 2.83 away
    AddShip(5, x + 3, y + 1);  // 3.16 away
    AddShip(6, x + 1, y, 0, 0, /*owner=*/0);
    struct Case {
        double r;
        List want;
    };
    // The reach is rounded to the nearest whole number, halves upward, and then compared with the
    // unrounded distance: 2.5 becomes 3 and takes in the ship at 2.83, while 2.49 becomes 2 and
    // does not. A reach of -0.3 would round to zero, so its sign has to count before rounding.
    const Case cases[] = {
        {2.5, {1, 2, 3, 4}},
        {2.4, {1, 2}},
        {2.49, {1, 2}},
        {3.0, {1, 2, 3, 4}},
        {3.5, {1, 2, 3, 4, 5}},
        {0.0, {1}},
        {0.49, {1}},
        {-0.3, {}},  // a negative reach finds nothing, not even the ship at the point
        {-5.0, {}},
        {std::nan(""), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Numbers(ShipsWithin(x, y, c.r)), c.want) << "r " << c.r;
}

TEST_F(MapObjectTest, ReachesSpanTheWholeSixteenBitPlane) {
    Configure(0);
    AddShip(1, 32767, 32767);
    AddShip(2, -32768, -32768);
    AddShip(3, 0, 0);
    // 65535 apart on each axis (92680 in all): no 16-bit difference may fold it near.
    EXPECT_EQ(Numbers(ShipsWithin(-32768, -32768, 2.0)), (List{2}));
    EXPECT_EQ(Numbers(ShipsWithin(-32768, -32768, 65535.0)), (List{2, 3}));
    EXPECT_EQ(Numbers(ShipsWithin(-32768, -32768, 92680.0)), (List{2, 3}));
    // The far corner is 65535 times the square root of 2 away, about 92680.49, so 92680 misses it
    // and 92681 reaches it.
    EXPECT_EQ(Numbers(ShipsWithin(-32768, -32768, 92681.0)), (List{1, 2, 3}));
    EXPECT_EQ(Numbers(ShipsWithin(-32768, -32768, 1e300)), (List{1, 2, 3}));
    EXPECT_EQ(Numbers(ShipsWithin(-32768, -32768, std::numeric_limits<double>::infinity())),
              (List{1, 2, 3}));

    AddPlanet(1, 32767, 32767);
    AddPlanet(2, 32767, -32768);
    // The squares of the largest reach and offsets do not fit 32 bits.
    EXPECT_EQ(Numbers(PlanetsWithin(-32768, -32768, 65535)), (List{2}));
    EXPECT_EQ(Numbers(PlanetsWithin(-32768, -32768, 65534)), List{});
}

// Distances are not rounded here: offsets of 6 and 8 make exactly 10, while 8 and 7 make 10.63 and
// need a reach of 11. Planet 5 would be 5 from (1005, 2000) if its position were wrapped, but
// being off the map it is left out.
TEST_F(MapObjectTest, PlanetsWithinTakesTheShortWayRound) {
    Configure(1);
    AddPlanet(1, 2006, 2008);
    AddPlanet(2, 2008, 2007);
    AddPlanet(3, 2995, 2000);  // 10 from 1005 round the edge
    AddPlanet(4, 2000, 2010, /*number=*/0);
    AddPlanet(5, 3010, 2000);  // outside the map
    EXPECT_EQ(Numbers(PlanetsWithin(2000, 2000, 10)), (List{1}));
    EXPECT_EQ(Numbers(PlanetsWithin(2000, 2000, 11)), (List{1, 2}));
    EXPECT_EQ(Numbers(PlanetsWithin(1005, 2000, 10)), (List{3}));
    EXPECT_EQ(Numbers(PlanetsWithin(1005, 2000, 9)), List{});
}

TEST_F(MapObjectTest, MinefieldsCoverByTheirWholeRadius) {
    Configure(1);
    AddMinefield(3, 2000, 2000, 100);  // radius 10
    AddMinefield(4, 2000, 2000, 99);   // radius 9.95 counts as 9
    AddMinefield(5, 2006, 2008, 0);    // empty
    AddMinefield(6, 2995, 1004, 121);  // radius 11, 10 from (1005, 1004) round the edge
    struct Case {
        int16_t x, y;
        uint16_t extra;
        List want;
    };
    // A field covers a point when its whole radius plus `extra` is at least the distance. Point
    // (2008, 2007) with an extra of 1 proves the cut: field 4 has 9 + 1 = 10, short of 10.63,
    // whereas 9.95 + 1 would have covered it.
    const Case cases[] = {
        {2006, 2008, 0, {3}}, {2008, 2007, 0, {}},  {2008, 2007, 1, {3}}, {2000, 2009, 0, {3, 4}},
        {1994, 1992, 0, {3}}, {1005, 1004, 0, {6}}, {1007, 1004, 0, {}},  {1007, 1004, 1, {6}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Numbers(MinefieldsCovering(c.x, c.y, c.extra)), c.want)
            << c.x << "," << c.y << " +" << c.extra;
    EXPECT_EQ(Numbers(MinefieldsAt(2006, 2008)), (List{3}));
    EXPECT_EQ(Numbers(MinefieldsAt(2008, 2007)), List{});
}

TEST_F(MapObjectTest, MinefieldReachMayExceedSixteenBits) {
    Configure(0);
    AddMinefield(1, 32767, 32767, 65535u * 65535u);  // radius 65535
    EXPECT_EQ(Numbers(MinefieldsAt(-32768, 32767)), (List{1}));
    EXPECT_EQ(Numbers(MinefieldsAt(-32768, -32768)), List{});
    // 65535 + 27145 = 92680 just falls short of the far corner, one more reaches it.
    EXPECT_EQ(Numbers(MinefieldsCovering(-32768, -32768, 27145)), List{});
    EXPECT_EQ(Numbers(MinefieldsCovering(-32768, -32768, 27146)), (List{1}));
    // Here the reach is 65535 + 65535 = 131070. Added in 16 bits it would fold to 65534 and miss
    // the corner.
    EXPECT_EQ(Numbers(MinefieldsCovering(-32768, -32768, 65535)), (List{1}));
    AddMinefield(2, 0, 0, 0xFFFFFFFFu);  // the largest radius, 65535.99
    EXPECT_EQ(Numbers(MinefieldsCovering(-32768, -32768, 0)), (List{2}));
}

// Two fields overlap when their centres are no farther apart than the sum of their radii, so
// touching at 10 + 5 = 15 counts. An empty field can still be asked about: it acts as a point,
// finds field 2 around it and does not list itself.
TEST_F(MapObjectTest, OverlappingMinefieldsIncludeTheFieldItself) {
    Configure(0);
    AddMinefield(2, 1000, 1000, 100);  // radius 10
    AddMinefield(5, 1015, 1000, 25);   // 15 away: 10 + 5 reach it
    AddMinefield(8, 1000, 1016, 25);   // 16 away: out of reach
    AddMinefield(9, 1000, 1000, 0);    // empty
    EXPECT_EQ(Numbers(MinefieldsOverlapping(2)), (List{2, 5}));
    EXPECT_EQ(Numbers(MinefieldsOverlapping(5)), (List{2, 5}));
    EXPECT_EQ(Numbers(MinefieldsOverlapping(8)), (List{8}));
    EXPECT_EQ(Numbers(MinefieldsOverlapping(9)), (List{2}));
}

// ---- The result list -------------------------------------------------------

TEST_F(MapObjectTest, EachListQueryOverwritesTheList) {
    Configure(0);
    for (uint16_t n : NumberList{1, 2, 3}) AddShip(n, 10, 10);
    AddShip(5, 20, 20);
    const uint16_t* first = ShipsAt(10, 10);
    EXPECT_EQ(Numbers(first), (List{1, 2, 3}));
    const uint16_t* second = ShipsAt(20, 20);
    // Both calls return the same address, so `first` now shows the second result. The zero after
    // the single 5 cuts off what the longer list left behind.
    EXPECT_EQ(second, first);
    EXPECT_EQ(first[0], 5);
    EXPECT_EQ(first[1], 0);
    AddMinefield(1, 20, 20, 1);
    // Minefield queries use the same buffer as ship queries, and a query that finds nothing still
    // writes the ending zero over the first entry.
    EXPECT_EQ(MinefieldsAt(0, 0), first);
    EXPECT_EQ(first[0], 0);
}

TEST_F(MapObjectTest, AFullListHoldsAllFiveHundredAndItsEnd) {
    Configure(0);
    for (uint16_t n = 1; n <= 500; ++n) AddShip(n, 7, 7);
    const uint16_t* list = ShipsWithin(7, 7, 0.0);
    for (uint16_t n = 1; n <= 500; ++n) ASSERT_EQ(list[n - 1], n);
    EXPECT_EQ(list[500], 0);
}

// Its one slot per start: tests/robust/cleanups_test.cpp.
TEST_F(MapObjectTest, TheListIsMadeAfreshAfterARestart) {
    // The result is not needed; the call makes the list exist before the shutdown, so that the
    // query after the restart has to work with a new one.
    ShipsAt(0, 0);
    KitShutdown();
    KitStartup();
    Configure(0);
    AddShip(1, 0, 0);
    EXPECT_EQ(Numbers(ShipsAt(0, 0)), (List{1}));
}

// ---- Misuse ----------------------------------------------------------------

TEST_F(MapObjectTest, ShipOperationsCheckNumberAndSlotAsTheAccessorsDo) {
    Configure(1);
    AddShip(2, 2000, 2000);
    // These two lines pin down what the plain accessors report. The operations below must then
    // fail with the same texts, for a number out of range and for a free slot.
    ASSERT_EQ(FailedCheck([] { ShipOwner(0); }), kShipNumberCheck);
    ASSERT_EQ(FailedCheck([] { ShipOwner(3); }), kShipInUseCheck);
    struct Case {
        const char* name;
        std::function<void(uint16_t)> call;
    };
    const Case cases[] = {
        {"SetShipX", [](uint16_t s) { SetShipX(s, 12000); }},
        {"SetShipY", [](uint16_t s) { SetShipY(s, 5); }},
        {"SetShipWaypointDx", [](uint16_t s) { SetShipWaypointDx(s, 5); }},
        {"SetShipWaypointDy", [](uint16_t s) { SetShipWaypointDy(s, 5); }},
        {"WrapShipPosition", [](uint16_t s) { WrapShipPosition(s); }},
        {"PlanetAtShip", [](uint16_t s) { PlanetAtShip(s); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FailedCheck([&] { c.call(0); }), kShipNumberCheck);
        EXPECT_EQ(FailedCheck([&] { c.call(501); }), kShipNumberCheck);
        EXPECT_EQ(FailedCheck([&] { c.call(3); }), kShipInUseCheck);
        // The same call on a valid ship must run through, which shows that the failures above come
        // from the number and not from the operation or its other argument.
        ChildResult ok = RunIsolated([&] { c.call(2); });
        EXPECT_EQ(ok.status, 0) << ok.out;
    }
}

TEST_F(MapObjectTest, MinefieldAndPlanetNumbersAreChecked) {
    Configure(0);
    const std::string minefield = "mines.cpp: slot >= 1 && slot <= MaxMinefields";
    const std::string planet = "xyplan.cpp: n >= 1 && n <= Count";
    ASSERT_EQ(FailedCheck([] { MinefieldX(0); }), minefield);
    ASSERT_EQ(FailedCheck([] { PlanetX(0); }), planet);
    for (uint16_t bad : NumberList{0, 501, 65535}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(FailedCheck([=] { NormalizeMinefieldPosition(bad); }), minefield);
        EXPECT_EQ(FailedCheck([=] { MinefieldsOverlapping(bad); }), minefield);
        EXPECT_EQ(FailedCheck([=] { ShipsAtPlanet(bad); }), planet);
    }
    // The configuration is gone after a shutdown, and the geometry call has to stop at its own
    // check for it.
    EXPECT_EQ(FailedCheck([] {
                  KitShutdown();
                  PlanetInGravityWell(0, 0);
              }),
              "enum.cpp: HostConfig");
}

}  // namespace
