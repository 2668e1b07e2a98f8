/*
 * Checks map wrapping and distances against a geometry computed from HostConfig. Each test calls
 * Configure first, which restarts the kit and fills in the settings; the first map call afterwards
 * fixes the geometry until the next shutdown. The wrap results are compared with a plain loop
 * model over most of the 16-bit range, then with hand-worked numbers. Calls that must end the
 * process go through RunIsolated, which gives back the exit status and output.
 */
#include "kit/ext/mapgeom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "kit/config/pconfig.h"
#include "tests/support/isolate.h"
#include "tests/support/kittest.h"

using namespace hostkit;

namespace {

// Two opposite corners in the order WraparoundRectangle stores them. Either corner may hold the
// larger value, and the fields are unsigned so that out-of-range corners such as 65535 can be
// given.
struct Rect {
    uint16_t x1, y1, x2, y2;
};

class MapGeometryTest : public KitTest {
protected:
    // A fresh kit start whose geometry will come from this configuration.
    void Configure(int wrap, Rect r) {
        // The restart drops any geometry computed earlier. No map call may come between here and
        // the last assignment, because the first one would fix the geometry from half-filled
        // settings.
        KitShutdown();
        KitStartup();
        HostConfig->AllowWraparoundMap = wrap;
        HostConfig->WraparoundRectangle[0] = r.x1;
        HostConfig->WraparoundRectangle[1] = r.y1;
        HostConfig->WraparoundRectangle[2] = r.x2;
        HostConfig->WraparoundRectangle[3] = r.y2;
    }
};

// The wrapping as stepwise loops, one width at a time.
int32_t LoopWrap(int32_t v, int32_t low, int32_t high, int32_t width) {
    while (v > high) v -= width;
    while (v < low) v += width;
    // Both edges stay as they are: with 1000..3000 and width 2000, 5000 steps to 3000 and stops,
    // while 5001 steps to 3001 and then 1001. The width must be positive, or the loops would not
    // end.
    return v;
}

// Every value for wide maps; edges, extremes and a sample for narrow ones,
// where stepping from the far ends takes tens of thousands of steps.
std::vector<int32_t> ValuesFor(int32_t width, std::initializer_list<int32_t> edges) {
    std::vector<int32_t> values;
    // On narrow maps the stride of 251 ends at 32743, so the extremes are added separately below.
    const int32_t step = width >= 1000 ? 1 : 251;
    for (int32_t v = -32768; v <= 32767; v += step) values.push_back(v);
    // Around each edge, maps narrower than 50 get every offset up to two widths and two more.
    // Wider ones get only offsets within 2 of zero and of one width either way, where an
    // off-by-one would show.
    for (int32_t e : edges)
        for (int32_t d = -2 * width - 2; d <= 2 * width + 2; ++d)
            if (width < 50 || d * d <= 4 || (d + width) * (d + width) <= 4 ||
                (d - width) * (d - width) <= 4)
                values.push_back(e + d);
    values.push_back(-32768);
    values.push_back(32767);
    // Edge offsets can leave the 16-bit range. They are dropped here so that the callers' casts to
    // int16_t keep the value and both sides of the comparison see the same number.
    std::vector<int32_t> inRange;
    for (int32_t v : values)
        if (v >= -32768 && v <= 32767) inRange.push_back(v);
    return inRange;
}

TEST_F(MapGeometryTest, ConstantTimeWrapEqualsTheStepwiseLoops) {
    // The rectangles cover reversed corners, an odd height (1999), the full 10000 span, and sizes
    // down to 1, where half the size is 0 and every difference must wrap to 0.
    for (Rect r : {Rect{1000, 1000, 3000, 3000}, Rect{3000, 2999, 1000, 1000},
                   Rect{0, 0, 10000, 10000}, Rect{0, 9999, 1, 10000}, Rect{5, 5, 7, 8},
                   Rect{10000, 0, 0, 1}, Rect{4321, 17, 4350, 9001}}) {
        Configure(1, r);
        const MapGeometry* g = GetMapGeometry();
        // A zero size would make LoopWrap run forever, so the test stops here first.
        ASSERT_GT(g->Width, 0);
        ASSERT_GT(g->Height, 0);
        for (int32_t v : ValuesFor(g->Width, {g->MinX, g->MaxX, g->HalfWidth, -g->HalfWidth, 0})) {
            int16_t x = static_cast<int16_t>(v);
            ASSERT_EQ(WrapX(x), LoopWrap(v, g->MinX, g->MaxX, g->Width))
                << v << " in " << r.x1 << ".." << r.x2;
            ASSERT_EQ(WrapDx(x), LoopWrap(v, -g->HalfWidth, g->HalfWidth, g->Width)) << v;
        }
        for (int32_t v :
             ValuesFor(g->Height, {g->MinY, g->MaxY, g->HalfHeight, -g->HalfHeight, 0})) {
            int16_t y = static_cast<int16_t>(v);
            ASSERT_EQ(WrapY(y), LoopWrap(v, g->MinY, g->MaxY, g->Height))
                << v << " in " << r.y1 << ".." << r.y2;
            ASSERT_EQ(WrapDy(y), LoopWrap(v, -g->HalfHeight, g->HalfHeight, g->Height)) << v;
        }
    }
}

TEST_F(MapGeometryTest, CornersInEitherOrderGiveTheSameGeometry) {
    for (Rect r : {Rect{1000, 1000, 3000, 3000}, Rect{3000, 3000, 1000, 1000},
                   Rect{3000, 1000, 1000, 3000}}) {
        Configure(1, r);
        const MapGeometry* g = GetMapGeometry();
        EXPECT_EQ(g->WrapEnabled, 1);
        EXPECT_EQ(g->MinX, 1000);
        EXPECT_EQ(g->MaxX, 3000);
        EXPECT_EQ(g->MinY, 1000);
        EXPECT_EQ(g->MaxY, 3000);
        EXPECT_EQ(g->Width, 2000);
        EXPECT_EQ(g->HalfHeight, 1000);
    }
    // Halves round down: 2001 gives 1000 and 3 gives 1.
    Configure(1, Rect{0, 0, 2001, 3});
    EXPECT_EQ(GetMapGeometry()->HalfWidth, 1000);
    EXPECT_EQ(GetMapGeometry()->HalfHeight, 1);
}

TEST_F(MapGeometryTest, WrappingOnTheStandardRectangle) {
    Configure(1, Rect{1000, 1000, 3000, 3000});
    struct Case {
        int16_t in, out;
    };
    // Far values need many widths: -32768 plus 17 times 2000 is 1232, and 32767 minus 15 times
    // 2000 is 2767.
    for (Case c :
         {Case{3500, 1500}, Case{500, 2500}, Case{5001, 1001}, Case{5000, 3000}, Case{3000, 3000},
          Case{1000, 1000}, Case{-1000, 1000}, Case{-32768, 1232}, Case{32767, 2767}}) {
        EXPECT_EQ(WrapX(c.in), c.out) << c.in;
        EXPECT_EQ(WrapY(c.in), c.out) << c.in;
    }
    // Differences wrap into -1000..1000 with both ends kept, so 1000 and -1000 keep their signs
    // although they mean the same distance. 1001 becomes -999.
    for (Case c : {Case{1500, -500}, Case{-1200, 800}, Case{1000, 1000}, Case{-1000, -1000},
                   Case{3000, 1000}, Case{-3000, -1000}, Case{1001, -999}, Case{-32768, -768},
                   Case{32767, 767}}) {
        EXPECT_EQ(WrapDx(c.in), c.out) << c.in;
        EXPECT_EQ(WrapDy(c.in), c.out) << c.in;
    }
    EXPECT_EQ(IsInsideMap(3001, 2000), 0);
    EXPECT_EQ(IsInsideMap(3000, 2000), 1);
    EXPECT_EQ(IsInsideMap(1000, 1000), 1);
    EXPECT_EQ(IsInsideMap(2000, 999), 0);
    EXPECT_EQ(IsInsideMap(-1, 2000), 0);
}

TEST_F(MapGeometryTest, DistancesTakeTheShortWayRound) {
    Configure(1, Rect{1000, 1000, 3000, 3000});
    // The plain difference of 1900 wraps to -100, whose square is 10000.
    EXPECT_EQ(MapDistanceSquared(1000, 1000, 2900, 1000), 10000);
    EXPECT_EQ(MapDistanceSquared(2900, 2950, 1000, 1000), 100 * 100 + 50 * 50);
    EXPECT_DOUBLE_EQ(MapDistance(1000, 1000, 2900, 1000), 100.0);
    EXPECT_EQ(IsWithinMapDistance(1000, 1000, 2900, 1000, 100), 1);
    EXPECT_EQ(IsWithinMapDistance(1000, 1000, 2900, 1000, 99), 0);
    EXPECT_EQ(IsWithinMapDistance(1000, 1000, 2000, 2000, 1415), 1);  // 1000^2 + 1000^2 <= 1415^2
    // 1414 squared is 1999396, just short of the 2000000 between the points.
    EXPECT_EQ(IsWithinMapDistance(1000, 1000, 2000, 2000, 1414), 0);
}

TEST_F(MapGeometryTest, WithoutWrappingEverythingIsPlain) {
    Configure(0, Rect{1000, 1000, 3000, 3000});
    EXPECT_EQ(GetMapGeometry()->WrapEnabled, 0);
    EXPECT_EQ(WrapX(-50), -50);
    EXPECT_EQ(WrapY(32767), 32767);
    EXPECT_EQ(WrapDx(5000), 5000);
    EXPECT_EQ(WrapDy(-32768), -32768);
    EXPECT_EQ(IsInsideMap(-32768, 32767), 1);
    EXPECT_EQ(MapDistanceSquared(0, 0, 3, 4), 25);
    EXPECT_DOUBLE_EQ(MapDistance(0, 0, 3, 4), 5.0);
    EXPECT_EQ(IsWithinMapDistance(0, 0, 3, 4, 5), 1);
    EXPECT_EQ(IsWithinMapDistance(0, 0, 3, 4, 4), 0);
    // Largest squares: differences of -32768 on both axes (2^31) saturate the
    // signed result; the real distance and the unsigned comparison stay exact.
    EXPECT_EQ(MapDistanceSquared(0, 0, -32768, -32768), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(MapDistanceSquared(0, 0, -32768, 0), 1 << 30);
    EXPECT_DOUBLE_EQ(MapDistance(0, 0, -32768, -32768), std::sqrt(2147483648.0));
    // 65535 squared is 4294836225, which fits only an unsigned 32-bit value; read as signed it
    // would be negative and the answer would turn to 0.
    EXPECT_EQ(IsWithinMapDistance(0, 0, -32768, -32768, 65535), 1);
    // 46340 squared is 2147395600, just below 2^31.
    EXPECT_EQ(IsWithinMapDistance(0, 0, -32768, -32768, 46340), 0);
    EXPECT_EQ(IsWithinMapDistance(0, 0, 0, 0, 0), 1);
}

TEST_F(MapGeometryTest, ZeroWidthAxisIsLeftUnchanged) {
    Configure(1, Rect{1000, 1000, 1000, 3000});
    for (int16_t v : std::initializer_list<int16_t>{-32768, 0, 999, 1000, 1001, 32767}) {
        EXPECT_EQ(WrapX(v), v);
        EXPECT_EQ(WrapDx(v), v);
    }
    EXPECT_EQ(WrapY(3500), 1500);  // the other axis still wraps
    // The unwrapped axis still has bounds: only x = 1000 lies inside.
    EXPECT_EQ(IsInsideMap(1000, 2000), 1);
    EXPECT_EQ(IsInsideMap(1001, 2000), 0);
    // The x difference of 3 is taken as it is, while the y difference of 1900 wraps to -100.
    EXPECT_EQ(MapDistanceSquared(1000, 1000, 1003, 2900), 9 + 10000);

    Configure(1, Rect{2000, 2000, 2000, 2000});
    EXPECT_EQ(WrapX(5), 5);
    EXPECT_EQ(WrapY(-7), -7);
    EXPECT_EQ(WrapDy(32767), 32767);
    EXPECT_EQ(IsInsideMap(2000, 2000), 1);
    EXPECT_EQ(IsInsideMap(2000, 2001), 0);
}

TEST_F(MapGeometryTest, ComputedOncePerKitStart) {
    Configure(1, Rect{1000, 1000, 3000, 3000});
    EXPECT_EQ(WrapX(3500), 1500);
    // If the new setting were seen, wrapping would be off and 3500 would come back unchanged.
    HostConfig->AllowWraparoundMap = 0;
    HostConfig->WraparoundRectangle[2] = 2000;
    EXPECT_EQ(WrapX(3500), 1500);  // the configuration is read at the first use only
    KitShutdown();
    KitStartup();
    EXPECT_EQ(WrapX(3500), 3500);  // a new start reads it again (zero-filled: no wrapping)
}

TEST_F(MapGeometryTest, FaultsEndTheRun) {
    // No configuration block: the kit is not started.
    ChildResult r = RunIsolated([] {
        KitShutdown();
        WrapX(1);
    });
    EXPECT_EQ(r.status, 255);
    EXPECT_NE(r.out.find("Error: Assertion failed! File: "), std::string::npos) << r.out;
    // A corner beyond the parameter's range would not fit the signed fields.
    for (Rect bad : {Rect{0, 0, 10001, 100}, Rect{0, 65535, 100, 100}}) {
        // Configure only stores the bad corner. The check runs at the first map call, so that call
        // has to be the one inside the isolated body.
        Configure(1, bad);
        r = RunIsolated([] { IsInsideMap(1, 1); });
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out.rfind("Error: Assertion failed! File: mapgeom.cpp  Line: ", 0), 0u)
            << r.out;
    }
    // Without wrapping the rectangle is not used and not checked.
    Configure(0, Rect{65535, 65535, 0, 0});
    EXPECT_EQ(WrapX(-5), -5);
    EXPECT_EQ(IsInsideMap(1, 1), 1);
}

}  // namespace
