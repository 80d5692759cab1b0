// "Painting 7 (brushstrokes)", style 15: a stamp brush (a tile of the brush sheet, or the user's
// custom brush), resized and turned to a random angle, laid at random places in the mean colour of
// the source under it, from large to small; each stroke is kept only when it brings the painting
// closer to the source. An edge layer darkens the result at the end. The finishing step and the frames
// window also paint the brush-stroke frame borders with it.
//
// The stroke engine is shared with its twin, the oil pastel sketch (style 16), which paints with the
// pencil stamp; detail::PaintStampStrokes holds both, and StampKind selects the twin's differences.
#pragma once

#include <cstdint>

#include "styles/registry.h"
#include "toolkit/bitmap.h"
#include "toolkit/context.h"

namespace styles {

// The style procedure. Raises the local contrast of Source in place (callers that must keep their
// picture pass a copy). Draws nothing when the panel is visible and a frame is being drawn. Seeds the
// random generator with 1969.
void PaintRandomStrokes(StyleContext& ctx, Bitmap& Source, Bitmap& Destination, int P1, int P2, int P3, int P4,
                        int P5);

// Stroke budget of a run on a W x H picture (P1 already at most P2): (W x H div 2) x P3, divided by
// (P2 - P1) div 100 + 1, times `factor`, capped at `cap`; `maxFactor` multiplies after the cap.
int64_t StrokeBudget(int W, int H, int P1, int P2, int P3, int factor, int64_t cap, int maxFactor);

// Registry rows: the full-size run, the preview and the retouch-brush variant of style 15, and the
// stroke painter the finishing step calls for the brush-stroke frame.
void ProcessRandomStrokes(StyleContext& ctx, RunHost& host);
void FillRandomStrokesRows(StyleRow& row);

namespace detail {

enum class StampKind { BrushSheet, Pencil };

// Both stamp painters from their start to their end. For the pencil stamp P1 and P4 are ignored: the
// slider positions are read where they are used (loop test, progress, darkening).
void PaintStampStrokes(StyleContext& ctx, Bitmap& Source, Bitmap& Destination, StampKind kind, int P1, int P2,
                       int P3, int P4, int P5);

// With several threads the strokes are worked out ahead when that is measured to be quicker; tests
// make it always (or never) happen. The painting is the same every way.
enum class AheadMode { Measured, Always, Never };
void SetStrokesAhead(AheadMode mode);

// Where the processor has wide blocks, long spans are worked 32 and 16 bytes at a time; tests turn
// that off to compare. The painting is the same either way.
void SetWideBlocks(bool allowed);

// Strokes that their bounds prove dropped are not judged; tests judge every stroke to compare. The
// painting is the same either way.
void SetDropProofs(bool allowed);

// The strokes between brush changes are made in runs, their searches drawn ahead, while at least one
// pixel in `share` (64 unless set) still differs; tests make runs go on with a single differing pixel,
// or never happen (0). The painting is the same either way.
void SetRunShare(int64_t share);

// Moves a slider to make a run's parameters consistent: the panel shows and stores the value, and the
// run that moved it goes on (the change logic would stop it).
void MoveSliderForThisRun(StyleContext& ctx, toolkit::Slider slider, int position);

// The "result sized as source" preparation of the full-size runs of styles 15, 16 and 20: the result is
// a copy of the source, and the result view takes its size and is refreshed before the style runs.
void SizeResultAsSource(StyleContext& ctx);

}  // namespace detail

}  // namespace styles
