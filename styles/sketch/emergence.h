// Styles 22 "Emergence" and 25 "Emergence 2": the picture emerges from a black sheet by stochastic
// fitting. Random shapes of shrinking size are thrown where the result is still far from the source;
// the first ones are huge and drawn unconditionally, later ones are tried on a scratch patch and kept
// only if they lower the colour error inside their box. Style 22 throws flat polygons, style 25
// triangles shaded smoothly between the source colours at their corners.
#pragma once

#include <array>
#include <cstdint>

#include "styles/registry.h"
#include "toolkit/bitmap.h"
#include "toolkit/context.h"

namespace styles {

// One corner of a shaded triangle.
struct TShadedVertex {
    int32_t X = 0;  // column in the target bitmap
    int32_t Y = 0;  // row in the target bitmap
    float R = 0;    // colour at this corner, 0..255
    float G = 0;
    float B = 0;
};
using TShadedTriangle = std::array<TShadedVertex, 3>;

// Fills the triangle into the 24-bit target by scan lines, the colour interpolated between the corners
// in 32-bit floats (Gouraud shading). Corners may lie outside the target; the row of the lowest corner
// is not drawn, so three corners on one row draw nothing. An error during the fill (a colour outside
// 0..255, a column or row beyond the limits) shows "Error in triangle shading procedure" and returns;
// the pixels already written stay.
void ShadeTriangle(toolkit::StyleContext& ctx, toolkit::Bitmap& target, TShadedTriangle triangle);

// The fitting loops. Both bitmaps have the same size (the callers pass two copies of the picture); the
// destination is overwritten and the source is altered in place (local contrast 2 x P3 percent and
// brightness P3 div 8 percent). Reads the sliders from the panel: P1 the candidate threshold (and, for
// triangles, the acceptance margin), P2 the number of iterations, P4 and P5 the smallest and largest
// span; when P4 lies above P5, P5 is raised to P4 first (without stopping this run). A "MAX" caption on
// TrackBar2 triples the tries. Sets StyleIndex to 22 or 25 and seeds the generator with 1969. After 800
// refused shapes in a row the run ends itself: AbortRequested is raised and, unless the retouch brush
// is active, the panel is shown; the loop then stops at its next poll.
void DrawRandomPolygons(toolkit::StyleContext& ctx, toolkit::Bitmap& source, toolkit::Bitmap& destination);
void DrawShadedTriangles(toolkit::StyleContext& ctx, toolkit::Bitmap& source, toolkit::Bitmap& destination);

// The schedule both loops follow, for TrackBar2 = tb2 and the span sliders TrackBar3 = tb3,
// TrackBar4 = tb4 (already in order). The iteration counter runs from EmergenceIterations down to 0.
int EmergenceIterations(int tb2, bool triangles);
// The span of the shapes tried at iteration t: 1000 while t > 128 x tb2 + 2000, then t div 128 +
// 2 x tb3 + 20, at most 2 x tb4 + 20.
int EmergenceSpan(int t, int tb2, int tb3, int tb4);
// The density q of iteration t: 0 while t >= 7000, then (7000 - t) div (1315 - 5 x tb2). An iteration
// makes multiplier x q x repeats + 1 tries.
int EmergenceDensity(int t, int tb2);

// Registry slots of styles 22 and 25.
void RunRandomPolygons(StyleContext& ctx, RunHost& host);
void PreviewRandomPolygons(StyleContext& ctx, Bitmap& crop, Bitmap& dst);
void RetouchRandomPolygons(StyleContext& ctx, Bitmap& region, Bitmap& target);
void RunShadedTriangles(StyleContext& ctx, RunHost& host);
void PreviewShadedTriangles(StyleContext& ctx, Bitmap& crop, Bitmap& dst);
void RetouchShadedTriangles(StyleContext& ctx, Bitmap& region, Bitmap& target);

namespace detail {
// The fit's two error sums, before += sum of |s - d| and after += sum of |s - p| over n bytes, as
// each kind of register adds them (tests compare the kinds the processor has).
enum class SumKind { Plain, Wide, Widest };
bool SumKindAvailable(SumKind kind);
void AddDifferences(SumKind kind, const uint8_t* s, const uint8_t* d, const uint8_t* p, int n, int64_t& before,
                    int64_t& after);
}  // namespace detail

}  // namespace styles
