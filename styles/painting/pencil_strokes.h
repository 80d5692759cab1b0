// "Oil pastel sketch (color)", style 16: the twin of the stamp-brush painter (random_strokes.h) with a
// single pencil-stroke stamp, no first phase and no custom brush; the result gets a little more
// saturation and local contrast at the end.
#pragma once

#include "styles/registry.h"
#include "toolkit/bitmap.h"
#include "toolkit/context.h"

namespace styles {

// Reads its five values from the panel. Raises the local contrast of Source in place (callers that
// must keep their picture pass a copy). When P1 is at or above P2 it lowers P1 to P2 on the panel and
// paints with that value. Continues the process-wide random sequence.
void PaintPencilStrokes(StyleContext& ctx, Bitmap& Source, Bitmap& Destination);

// Registry rows: the full-size run, the preview and the retouch-brush variant.
void ProcessPencilStrokes(StyleContext& ctx, RunHost& host);
void FillPencilStrokesRows(StyleRow& row);

}  // namespace styles
