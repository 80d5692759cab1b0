// "Cartoon 2" (style 18): flat colours from repeated selective smoothing, slightly darkened edges and
// black ink where a 5 x 5 detail filter finds dark detail.
#pragma once

#include "styles/registry.h"

namespace styles {

// Flattens the colours of `work` into `destination` (given work's size): P3 + 1 smoothing passes, each
// replacing a pixel by the mean of its 14-pixel ring unless its largest channel difference from that
// mean exceeds P1 div 2; then flat pixels get P4 - 127 and edge pixels (a difference of 255 - P2 or
// more to the left or above) 98 percent of the softened picture; softened, and pressed with the paper
// texture when "Texture" is ticked. `work` is scratch. Seeds the generator with 1969 and draws nothing.
// With the panel hidden each pass reports progress and pumps; a stop request before a pass ends it with
// the passes done so far and nothing after them.
void SelectiveBlurInk(StyleContext& ctx, Bitmap& work, Bitmap& destination);

// The style procedure: softens the source in place, flattens it with SelectiveBlurInk, changes the
// brightness by P4 - 127 percent, inks black every pixel whose detail response is below P2 - 64 and
// re-lights the others through hue, luminance and saturation; the paper texture again when "Texture"
// is ticked. The two outer rows and columns get no ink. Never polls the stop request itself.
void DrawColourInk(StyleContext& ctx, Bitmap& source, Bitmap& destination);

void FillColourInkRows(StyleRow& row);

}  // namespace styles
