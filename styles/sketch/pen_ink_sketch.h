// "Pen & Ink sketch 1" (style 3): the picture drawn with the nine hatching tiles, each pixel blended
// between the tile of its tone band and the next lighter one, its tone lowered along edges, optionally
// tinted with the source's hue and saturation.
#pragma once

#include "styles/registry.h"

namespace styles {

// Raises the local contrast of the source in place (P3; 0 skips it), then hatches every pixel of the
// destination (sized to the source, 24-bit) by its tone: the source grey, less (edge x P2) div 128
// where the edge strength reaches P1, plus P4 - 128. P5 weighs the colouring pass (0 skips it). Ends
// with "Soften edges" and the paper texture (128, 200 or 400). Seeds the generator with 1969 and draws
// nothing. Reports progress in three passes and, with the panel hidden, pumps once per row; a stop
// request ends it at the next row with the rows drawn so far (white below) and no final passes.
void DrawPenAndInkSketch(StyleContext& ctx, Bitmap& source, Bitmap& destination);

void FillPenInkSketchRows(StyleRow& row);

}  // namespace styles
