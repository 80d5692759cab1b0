// The horizontal triptych (frame kind 4) and the soft shadow along a panel's top and left edges,
// which also shades the edges of the realistic and coloured frames.
#pragma once

#include "toolkit/bitmap.h"

namespace conversion {

// Darkens, in place, the top and left bands of the rectangle (X1, Y1) inclusive to (X2, Y2) exclusive:
// the ten rows below the top edge lose 80, 72, ... 8 per channel right of the diagonal, the ten columns
// right of the left edge likewise on and below it, so no pixel is darkened twice. The rectangle is
// clipped to the bitmap.
void ShadePanelEdges(toolkit::Bitmap& bitmap, int X1, int Y1, int X2, int Y2);

// Replaces the 24-bit bitmap by its triptych: three panels of W div 3 columns side by side, `spacing`
// apart, on `fill`, with `margin` div 2 pixels above and left of them; the bitmap becomes
// (W + 2 spacing + margin - 1) x (H + margin). The picture's last row and its W mod 3 rightmost
// columns are left out; each panel gets its shaded edges. A triptych wider than 32768 columns ends
// it with a RangeError before anything is made.
void MakeTriptych(toolkit::Bitmap& bitmap, int margin, int spacing, toolkit::Rgb fill);

}  // namespace conversion
