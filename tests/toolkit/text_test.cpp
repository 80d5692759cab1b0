// Text on a canvas: the font families that stand in for Windows fonts, and the supersampled text.
#include <gtest/gtest.h>

#include <set>

#include "toolkit/canvas.h"

using namespace toolkit;

TEST(Fonts, WindowsNamesMapToInstalledFamiliesAndUnknownOnesToTheDefault) {
    // Matching ignores case ("courier new"). An installed family maps to itself, and unknown or
    // empty names fall back to kDefaultFontFamily.
    const std::pair<const char*, const char*> cases[] = {
        {"Tahoma", "DejaVu Sans"},           {"Arial", "Liberation Sans"},   {"Times New Roman", "Liberation Serif"},
        {"courier new", "Liberation Mono"},  {"DejaVu Serif", "DejaVu Serif"}, {"No Such Font 123", kDefaultFontFamily},
        {"", kDefaultFontFamily}};
    for (const auto& [name, family] : cases) EXPECT_EQ(ResolveFontFamily(QString::fromLatin1(name)), QLatin1String(family)) << name;
    Font f;
    f.family = QStringLiteral("Tahoma");
    f.underline = true;
    // QtFont applies the same name mapping and keeps the underline flag.
    const QFont q = QtFont(f);
    EXPECT_EQ(q.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_TRUE(q.underline());
}

TEST(WriteAntiAlias, ChangesNothingOutsideItsBoxAndGivesGreyEdges) {
    Bitmap b(160, 60);
    b.canvasState().font.size = 14;
    b.canvasState().font.color = kBlack;
    const QString text = QStringLiteral("Wave ");
    const int X = 20, Y = 10;
    // The box is the text width plus 10 pixels of slack, and one text line high. Every pixel
    // outside it must stay white.
    const int w = TextWidth(b.canvasState().font, text) + 10, h = TextHeight(b.canvasState().font);
    WriteAntiAlias(b, X, Y, text);
    std::set<int> greys;
    int dark = 0, minX = 1000;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const Rgb c = pixel24(b.scanLine(y), x);
            const bool inside = x >= X && x < X + w && y >= Y && y < Y + h;
            if (!inside) {
                ASSERT_EQ(c, kWhite) << x << "," << y;
                continue;
            }
            // Black on white, so the red channel stands for the grey level.
            if (c.r > 0 && c.r < 255) greys.insert(c.r);
            // Below 128 means more than half way to black. Glyph cores at 0 and edges at 63 or 127
            // count as dark.
            if (c.r < 128) {
                ++dark;
                minX = std::min(minX, x);
            }
        }
    EXPECT_GT(dark, 20);
    EXPECT_GE(greys.size(), 3u);   // the 2 x 2 mean gives quarter steps at the glyph edges
    EXPECT_LT(minX, X + 4);        // drawn from the left of the box (one picture pixel left of X)
    // The mean of four pixels: only multiples of a quarter of the way from white to black.
    for (int g : greys) EXPECT_TRUE(g == 191 || g == 127 || g == 63) << g;
}

TEST(WriteAntiAlias, ClipsAtThePictureEdgesAndKeepsTheCanvasFont) {
    // A blue background with white text, so any touched pixel differs from it.
    Bitmap b(30, 12, PixelFormat::pf24bit, Rgb{0, 0, 200});
    b.canvasState().font.size = 20;
    b.canvasState().font.color = kWhite;
    // At (-15,-8) the text starts above and left of the picture. At (25,8) it runs past the right
    // and bottom edges.
    WriteAntiAlias(b, -15, -8, QStringLiteral("Big text"));
    WriteAntiAlias(b, 25, 8, QStringLiteral("Big text"));
    EXPECT_EQ(b.width(), 30);
    EXPECT_EQ(b.canvasState().font.size, 20);
    // The canvas font's antialiased flag reads true after the calls.
    EXPECT_TRUE(b.canvasState().font.antialiased);
    int touched = 0;
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 30; ++x) touched += !(pixel24(b.scanLine(y), x) == Rgb{0, 0, 200});
    EXPECT_GT(touched, 0);
}

TEST(WriteAntiAlias, TheTextLandsOnePixelLeftOfWhereTextOutPutsIt) {
    // Scans column by column from the left and returns the first column holding a pixel with red
    // below 160, or -1 when none does.
    auto leftmostDark = [](const Bitmap& b) {
        for (int x = 0; x < b.width(); ++x)
            for (int y = 0; y < b.height(); ++y)
                if (pixel24(b.scanLine(y), x).r < 160) return x;
        return -1;
    };
    for (const char* text : {"H", "Mill"}) {
        Bitmap plain(120, 40), smooth(120, 40);
        for (Bitmap* b : {&plain, &smooth}) {
            b->canvasState().font.size = 12;  // 16 pixels, exactly half of 32
            // Antialiasing is off and the brush is clear, so textOut draws bare glyphs with no
            // background box, comparable with the supersampled result.
            b->canvasState().font.antialiased = false;
            b->canvasState().brush.style = BrushStyle::Clear;
        }
        Canvas(plain).textOut(30, 5, QString::fromLatin1(text));
        WriteAntiAlias(smooth, 30, 5, QString::fromLatin1(text));
        // Both a single glyph and a run of narrow glyphs must start exactly one column further
        // left.
        EXPECT_EQ(leftmostDark(smooth), leftmostDark(plain) - 1) << text;
    }
}
