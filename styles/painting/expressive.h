// The expressive brushstroke engine and "Painting 8 (expressive brushstrokes)", style 20.
//
// The engine paints strokes of one brush shape, turned to the best of ten angles, onto a picture the
// destination already holds. For each candidate pixel it evaluates it keeps a match: the angle
// under which the source is most uniform and the source's mean colour there. A first scan paints at
// candidates chosen by edge strength and chance; a tile scan then paints, tile by tile, the best
// matches that remain, the very best last.
#pragma once

#include <functional>

#include "styles/registry.h"
#include "toolkit/bitmap.h"
#include "toolkit/context.h"

namespace styles {

// Source is read only (a source that is the destination itself is read as it was at the call);
// Destination (24-bit, the source's size) is painted in place. Size is the brush
// side (raised to even, at least 2, at most 256); at most Density + 1 strokes per tile (Density 0..2500);
// Range is the chance draw of the first scan; Pass 1 paints with brush tile 11 of the sheet, any other
// value with tile 36 (or both with the custom brush). Seeds the random generator with 1969. Pictures
// beyond 15001 rows or 32768 columns, or arguments beyond those limits, end it with a RangeError.
void ExpressiveBrushStrokes(StyleContext& ctx, const Bitmap& Source, Bitmap& Destination, int Size, int Density,
                            int Range, int Pass);

// ExpressiveBrushStrokes in two parts, for a caller with other work meanwhile. The call does all of
// the engine's work that draws from the random generator, reads Source or reports to the context,
// and leaves the generator where the whole engine leaves it; the function it gives does the rest
// (the tile scan and the painting of every stroke), which touches only Destination and draws, pumps,
// reports and looks for a stop nowhere, so it may run on another thread while the caller goes on,
// after Source is gone. Destination ends as ExpressiveBrushStrokes paints it once the function ran.
std::function<void()> ExpressiveBrushStrokesSplit(StyleContext& ctx, const Bitmap& Source, Bitmap& Destination,
                                                  int Size, int Density, int Range, int Pass);

// Style 20. Destination must hold a copy of Source (same size). Sets StyleIndex to 20, raises Busy when
// the panel is hidden, and raises the local contrast of Source in place (callers that must keep their
// picture pass a copy).
void PaintExpressive(StyleContext& ctx, Bitmap& Source, Bitmap& Destination);

// Registry rows: the full-size run, the preview and the retouch-brush variant.
void ProcessExpressivePainting(StyleContext& ctx, RunHost& host);
void FillExpressiveRows(StyleRow& row);

}  // namespace styles
