// "Merge source and result images" (style 13): the source blended with the drawing shown as the
// result, first linearly, then with a lightened multiply blend of the two.
#pragma once

#include "styles/registry.h"

namespace styles {

// b becomes the blend of a (the source) and b (the result) when both have the same size; otherwise
// nothing changes. Per channel:
//   T = (b x mix) div 255 + (a x (255 - mix)) div 255
//   D = min(255, (a x b) div (455 - 4 x lighten))
//   b = (D x multiplyWeight) div 255 + (T x (255 - multiplyWeight)) div 255
// mix and multiplyWeight are 0..255 and lighten 0..113 (50 is the plain multiply blend); a larger
// lighten would make the divisor zero or negative and is taken as 113. No progress, no Busy change.
void MergeSourceAndResultEx(const Bitmap& a, Bitmap& b, int mix, int multiplyWeight, int lighten);

// The style procedure: the blend with mix = P1, multiplyWeight = P2 and lighten = P3, between progress
// 0 and 100 of one pass; afterwards the cursor is the default one and Busy is cleared (also in the
// preview and the retouch brush). Never polls the stop request.
void DrawMergeSourceAndResult(StyleContext& ctx, const Bitmap& a, Bitmap& b);

void FillMergeRows(StyleRow& row);

}  // namespace styles
