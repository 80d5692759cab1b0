// "Pencil sketch 2 (b&w)" (style 1) and "Pencil sketch 3 (color)" (style 2): short straight pencil
// strokes along strong luminance edges and at pseudo-random angles elsewhere, darker where the picture
// is darker; style 2 then blends the strokes with the source colours.
#pragma once

#include "styles/registry.h"

namespace styles {

// Both read P1..P5, "Soften edges", "Texture" and the texture strength from the panel and continue the
// running random sequence (one draw per shading pixel). The destination becomes a white sheet of the
// source's size with the strokes subtracted from it; then the soften and texture options are applied.
// Outside the preview they pump messages, refresh the result view and poll the stop request every 20
// rows; a stopped run keeps its strokes and gets no final passes.
void DrawSobelSketch(StyleContext& ctx, const Bitmap& source, Bitmap& destination);
void DrawColourSobelSketch(StyleContext& ctx, const Bitmap& source, Bitmap& destination);

void FillSobelSketchRows(StyleRow& row);

}  // namespace styles
