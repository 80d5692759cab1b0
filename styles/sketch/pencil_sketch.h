// "Pencil sketch 1" (style 0), the default style: edge marks and strips of a scanned pencil hatching,
// drawn on a picture tilted by 30 degrees so the hatching runs at a slant.
#pragma once

#include "styles/registry.h"

namespace styles {

// Draws the sketch of `source` into `destination` (sized to the source, white first). Reads P1..P5,
// "Soften edges", "Texture" and the texture strength from the panel, the pencil texture Image3 and the
// paper tile Image4 from the main window. Seeds the generator with 1969. While Busy it reports
// progress as pass 2 of 3 and pumps once per row; it stops at the first row after a stop request.
void DrawPencilSketch(StyleContext& ctx, const Bitmap& source, Bitmap& destination);

// The full-size run: turns the result by +30 degrees, softens it, draws, turns back by -30 degrees
// and cuts the source-sized centre. Any error ends it with the memory message and no finishing step.
void RunPencilSketch(StyleContext& ctx, RunHost& host);
// The preview and the retouch brush: the same tilt, sketch and turn back on a crop or patch, whose
// centre becomes dst at the crop's size.
void PreviewPencilSketch(StyleContext& ctx, Bitmap& crop, Bitmap& dst);
void RetouchPencilSketch(StyleContext& ctx, Bitmap& patch, Bitmap& dst);

void FillPencilSketchRows(StyleRow& row);

}  // namespace styles
