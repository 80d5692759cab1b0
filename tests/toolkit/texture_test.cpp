/*
 * Covers two jobs. ApplySoftenAndTexture can soften a picture, then press the repeating paper tile
 * held in main.Image4 onto it. LoadTextureTables copies the watercolour and impasto pictures into
 * fixed tables and works out their means. Fixture sets up a neutral 256 x 256 grey tile, and
 * texture() turns the texture option on with a chosen strength row. Each expected value is traced
 * by hand: pixel plus an offset, minus a share of the tile value, clamped to 0..255. Only the
 * bottom and right picture pixels past row 0 and column 0 are textured.
 */
#include <gtest/gtest.h>

#include "tests/toolkit/geometry_fixtures.h"
#include "toolkit/filters.h"
#include "toolkit/numbers.h"
#include "toolkit/resample.h"
#include "toolkit/texture.h"

using namespace toolkit;
using namespace geometry_test;

namespace {

// HeadlessContext supplies ctx, main and panel. The constructor replaces the tile with mid-grey,
// so each test starts from a known tile.
struct Fixture : HeadlessContext {
    Fixture() { main.Image4 = Bitmap(256, 256, PixelFormat::pf24bit, Rgb{128, 128, 128}); }
    // Row 0 is light, 1 normal and 2 strong, as the cases below show.
    void texture(int row) {
        panel.CheckBox3 = true;
        panel.TextureListIndex = row;
    }
};

// Builds a 24-bit picture with the same value v in all three channels.
Bitmap Grey(int w, int h, int v) { return Bitmap(w, h, PixelFormat::pf24bit, Rgb{uint8_t(v), uint8_t(v), uint8_t(v)}); }

}  // namespace

// Neither soften nor texture is set. dst starts at 3 x 3, yet it must end equal to the 9 x 7 work
// picture, so the destination is replaced whole.
TEST(ApplySoftenAndTexture, WithNeitherOptionTheResultIsAnExactCopy) {
    Fixture f;
    const Bitmap work = Mapped(9, 7);
    Bitmap dst(3, 3);
    ApplySoftenAndTexture(f.ctx, work, dst);
    EXPECT_TRUE(BitmapsEqual(work, dst));
}

TEST(ApplySoftenAndTexture, PressesTheTileWithTheSelectedStrength) {
    // row picks the strength, pixel is the work value, tile is the tile value, and expected is the
    // traced result.
    struct Case { int row, pixel, tile, expected; };
    const Case cases[] = {
        {1, 100, 200, 28},   // normal: 100 + 128 - 200
        {2, 100, 200, 0},    // strong: 100 + 256 - 400, clamped
        {0, 100, 200, 64},   // light: 100 + 64 - (200 x 5) div 10
        {0, 100, 255, 37},   // light, lightest tile: -63
        {0, 100, 0, 164},    // light, darkest tile: +64
        {1, 100, 128, 100},  // a tile value of 128 leaves the normal texture neutral
        {2, 250, 0, 255},    // clamped at the top
        {-1, 100, 200, 64},  // no row selected: light
    };
    for (const Case& c : cases) {
        // A fresh fixture per case, so one case's tile and row do not leak into the next.
        Fixture f;
        f.texture(c.row);
        f.main.Image4.fill(Rgb{uint8_t(c.tile), uint8_t(c.tile), uint8_t(c.tile)});
        const Bitmap work = Grey(4, 4, c.pixel);
        Bitmap dst;
        ApplySoftenAndTexture(f.ctx, work, dst);
        EXPECT_EQ(Blue(dst, 2, 2), c.expected) << "row " << c.row << " tile " << c.tile;
        // Reads the byte at offset 2 of pixel (3,3) straight from the raw row. This checks the
        // last row and column as well as the middle.
        EXPECT_EQ(dst.scanLine(3)[3 * 3 + 2], c.expected);
        EXPECT_EQ(Blue(dst, 0, 2), c.pixel);  // column 0 and row 0 keep their values
        EXPECT_EQ(Blue(dst, 2, 0), c.pixel);
        EXPECT_EQ(Blue(work, 2, 2), c.pixel);  // the work picture is not changed
    }
}

TEST(ApplySoftenAndTexture, TheTileRepeatsEvery255PixelsAndThinPicturesStayUntouched) {
    Fixture f;
    f.texture(1);
    Bitmap& tile = f.main.Image4;
    // The tile repeats every 255 pixels, so picture (255,255) uses tile (0,0) again.
    SetGrey(tile, 0, 0, 100);      // used again at (255, 255)
    SetGrey(tile, 254, 254, 150);  // the last used row and column
    SetGrey(tile, 255, 255, 0);    // never used
    SetGrey(tile, 1, 0, 90);
    Bitmap dst;
    ApplySoftenAndTexture(f.ctx, Grey(300, 300, 128), dst);
    EXPECT_EQ(Blue(dst, 255, 255), 156);  // 128 + 128 - 100
    // Tile (254,254) is 150: 128 + 128 - 150 = 106.
    EXPECT_EQ(Blue(dst, 254, 254), 106);
    EXPECT_EQ(Blue(dst, 256, 255), 166);  // column 256 uses tile column 1 on row 0
    // Row 255 wraps to tile row 0, and column 1 uses tile value 90: 128 + 128 - 90 = 166.
    EXPECT_EQ(Blue(dst, 1, 255), 166);
    // (0,0) lies on the untextured first row and column, so it keeps 128.
    EXPECT_EQ(Blue(dst, 0, 0), 128);

    // Pictures one pixel wide or high, and 2 x 1, have nothing beyond row 0 or column 0, so they
    // come back unchanged.
    for (auto [w, h] : {std::pair{1, 1}, {1, 5}, {5, 1}, {2, 1}}) {
        const Bitmap work = Mapped(w, h);
        ApplySoftenAndTexture(f.ctx, work, dst);
        EXPECT_TRUE(BitmapsEqual(work, dst)) << w << "x" << h;
    }
}

TEST(ApplySoftenAndTexture, ChannelsAreTexturedSeparately) {
    Fixture f;
    f.texture(1);
    f.main.Image4.fill(Rgb{10, 128, 200});  // red 10, green 128, blue 200
    Bitmap dst;
    ApplySoftenAndTexture(f.ctx, Bitmap(3, 3, PixelFormat::pf24bit, Rgb{100, 100, 100}), dst);
    // Each channel uses its own tile channel: red 100 + 128 - 10 = 218, green 100 + 128 - 128 =
    // 100, blue 100 + 128 - 200 = 28.
    EXPECT_EQ(pixel24(dst.scanLine(1), 1), (Rgb{218, 100, 28}));
}

TEST(ApplySoftenAndTexture, TileWithoutAPeriodLaysNothing) {
    // A tile of one row or column has no (size - 1) period; it must not divide by zero.
    for (auto [w, h] : {std::pair{1, 256}, {256, 1}, {1, 1}}) {
        Fixture f;
        f.texture(2);
        // The tile is swapped for a one-pixel-thin one. The strong row would otherwise darken
        // every pixel to 0.
        f.main.Image4 = Grey(w, h, 0);
        const Bitmap work = Mapped(6, 6);
        Bitmap dst;
        ApplySoftenAndTexture(f.ctx, work, dst);
        EXPECT_TRUE(BitmapsEqual(work, dst));
    }
}

// The result is compared with the two steps run by hand, light row 0 at strength 64. work is
// passed as both source and destination.
TEST(ApplySoftenAndTexture, SoftensThenTexturesAlsoInPlace) {
    Fixture f;
    f.panel.CheckBox2 = true;
    f.texture(0);
    f.main.Image4.fill(Rgb{200, 200, 200});
    Bitmap expected(8, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) SetGrey(expected, x, y, (x * 31 + y * 17) % 256);
    Bitmap work = expected;
    // Soften first, then texture. This is the order the combined call must follow.
    SoftenBitmap(expected);
    ApplyPaperTexture(expected, f.main.Image4, 64);
    ApplySoftenAndTexture(f.ctx, work, work);
    EXPECT_TRUE(BitmapsEqual(work, expected));
}

TEST(LoadTextureTables, FillsBothTablesColumnByColumnWithTheirMeans) {
    Fixture f;
    f.main.WatercolorTexture = Grey(1024, 768, 200);
    f.main.ImpastoTexture = Bitmap(1024, 768);
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x) setPixel24(f.main.ImpastoTexture.scanLine(y), x, Rgb{uint8_t((x + y) % 256), 7, 9});
    LoadTextureTables(f.ctx);
    EXPECT_EQ(WatercolorMean(), 200);
    EXPECT_EQ(WatercolorTexture(1023, 767), 200);
    // Cells are stored column by column with 769 per column: (1023,767) lands at 1023 * 769 + 767.
    EXPECT_EQ(WatercolorTexture.cells[1023 * 769 + 767], 200);
    EXPECT_EQ(ImpastoTexture(300, 5), (300 + 5) % 256);  // the red byte
    // Each 1024-pixel row holds 0..255 four times, so the mean is 127.5, which truncates to 127.
    EXPECT_EQ(ImpastoMean(), 127);
    // The extra column 1024 and row 768 stay at 0.
    for (int y = 0; y < 768; ++y) EXPECT_EQ(WatercolorTexture(1024, y), 0);
    for (int x = 0; x < 1024; ++x) EXPECT_EQ(WatercolorTexture(x, 768), 0);
}

TEST(LoadTextureTables, TheMeanDividesByTheFullSizeAndOversizedPicturesAreRefused) {
    Fixture f;
    f.main.WatercolorTexture = Grey(512, 768, 200);  // half the cells: the mean halves
    f.main.ImpastoTexture = Grey(1, 1, 255);
    LoadTextureTables(f.ctx);
    EXPECT_EQ(WatercolorMean(), 100);
    // One cell of 255 over 1024 * 768 cells gives 0 under integer division.
    EXPECT_EQ(ImpastoMean(), 0);
    EXPECT_EQ(ImpastoTexture(0, 0), 255);

    // Both 1026 wide and 770 high must be refused with RangeError rather than written past the
    // table.
    f.main.WatercolorTexture = Grey(1026, 10, 1);
    EXPECT_THROW(LoadTextureTables(f.ctx), RangeError);
    f.main.WatercolorTexture = Grey(10, 770, 1);
    EXPECT_THROW(LoadTextureTables(f.ctx), RangeError);
}
