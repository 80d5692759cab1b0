// "Pencil sketch 5" (style 24): many short, slightly wandering pencil strokes on white paper. Each
// stroke starts at a random point (dark points are favoured), runs along the local edge (or one of four
// hatching slants where there is none), steers toward darker pixels and darkens the paper toward the
// source's tone until its ink runs out. An optional colour pass tints the drawing with the source.
#pragma once

#include <cstdint>

#include "styles/registry.h"

namespace styles {

// What a run did, for callers that want to know (tests, tuning).
struct PencilSketch5Stats {
    int strokes = 0;      // strokes laid
    int longestWalk = 0;  // most steps of one stroke
    int64_t steps = 0;    // steps of all strokes
    bool startsRunOut = false;  // the picture offered no start point any more (near-white), see below
};

// How the strokes of a batch are shared out to the threads: by blocks of `rows` rows of their
// starts, where blocks fewer than `apart` apart are never laid at the same time, so that strokes
// whose steps lie within `reach` rows of their starts never meet. For tests.
struct PencilSketch5Blocks {
    int rows;
    int apart;
};
PencilSketch5Blocks PencilSketch5BlocksFor(int reach);

// The number N of the strokes 0 .. N (N + 1 strokes): (P1 x 100 + 1000) x fw x fh rounded, where fw and
// fh are the picture's width and height over 200, each at most 35.
int PencilSketch5StrokeCount(int width, int height, int p1);

// Source and destination have the same size (the destination is given the source's when it has not).
// The source gets the local-contrast step (P4) in place. P1: number of strokes; P2: stroke length and
// darkening; P3: the gradient a stroke needs to follow an edge, and the tolerance of its darkness
// search; P5: the colour pass (0 leaves the drawing grey). Continues the running random sequence.
// Polls the stop request at every step and pumps every 7500 strokes; a stopped run keeps the grey
// strokes laid so far. A picture where hardly any point is ever accepted as a start (all but white)
// ends its strokes after a few million refused points in a row instead of searching forever, pumping
// and polling meanwhile. Pictures narrower or lower than 3 pixels have no inner pixel to start from and
// get no strokes. Clears Busy at its end.
void DrawPencilSketch5(StyleContext& ctx, Bitmap& source, Bitmap& destination, int P1, int P2, int P3, int P4,
                       int P5, PencilSketch5Stats* stats = nullptr);

// How the walks are taken, for tests (every way gives the same pixels): `vectors` false keeps to the
// plain steps on a processor with vector steps; `libraryWay` true walks every stroke the library's
// way at once, as the quick ways do only where a rounding lies too near halfway between pixels;
// `widest` false keeps to the narrower vectors on a processor with wider ones. Set before a run, not
// during one.
void SetPencilSketch5Walks(bool vectors, bool libraryWay, bool widest = true);

void FillPencilSketch5Rows(StyleRow& row);

}  // namespace styles
