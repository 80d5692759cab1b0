#include "toolkit/texture.h"

#include <algorithm>

#include "toolkit/filters.h"
#include "toolkit/numbers.h"

namespace toolkit {

TextureTable WatercolorTexture;
TextureTable ImpastoTexture;

int TextureStrength(int textureListRow) {
    switch (textureListRow) {
        case 1: return 128;
        case 2: return 256;
        default: return 64;
    }
}

void ApplyPaperTexture(Bitmap& dst, const Bitmap& tile, int strength) {
    if (dst.isEmpty()) return;
    if (dst.width() > kMaxColumns) throw RangeError();
    const int tw = tile.width() - 1, th = tile.height() - 1;
    // The pattern repeats every (tile size - 1) pixels; a tile without a second row or column has
    // no period and lays nothing.
    if (tile.isEmpty() || tw < 1 || th < 1) return;
    const int W = dst.width(), H = dst.height();
    const int k = (strength * 10) / 128;
    // What a tile value adds to a channel: S - (value * K) div 10.
    int add[256];
    for (int v = 0; v < 256; ++v) add[v] = strength - (v * k) / 10;
    // The byte value a channel v becomes for each tile value, as rows of 256 entries per tile value;
    // the lookup replaces the add and the two comparisons of the clamp.
    static thread_local uint8_t table[256][256];
    static thread_local int tableStrength = -1;
    if (tableStrength != strength) {
        for (int t = 0; t < 256; ++t)
            for (int v = 0; v < 256; ++v) table[t][v] = clampByte(v + add[t]);
        tableStrength = strength;
    }
    const int dbpp = dst.bytesPerPixel(), tbpp = tile.bytesPerPixel();
    for (int y = 1; y < H; ++y) {
        uint8_t* d = dst.scanLine(y);
        const uint8_t* trow = tile.scanLine(y % th);
        int tx = 1 % tw;
        uint8_t* p = d + dbpp;
        for (int x = 1; x < W; ++x, p += dbpp) {
            const uint8_t* t = trow + tx * tbpp;
            p[0] = table[t[0]][p[0]];
            p[1] = table[t[1]][p[1]];
            p[2] = table[t[2]][p[2]];
            if (++tx == tw) tx = 0;
        }
    }
}

void ApplySoftenAndTexture(StyleContext& ctx, const Bitmap& work, Bitmap& dst) {
    if (&work != &dst) dst.assign(work);
    if (ctx.panel.CheckBox2) SoftenBitmap(dst);
    if (ctx.panel.CheckBox3) ApplyPaperTexture(dst, ctx.main.Image4, TextureStrength(ctx.panel.TextureListIndex));
}

namespace {

void loadTable(StyleContext& ctx, const Bitmap& picture, TextureTable& table) {
    if (picture.width() > kTextureColumns || picture.height() > kTextureRows) throw RangeError();
    Bitmap tmp;
    tmp.assign(picture);
    tmp.setPixelFormat(PixelFormat::pf24bit);
    uint32_t sum = 0;
    const int width = tmp.width(), height = tmp.height();
    for (int y = 0; y < height; ++y) {
        ctx.processMessages();
        const uint8_t* row = tmp.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const uint8_t red = row[3 * x + 2];
            table(x, y) = red;
            sum += red;
        }
    }
    table.cells.back() = uint8_t(sum / 786432u);
}

}  // namespace

void LoadTextureTables(StyleContext& ctx) {
    loadTable(ctx, ctx.main.WatercolorTexture, WatercolorTexture);
    ctx.processMessages();
    loadTable(ctx, ctx.main.ImpastoTexture, ImpastoTexture);
    ctx.processMessages();
}

}  // namespace toolkit
