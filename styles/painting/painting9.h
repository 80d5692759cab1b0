// The ninth painting, style 27: soft watercolour blots. Around a chosen point 150 rays grow over pixels
// whose colour stays close to the point's; their smoothed ends outline a polygon filled with the point's
// colour, grained with the watercolour paper and blended in with a transparency that grows toward the
// rim. Blots go where the painting still differs from the source or is still blank. Unless the
// background was erased the colours are then lightened; a Sobel edge layer darkens the outlines last.
// Seeded with 1969.
#pragma once

#include <cstdint>
#include <vector>

#include "styles/registry.h"
#include "toolkit/bitmap.h"
#include "toolkit/random.h"
#include "toolkit/canvas.h"
#include "toolkit/context.h"

namespace styles {

// Paints over Destination (filled white first when the main window's EraseBackground is set). A
// destination of another size than the source (a framed or re-rendered result) is first resampled to
// the source's size, so the blots land where the source has them. Sets StyleIndex to 27. Stopped, the
// destination keeps the blots so far, unfinished. Pictures beyond 15001 rows or 32768 columns end it
// with a RangeError.
void PaintPainting9(StyleContext& ctx, const Bitmap& Source, Bitmap& Destination, int P1, int P2, int P3, int P4,
                    int P5);

// Registry rows: the full-size run, the preview and the retouch-brush variant.
void ProcessPainting9(StyleContext& ctx, RunHost& host);
void FillPainting9Rows(StyleRow& row);

namespace detail {

// The numbers a run derives from its picture and sliders.
struct Painting9Setup {
    int rayCost;     // v = (255 - P2) div 20 + 1
    int blotSteps;   // N: blot steps per iteration are N + 1
    int iterations;  // 75 x P1 + 1
};
Painting9Setup Painting9Numbers(int width, int height, int P1, int P2);

// The process-wide generator's step taken many times at once.
using RandomJump = toolkit::SeedJump;
inline RandomJump RandomJumpBy(uint64_t draws) { return toolkit::SeedJump::by(draws); }

// The grain's shift of a colour at paper cell [x, y] (x below 1023, y below 767), row by row:
// (mean - texel) x 64 div 255.
std::vector<int8_t> WatercolorShifts(int mean);

// The offsets (floor(cos x r), floor(sin x r)) of each ray's points r = 1, 2, ..., as pairs, up to the
// first one that lies outside a width x height picture wherever the ray starts.
struct RaySteps {
    std::vector<int> cells;
    std::vector<size_t> start;
    const int* ray(int i) const { return cells.data() + start[size_t(i)]; }
};
RaySteps MakeRaySteps(const float* cosT, const float* sinT, int rays, int width, int height);

// The pixels of a box that a polygon filled and outlined in one colour covers (the canvas's polygon
// with a one-pixel pen): pixel centres inside by the alternate rule, and the one-pixel lines from each
// point to the next, the closing one included. Row i of the box is row(i), one byte per column,
// nonzero where covered.
class BlotMask {
public:
    void trace(const std::vector<toolkit::Point>& points, toolkit::Rect box);
    const uint8_t* row(int i) const { return cells_.data() + size_t(i) * size_t(width_); }

private:
    int width_ = 0;
    std::vector<uint8_t> cells_;
    std::vector<int> rowStart_, rowFill_;
    std::vector<double> crossings_;
};

}  // namespace detail

}  // namespace styles
