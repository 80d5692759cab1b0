// "Painting 1 (watercolor)", style 4: random walkers smear colours along runs of similar pixels; the
// colours get a little lift in saturation, brightness and local contrast; an optional shade layer of
// short strokes (an edge sketch repainted by the expressive engine) is multiplied in; and the
// watercolour paper grain is pressed into every pixel.
#pragma once

#include "styles/registry.h"
#include "toolkit/bitmap.h"
#include "toolkit/context.h"

namespace styles {

// Reads its five values from the panel. Destination becomes the source's size and is overwritten with
// a copy of it first. Sets no seed of its own (with P2 above 10 the engine leaves the generator seeded
// from 1969). Catches every failure (a picture beyond 15001 rows or 32768 columns among them) and
// reports it with the memory message.
void PaintPainting1(StyleContext& ctx, const Bitmap& Source, Bitmap& Destination);

// Registry rows: the full-size run, the preview and the retouch-brush variant.
void ProcessPainting(StyleContext& ctx, RunHost& host);
void FillPainting1Rows(StyleRow& row);

}  // namespace styles
