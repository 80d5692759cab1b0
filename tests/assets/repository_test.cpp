/*
 * Checks the picture repository against a table of names, sizes and pixel formats, then checks
 * what the generated pictures must show: grey sheets, black brushes shaped by alpha, tile layouts,
 * seamless textures, spinner frames and a checkerboard. Most tests read one shared, lazily built
 * repository through repo(). The tests that replace pictures build their own, so the shared one
 * keeps its built-in pictures. The last test draws every picture again on eight threads and
 * compares it byte for byte with what the repository hands out.
 */
#include <gtest/gtest.h>

#include <QSet>
#include <atomic>
#include <cstring>
#include <thread>

#include "assets/generate/pictures.h"
#include "assets/repository.h"

using assets::Repository;
using toolkit::Bitmap;
using toolkit::PixelFormat;

namespace {

// A picture's name with the width, height and pixel format the repository must give it.
struct Expected {
    const char* name;
    int width, height;
    PixelFormat format;
};

constexpr PixelFormat k24 = PixelFormat::pf24bit, k32 = PixelFormat::pf32bit;

// The set of names Repository::names() returns must equal the names here exactly, so a picture
// added to or dropped from the repository needs its row added or dropped too.
const Expected kExpected[] = {
    {"CustomBrush", 64, 64, k24},
    {"Image1", 1452, 1032, k24},
    {"Form1ImageList1", 300, 600, k24},
    {"Form1ImageList2", 1250, 2000, k24},
    {"Form4ImageList1", 1280, 512, k24},
    {"PencilStroke", 100, 100, k24},
    {"PencilStroke2", 100, 100, k24},
    {"PaintBrush3D", 94, 95, k32},
    {"StandardPaintBrush3D", 94, 95, k32},
    {"PaintBrushSim", 80, 80, k32},
    {"PaintBrushSim2", 54, 56, k32},
    {"PaintBrushSim3", 38, 39, k32},
    {"Painting4Brush", 507, 239, k32},
    {"Painting4Brush1", 255, 180, k32},
    {"Painting4Brush2", 354, 114, k32},
    {"Painting4Brush3", 300, 126, k32},
    {"Painting4Brush4", 223, 115, k32},
    {"Default_Brushes", 2048, 1536, k32},
    {"Crosshatch_brushes", 2048, 1024, k32},
    {"Pastel_Brushes", 2048, 512, k32},
    {"Painting11Custom_brushes", 750, 664, k32},
    {"BrushImage", 256, 256, k32},
    {"Form1.Image1", 1024, 768, k24},
    {"Form1.Image3", 512, 166, k24},
    {"Form1.PencilImage", 500, 500, k24},
    {"Form1.Watercolor_Texture", 1024, 768, k24},
    {"Form1.impasto_texture", 1024, 768, k24},
    {"Form1.BrushImage", 250, 250, k24},
    {"LoaderForm.Strip", 888, 111, k32},
    {"Form1.icon1", 32, 32, k32},
    {"Form1.icon2", 32, 32, k32},
    {"Form1.icon3", 32, 32, k32},
    {"Form1.icon4", 32, 32, k32},
    {"Form1.icon5", 32, 32, k32},
    {"Form1.icon6", 32, 32, k32},
    {"Form1.icon7", 32, 32, k32},
    {"Form1.icon8", 32, 32, k32},
    {"Form1.icon9", 32, 32, k32},
    {"Form1.icon10", 32, 32, k32},
    {"Form1.icon11", 32, 32, k32},
    {"Form1.icon12", 32, 32, k32},
    {"Form1.icon13", 32, 32, k32},
    {"Form1.icon14", 32, 32, k32},
    {"Form1.icon15", 32, 32, k32},
    {"Form1.icon16", 32, 32, k32},
    {"Form1.icon17", 32, 32, k32},
    {"Form1.icon5off", 32, 32, k32},
    {"Form1.icon6off", 32, 32, k32},
    {"Form1.highlight", 48, 48, k32},
    {"Form1.Reflection1", 532, 9, k32},
    {"Form1.reflection2", 116, 9, k32},
    {"Form1.Reflection3", 532, 9, k32},
    {"Form1.Reflection4", 116, 9, k32},
    {"Form1.Reflection5", 532, 9, k32},
    {"Form1.Reflection6", 116, 9, k32},
    {"Form1.Reflection7", 532, 9, k32},
    {"Form1.Reflection8", 116, 9, k32},
    {"Form1.MenuImageList", 448, 16, k32},
    {"Form1.MenuImageListNegative", 448, 16, k32},
    {"Form4.Image3", 17, 19, k32},
    {"Form4.Image5", 17, 19, k32},
    {"Form4.Image9", 17, 19, k32},
    {"Form4.InnerShadowdark", 220, 220, k32},
    {"Form4.InnerShadowLighter", 220, 220, k32},
    {"Form4.InnerShadowLightest", 220, 220, k32},
    {"Form4.InnerShadowWhite", 220, 220, k32},
    {"Form4.ButtonOutline", 122, 64, k32},
    {"Form5.Frame1", 1500, 1125, k24},
    {"Form5.Frame2", 1500, 1125, k24},
    {"Form5.Frame3", 1500, 1125, k24},
    {"Form5.Frame4", 1500, 1125, k24},
    {"Form5.Frame5", 1500, 1125, k24},
    {"Form5.Frame6", 2551, 1945, k24},
    {"Form5.Frame7", 892, 600, k24},
    {"Form5.Frame8", 799, 598, k24},
    {"Form5.Frame10", 1800, 1453, k24},
    {"Form5.Frame11", 1796, 1496, k24},
    {"Form5.frame12", 1800, 1475, k24},
    {"Form5.frame13", 1800, 1514, k24},
    {"Form5.frame14", 1800, 1466, k24},
    {"Form1.TransparentFramePortrait", 2100, 2500, k32},
    {"Form1.TransparentFrameLandscape", 2439, 2024, k32},
    {"Form1.TransparentFrameSquare", 2030, 2058, k32},
    {"Form5.Image3", 200, 200, k24},
    {"Form5.Image2", 35, 79, k32},
    {"Form5.CustomFramePicto", 42, 37, k32},
    {"SplashForm.Image2", 327, 315, k24},
    {"SplashForm.Image3", 124, 124, k24},
    {"SplashForm.Image4", 380, 105, k32},
    {"SplashForm.Image1", 4224, 22, k32},
    {"Form7.Image2", 2200, 15, k32},
    {"Form8.Image1", 136, 60, k32},
    {"Form8.Image2", 136, 60, k32},
};

// One repository for the whole program: decoding the big sheets once keeps the tests quick.
const Repository& repo() {
    // A function-local static is built on the first call, and C++ makes that first construction
    // thread-safe. Every later test then shares the same decoded pictures.
    static const Repository r;
    return r;
}

// Byte 2 of a pixel is red (byte 0 is blue, as the channel checks below use it). Scaling by
// bytesPerPixel lets this work on both 24-bit and 32-bit bitmaps.
uint8_t red(const Bitmap& b, int x, int y) { return b.scanLine(y)[x * b.bytesPerPixel() + 2]; }
// The fixed stride of 4 and byte 3 make this valid only on 32-bit bitmaps.
uint8_t alpha(const Bitmap& b, int x, int y) { return b.scanLine(y)[4 * x + 3]; }

// Averages red over the w x h rectangle whose top-left corner is (x0, y0). No bounds are checked,
// so the caller keeps the rectangle inside the bitmap.
double meanRed(const Bitmap& b, int x0, int y0, int w, int h) {
    double s = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) s += red(b, x, y);
    return s / (double(w) * h);
}

struct Box {
    // The start values are sentinels. The first non-white pixel replaces all four, while an
    // all-white bitmap comes back with right < left.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};
// The box of the pixels that are not white.
Box inkBox(const Bitmap& b) {
    Box box;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (red(b, x, y) < 255) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

// Tile (tx, ty) is the 256 x 256 square whose top-left is (256 tx, 256 ty). It counts as used if
// any of its pixels has non-zero alpha.
bool tileHasAlpha(const Bitmap& atlas, int tx, int ty) {
    for (int y = 256 * ty; y < 256 * ty + 256; ++y)
        for (int x = 256 * tx; x < 256 * tx + 256; ++x)
            if (alpha(atlas, x, y)) return true;
    return false;
}

// Only width x bytesPerPixel bytes of each row are compared, so padding bytes at the end of a
// scanline cannot make two equal pictures differ.
bool samePixels(const Bitmap& a, const Bitmap& b) {
    if (a.width() != b.width() || a.height() != b.height() || a.pixelFormat() != b.pixelFormat()) return false;
    const size_t bytes = size_t(a.width()) * a.bytesPerPixel();
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.scanLine(y), b.scanLine(y), bytes) != 0) return false;
    return true;
}

}  // namespace

// Besides checking every row, this pins down the behaviour for missing names: find returns null,
// while picture throws std::out_of_range.
TEST(Repository, HandsOutEveryPartByNameInItsFormatAndSize) {
    QSet<QString> expectedNames;
    for (const Expected& e : kExpected) {
        SCOPED_TRACE(e.name);
        expectedNames.insert(QLatin1String(e.name));
        const Bitmap* b = repo().find(e.name);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->width(), e.width);
        EXPECT_EQ(b->height(), e.height);
        EXPECT_EQ(b->pixelFormat(), e.format);
    }
    const QStringList names = Repository::names();
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()), expectedNames);
    // This name is looked up only to prove the repository does not hand it out.
    EXPECT_EQ(repo().find("RepositoryPencilImageList"), nullptr);
    EXPECT_EQ(repo().find("no such picture"), nullptr);
    EXPECT_THROW(repo().picture("PaintBrushSim4"), std::out_of_range);
}

// The grey pictures are sampled every 7th pixel in each direction with a 3-byte stride, so they
// must be 24-bit. The brushes are scanned in full as 32-bit.
TEST(Repository, GreyPicturesAreGreyAndBrushesAreBlackWithTheirShapeInAlpha) {
    for (const char* name : {"Image1", "Form1ImageList1", "Form1ImageList2", "Form4ImageList1", "PencilStroke",
                             "Form1.Image3", "Form1.PencilImage", "Form1.Watercolor_Texture", "CustomBrush"}) {
        SCOPED_TRACE(name);
        const Bitmap& b = repo().picture(name);
        for (int y = 0; y < b.height(); y += 7)
            for (int x = 0; x < b.width(); x += 7) {
                const uint8_t* p = b.scanLine(y) + 3 * x;
                ASSERT_TRUE(p[0] == p[1] && p[1] == p[2]);
            }
    }
    for (const char* name : {"PaintBrushSim", "PaintBrushSim2", "PaintBrushSim3", "Painting4Brush1", "Painting4Brush2",
                             "Painting4Brush3", "Painting4Brush4", "Painting4Brush", "StandardPaintBrush3D"}) {
        SCOPED_TRACE(name);
        const Bitmap& b = repo().picture(name);
        int opaque = 0, clear = 0;
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x) {
                const uint8_t* p = b.scanLine(y) + 4 * x;
                // OR-ing the three colour bytes is zero only if all three are zero, that is, pure
                // black.
                ASSERT_EQ(p[0] | p[1] | p[2], 0) << x << "," << y;
                opaque += p[3] >= 200;
                clear += p[3] == 0;
            }
        // A shape: solid paint somewhere, nothing in the corners, texture in between.
        EXPECT_GT(opaque, b.width() * b.height() / 10);
        // Only three corners are checked; the bottom-right one is not.
        EXPECT_EQ(alpha(b, 0, 0) | alpha(b, b.width() - 1, 0) | alpha(b, 0, b.height() - 1), 0);
        EXPECT_GT(clear, 0);
    }
}

TEST(Repository, HatchingTilesRunFromDarkToLightAtTheirMeanGreys) {
    // The expected mean red of tiles 0 to 8, darkest first, each allowed 1.5 either way.
    const double means[9] = {31, 56, 86, 159, 185, 203, 225, 243, 253};
    const Bitmap& sheet = repo().picture("Form1ImageList1");
    for (int k = 0; k < 9; ++k) {
        // The 300 x 600 sheet holds three columns and three rows of 100 x 200 tiles. Tile k lies
        // at column k % 3 and row k / 3, so tile 4 starts at (100, 200).
        const double m = meanRed(sheet, 100 * (k % 3), 200 * (k / 3), 100, 200);
        EXPECT_NEAR(m, means[k], 1.5) << "tile " << k;
    }
}

TEST(Repository, PencilStrokesKeepToTheirRowsAndColumns) {
    struct Case {
        const char* name;
        int left, right, top, bottom;
    };
    // The exact ink box each stroke must have. A single stray grey pixel anywhere moves an edge
    // and fails the test.
    for (const Case& c : {Case{"PencilStroke", 1, 99, 48, 54}, Case{"PencilStroke2", 3, 97, 45, 55}}) {
        SCOPED_TRACE(c.name);
        const Bitmap& b = repo().picture(c.name);
        const Box box = inkBox(b);
        EXPECT_EQ(box.left, c.left);
        EXPECT_EQ(box.right, c.right);
        EXPECT_EQ(box.top, c.top);
        EXPECT_EQ(box.bottom, c.bottom);
        // For PencilStroke the probe row is (48 + 54) / 2 = 51. PencilStroke2 is picked out by its
        // top of 45, and its probe row moves 4 rows up, from 50 to 46.
        EXPECT_LT(red(b, 50, (c.top + c.bottom) / 2 - (c.top == 45 ? 4 : 0)), 200);  // a visible grey line
    }
}

TEST(Repository, BrushAtlasesAreFilledTileByTileInRowOrder) {
    struct Case {
        const char* name;
        int rows, filled;
    };
    // An atlas is 8 tiles of 256 across, 2048 wide, and `rows` tiles high: Default_Brushes has 6
    // rows, 1536 pixels. Tiles fill in reading order, so tile n lies at column n % 8 and row n /
    // 8. It must hold alpha exactly when n < filled; for Default_Brushes, tiles 0..39 are used and
    // 40..47 are empty.
    for (const Case& c : {Case{"Default_Brushes", 6, 40}, Case{"Crosshatch_brushes", 4, 29}, Case{"Pastel_Brushes", 2, 13}}) {
        SCOPED_TRACE(c.name);
        const Bitmap& atlas = repo().picture(c.name);
        for (int n = 0; n < 8 * c.rows; ++n) EXPECT_EQ(tileHasAlpha(atlas, n % 8, n / 8), n < c.filled) << "tile " << n;
    }
}

TEST(Repository, BrushSheetHoldsThirtyEightDarkShapesOnWhite) {
    const Bitmap& sheet = repo().picture("Form1ImageList2");
    // The 1250 x 2000 sheet is 5 x 8 tiles of 250, forty in all. Tile k starts at (250 (k % 5),
    // 250 (k / 5)).
    for (int k = 0; k < 40; ++k) {
        const int ox = 250 * (k % 5), oy = 250 * (k / 5);
        int darkest = 255;
        for (int y = oy; y < oy + 250; ++y)
            for (int x = ox; x < ox + 250; ++x) darkest = std::min<int>(darkest, red(sheet, x, y));
        if (k < 38) {
            EXPECT_LT(darkest, 40) << "tile " << k;
            // Turning a brush must cut nothing off: its corners are white.
            EXPECT_EQ(red(sheet, ox + 5, oy + 5) & red(sheet, ox + 244, oy + 244), 255) << "tile " << k;
        } else {
            // The last two tiles, 38 and 39, must be entirely white.
            EXPECT_EQ(darkest, 255) << "tile " << k;
        }
    }
}

TEST(Repository, TexturesRepeatWithoutASeamAtThePeriodTheirReadersUse) {
    struct Case {
        const char* name;
        int x0, y0, size, period;  // the tile at (x0, y0), of `size`, repeats every `period`
    };
    // The period is one less than the size, so the tile's last column and last row repeat its
    // first. For Image1, column 1451 must equal column 0.
    std::vector<Case> cases = {{"Image1", 0, 0, 1452, 1451}, {"Form1.Watercolor_Texture", 0, 0, 1024, 1023},
                               {"Form1.impasto_texture", 0, 0, 1024, 1023}};
    // The 1280 x 512 sheet is split into ten 256 x 256 tiles, 5 across and 2 down.
    for (int n = 0; n < 10; ++n) cases.push_back({"Form4ImageList1", 256 * (n % 5), 256 * (n / 5), 256, 255});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::to_string(c.x0) + "," + std::to_string(c.y0));
        const Bitmap& b = repo().picture(c.name);
        // Clips the rows checked to what remains of the bitmap below y0.
        const int h = std::min(b.height() - c.y0, c.size);
        for (int y = 0; y < h; y += 3) EXPECT_EQ(red(b, c.x0 + c.period, c.y0 + y), red(b, c.x0, c.y0 + y));
        for (int x = 0; x < c.size; x += 3) EXPECT_EQ(red(b, c.x0 + x, c.y0 + h - 1), red(b, c.x0 + x, c.y0));
        if (c.period == 255) {
            // Only the 256-pixel tiles, the ones with period 255, must also average mid-grey, 128
            // within 2.
            EXPECT_NEAR(meanRed(b, c.x0, c.y0, 255, 255), 128, 2.0);  // leaves pictures as bright
        }
    }
}

TEST(Repository, PencilTextureRunsFromBlackToWhiteAtHalfTheColumn) {
    const Bitmap& tex = repo().picture("Form1.Image3");
    // Each 1-pixel column must average min(255, x / 2) within 8: column 256 should be near 128,
    // and from column 510 on, pure white.
    for (int x = 0; x < 512; x += 16) EXPECT_NEAR(meanRed(tex, x, 0, 1, 166), std::min(255.0, x / 2.0), 8) << x;
    // The last four columns must be pure white on average, exactly 255.
    EXPECT_EQ(meanRed(tex, 508, 0, 4, 166), 255);
}

TEST(Repository, SpinnerStripHoldsEightTurningFrames) {
    const Bitmap& strip = repo().picture("LoaderForm.Strip");
    // The 888-pixel strip is 8 frames of 111 x 111 placed side by side. Frame f starts at x = 111
    // f.
    auto frameAlpha = [&](int f, int x, int y) { return alpha(strip, 111 * f + x, y); };
    for (int f = 0; f < 8; ++f) {
        int shown = 0;
        for (int y = 0; y < 111; ++y)
            for (int x = 0; x < 111; ++x) shown += frameAlpha(f, x, y) > 0;
        EXPECT_GT(shown, 500) << f;
        // The corners and the very centre of each frame must be fully clear.
        EXPECT_EQ(frameAlpha(f, 0, 0) | frameAlpha(f, 110, 110) | frameAlpha(f, 55, 55), 0) << f;
    }
    // The head of the ring (the most opaque dot) moves on from frame to frame.
    auto head = [&](int f) {
        int best = 0, at = -1;
        for (int i = 0; i < 8; ++i) {
            // Eight probe points on a circle of radius 34 around (55, 55). They start at -pi/2,
            // which is straight up because y grows downward, and step pi/4, turning clockwise on
            // screen.
            const double a = -1.5707963 + i * 0.7853982;
            const int v = frameAlpha(f, 55 + int(34 * std::cos(a)), 55 + int(34 * std::sin(a)));
            // The strict > keeps the first of equal maxima; a frame with no visible probe returns
            // -1.
            if (v > best) best = v, at = i;
        }
        return at;
    };
    // Frame f must have its most opaque dot at probe position f.
    for (int f = 0; f < 8; ++f) EXPECT_EQ(head(f), f);
}

TEST(Repository, StartPictureHasASkyAboveAndAMeadowBelow) {
    const Bitmap& p = repo().picture("Form1.Image1");
    // Mean of one byte of each 3-byte pixel over rows y0 to y1 - 1. Channel 0 is blue, 1 green and
    // 2 red.
    auto meanOf = [&](int channel, int y0, int y1) {
        double s = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = 0; x < p.width(); ++x) s += p.scanLine(y)[3 * x + channel];
        return s / (double(y1 - y0) * p.width());
    };
    EXPECT_GT(meanOf(0, 0, 40), meanOf(2, 0, 40) + 40);       // blue over red up top
    EXPECT_GT(meanOf(1, 700, 768), meanOf(2, 700, 768) + 10);  // green over red at the bottom
}

TEST(Repository, CheckerboardHasGreyAndWhiteEightPixelSquares) {
    const Bitmap& board = repo().picture("Form5.Image3");
    for (int y = 0; y < 200; y += 3)
        for (int x = 0; x < 200; x += 3) {
            const uint8_t* p = board.scanLine(y) + 3 * x;
            // The squares are 8 pixels wide and alternate between grey 0xBF and white. (0, 0) is
            // grey and (8, 0) white, since 8 / 8 + 0 is odd.
            const uint8_t expected = (x / 8 + y / 8) % 2 == 0 ? 0xBF : 0xFF;
            ASSERT_TRUE(p[0] == expected && p[1] == expected && p[2] == expected) << x << "," << y;
        }
}

TEST(Repository, WritersReplaceTheirPicturesAndTheReliefBrushCanBeRestored) {
    // A repository of its own, so the replacements below leave the shared repo() untouched.
    Repository r;
    Bitmap user(10, 12, PixelFormat::pf32bit);
    r.replace("PaintBrush3D", user);
    EXPECT_EQ(r.picture("PaintBrush3D").width(), 10);
    // After the restore, the relief brush has the built-in brush's size and pixels again.
    r.restoreStandardPaintBrush3D();
    EXPECT_TRUE(samePixels(r.picture("PaintBrush3D"), r.picture("StandardPaintBrush3D")));
    EXPECT_EQ(r.picture("PaintBrush3D").width(), 94);

    // Writing into the restored brush leaves the built-in one as it was.
    r.writable("PaintBrush3D")->image().fill(0xFFFFFFFFu);
    EXPECT_EQ(alpha(r.picture("StandardPaintBrush3D"), 0, 0), 0);
    // The built-in brush can be neither written nor replaced.
    EXPECT_EQ(r.writable("StandardPaintBrush3D"), nullptr);
    EXPECT_THROW(r.replace("StandardPaintBrush3D", user), std::out_of_range);
    EXPECT_THROW(r.replace("NoSuchPicture", user), std::out_of_range);

    // Replacements may differ in size and format from the built-in picture: a 64 x 64 brush
    // becomes 90 x 90.
    r.replace("CustomBrush", Bitmap(90, 90));
    r.replace("Painting11Custom_brushes", Bitmap(2048, 256, PixelFormat::pf32bit));
    EXPECT_EQ(r.picture("CustomBrush").width(), 90);
    EXPECT_EQ(r.picture("Painting11Custom_brushes").height(), 256);
    // Another repository still has the built-in pictures.
    EXPECT_EQ(Repository().picture("CustomBrush").width(), 64);
}

TEST(Repository, EmbeddedPicturesAreExactlyWhatTheGeneratorDrawsAgain) {
    const auto& table = assets::gen::PictureTable();
    // Plain ints, not vector<bool>: vector<bool> packs its elements into shared bits, so threads
    // writing different elements would race. With ints, each thread writes only its own elements.
    std::vector<int> same(table.size(), 0);
    // Each fetch-and-increment hands out one index, so every picture is drawn exactly once across
    // all the threads.
    std::atomic<size_t> next{0};
    auto worker = [&] {
        // A thread stops as soon as the index it gets is past the end of the table.
        for (size_t i = next++; i < table.size(); i = next++) {
            QImage drawn = assets::gen::DrawPicture(QLatin1String(table[i].name));
            // A JPEG picture is what the same encoder makes of the drawing.
            if (table[i].storage == assets::gen::Storage::Jpeg)
                drawn = QImage::fromData(assets::gen::EncodeStored(drawn, table[i].storage), "jpeg");
            const bool alphaPicture = table[i].storage == assets::gen::Storage::Rgba;
            // Pictures stored with alpha are converted to ARGB32 first and marked as alpha
            // pictures, so their format matches the repository's 32-bit bitmap.
            same[i] = samePixels(Bitmap::fromImage(alphaPicture ? drawn.convertToFormat(QImage::Format_ARGB32) : drawn,
                                                   alphaPicture),
                                 repo().picture(table[i].name));
        }
    };
    for (size_t i = 0; i < table.size(); ++i) repo().picture(table[i].name);  // decoded before the threads
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) threads.emplace_back(worker);
    for (auto& t : threads) t.join();
    for (size_t i = 0; i < table.size(); ++i) EXPECT_TRUE(same[i]) << table[i].name;
}
