// Styles 10 "Pixelation" and 11 "Colored dots": the picture rebuilt from flat squares or outlined discs
// laid at random places on a white sheet, from the largest size down to the smallest, each only where
// it brings the result closer to the source by more than a margin or where the sheet is still white.
#pragma once

#include <cstdint>

#include "styles/registry.h"
#include "toolkit/bitmap.h"
#include "toolkit/context.h"

namespace styles {

// Draws squares (style 10) or discs (style 11) from `source` into `destination`, which takes the
// source's size and is overwritten; the source is only read. Reads the sliders from the panel: P1 the
// margin of the lay rule, P2 the number of tries, P3 the final saturation change 2 x P3 - 100, P4 and
// P5 the smallest and largest half-size. When P4 lies above P5 the panel's P4 is lowered to P5 first
// (without stopping this run). Continues the running random sequence: exactly two draws per try. In a
// full-size run the result view shows the growing picture after every size. A stop leaves the
// destination as far as it got; the finished run clears Busy.
void DrawColouredSquares(toolkit::StyleContext& ctx, const toolkit::Bitmap& source, toolkit::Bitmap& destination);
void DrawColouredCircles(toolkit::StyleContext& ctx, const toolkit::Bitmap& source, toolkit::Bitmap& destination);

// The number of tries at half-size r (one more than the count n the sizes are scaled by): n = ((W x H)
// div r^2) div (rMax - rMin + 1), then (n x tries) div 255 x 300 + 1, tripled below 5000 in the
// preview (Busy clear), at most 100000. Counted in 64 bits, so a picture of any size gets its cap
// instead of an overflow.
int64_t ColouredShapeTries(int width, int height, int r, int rMin, int rMax, int tries, bool busy);

// Registry slots of styles 10 and 11.
void RunColouredSquares(StyleContext& ctx, RunHost& host);
void PreviewColouredSquares(StyleContext& ctx, Bitmap& crop, Bitmap& dst);
void RetouchColouredSquares(StyleContext& ctx, Bitmap& region, Bitmap& target);
void RunColouredCircles(StyleContext& ctx, RunHost& host);
void PreviewColouredCircles(StyleContext& ctx, Bitmap& crop, Bitmap& dst);
void RetouchColouredCircles(StyleContext& ctx, Bitmap& region, Bitmap& target);

}  // namespace styles
