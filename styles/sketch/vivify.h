// "Vivify photo" (style 12): the photograph kept but made livelier: darker strong colour edges (more in
// dark areas), a brightness offset elsewhere, then more (or less) saturation and a colour boost.
#pragma once

#include "styles/registry.h"

namespace styles {

// Reads P1..P5 from the panel. The source is changed in place by the local-contrast step when P5 > 1
// (callers pass a copy); the destination is sized to the source and overwritten. In a full-size run
// (Busy, retouch brush closed) it clears the result view first and draws the destination into it at
// the end. Never pumps or polls the stop request; always ends with Busy cleared.
void DrawVivifyPhoto(StyleContext& ctx, Bitmap& source, Bitmap& destination);

void FillVivifyRows(StyleRow& row);

}  // namespace styles
