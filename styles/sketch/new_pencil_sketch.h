// "Pencil sketch 4" (style 23): thousands of small pencil-stroke stamps at random places on white
// paper, turned along the edges where the source has them and laid at a few fixed slants elsewhere
// with a chance that grows as the source darkens. Each stamp moves the paper only a fifth or a sixth of
// the way toward the stroke, so dark areas build up from many layers.
#pragma once

#include <array>
#include <cstdint>

#include "styles/registry.h"

namespace styles {

inline constexpr int kRotatedStrokeCount = 360;

// The stroke tiles turned by every whole degree (clockwise on screen), 24-bit 100 x 100 on white; the
// even ones softened. Entries whose degree is a multiple of 3 come from "PencilStroke2", the others from
// "PencilStroke". Empty until the style first runs; each empty entry is built then and kept until the
// program ends (an entry whose stroke picture is missing stays empty and lays nothing).
extern std::array<Bitmap, kRotatedStrokeCount> RotatedPencilStrokes;

// What a run did, for callers that want to know (tests, tuning).
struct NewPencilSketchStats {
    int64_t iterations = 0;
    int64_t edgeStrokes = 0;
    int64_t shadingStrokes = 0;
};

// Draws the sketch of `source` into `destination` (white, the source's size). P1: the edge strength
// that gets an edge stroke; P2: the stroke count factor (the callers pass the slider's value plus 1);
// P3: the stroke size, shrinking by 5 percent twenty times over the run while above 10; P4: the fewer
// shading strokes the higher (255: none); P5: the share of the source colour in the strokes. Writes 23
// into StyleIndex and seeds the generator with 1969. Builds the missing stroke tiles first, discarding
// stop requests meanwhile; afterwards a stop request ends it after the current stroke. Progress and
// pumping come with a random draw, about twice in a thousand strokes. The last column and row stay
// white; a source narrower or lower than 3 pixels gets no strokes.
void DrawNewPencilSketch(StyleContext& ctx, const Bitmap& source, Bitmap& destination, int P1, int P2, int P3,
                         int P4, int P5, NewPencilSketchStats* stats = nullptr);

void FillNewPencilSketchRows(StyleRow& row);

namespace detail {
// The stamps are laid by bands of rows, each band as high as the picture asks for; tests set another
// height (0 restores the picture's) to compare bands against the stamp-by-stamp rule.
void SetPencilSketch4BandRows(int rows);
// The bytes of stamps larger than 40 pixels a run keeps for reuse; tests set another budget (0: none
// kept, so each is resampled where it is laid) and -1 restores the usual one.
void SetPencilSketch4StampBudget(int64_t bytes);
}  // namespace detail

}  // namespace styles
