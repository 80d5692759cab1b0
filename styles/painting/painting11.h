// The eleventh painting, style 30: textured brush tiles cut from brush atlases. 1001 cycles from large
// brushes to small; each prepares one brush (a random tile of a random atlas, sized, made more
// transparent, turned) and stamps it, tinted with the source colour, at many places; a stamp stays only
// where it brings the painting closer to the source by a margin that grows with its area. The random
// sequence is seeded from the clock, so two runs differ.
#pragma once

#include <cstdint>
#include <optional>

#include "styles/registry.h"
#include "toolkit/bitmap.h"
#include "toolkit/canvas.h"
#include "toolkit/context.h"

namespace styles {

// Paints over Destination, which is first filled with the panel's background colour when the main
// window's EraseBackground is set or the panel is visible. A destination of another size than the source
// is first brought to the source's size (resampled, or sized when it is about to be filled). Reads the
// atlases Default_Brushes, Crosshatch_brushes, Pastel_Brushes (or the user's Painting11Custom_brushes
// when BrushAtlasLoaded) and writes each chosen tile into the repository's BrushImage. Stopped, the
// destination keeps what was drawn. Pictures under 7 x 7 get no strokes; pictures beyond 32768 rows or
// columns end it with a RangeError.
void PaintPainting11(StyleContext& ctx, const Bitmap& Source, Bitmap& Destination, int P1, int P2, int P3, int P4,
                     int P5);

// Fixes the seed of the next runs (tests); std::nullopt brings back the clock.
void SetPainting11Seed(std::optional<uint32_t> seed);

// |a.blue - b.blue| + |a.green - b.green| + |a.red - b.red| of two 3-byte pixels.
int PixelDistanceL1(const uint8_t* a, const uint8_t* b);
// Every pixel of the 32-bit bitmap with alpha above 0 takes the colour (red in the low byte of
// `colour`) scaled by its alpha; alpha stays, clear pixels stay as they are.
void TintByAlpha32(Bitmap& bitmap, uint32_t colour);
// Sum of Round(sqrt(dR^2 + dG^2 + dB^2)) between A and B over rows Top..Bottom-1 and columns
// Left..Right-1, counting only pixels inside B short of its last row and column.
int64_t RegionDistance(const Bitmap& A, const Bitmap& B, toolkit::Rect R);

// Registry rows: the full-size run, the preview and the retouch-brush variant.
void ProcessPainting11(StyleContext& ctx, RunHost& host);
void FillPainting11Rows(StyleRow& row);

namespace detail {

// The numbers a run derives from its picture and sliders.
struct Painting11Setup {
    int smin, smax;  // brush sizes
    int density;     // F
    int search;      // V
    int repeats;     // Rp: each cycle lays its brush Rp + 1 times
};
Painting11Setup Painting11Numbers(int width, int height, int P1, int P2, int P3, int P5);

// Puts brush number n of an atlas into the 32-bit tile picture (257 x 257, the tile plus its
// neighbours' first column and row). Brush 0 and whatever lies beyond the atlas are clear.
void TakeAtlasTile(const Bitmap* atlas, int n, Bitmap& tile);

}  // namespace detail

}  // namespace styles
