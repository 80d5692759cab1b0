// The coloured dots grid: a regular grid of round dots on black, each filled with the colour of the
// source under it. No style number reaches it; the main window's dots command calls it.
#pragma once

#include "toolkit/bitmap.h"
#include "toolkit/context.h"

namespace styles {

// Paints the dots onto `destination` (filled black by the caller) from `source`, which must be at
// least as large. Cell size P1 + 5, dot radius half a cell; dot centres at whole multiples of the cell
// from one cell in, so at least half a cell of black stays along every edge. Then raises the saturation
// by 25 percent and applies the panel's soften and texture options (no texture when no strength is
// selected). No progress, no pumping, no stop test.
void DrawColouredDots(toolkit::StyleContext& ctx, const toolkit::Bitmap& source, toolkit::Bitmap& destination);

}  // namespace styles
