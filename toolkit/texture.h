// The soften-and-texture step that finishes most styles, and the watercolour and impasto tables.
#pragma once

#include <array>
#include <cstdint>

#include "toolkit/bitmap.h"
#include "toolkit/context.h"

namespace toolkit {

// A grain table of 1025 x 769 bytes indexed [x, y], laid out column by column (cell [x, y] at
// x * 769 + y). The picture fills x 0..1023, y 0..767; the other cells stay 0 except the very last
// one, [1024, 768], which holds the table's mean.
inline constexpr int kTextureColumns = 1025;
inline constexpr int kTextureRows = 769;

struct TextureTable {
    std::array<uint8_t, size_t(kTextureColumns) * kTextureRows> cells{};

    uint8_t& operator()(int x, int y) { return cells[size_t(x) * kTextureRows + size_t(y)]; }
    uint8_t operator()(int x, int y) const { return cells[size_t(x) * kTextureRows + size_t(y)]; }
    uint8_t mean() const { return cells.back(); }
};

// Toolkit-wide tables, zero until LoadTextureTables fills them; never freed.
extern TextureTable WatercolorTexture;
extern TextureTable ImpastoTexture;
inline uint8_t WatercolorMean() { return WatercolorTexture.mean(); }
inline uint8_t ImpastoMean() { return ImpastoTexture.mean(); }

// The strength S of a row of the texture list: 64 (light), 128 (normal), 256 (strong). No row
// selected (or any other value) counts as light.
int TextureStrength(int textureListRow);

// Presses the paper tile into dst in place: for rows and columns from 1 each channel v becomes
// v + S - (tile value * ((S * 10) div 128)) div 10, clamped, with tile pixel
// (x mod (tile width - 1), y mod (tile height - 1)). Row 0 and column 0 keep their values. A tile
// smaller than 2 x 2 lays nothing.
void ApplyPaperTexture(Bitmap& dst, const Bitmap& tile, int strength);

// dst becomes a copy of work (size, format, pixels), softened when "Soften edges" is ticked and
// pressed with the paper tile when "Texture" is ticked. work is not changed; work and dst may be one
// bitmap. No progress, no stop test.
void ApplySoftenAndTexture(StyleContext& ctx, const Bitmap& work, Bitmap& dst);

// Fills WatercolorTexture and ImpastoTexture (and their means) from the main window's two texture
// pictures. A picture wider than 1025 or taller than 769 pixels ends it with a RangeError.
void LoadTextureTables(StyleContext& ctx);

}  // namespace toolkit
