// The hatching tiles of "Pen & Ink sketch 1" (style 3) and the reduced hatching-only drawing that its
// retouch brush runs.
//
// The hatching sheet holds nine scanned patterns of 100 x 200 pixels in a 3 x 3 grid, dark to light in
// row order. A tile is laid over a picture in a fixed grid anchored at the picture's top-left corner:
// pixel (x, y) takes the tile's pixel (x mod 100, y mod 200), the same place in every tile, so
// neighbouring pixels of different tones take their patterns from the same spot of different tiles.
#pragma once

#include <array>

#include "styles/registry.h"

namespace styles {

inline constexpr int kHatchTileCount = 9;
inline constexpr int kHatchTileWidth = 100;
inline constexpr int kHatchTileHeight = 200;

using HatchingTiles = std::array<Bitmap, kHatchTileCount>;

// Cuts the nine 24-bit tiles out of the sheet "Form1ImageList1": tile k from sheet column k mod 3 and
// row k div 3. Without a sheet the tiles stay white.
HatchingTiles MakeHatchingTiles(const StyleContext& ctx);

// The paper texture of style 3: for rows and columns from 1 each channel c becomes
// clamp(c + S - (p x ((S x 10) div 128)) div 10), p being the paper tile's (x mod tile width,
// y mod tile height), the whole tile. Row 0 and column 0 are left alone. Sets the paper tile (the main
// window's Image4) to 24 bits whether or not `apply` is set, as both drawings of style 3 do.
void PressHatchingPaper(StyleContext& ctx, Bitmap& destination, int strength, bool apply);

// The paper strength of the selected texture row for a table of three strengths; a list without a
// selected row counts as row 0 (light).
int HatchingPaperStrength(int textureListRow, const std::array<int, 3>& strengths);

// The retouch brush's variant of style 3: ink lines where the colour changes sharply (P1 the edge
// threshold, P2 the ink lightness), the unblended tile of each pixel's tone level elsewhere (P4 - 127
// added to the tone), white from tone 225 up; then "Soften edges" and the paper texture (128, 256 or
// 512). Row 0 and column 0 stay white. The source is blurred, lightened and saturated in place. Seeds
// the generator with 1969 and draws nothing. Reports progress and, with the panel hidden, pumps once per
// row; a stop request ends it at the next row with the rows drawn so far and no final passes.
void DrawPenAndInkHatching(StyleContext& ctx, Bitmap& source, Bitmap& destination);

// The retouch row of style 3: the hatching-only variant, with no finishing step after it.
void RetouchPenAndInkHatching(StyleContext& ctx, Bitmap& patch, Bitmap& dst);

}  // namespace styles
