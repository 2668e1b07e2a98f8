#include "kit/ext/mapgeom.h"

#include <cmath>
#include <limits>
#include <utility>

#include "kit/config/pconfig.h"
#include "kit/core/lifecycle.h"
#include "kit/core/limits.h"
#include "kit/core/message.h"

namespace hostkit {

namespace {

// The configuration reader keeps every corner within this.
constexpr uint16_t kLargestCorner = MaxCoordinate;

MapGeometry Geometry{};
int GeometryComputed = 0;

// Wrapping by whole periods at once gives what stepping one width at a time
// would, in constant time: a value above `high` ends in (high - width, high],
// one below `low` in [low, low + width). Zero width cannot wrap.
int16_t WrapInto(int16_t value, int32_t low, int32_t high, int32_t width) {
    if (width <= 0) return value;
    int32_t v = value;
    if (v > high) v -= (v - high + width - 1) / width * width;
    if (v < low) v += (low - v + width - 1) / width * width;
    return static_cast<int16_t>(v);
}

// Both differences come from 16-bit values, so each square is at most 2^30.
uint32_t SquaredSum(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    int32_t dx = WrapDx(static_cast<int16_t>(x1 - x2));
    int32_t dy = WrapDy(static_cast<int16_t>(y1 - y2));
    return static_cast<uint32_t>(dx * dx) + static_cast<uint32_t>(dy * dy);
}

}  // namespace

void InitMapGeometry() {
    if (GeometryComputed) return;
    GeometryComputed = 1;
    AddCleanupOnce(ResetMapGeometry);
    KIT_REQUIRE(HostConfig);
    Geometry = MapGeometry{};
    Geometry.WrapEnabled = HostConfig->AllowWraparoundMap != 0;
    uint16_t x1 = HostConfig->WraparoundRectangle[0];
    uint16_t y1 = HostConfig->WraparoundRectangle[1];
    uint16_t x2 = HostConfig->WraparoundRectangle[2];
    uint16_t y2 = HostConfig->WraparoundRectangle[3];
    if (Geometry.WrapEnabled) {
        // A corner beyond the parameter's range would overflow the signed fields.
        KIT_REQUIRE(x1 <= kLargestCorner && y1 <= kLargestCorner);
        KIT_REQUIRE(x2 <= kLargestCorner && y2 <= kLargestCorner);
    }
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
    Geometry.MinX = static_cast<int16_t>(x1);
    Geometry.MinY = static_cast<int16_t>(y1);
    Geometry.MaxX = static_cast<int16_t>(x2);
    Geometry.MaxY = static_cast<int16_t>(y2);
    Geometry.Width = static_cast<int16_t>(Geometry.MaxX - Geometry.MinX);
    Geometry.Height = static_cast<int16_t>(Geometry.MaxY - Geometry.MinY);
    Geometry.HalfWidth = static_cast<int16_t>(Geometry.Width / 2);
    Geometry.HalfHeight = static_cast<int16_t>(Geometry.Height / 2);
}

void ResetMapGeometry() { GeometryComputed = 0; }

const MapGeometry* GetMapGeometry() {
    InitMapGeometry();
    return &Geometry;
}

int16_t WrapX(int16_t x) {
    InitMapGeometry();
    if (!Geometry.WrapEnabled) return x;
    return WrapInto(x, Geometry.MinX, Geometry.MaxX, Geometry.Width);
}

int16_t WrapY(int16_t y) {
    InitMapGeometry();
    if (!Geometry.WrapEnabled) return y;
    return WrapInto(y, Geometry.MinY, Geometry.MaxY, Geometry.Height);
}

int16_t WrapDx(int16_t dx) {
    InitMapGeometry();
    if (!Geometry.WrapEnabled) return dx;
    return WrapInto(dx, -Geometry.HalfWidth, Geometry.HalfWidth, Geometry.Width);
}

int16_t WrapDy(int16_t dy) {
    InitMapGeometry();
    if (!Geometry.WrapEnabled) return dy;
    return WrapInto(dy, -Geometry.HalfHeight, Geometry.HalfHeight, Geometry.Height);
}

int IsInsideMap(int16_t x, int16_t y) {
    InitMapGeometry();
    if (!Geometry.WrapEnabled) return 1;
    return x >= Geometry.MinX && x <= Geometry.MaxX && y >= Geometry.MinY && y <= Geometry.MaxY;
}

int32_t MapDistanceSquared(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    uint32_t sum = SquaredSum(x1, y1, x2, y2);
    // Only two differences of -32768 reach 2^31.
    constexpr uint32_t kLargest = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(sum > kLargest ? kLargest : sum);
}

double MapDistance(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
    return std::sqrt(static_cast<double>(SquaredSum(x1, y1, x2, y2)));
}

int IsWithinMapDistance(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t r) {
    uint32_t reach = static_cast<uint32_t>(r) * r;
    return SquaredSum(x1, y1, x2, y2) <= reach;
}

}  // namespace hostkit
