// Style 29 "Abstract": soft, overlapping patches of colour, the average of layers of discs and squares
// in colours sampled at random places.
#pragma once

#include "styles/registry.h"
#include "toolkit/bitmap.h"
#include "toolkit/context.h"

namespace styles {

// Draws the abstract composition of `source` into `destination` (same size, overwritten). Seeds the
// process-wide generator with P1 + P2 and lays P2 + 1 layers (at most 257: a larger P2 ends it with a
// RangeError). P1 is the largest shape size, scaled by the source view's width; P3..P5 are passed but
// not used: "Color intensity" (TrackBar5), "Darken/Lighten" (TrackBar3) and "Level of contrast"
// (TrackBar4) are read from the panel. A stop ends the layer loop after the current layer; the layers
// laid so far are still averaged and finished.
void DrawAbstract(toolkit::StyleContext& ctx, const toolkit::Bitmap& source, toolkit::Bitmap& destination, int P1,
                  int P2, int P3, int P4, int P5);

// Registry slots of style 29. The full-size run passes TrackBar2 + 1 as P2, the preview and the retouch
// brush TrackBar2 itself.
void RunAbstract(StyleContext& ctx, RunHost& host);
void PreviewAbstract(StyleContext& ctx, Bitmap& crop, Bitmap& dst);
void RetouchAbstract(StyleContext& ctx, Bitmap& region, Bitmap& target);

}  // namespace styles
