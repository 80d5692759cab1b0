#include "toolkit/texture.h"

#include <algorithm>
#include <vector>

#include "toolkit/filters.h"
#include "toolkit/numbers.h"
#include "toolkit/parallel.h"
#include "toolkit/row_access.h"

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
    ctx.processMessages();
    const int width = tmp.width(), height = tmp.height();
    const ReadRows rows(tmp);
    // The table runs down the columns: blocks of 16 columns on the pool, each walking the rows and
    // writing only its own 16 columns, so that every write goes on from the last one in its column.
    constexpr int kBlock = 16;
    const int blocks = (width + kBlock - 1) / kBlock;
    std::vector<uint32_t> sums(size_t(std::max(blocks, 0)), 0);
    ParallelFor(0, blocks, 1, [&](int b0, int b1) {
        for (int b = b0; b < b1; ++b) {
            const int x0 = b * kBlock, x1 = std::min(width, x0 + kBlock);
            uint32_t sum = 0;
            for (int y = 0; y < height; ++y) {
                const uint8_t* row = rows[y];
                for (int x = x0; x < x1; ++x) {
                    const uint8_t red = row[3 * x + 2];
                    table(x, y) = red;
                    sum += red;
                }
            }
            sums[size_t(b)] = sum;
        }
    });
    uint32_t sum = 0;
    for (const uint32_t s : sums) sum += s;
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
