/// @file
/// Wraparound map geometry: coordinates and distances on a map that may wrap.
///
/// With AllowWraparoundMap on, WraparoundRectangle (both edges included) is a
/// torus; coordinates wrap into it and differences take the short way round.
/// With it off every operation works on plain coordinates. The geometry is
/// computed from HostConfig on first use after KitStartup, so the host
/// configuration must be read before any coordinate operation runs.
///
/// A wrapping axis of zero width (or height) cannot wrap anything: on that
/// axis coordinates and differences are left unchanged.
#pragma once

#include <cstdint>

namespace hostkit {

/// The map as the coordinate operations see it, taken from HostConfig.
struct MapGeometry {
    int WrapEnabled;  ///< AllowWraparoundMap; when 0 the other fields are not used
    ///@{
    /// Corners of WraparoundRectangle, put in order; both edges belong to the
    /// map, so MinX and MaxX are the same column of the torus.
    int16_t MinX, MinY;
    int16_t MaxX, MaxY;
    ///@}
    ///@{
    /// Max - Min.
    int16_t Width, Height;
    ///@}
    ///@{
    /// Width / 2, Height / 2.
    int16_t HalfWidth, HalfHeight;
    ///@}
};

// ---- Geometry --------------------------------------------------------------
/// Computes the geometry once per kit start; every operation below calls it.
void InitMapGeometry();
/// Cleanup: forgets the geometry so the next kit start reads it again.
void ResetMapGeometry();
/// The geometry, computed first if needed; the kit's own, read-only.
const MapGeometry* GetMapGeometry();

// ---- Coordinates and differences -------------------------------------------
///@{
/// Into MinX..MaxX (MinY..MaxY).
int16_t WrapX(int16_t x);
int16_t WrapY(int16_t y);
///@}
///@{
/// Into -HalfWidth..HalfWidth (-HalfHeight..HalfHeight).
int16_t WrapDx(int16_t dx);
int16_t WrapDy(int16_t dy);
///@}
/// 1 when wrapping is off or the point lies in the rectangle.
int IsInsideMap(int16_t x, int16_t y);

// ---- Distances (the short way round) ---------------------------------------
/// dx * dx + dy * dy of the wrapped differences.
int32_t MapDistanceSquared(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
/// The square root of MapDistanceSquared.
double MapDistance(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
/// 1 when the squared distance is at most r squared (unsigned 32-bit).
int IsWithinMapDistance(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t r);

}  // namespace hostkit
