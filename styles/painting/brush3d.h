// The tenth painting, style 28: a relief brush dragged along short straight paths on white paper,
// its paint taken from the source, lighter where the brush is thin and shaded by the brush's relief.
// Strokes start large and everywhere, then become smaller and go only where the source has edges.
// Seeded with 69006.
#pragma once

#include <cstdint>
#include <vector>

#include "styles/registry.h"
#include "toolkit/bitmap.h"
#include "toolkit/canvas.h"
#include "toolkit/context.h"

namespace styles {

// The preview and retouch variant. Source's saturation is changed in place (callers pass a copy);
// Destination is made the source's size, white, then painted. Reads CheckBox8 ("X 2": strokes twice
// as long and wide). Stopped, the destination keeps its strokes, unsharpened. Pictures beyond 15001
// rows or 32768 columns end it with a RangeError; pictures under 3 x 3 get no strokes.
void Paint3DBrush(StyleContext& ctx, Bitmap& Source, Bitmap& Destination, int P1, int P2, int P3, int P4, int P5);
// The full-size variant: "X 2" triples the strokes, and each stroke's start is held inside the picture.
void Paint3DBrushFull(StyleContext& ctx, Bitmap& Source, Bitmap& Destination, int P1, int P2, int P3, int P4,
                      int P5);

// Drags the brush along the polyline points[0..count] onto target with radius R (lowered below the
// brush height), picking up the picture as it goes; no progress, no stop test.
void PaintBrushStrokePath(StyleContext& ctx, Bitmap& target, const std::vector<toolkit::Point>& points, int count,
                          int R, toolkit::Rgb paint, toolkit::Rgb second);

// Registry rows: the full-size run, the preview and the retouch-brush variant.
void ProcessPainting10(StyleContext& ctx, RunHost& host);
void FillBrush3DRows(StyleRow& row);

namespace detail {

// The numbers a run derives from its picture and sliders.
struct Brush3DSetup {
    int Ltop;      // first level
    int Lmin;      // last level
    int Q;         // edge threshold
    int K;         // brush strength
    int batches;   // batches per level
};
Brush3DSetup Brush3DNumbers(int width, int height, int P1, int P2, int P3, int P4);

// What one stroke's dabs need per pixel: its colours and how the cover is taken from alpha and distance.
struct DabInk {
    int Cc[3], Pc[3];  // the colour and its light version, blue, green, red
    int alphaMul;      // a2 = (al * alphaMul) >> 16
    int gentleBelow;   // differences below this take softMul, the others hardMul
    int softMul, hardMul;
    // How far the rows may be read (and written back unchanged) past a row's last pixel.
    const uint8_t* dstEnd;
    const uint8_t* srcEnd;
};
// divisor: the alpha divisor k of the fine levels, or 0 for the large strokes' alpha x 10 div 15;
// K: the brush strength.
DabInk MakeDabInk(toolkit::Rgb colour, int divisor, bool coarse, bool small, int K, const uint8_t* dstEnd,
                  const uint8_t* srcEnd);
// Ways to blend a dab row: one pixel at a time, or sixteen / thirty-two at a time where the processor
// has the instructions. All give the same bytes.
enum class DabRowKind { Plain, Lanes16, Lanes32 };
bool DabRowsAvailable(DabRowKind kind);
// Blends `count` pixels of one dab row (brush alpha and shade taken from the row's first column on) and
// returns how many counted toward the stroke's run-out; an unavailable kind falls back to Plain. alpha
// and shade must be readable for at least sixteen bytes.
int BlendDabRow(DabRowKind kind, uint8_t* dst, const uint8_t* src, const uint8_t* alpha, const uint8_t* shade,
                int count, const DabInk& ink);
// The same row's run-out count without painting it.
int CountDabRow(DabRowKind kind, const uint8_t* src, const uint8_t* alpha, int count, const DabInk& ink);

}  // namespace detail

}  // namespace styles
