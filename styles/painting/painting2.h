// "Painting 2 (brushstrokes)", style 5: curved, textured brush strokes on white paper, steered by an
// orientation field taken from the source's edges. An underpainting of one stroke per 40-pixel cell is
// laid on a half-size canvas; then 501 cycles of random strokes with three ever smaller brushes, each
// stroke (from cycle 15 on) tried on a copy and kept only when it brings the canvas closer to the
// source. The result is sharpened and its saturation adjusted. Seeded with 1969.
#pragma once

#include <cstdint>
#include <vector>

#include "styles/registry.h"
#include "toolkit/bitmap.h"
#include "toolkit/context.h"

namespace styles {

// Source is only read; Destination is made the source's size and overwritten. P1..P5 as the panel
// gives them. When stopped, the destination is white (first pass) or holds the strokes so far without
// the final sharpening and saturation (second pass). Pictures beyond 15001 rows or 32768 columns end it
// with a RangeError.
void PaintPainting2(StyleContext& ctx, const Bitmap& Source, Bitmap& Destination, int P1, int P2, int P3, int P4,
                    int P5);

// Registry rows: the full-size run, the preview and the retouch-brush variant.
void ProcessPainting2(StyleContext& ctx, RunHost& host);
void FillPainting2Rows(StyleRow& row);

namespace detail {

struct OrientationEntry {
    int32_t Magnitude = 0;
    float Angle = 0.0f;  // radians
};

// One entry per source pixel, row-major (index y * width + x). Border entries stay 0; interior pixels
// with Magnitude 0 take a direction from the running random sequence, in scan order.
std::vector<OrientationEntry> OrientationField(const Bitmap& source);

// The sum of |a[i] - b[i]| over n bytes that judges tried strokes, by one of the loops the processor may
// run (kind 0: byte by byte, 1: AVX2, 2: AVX-512); false when this processor has not that kind.
bool ByteErrorAvailable(int kind);
int ByteError(int kind, const uint8_t* a, const uint8_t* b, int n);
// One stamp row (n bytes of the canvas, the brush's alpha and tint, opacity o 0..255) by one of the loops
// (kind 0: the compiler's, 1: AVX-512, 2: AVX2).
bool StampRowAvailable(int kind);
void StampRow(int kind, uint8_t* row, const uint8_t* alpha, const uint8_t* tint, int n, uint32_t o);
// The seed a stroke's tint leaves behind, started from `seed`: per brush pixel of columns bx0..bx1-1 and
// rows by0..by1-1, row by row, Random(bx + by), then Random(low) when that is a multiple of 3, then with
// `far` one more draw. `extra` gets one byte per pixel in that order: 1 where the first draw is a
// multiple of 3, otherwise 0. Worked out by one of the loops (kind 0: pixel by pixel, 1: AVX-512 and 2:
// AVX2, 48 pixels ahead, for boxes with bx1 + by1 <= 65536); false when this processor has not that kind.
bool SkipTintDrawsAvailable(int kind);
uint32_t SkipTintDraws(int kind, bool far, uint32_t seed, int bx0, int bx1, int by0, int by1, uint8_t* extra);
// The same draws' values from `seed` for n pixels whose `extra` bytes are known, one code per pixel: its
// low 7 bits are 0x7F for a jitter of +high, otherwise the Random(low) the jitter takes away; 0x80 is set
// without `far`, and with it when Random(farN) + mode < flat. Kind 0: pixel by pixel, 1: AVX-512, 2: AVX2
// (both need high > 0).
bool TintCodesAvailable(int kind);
void TintCodes(int kind, bool far, uint32_t seed, const uint8_t* extra, int n, uint32_t low, int high, uint32_t farN,
               int mode, int flat, uint8_t* code);
// One row of a stroke's tint from n such codes: per pixel the centre's colour where the code has 0x80,
// otherwise the source's three bytes (source may be null when every code has it), plus the jitter,
// clamped to 0..255. Kind 0: the compiler's loop, 1: AVX-512, 2: AVX2 (both need high >= 0).
// The half-size underpainting drawn over the whole destination (both 24-bit), as Canvas::stretchDraw
// draws it: each pixel from its nearest one.
void StretchHalf(const Bitmap& half, Bitmap& dst);
bool TintRowAvailable(int kind);
void TintRow(int kind, uint8_t* out, const uint8_t* source, const uint8_t* code, int n, const uint8_t* centre,
             int high);

}  // namespace detail

}  // namespace styles
