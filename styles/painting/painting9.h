// The ninth painting, style 27: soft watercolour blots. Around a chosen point 150 rays grow over pixels
// whose colour stays close to the point's; their smoothed ends outline a polygon filled with the point's
// colour, grained with the watercolour paper and blended in with a transparency that grows toward the
// rim. Blots go where the painting still differs from the source or is still blank. Unless the
// background was erased the colours are then lightened; a Sobel edge layer darkens the outlines last.
// Seeded with 1969.
#pragma once

#include "styles/registry.h"
#include "toolkit/bitmap.h"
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

}  // namespace detail

}  // namespace styles
