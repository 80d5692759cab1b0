// Painting 4 with its stamps, stroke records, SVG lines and HD re-render; the region-growing painters
// and Cartoon 1; Painting 1's walk on flat pictures and its paper grain on a large one.
#include <gtest/gtest.h>

#include <QLocale>
#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>

#include "assets/repository.h"
#include "styles/painting/angled_rect.h"
#include "styles/painting/cartoonify.h"
#include "styles/painting/painting1.h"
#include "styles/painting/painting4.h"
#include "styles/painting/region_growing.h"
#include "styles/registry.h"
#include "toolkit/numbers.h"
#include "toolkit/parallel.h"
#include "toolkit/random.h"
#include "toolkit/sobel.h"
#include "toolkit/texture.h"

using namespace styles;
using namespace toolkit;

namespace {

Rgb pixelAt(const Bitmap& b, int x, int y) { return pixel24(b.scanLine(y), x); }

bool sameBytes(const Bitmap& a, const Bitmap& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.scanLine(y), b.scanLine(y), size_t(a.width()) * a.bytesPerPixel()) != 0) return false;
    return true;
}

// A black brush whose shape lies in its alpha: `alpha` inside an ellipse, 0 outside (or everywhere
// when `full`).
Bitmap makeBrush(int w, int h, uint8_t alpha, bool full = false) {
    Bitmap b(w, h, PixelFormat::pf32bit, kBlack);
    for (int y = 0; y < h; ++y) {
        uint8_t* r = b.scanLine(y);
        for (int x = 0; x < w; ++x) {
            const double dx = (x + 0.5) / w - 0.5, dy = (y + 0.5) / h - 0.5;
            r[4 * x + 3] = (full || dx * dx + dy * dy <= 0.25) ? alpha : 0;
        }
    }
    return b;
}

void addStandardBrushes(HeadlessContext& h) {
    h.assets.add(QStringLiteral("Painting4Brush1"), makeBrush(26, 18, 255));
    h.assets.add(QStringLiteral("Painting4Brush2"), makeBrush(35, 11, 230));
    h.assets.add(QStringLiteral("Painting4Brush3"), makeBrush(30, 13, 200));
    h.assets.add(QStringLiteral("Painting4Brush4"), makeBrush(22, 12, 255));
}

// Something worth painting: a gradient with a few hard-edged blocks.
Bitmap makePicture(int w, int h) {
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Rgb c{uint8_t(40 + 180 * x / w), uint8_t(60 + 150 * y / h), uint8_t(200 - 120 * x / w)};
            if ((x / 13 + y / 11) % 3 == 0) c = Rgb{uint8_t(c.r / 3), uint8_t(c.g / 2), 20};
            setPixel24(b.scanLine(y), x, c);
        }
    return b;
}

void setStyle(HeadlessContext& h, int style) {
    const StyleRow* row = FindStyle(style);
    h.panel.StyleIndex = style;
    for (int k = 0; k < 5; ++k) h.panel.sliders[size_t(k)].position = row->defaults[size_t(k)];
}

// A sink that raises the stop request after a given number of pumps.
struct StopAfter : ProgressSink {
    RunFlags* flags = nullptr;
    int left = 0;
    void processMessages() override {
        if (flags && --left == 0) flags->AbortRequested = true;
    }
};

struct RecordingWindow : HDRenderWindow {
    QStringList captions;
    bool closed = false;
    void setCaption(const QString& c) override { captions << c; }
    void close() override { closed = true; }
};

}  // namespace

// ------------------------------------------------------------------------------------------------
// Angled rectangles and SVG lines

TEST(AngledRect, CornersAndBoxAtZeroAndThirtyDegrees) {
    struct Case {
        double angle;
        std::array<Point, 4> corners;
        int left, top, right, bottom;
    };
    const Case cases[] = {
        {0, {Point{8, 19}, Point{12, 19}, Point{12, 21}, Point{8, 21}}, 8, 19, 12, 21},
        {30, {Point{9, 18}, Point{12, 20}, Point{11, 22}, Point{8, 20}}, 8, 18, 12, 22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        EXPECT_EQ(AngledRectCorners(10, 20, 4, 2, c.angle), c.corners);
        Bitmap target(30, 30);
        int l, t, r, b;
        DrawAngledRect(10, 20, 4, 2, c.angle, target, Rgb{255, 0, 0}, l, t, r, b);
        EXPECT_EQ((std::array<int, 4>{l, t, r, b}), (std::array<int, 4>{c.left, c.top, c.right, c.bottom}));
        EXPECT_EQ(pixelAt(target, 10, 20), (Rgb{255, 0, 0}));
        EXPECT_EQ(pixelAt(target, 20, 5), kWhite);
        EXPECT_EQ(target.canvasState().brush.color, (Rgb{255, 0, 0}));
    }
    // The export's own example: width 10, height 4 about (50, 20).
    EXPECT_EQ(AngledRectCorners(50, 20, 10, 4, 0),
              (std::array<Point, 4>{Point{45, 18}, Point{55, 18}, Point{55, 22}, Point{45, 22}}));
}

TEST(AngledRect, IntegerVariantReturnsTheCornersExtent) {
    Bitmap target(30, 30);
    int l, t, r, b;
    DrawAngledRectInt(10, 20, 4, 2, 0, target, kBlack, Rgb{0, 0, 255}, l, t, r, b);
    EXPECT_EQ((std::array<int, 4>{l, t, r, b}), (std::array<int, 4>{8, 19, 12, 21}));
    EXPECT_EQ(pixelAt(target, 10, 20), (Rgb{0, 0, 255}));  // inside: fill
    EXPECT_EQ(pixelAt(target, 8, 19), kBlack);             // corner: outline
}

TEST(AngledRectSVG, LineFormatOpacityAndLocale) {
    HeadlessContext h;
    AddAngledRectSVG(h.ctx, 10, 20, 4, 2, 0, Rgb{255, 0, 0});
    ASSERT_EQ(h.main.SVGMemo.size(), 1);
    EXPECT_EQ(h.main.SVGMemo[0],
              QStringLiteral("<polygon points=\"8,19,12,19,12,21,8,21\" style=\"fill:rgb(255,0,0)\" fill-opacity=\"1\" />"));

    // Opacity under a locale whose decimal separator is a comma.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const std::pair<int, const char*> opacities[] = {{0, "1"}, {128, "0.5"}, {100, "0.61"}, {200, "0.22"},
                                                     {254, "0"}, {255, "0"}};
    for (auto [p4, text] : opacities) {
        h.panel.sliders[TrackBar3].position = p4;
        AddAngledRectSVG(h.ctx, 10, 20, 4, 2, 0, Rgb{1, 2, 3});
        EXPECT_TRUE(h.main.SVGMemo.last().endsWith(QStringLiteral("fill-opacity=\"") + QLatin1String(text) +
                                                   QStringLiteral("\" />")))
            << p4 << " " << h.main.SVGMemo.last().toStdString();
    }
    std::setlocale(LC_NUMERIC, "C");
    QLocale::setDefault(saved);
    EXPECT_TRUE(h.main.SVGMemo.last().contains(QStringLiteral("fill:rgb(1,2,3)")));

    // Near the edge the coordinates go negative and keep their sign.
    EXPECT_TRUE(AngledRectSVGLine(0, 1, 6, 2, 0, kBlack, 0).startsWith(QStringLiteral("<polygon points=\"-3,0,3,0,3,2,-3,2\"")));
}

// ------------------------------------------------------------------------------------------------
// Brush stamps

TEST(Painting4Stamp, OpacityAndBlend) {
    struct Case {
        uint8_t brushAlpha;
        int p4;
        Rgb colour;
        Rgb expected;  // at the stamp's centre, over white
    };
    const Case cases[] = {
        {255, 0, Rgb{10, 200, 30}, Rgb{10, 200, 30}},  // full alpha: the stroke colour itself
        {128, 0, kBlack, Rgb{127, 127, 127}},          // (127 x 255 + 0) div 255
        {255, 255, kBlack, kWhite},                    // invisible: no pixel changes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.brushAlpha) * 1000 + c.p4);
        HeadlessContext h;
        h.assets.add(QStringLiteral("Painting4Brush1"), makeBrush(8, 8, c.brushAlpha, true));
        h.panel.sliders[TrackBar3].position = c.p4;
        Bitmap target(12, 12);
        StampStandardBrush(h.ctx, 6, 6, 4, 4, 0, target, c.colour.r, c.colour.g, c.colour.b, 0);
        EXPECT_EQ(pixelAt(target, 6, 6), c.expected);
        EXPECT_EQ(pixelAt(target, 0, 0), kWhite);
        if (c.p4 == 255) {
            EXPECT_TRUE(sameBytes(target, Bitmap(12, 12)));
        }
    }
}

TEST(Painting4Stamp, ClipsAtTheCornerAndFloorsSizeAndAngle) {
    HeadlessContext h;
    h.assets.add(QStringLiteral("Painting4Brush1"), makeBrush(8, 8, 255, true));
    Bitmap corner(10, 10);
    StampStandardBrush(h.ctx, 0, 0, 6, 6, 0, corner, 0, 0, 0, 0);
    EXPECT_EQ(pixelAt(corner, 0, 0), kBlack);
    EXPECT_EQ(pixelAt(corner, 2, 2), kBlack);
    EXPECT_EQ(pixelAt(corner, 3, 3), kWhite);
    for (auto [x, y] : {std::pair{9, 9}, {9, 0}, {0, 9}}) EXPECT_EQ(pixelAt(corner, x, y), kWhite);

    h.assets.add(QStringLiteral("Painting4Brush2"), makeBrush(30, 12, 255));
    auto stamp = [&](double w, double angle) {
        Bitmap t(80, 80);
        StampStandardBrush(h.ctx, 40, 40, w, 12, angle, t, 200, 0, 0, 1);
        return t;
    };
    EXPECT_TRUE(sameBytes(stamp(40.9, 0), stamp(40, 0)));
    EXPECT_TRUE(sameBytes(stamp(40, 0.9), stamp(40, 0)));
    EXPECT_TRUE(sameBytes(stamp(40, 359.6), stamp(40, 359)));
    EXPECT_FALSE(sameBytes(stamp(40, 30), stamp(40, 0)));
    // A stroke thinner than a pixel still stamps one pixel rather than an empty brush.
    Bitmap thin(10, 10);
    StampStandardBrush(h.ctx, 5, 5, 0.5, 0.4, 0, thin, 0, 0, 0, 0);
    EXPECT_EQ(pixelAt(thin, 5, 5), kBlack);
}

TEST(Painting4Stamp, CustomBrushIndexIsCheckedAndTheLastBrushIsKept) {
    HeadlessContext h;
    h.assets.add(QStringLiteral("Painting4Brush"), Bitmap(1, 1, PixelFormat::pf32bit));
    h.panel.CustomBrushes.push_back(makeBrush(16, 8, 255, true));
    h.panel.CustomBrushes.push_back(makeBrush(20, 10, 255, true));
    Bitmap t(20, 20);
    StampCustomBrush(h.ctx, 10, 10, 6, 6, 0, t, 0, 0, 0, 1);
    EXPECT_EQ(pixelAt(t, 10, 10), kBlack);
    EXPECT_EQ(h.assets.find("Painting4Brush")->width(), 20);
    EXPECT_THROW(StampCustomBrush(h.ctx, 10, 10, 6, 6, 0, t, 0, 0, 0, 2), RangeError);
    EXPECT_THROW(StampStandardBrush(h.ctx, 10, 10, 6, 6, 0, t, 0, 0, 0, 4), RangeError);
}

// ------------------------------------------------------------------------------------------------
// Painting 4

TEST(Painting4, LevelCount) {
    EXPECT_EQ(Painting4LevelCount(1, 525, 525, 0), 2);  // levels 0, 1, 2
    EXPECT_EQ(Painting4LevelCount(7, 31, 31, 25), 84);  // the default preview
}

namespace {

struct Painting4Fixture : ::testing::Test {
    HeadlessContext h;
    RunHost host;
    void SetUp() override {
        addStandardBrushes(h);
        setStyle(h, 7);
        h.main.Image1 = makePicture(84, 70);
        h.main.Image2.assign(h.main.Image1);
    }
    void run(bool erase) {
        h.main.EraseBackground = erase;
        FindStyle(7)->fullRun(h.ctx, host);
    }
};

}  // namespace

TEST_F(Painting4Fixture, FullRunsRecordStrokesAndSVGLinesInFullSizePixels) {
    run(true);
    const std::vector<TAngledRect> first = h.main.StrokeRecords;
    ASSERT_GT(first.size(), 0u);
    EXPECT_EQ(h.main.SVGMemo.size(), qsizetype(first.size()));
    for (size_t i = 0; i < first.size(); ++i) {
        const TAngledRect& s = first[i];
        EXPECT_GE(s.Scale, 1);
        EXPECT_LE(s.Scale, 5);  // divisor 7 is never painted with
        EXPECT_EQ(h.main.SVGMemo[qsizetype(i)],
                  AngledRectSVGLine(s.CenterX * s.Scale, s.CenterY * s.Scale, s.Width * s.Scale, s.Height * s.Scale,
                                    s.Angle, s.Color, h.panel.position(TrackBar3)));
    }
    EXPECT_TRUE(h.main.EraseBackground);
    EXPECT_TRUE(h.panel.Image12Visible && h.panel.Image13Visible);
    EXPECT_FALSE(h.main.Busy);
    EXPECT_EQ(h.main.Image2.width(), 84);
    const Bitmap firstResult = h.main.Image2;

    // Kept background: appended to both lists, at divisor 1.
    run(false);
    const size_t total = h.main.StrokeRecords.size();
    ASSERT_GT(total, first.size());
    EXPECT_EQ(h.main.SVGMemo.size(), qsizetype(total));
    for (size_t i = first.size(); i < total; ++i) EXPECT_EQ(h.main.StrokeRecords[i].Scale, 1);

    // Erased again: replaced, and the seeded run paints the same bytes as the first time.
    h.main.Image2.assign(h.main.Image1);
    run(true);
    EXPECT_EQ(h.main.StrokeRecords.size(), first.size());
    EXPECT_EQ(h.main.SVGMemo.size(), qsizetype(first.size()));
    EXPECT_TRUE(sameBytes(h.main.Image2, firstResult));
}

TEST_F(Painting4Fixture, RetouchRunKeepsTheRecordsAndTheirSVGLines) {
    run(true);
    const size_t strokes = h.main.StrokeRecords.size();
    ASSERT_GT(strokes, 0u);
    h.main.ManualBrushActive = true;
    h.main.Busy = true;
    Bitmap patch = makePicture(40, 30), target;
    FindStyle(7)->retouch(h.ctx, patch, target);
    EXPECT_EQ(h.main.StrokeRecords.size(), strokes);
    EXPECT_EQ(h.main.SVGMemo.size(), qsizetype(strokes));
    EXPECT_FALSE(h.flags.AbortRequested);
    EXPECT_EQ(target.width(), 40);
    EXPECT_FALSE(sameBytes(target, Bitmap(40, 30)));
}

TEST_F(Painting4Fixture, StoppedFullRunStillPublishesItsStrokes) {
    StopAfter sink;
    sink.flags = &h.flags;
    sink.left = 3000;
    toolkit::StyleContext ctx(h.panel, h.main, h.flags, h.assets, sink, h.views);
    h.main.EraseBackground = true;
    FindStyle(7)->fullRun(ctx, host);
    EXPECT_TRUE(h.flags.AbortRequested);
    EXPECT_GT(h.main.StrokeRecords.size(), 0u);
    EXPECT_EQ(h.main.SVGMemo.size(), qsizetype(h.main.StrokeRecords.size()));
    EXPECT_TRUE(h.panel.Image12Visible && h.panel.Image13Visible);
    EXPECT_FALSE(h.main.Busy);
}

TEST_F(Painting4Fixture, PreviewIsSeededAndRecordsNothing) {
    h.panel.Visible = true;
    h.main.EraseBackground = true;
    h.panel.CropLeft = 0, h.panel.CropTop = 0, h.panel.CropWidth = 84, h.panel.CropHeight = 70;
    Bitmap crop = makePicture(84, 70);
    Bitmap a, b;
    SetRandSeed(5);
    FindStyle(7)->preview(h.ctx, crop, a);
    SetRandSeed(77);
    FindStyle(7)->preview(h.ctx, crop, b);
    EXPECT_TRUE(sameBytes(a, b));
    EXPECT_EQ(a.width(), 84);
    EXPECT_FALSE(sameBytes(a, Bitmap(84, 70)));
    EXPECT_TRUE(h.main.StrokeRecords.empty());
    EXPECT_TRUE(h.main.SVGMemo.empty());
    EXPECT_FALSE(h.panel.Image12Visible || h.panel.Image13Visible);
}

TEST_F(Painting4Fixture, PreviewLowersP1ToP2WithoutStoppingItself) {
    h.panel.Visible = true;
    h.main.EraseBackground = true;
    h.panel.CropWidth = 84, h.panel.CropHeight = 70;
    h.panel.sliders[TrackBar1].position = 120;
    h.panel.sliders[TrackBar2].position = 60;
    Bitmap crop = makePicture(84, 70), out;
    FindStyle(7)->preview(h.ctx, crop, out);
    EXPECT_EQ(h.panel.position(TrackBar1), 60);
    EXPECT_EQ(h.panel.ParamValues[7][TrackBar1], 60);
    EXPECT_FALSE(h.flags.AbortRequested);
    EXPECT_FALSE(sameBytes(out, Bitmap(84, 70)));
}

TEST_F(Painting4Fixture, PreviewCallStopsWhenThePanelIsHiddenUnlessTheRetouchBrushIsOpen) {
    for (bool retouch : {false, true}) {
        SCOPED_TRACE(retouch);
        h.flags.AbortRequested = false;
        h.main.ManualBrushActive = retouch;
        h.main.EraseBackground = true;
        Bitmap src = makePicture(30, 24), dst(30, 24);
        PaintPainting4(h.ctx, src, dst, 20, 80, 5, 0, 10, 1, true);
        EXPECT_EQ(h.flags.AbortRequested, !retouch);
        // Stopped before its first stroke the destination keeps its background fill; a full run paints.
        EXPECT_EQ(sameBytes(dst, Bitmap(30, 24)), !retouch);
    }
}

// Runs on a flat source worked out by hand. Over a result that is the source, no candidate gains
// anything (the refreshed approximation is the flat canvas too): no stroke, and the picture stays.
// On an erased white background every stroke takes the source's colour, and with the opacity slider
// at 255 no stamp shows; the records follow the drawing rules: centres drawn from columns
// 2 .. w - 1 and rows 2 .. h - 1 of the working size (84 x 70 divided by the scale), whole angles,
// the early long strokes (scales 5 and 4, before a quarter of the levels) max(3 B, the longer side
// div 10) long with B = 80 div D + 1, and from scale 2 on Random(B (L - n)) div L + A, A = 20 div D + 1;
// thicknesses Random(Lw) + Lw div q + 1, q = 2 early and at most 16.
TEST_F(Painting4Fixture, FlatSourceRunsFollowTheirArithmetic) {
    const Rgb c{200, 60, 40};
    h.main.Image1 = Bitmap(84, 70, PixelFormat::pf24bit, c);
    h.main.Image2.assign(h.main.Image1);
    run(false);
    EXPECT_TRUE(h.main.StrokeRecords.empty());
    EXPECT_TRUE(h.main.SVGMemo.empty());
    EXPECT_TRUE(sameBytes(h.main.Image2, Bitmap(84, 70, PixelFormat::pf24bit, c)));

    h.panel.sliders[TrackBar3].position = 255;
    run(true);
    EXPECT_TRUE(sameBytes(h.main.Image2, Bitmap(84, 70, PixelFormat::pf24bit, kWhite)));
    const std::vector<TAngledRect>& strokes = h.main.StrokeRecords;
    ASSERT_GT(strokes.size(), 10u);
    std::set<int> scales;
    for (const TAngledRect& s : strokes) {
        SCOPED_TRACE(testing::Message() << "scale " << s.Scale << " at " << s.CenterX << "," << s.CenterY);
        const int D = s.Scale;
        scales.insert(D);
        EXPECT_EQ(s.Color, c);
        EXPECT_GE(s.CenterX, 2);
        EXPECT_LE(s.CenterX, 84 / D - 1);
        EXPECT_GE(s.CenterY, 2);
        EXPECT_LE(s.CenterY, 70 / D - 1);
        EXPECT_EQ(s.Angle, std::floor(s.Angle));
        EXPECT_GE(s.Angle, 0);
        EXPECT_LE(s.Angle, 359);
        const int A = 20 / D + 1, B = 80 / D + 1, Lw = s.Width;
        if (D >= 4) {
            EXPECT_EQ(Lw, std::max(3 * B, (84 / D) / 10));
            EXPECT_GE(s.Height, Lw / 2 + 1);
        } else if (D <= 2) {
            EXPECT_GE(Lw, A);
            EXPECT_LE(Lw, A + B - 1);
            EXPECT_GE(s.Height, Lw / 16 + 1);
        }
        EXPECT_LE(s.Height, Lw + Lw / 2);
    }
    EXPECT_EQ(scales, (std::set<int>{1, 2, 3, 4, 5}));
}

// ------------------------------------------------------------------------------------------------
// HD re-render

namespace {

TAngledRect stroke(int cx, int cy, int w, int hgt, int scale, Rgb colour, int brush = 0) {
    TAngledRect s;
    s.CenterX = cx, s.CenterY = cy, s.Width = w, s.Height = hgt, s.Scale = scale, s.Color = colour;
    s.BrushIndex = brush;
    return s;
}

}  // namespace

TEST(Painting4HD, EmptyListGivesTheHalfSizeBackground) {
    HeadlessContext h;
    h.main.Image1 = Bitmap(1000, 800);
    h.panel.ColorDialog1Color = Rgb{10, 20, 30};
    h.main.Busy = true;
    RecordingWindow win;
    RenderStrokesHD(h.ctx, 2.0, win);
    EXPECT_EQ(h.main.Image2.width(), 1000);
    EXPECT_EQ(h.main.Image2.height(), 800);
    EXPECT_EQ(pixelAt(h.main.Image2, 999, 799), (Rgb{10, 20, 30}));
    EXPECT_EQ(win.captions, QStringList{QStringLiteral("100 %")});
    EXPECT_TRUE(win.closed);
    EXPECT_FALSE(h.main.Busy);
}

TEST(Painting4HD, FirstTenthAtHalfSizeThenEnlarged) {
    HeadlessContext h;
    addStandardBrushes(h);
    h.assets.add(QStringLiteral("Painting4Brush1"), makeBrush(8, 8, 255, true));
    h.main.Image1 = Bitmap(100, 80);
    // Stroke 0 (the first tenth of ten) is stamped at half size and enlarged; the other nine land at
    // full size. Brush index 9 does not exist among the four built-in brushes and is replaced.
    h.main.StrokeRecords.push_back(stroke(10, 8, 6, 6, 2, Rgb{255, 0, 0}));
    for (int i = 0; i < 9; ++i) h.main.StrokeRecords.push_back(stroke(5, 35, 4, 4, 2, Rgb{0, 0, 255}, 9));
    RecordingWindow win;
    RenderStrokesHD(h.ctx, 2.0, win);
    ASSERT_EQ(h.main.Image2.width(), 200);
    EXPECT_EQ(h.main.Image2.height(), 160);
    EXPECT_EQ(h.main.ResultWidth, 200);
    EXPECT_EQ(h.main.ResultHeight, 160);
    const Rgb red = pixelAt(h.main.Image2, 40, 32);  // 10 x 2 x 2, enlarged from (20, 16)
    EXPECT_GT(red.r, 200);
    EXPECT_LT(red.b, 60);
    EXPECT_EQ(pixelAt(h.main.Image2, 20, 140), (Rgb{0, 0, 255}));  // 5 x 2 x 2, 35 x 2 x 2
    EXPECT_EQ(h.main.StrokeRecords[5].BrushIndex, 9);
    ASSERT_EQ(win.captions.size(), 11);
    EXPECT_EQ(win.captions.first(), QStringLiteral("0/10"));
    EXPECT_EQ(win.captions[9], QStringLiteral("9/10"));
    EXPECT_EQ(win.captions.last(), QStringLiteral("100 %"));
    EXPECT_TRUE(win.closed);
}

TEST(Painting4HD, StopKeepsThePhaseSizeAndTheWindowOpen) {
    HeadlessContext h;
    addStandardBrushes(h);
    h.main.Image1 = Bitmap(100, 80);
    for (int i = 0; i < 30; ++i) h.main.StrokeRecords.push_back(stroke(20 + i, 20, 3, 1, 1, kBlack));
    StopAfter sink;
    sink.flags = &h.flags;
    sink.left = 2;  // during the first stroke, inside the first tenth
    toolkit::StyleContext ctx(h.panel, h.main, h.flags, h.assets, sink, h.views);
    h.main.Busy = true;
    RecordingWindow win;
    RenderStrokesHD(ctx, 1.0, win);  // half-size strokes of height 0.5: stamped, never empty
    EXPECT_EQ(h.main.Image2.width(), 50);
    EXPECT_EQ(win.captions.last(), QStringLiteral("100 %"));
    EXPECT_FALSE(win.closed);
    EXPECT_FALSE(h.main.Busy);
}

TEST(Painting4HD, SizeBeyondTheLimitsIsRefusedBeforeAnyWork) {
    HeadlessContext h;
    h.main.Image1 = Bitmap(2200, 10);
    h.main.Image2 = Bitmap(5, 5);
    h.main.StrokeRecords.push_back(stroke(10, 5, 4, 4, 1, kBlack));
    RecordingWindow win;
    EXPECT_THROW(RenderStrokesHD(h.ctx, 10.0, win), RangeError);
    EXPECT_EQ(h.main.Image2.width(), 5);
    EXPECT_TRUE(win.captions.isEmpty());
}

// ------------------------------------------------------------------------------------------------
// Region growing

TEST(RegionGrowing, NinePixelRegionTakesTheSumOverTen) {
    // A 3 x 3 block of (180, 90, 45) on white, with the colour repeated at the diagonal corners of
    // rings 2 and 3: those corners keep the growth going (four runs of one each) but are not
    // 4-connected to the block, so the region painted at ring 4 is the nine block pixels alone.
    Bitmap src(11, 11);
    const Rgb c{180, 90, 45};
    for (int y = 4; y <= 6; ++y)
        for (int x = 4; x <= 6; ++x) setPixel24(src.scanLine(y), x, c);
    for (int d : {2, 3})
        for (auto [sx, sy] : {std::pair{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}) setPixel24(src.scanLine(5 + sy * d), 5 + sx * d, c);
    // A generator state whose first seed on a coloured pixel is the block's centre.
    uint32_t seed = 0;
    for (;; ++seed) {
        SetRandSeed(seed);
        int x = 0, y = 0;
        do {
            x = RandomInt(10);
            y = RandomInt(10);
        } while (pixelAt(src, x, y) == kWhite);
        if (x == 5 && y == 5) break;
    }
    HeadlessContext h;
    h.panel.sliders[TrackBar1].position = 0;  // stop once anything is painted (divisor 1 below 140 pixels)
    h.panel.sliders[TrackBar2].position = 10;
    Bitmap dst(11, 11), mark(11, 11);
    SetRandSeed(seed);
    RegionGrowingMode plain;
    plain.cartoon = true;
    ASSERT_TRUE(GrowAndPaintRegions(h.ctx, src, dst, mark, plain));
    for (int y = 4; y <= 6; ++y)
        for (int x = 4; x <= 6; ++x) EXPECT_EQ(pixelAt(dst, x, y), (Rgb{162, 81, 40})) << x << "," << y;
    EXPECT_EQ(pixelAt(dst, 3, 3), kWhite);
    EXPECT_EQ(pixelAt(dst, 7, 5), kWhite);
}

TEST(RegionGrowing, FlatPicturesEndAndLeaveNoWhite) {
    // A picture in the region mark colour itself, one with no pixel below 250 (no seed at all), and
    // tiny ones below 140 pixels. With P3 = 50 and P4 = 127 the impasto kind neither lightens nor
    // changes the saturation, so nothing may come out white.
    struct Case {
        int w, h;
        Rgb colour;
    };
    const Case cases[] = {{30, 20, Rgb{255, 127, 0}}, {30, 20, Rgb{252, 251, 255}}, {9, 9, Rgb{20, 40, 60}},
                          {1, 1, Rgb{20, 40, 60}}};
    for (const Case& c : cases) {
        for (const char* kind : {"Watercolor", "Impasto"}) {
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " " << int(c.colour.r) << " " << kind);
            HeadlessContext h;
            setStyle(h, 9);
            h.panel.sliders[TrackBar5].position = 50;
            h.panel.sliders[TrackBar3].position = 127;
            Bitmap src(c.w, c.h, PixelFormat::pf24bit, c.colour), dst;
            PaintByRegionGrowing(h.ctx, src, dst, QString::fromLatin1(kind));
            ASSERT_EQ(dst.width(), c.w);
            if (QLatin1String(kind) == QLatin1String("Watercolor")) continue;
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) ASSERT_FALSE(pixelAt(dst, x, y) == kWhite) << x << "," << y;
        }
    }
    // Unseeded pixels take the source colour (plus grain, none with empty tables), capped at 254.
    HeadlessContext h;
    setStyle(h, 9);
    h.panel.sliders[TrackBar5].position = 50;
    h.panel.sliders[TrackBar3].position = 127;
    Bitmap src(30, 20, PixelFormat::pf24bit, Rgb{252, 251, 255}), dst;
    PaintByRegionGrowing(h.ctx, src, dst, QStringLiteral("Impasto"));
    EXPECT_TRUE(sameBytes(dst, Bitmap(30, 20, PixelFormat::pf24bit, Rgb{252, 251, 254})));
}

TEST(RegionGrowing, SameSequenceSameBytesAndThePreviewGrowsFaster) {
    const Bitmap src = makePicture(60, 45);
    auto paint = [&](bool busy) {
        HeadlessContext h;
        setStyle(h, 8);
        h.main.Busy = busy;
        Bitmap dst;
        SetRandSeed(4242);
        PaintByRegionGrowing(h.ctx, src, dst, QStringLiteral("Watercolor"));
        EXPECT_FALSE(h.main.Busy);
        return dst;
    };
    const Bitmap full = paint(true);
    EXPECT_TRUE(sameBytes(full, paint(true)));
    EXPECT_FALSE(sameBytes(full, paint(false)));
}

TEST(RegionGrowing, FullRunsOfStyles8_9_17) {
    for (int style : {8, 9, 17}) {
        SCOPED_TRACE(style);
        HeadlessContext h;
        setStyle(h, style);
        h.main.Image1 = makePicture(40, 30);
        h.main.Image2 = Bitmap(5, 5);
        RunHost host;
        FindStyle(style)->fullRun(h.ctx, host);
        EXPECT_EQ(h.main.Image2.width(), 40);
        EXPECT_EQ(h.main.Image2.height(), 30);
        EXPECT_FALSE(h.main.Busy);
        EXPECT_FALSE(h.main.progress.ProgressBar1Visible);
        EXPECT_FALSE(sameBytes(h.main.Image2, h.main.Image1));
    }
}

// The seed iterations written as plainly as they read: every ring pixel looked at, the region found
// by searching its whole square, the dilation counting its 5 x 5 windows. Plain colours without a
// grain table; with one, the painters' jitter and grain.
void plainRegions(const Bitmap& src, Bitmap& dst, Bitmap& mark, int p1, int p2, const TextureTable* tex = nullptr,
                  int strength = 0) {
    const int W = src.width(), H = src.height();
    const Rgb region{255, 127, 0};
    auto at = [](Bitmap& b, int x, int y) { return pixelAt(b, x, y); };
    auto put = [](Bitmap& b, int x, int y, Rgb c) { setPixel24(b.scanLine(y), x, c); };
    auto inside = [&](int x, int y) { return x >= 0 && y >= 0 && x < W && y < H; };
    int K = 0;
    for (int64_t L = 0; L <= int64_t(W + H) * 100; ++L) {
        int X = 0, Y = 0;
        bool seeded = false;
        for (int t = 0; t < 151 && !seeded; ++t) {
            X = RandomInt(W - 1);
            Y = RandomInt(H - 1);
            const Rgb s = pixelAt(src, X, Y);
            seeded = at(dst, X, Y) == kWhite && (s.r < 250 || s.g < 250 || s.b < 250);
        }
        if (!seeded || K / std::max(1, W * H / 140) > (p1 >> 1)) break;
        const Rgb S = pixelAt(src, X, Y);
        const int R = std::max({X, W - X, Y, H - Y});
        int N = 1;
        for (; N <= R; ++N) {
            const int64_t tol = std::max(p2 - N, p2 >> 3) + 1 + ((L * (p2 + 1)) >> 5);
            int sum = 0;
            for (int side = 0; side < 4; ++side) {
                int run = 0, longest = 0;
                for (int k = -N; k <= N; ++k) {
                    const int x = side < 2 ? X + k : (side == 2 ? X - N : X + N);
                    const int y = side >= 2 ? Y + k : (side == 0 ? Y - N : Y + N);
                    if (!inside(x, y) || !(at(dst, x, y) == kWhite)) continue;
                    const Rgb s = pixelAt(src, x, y);
                    if (std::abs(s.r - S.r) + std::abs(s.g - S.g) + std::abs(s.b - S.b) < tol) {
                        put(mark, x, y, S);
                        longest = std::max(longest, ++run);
                    } else {
                        run = 0;
                    }
                }
                sum += longest;
            }
            if ((N < 20 && sum < 4) || (N >= 20 && sum < 11)) break;
        }
        if (N < 4) continue;
        put(mark, X, Y, S);
        if (!(S == region)) {
            std::vector<std::pair<int, int>> todo{{X, Y}};
            while (!todo.empty()) {
                auto [x, y] = todo.back();
                todo.pop_back();
                if (!inside(x, y) || !(at(mark, x, y) == S)) continue;
                put(mark, x, y, region);
                todo.insert(todo.end(), {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}});
            }
        }
        int64_t sr = 0, sg = 0, sb = 0, count = 1;
        int left = W, right = 1, top = H, bottom = 1;
        for (int x = std::max(X - N, 0); x <= std::min(W - 1, X + N); ++x)
            for (int y = std::max(Y - N, 0); y <= std::min(H - 1, Y + N); ++y) {
                if (!(at(mark, x, y) == region)) continue;
                const Rgb s = pixelAt(src, x, y);
                sr += s.r, sg += s.g, sb += s.b, ++count;
                if (x < left) left = x; else if (x > right) right = x;
                if (y < top) top = y; else if (y > bottom) bottom = y;
            }
        int mr = int(sr / count), mg = int(sg / count), mb = int(sb / count);
        if (tex) {
            const int j = RandomInt(24) - 8;
            mr = clampByte(mr + j), mg = clampByte(mg + j), mb = clampByte(mb + j);
        }
        auto colourAt = [&](int x, int y) {
            const int cell = tex ? (*tex)((X + mr + x) % 1023, (Y + mr + y) % 767) : 0;
            auto shade = [&](int v) {
                return uint8_t(std::clamp(tex ? v + ((tex->mean() - cell) * 2 * strength) / 255 : v, 0, 254));
            };
            return Rgb{shade(mr), shade(mg), shade(mb)};
        };
        for (int x = left; x <= right; ++x)
            for (int y = top; y <= bottom; ++y)
                if (at(mark, x, y) == region) put(dst, x, y, colourAt(x, y)), ++K;
        for (int x = left + 2; x <= right - 2; ++x)
            for (int y = top + 2; y <= bottom - 2; ++y) {
                if (!(at(mark, x, y) == kWhite)) continue;
                int around = 0;
                for (int u = x - 2; u <= x + 2; ++u)
                    for (int v = y - 2; v <= y + 2; ++v) around += at(mark, u, v).g == 127;
                if (around >= 8) put(dst, x, y, colourAt(x, y));
            }
        for (int y = Y - N - 1; y < Y + N + 1; ++y)
            for (int x = X - N - 1; x < X + N + 1; ++x)
                if (inside(x, y)) put(mark, x, y, kWhite);
    }
}

TEST(RegionGrowing, SameRegionsAsThePlainProcedure) {
    // Pictures of a few close colours in small patches: many seeds grow too little to be painted and
    // leave their marks, and fills run on through old marks of their colour beyond the square that
    // is cleared after them. Both the painter's own bookkeeping and the plain procedure must agree
    // on every pixel of the destination and of the marks.
    struct Case {
        int w, h, p2, patch;
        std::vector<Rgb> palette;
        bool diagonal = false;  // stripes rising to the right, `patch` pixels wide, colours in turn
    };
    const Case cases[] = {
        {48, 36, 3, 2, {{100, 100, 100}, {101, 100, 100}, {180, 40, 40}}},
        {64, 40, 10, 3, {{60, 120, 200}, {60, 121, 200}, {62, 120, 199}, {250, 250, 250}}},
        {40, 40, 0, 1, {{90, 90, 90}, {90, 91, 90}}},
        {70, 30, 40, 4, {{255, 127, 0}, {20, 30, 40}, {22, 30, 40}}},
        {48, 36, 3, 1, {{20, 30, 40}, {120, 30, 40}, {20, 130, 40}, {20, 30, 140}}},
        // Rows and columns longer than 64 pixels, with short runs: runs that go on, or end, across a
        // 64-pixel step.
        {200, 150, 3, 1, {{100, 100, 100}, {101, 100, 100}, {180, 40, 40}, {40, 180, 40}, {40, 40, 180}}},
        // Regions of tens of thousands of pixels across bands of rows, in a picture wider than 64 x 4.
        {300, 330, 10, 40, {{100, 100, 100}, {103, 100, 100}, {180, 40, 40}}},
        // Squares of hundreds of pixels: growths whose rings pass 2048 words of marks set the plane on the
        // pool, by rings and then by 64 x 64 blocks, up to the block of the picture's last column.
        {460, 400, 10, 150, {{100, 100, 100}, {103, 100, 100}, {180, 40, 40}}},
        // Regions along rising stripes, whose first column often holds a single pixel, alone in the
        // region's highest row: the one case where that row is not the region's bottom.
        {120, 100, 6, 3, {{90, 140, 60}, {200, 60, 90}, {92, 141, 60}}, true},
        // Small patches of green 127 in a field: their seeds grow too little and leave marks of that
        // green, which later regions of the field grow around and must count in their dilation.
        {90, 70, 8, 2, {{60, 60, 200}, {60, 60, 200}, {60, 60, 200}, {60, 60, 200}, {100, 127, 100}, {200, 200, 20}}},
    };
    for (const Case& c : cases)
        for (uint32_t seed : {1u, 77u, 4096u}) {
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " P2 " << c.p2 << " seed " << seed);
            Bitmap src(c.w, c.h);
            uint32_t noise = seed * 2654435761u + 1u;
            if (c.diagonal)
                for (int y = 0; y < c.h; ++y)
                    for (int x = 0; x < c.w; ++x)
                        setPixel24(src.scanLine(y), x, c.palette[size_t((x + y) / c.patch) % c.palette.size()]);
            for (int y = 0; y < c.h && !c.diagonal; y += c.patch)
                for (int x = 0; x < c.w; x += c.patch) {
                    noise = noise * 1664525u + 1013904223u;
                    const Rgb colour = c.palette[(noise >> 24) % c.palette.size()];
                    for (int v = y; v < std::min(c.h, y + c.patch); ++v)
                        for (int u = x; u < std::min(c.w, x + c.patch); ++u) setPixel24(src.scanLine(v), u, colour);
                }
            HeadlessContext h;
            h.panel.sliders[TrackBar1].position = 255;
            h.panel.sliders[TrackBar2].position = c.p2;
            RegionGrowingMode plain;
            plain.cartoon = true;
            Bitmap dst(c.w, c.h, PixelFormat::pf24bit, kWhite), mark(c.w, c.h, PixelFormat::pf24bit, kWhite);
            SetRandSeed(seed);
            ASSERT_TRUE(GrowAndPaintRegions(h.ctx, src, dst, mark, plain));
            const uint32_t after = RandSeed;
            Bitmap wantDst(c.w, c.h, PixelFormat::pf24bit, kWhite), wantMark(c.w, c.h, PixelFormat::pf24bit, kWhite);
            SetRandSeed(seed);
            plainRegions(src, wantDst, wantMark, 255, c.p2);
            EXPECT_EQ(RandSeed, after);
            EXPECT_TRUE(sameBytes(dst, wantDst));
            EXPECT_TRUE(sameBytes(mark, wantMark));
        }
}

TEST(RegionGrowing, GrainRepeatsLikeThePlainProcedure) {
    // Reddish patches in a picture wide and tall enough that the grain cell's column passes 1023 and
    // its row 767 (both are offset by the region's red mean): the painters' jitter and grain must
    // come out as in the plain procedure, on one thread and on eight.
    auto table = std::make_unique<TextureTable>();
    uint32_t noise = 12345u;
    for (uint8_t& cell : table->cells) noise = noise * 1664525u + 1013904223u, cell = uint8_t(noise >> 24);
    table->cells.back() = 131;  // the mean
    const int W = 520, H = 300;
    const std::vector<Rgb> palette{{250, 120, 60}, {247, 121, 62}, {60, 60, 200}, {252, 252, 252}};
    Bitmap src(W, H);
    for (int y = 0; y < H; y += 20)
        for (int x = 0; x < W; x += 20) {
            noise = noise * 1664525u + 1013904223u;
            const Rgb colour = palette[(noise >> 24) % palette.size()];
            for (int v = y; v < std::min(H, y + 20); ++v)
                for (int u = x; u < std::min(W, x + 20); ++u) setPixel24(src.scanLine(v), u, colour);
        }
    Bitmap wantDst(W, H, PixelFormat::pf24bit, kWhite), wantMark(W, H, PixelFormat::pf24bit, kWhite);
    SetRandSeed(99);
    plainRegions(src, wantDst, wantMark, 140, 10, table.get(), 70);
    const uint32_t after = RandSeed;
    for (int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        SetThreadCount(threads);
        HeadlessContext h;
        h.panel.sliders[TrackBar1].position = 140;
        h.panel.sliders[TrackBar2].position = 10;
        RegionGrowingMode mode;
        mode.texture = table.get();
        mode.grainStrength = 70;
        Bitmap dst(W, H, PixelFormat::pf24bit, kWhite), mark(W, H, PixelFormat::pf24bit, kWhite);
        SetRandSeed(99);
        ASSERT_TRUE(GrowAndPaintRegions(h.ctx, src, dst, mark, mode));
        EXPECT_EQ(RandSeed, after);
        EXPECT_TRUE(sameBytes(dst, wantDst));
        EXPECT_TRUE(sameBytes(mark, wantMark));
    }
    SetThreadCount(0);
}

// ------------------------------------------------------------------------------------------------
// Cartoon 1

TEST(Cartoonify, PosteriseSteps) {
    const std::pair<int, int> cases[] = {{10, 0}, {11, 12}, {120, 120}, {230, 240}, {241, 252}, {242, 255}, {255, 255}};
    for (auto [in, out] : cases) EXPECT_EQ(PosteriseCartoon(in), out) << in;
}

TEST(Cartoonify, BlockMergeThresholdAndRounding) {
    struct Case {
        Rgb p00, p01;
        Rgb expect00, expect01;
    };
    const Rgb far{0, 250, 0};
    const Case cases[] = {
        {{200, 100, 50}, {210, 105, 45}, {205, 102, 47}, {205, 102, 47}},  // d = 20 < 26: merged
        {{200, 100, 50}, {214, 100, 50}, {200, 100, 50}, {214, 100, 50}},  // d = 28: kept
        {{0, 0, 0}, {7, 14, 0}, {3, 7, 0}, {3, 7, 0}},                     // black: d = 14 < 15; 7 / 2 rounds down
        {{0, 0, 0}, {0, 15, 0}, {0, 0, 0}, {0, 15, 0}},                    // black: d = 15 kept
        {{255, 255, 255}, {255, 216, 255}, {255, 235, 255}, {255, 235, 255}},  // white: d = 39 < 40
    };
    for (const Case& c : cases) {
        uint8_t p[4][3];
        auto put = [](uint8_t* q, Rgb v) { q[0] = v.b, q[1] = v.g, q[2] = v.r; };
        auto get = [](const uint8_t* q) { return Rgb{q[2], q[1], q[0]}; };
        put(p[0], c.p00);
        put(p[1], c.p01);
        put(p[2], far);
        put(p[3], far);
        MergeCartoonBlock(p[0], p[1], p[2], p[3]);
        EXPECT_EQ(get(p[0]), c.expect00);
        EXPECT_EQ(get(p[1]), c.expect01);
        EXPECT_EQ(get(p[2]), far);
    }
}

TEST(Cartoonify, BlockMergeOfThreeAndFourPixels) {
    const Rgb far{0, 250, 0};
    struct Case {
        Rgb in[4], out[4];
    };
    const Case cases[] = {
        // four: red 2 / 4 is an exact half (down), green 3 / 4 rounds up, blue 1 / 4 down
        {{{0, 0, 0}, {1, 1, 0}, {0, 1, 0}, {1, 1, 1}}, {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}}},
        // three: red 2 / 3 rounds up, green 1 / 3 down; the far corner keeps its colour
        {{{0, 0, 0}, {1, 1, 0}, {1, 0, 0}, far}, {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, far}},
        // three of four alike with a fourth merged: 3 x 90 + 93 = 363, / 4 = 90.75 up to 91
        {{{90, 90, 90}, {90, 90, 90}, {90, 90, 90}, {93, 93, 93}}, {{91, 91, 91}, {91, 91, 91}, {91, 91, 91}, {91, 91, 91}}},
        // one colour throughout: unchanged
        {{{37, 140, 251}, {37, 140, 251}, {37, 140, 251}, {37, 140, 251}},
         {{37, 140, 251}, {37, 140, 251}, {37, 140, 251}, {37, 140, 251}}},
    };
    for (const Case& c : cases) {
        uint8_t p[4][3];
        for (int k = 0; k < 4; ++k) p[k][0] = c.in[k].b, p[k][1] = c.in[k].g, p[k][2] = c.in[k].r;
        MergeCartoonBlock(p[0], p[1], p[2], p[3]);
        for (int k = 0; k < 4; ++k) EXPECT_EQ((Rgb{p[k][2], p[k][1], p[k][0]}), c.out[k]) << k;
    }
}

namespace {

// Close colours in patches with sharp steps between them, so that merges spread over many sweeps.
Bitmap patchyPicture(int w, int h) {
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int v = 60 + (x * 7 + y * 13) % 23 + 90 * ((x / 9 + y / 7) % 2);
            setPixel24(b.scanLine(y), x, Rgb{uint8_t(v), uint8_t(v + (x * y) % 5), uint8_t(255 - v)});
        }
    return b;
}

bool samePixels(const Bitmap& a, const Bitmap& b) {
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.scanLine(y), b.scanLine(y), size_t(3) * a.width()) != 0) return false;
    return true;
}

}  // namespace

// Sweeps run together on bands of rows give what they give one after another over the whole
// picture: batches that start on an even and on an odd sweep, pictures of one band and of several
// (with a longer last one), one thread and eight.
TEST(Cartoonify, MergeSweepsMatchSweepsOneAfterAnother) {
    const std::pair<int, int> batches[] = {{0, 12}, {12, 12}, {24, 12}, {5, 9}, {0, 36}, {7, 1}};
    for (const auto& size : {std::array<int, 2>{41, 430}, {37, 23}, {9, 200}, {3, 3}}) {
        const int W = size[0], H = size[1];
        Bitmap expect = patchyPicture(W, H);
        for (auto [first, count] : batches)
            for (int L = first; L < first + count; ++L) {
                const int o = L % 2;
                for (int y = 0; y < (H >> 1) - 1; ++y)
                    for (int x = 0; x < (W >> 1) - 1; ++x) {
                        uint8_t* r0 = expect.scanLine(2 * y + o) + 3 * (2 * x + o);
                        uint8_t* r1 = expect.scanLine(2 * y + o + 1) + 3 * (2 * x + o);
                        MergeCartoonBlock(r0, r0 + 3, r1, r1 + 3);
                    }
            }
        if (W > 9) {
            ASSERT_FALSE(samePixels(expect, patchyPicture(W, H)));
        }
        for (const int threads : {1, 8}) {
            SetThreadCount(threads);
            Bitmap b = patchyPicture(W, H);
            for (auto [first, count] : batches) MergeCartoonSweeps(b, first, count);
            EXPECT_TRUE(samePixels(b, expect)) << W << " x " << H << ", " << threads << " threads";
        }
        SetThreadCount(0);
    }
}

// The blur in tiles on the pool gives the plain in-place blur: rows top to bottom, left to right.
TEST(Cartoonify, EdgeBlurMatchesThePlainInPlaceBlur) {
    for (const auto& size : {std::array<int, 2>{1100, 200}, {40, 300}, {37, 23}, {3, 40}, {3, 3}, {2, 9}}) {
        const int W = size[0], H = size[1];
        Bitmap expect = patchyPicture(W, H);
        for (int y = 1; y + 1 < H; ++y)
            for (int x = 1; x + 1 < W; ++x)
                for (int c = 0; c < 3; ++c) {
                    int sum = 0;
                    for (int v = -1; v <= 1; ++v)
                        for (int u = -1; u <= 1; ++u) sum += expect.scanLine(y + v)[3 * (x + u) + c];
                    expect.scanLine(y)[3 * x + c] = uint8_t(sum / 9);
                }
        for (const int threads : {1, 8}) {
            SetThreadCount(threads);
            Bitmap b = patchyPicture(W, H);
            BlurCartoonEdges(b);
            EXPECT_TRUE(samePixels(b, expect)) << W << " x " << H << ", " << threads << " threads";
        }
        SetThreadCount(0);
    }
}

// A stop raised by the pump before a merging sweep ends the run after that sweep: in the middle of a
// batch of sweeps, at the end of one and at the start of the next.
TEST(Cartoonify, StopWhileMergingEndsAfterTheSweepWhosePumpSawIt) {
    struct Sink : ProgressSink {
        MainState* main = nullptr;
        RunFlags* flags = nullptr;
        int stopAt = -1;
        std::vector<int> positions;  // the progress shown at each pump
        void processMessages() override {
            if (int(positions.size()) == stopAt) flags->AbortRequested = true;
            positions.push_back(main->progress.ProgressBar1Position);
        }
    };
    auto run = [](int stopAt, std::vector<int>* positions) {
        HeadlessContext h;
        setStyle(h, 17);
        h.panel.sliders[1].position = 5;  // small regions of close colours: merges go on sweep after sweep
        h.main.Busy = true;
        Sink sink;
        sink.main = &h.main, sink.flags = &h.flags, sink.stopAt = stopAt;
        StyleContext ctx(h.panel, h.main, h.flags, h.assets, sink, h.views);
        RandSeed = 77;
        Bitmap out;
        PaintCartoonify(ctx, patchyPicture(90, 70), out);
        if (positions) *positions = sink.positions;
        return out;
    };
    // The first pump showing pass 2 of 3 (a third and more) is the first sweep's.
    std::vector<int> positions;
    run(-1, &positions);
    const int first = int(std::find_if(positions.begin(), positions.end(), [](int p) { return p >= 33; }) - positions.begin());
    ASSERT_GT(first, 0);
    ASSERT_LE(first + 36, int(positions.size()));
    EXPECT_GE(positions[size_t(first + 35)], 66);
    const Bitmap afterFirst = run(first, nullptr);
    for (const int L : {5, 11, 12}) {
        Bitmap expect = afterFirst;
        MergeCartoonSweeps(expect, 1, L);
        ASSERT_FALSE(samePixels(expect, afterFirst));  // the sweeps still change this picture
        EXPECT_TRUE(samePixels(run(first + L, nullptr), expect)) << "stopped at sweep " << L;
    }
}

TEST(Cartoonify, PreviewRunsWithBusyAndClearsIt) {
    HeadlessContext h;
    setStyle(h, 17);
    h.panel.Visible = true;
    Bitmap crop = makePicture(50, 40), out;
    FindStyle(17)->preview(h.ctx, crop, out);
    EXPECT_EQ(out.width(), 50);
    EXPECT_FALSE(h.main.Busy);
    EXPECT_FALSE(h.main.progress.ProgressBar1Visible);  // no progress while the panel is visible
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x) ASSERT_FALSE(pixelAt(out, x, y) == kWhite);
}

// A full-size run hands its work to the result only when a view would show it, and paints the same
// picture either way.
TEST(Cartoonify, WorkReachesTheResultOnlyWhenAViewShowsIt) {
    struct CountingViews : Views {
        bool showing = false;
        int refreshes = 0;
        bool showsWork() override { return showing; }
        void refreshResult() override { ++refreshes; }
    };
    Bitmap painted[2];
    for (const bool showing : {false, true}) {
        SCOPED_TRACE(showing);
        PanelState panel;
        MainState main;
        RunFlags flags;
        HeadlessAssets assets;
        ProgressSink sink;
        CountingViews views;
        views.showing = showing;
        StyleContext ctx{panel, main, flags, assets, sink, views};
        const StyleRow* row = FindStyle(17);
        for (int k = 0; k < 5; ++k) panel.sliders[size_t(k)].position = row->defaults[size_t(k)];
        panel.StyleIndex = 17;
        main.Busy = true;
        main.Image2 = Bitmap(60, 40, PixelFormat::pf24bit, Rgb{1, 2, 3});
        const uint8_t* before = main.Image2.image().constBits();
        RandSeed = 4242;
        Bitmap out;
        PaintCartoonify(ctx, makePicture(60, 40), out);
        if (showing) {
            EXPECT_GT(views.refreshes, 0);
            EXPECT_EQ(std::memcmp(main.Image2.scanLine(39), out.scanLine(39), 3 * 60), 0);  // the finished picture
        } else {
            EXPECT_EQ(views.refreshes, 0);
            EXPECT_EQ(main.Image2.image().constBits(), before);
            EXPECT_EQ(pixelAt(main.Image2, 59, 39), (Rgb{1, 2, 3}));
        }
        painted[showing] = out;
    }
    for (int y = 0; y < 40; ++y) ASSERT_EQ(std::memcmp(painted[0].scanLine(y), painted[1].scanLine(y), 3 * 60), 0) << y;
}

// A stop at a percentage during the edge darkening ends after the column whose progress reached it:
// the columns up to it are darkened, the ones after it are left as the merging left them.
TEST(Cartoonify, StopAtAPercentageEndsTheEdgesAfterTheColumnThatReachedIt) {
    // 107 columns: column 52 is the first whose progress shows 83 %, and a block edge runs along it.
    const int W = 107, H = 40, stopColumn = 52;
    Bitmap out[2];
    for (const int p4 : {0, 255}) {  // no column darkened / every edge darkened
        HeadlessContext h;
        setStyle(h, 17);
        h.panel.sliders[3].position = p4;
        h.main.Busy = true;
        h.main.progress.StopPercentEditCaption = QStringLiteral("83");
        RandSeed = 99;
        PaintCartoonify(h.ctx, makePicture(W, H), out[p4 ? 1 : 0]);
        EXPECT_TRUE(h.flags.AbortRequested);
    }
    auto columnsDiffer = [&](int x) {
        for (int y = 0; y < H; ++y)
            if (!(pixelAt(out[0], x, y) == pixelAt(out[1], x, y))) return true;
        return false;
    };
    EXPECT_TRUE(columnsDiffer(stopColumn));
    EXPECT_TRUE(columnsDiffer(1));
    for (int x = stopColumn + 1; x < W; ++x) EXPECT_FALSE(columnsDiffer(x)) << x;
}

// ------------------------------------------------------------------------------------------------
// Painting 1: a stop request during the walk

namespace {

// Raises the stop request at its `at`-th pump and keeps the generator's seed as it stood then.
struct StopAtPump : ProgressSink {
    RunFlags* flags = nullptr;
    int at = 0, pumps = 0;
    uint32_t seedThen = 0;
    void processMessages() override {
        if (++pumps != at) return;
        seedThen = RandSeed;
        flags->AbortRequested = true;
    }
};

}  // namespace

TEST(Painting1Walk, StopEndsAfterTheStepThatSawItWithTheGeneratorWhereThatStepLeftIt) {
    // On a flat picture no neighbour is ever chosen: every step jumps (two draws), weighs its eight
    // neighbours (eight draws) and paints nothing. A stop raised at any pump therefore leaves the
    // generator ten draws past where it stood at that pump, and the picture as it came in.
    for (int at : {1, 7, 40, 83}) {
        SCOPED_TRACE(at);
        HeadlessContext h;
        setStyle(h, 4);
        h.panel.sliders[1].position = 0;  // no shade layer, so no reseeding
        h.panel.sliders[2].position = 5;  // six sweeps of 1501 steps
        StopAtPump sink;
        sink.flags = &h.flags;
        sink.at = at;
        StyleContext ctx(h.panel, h.main, h.flags, h.assets, sink, h.views);
        const Bitmap flat(50, 30, PixelFormat::pf24bit, Rgb{90, 140, 30});
        Bitmap dst;
        SetRandSeed(977);
        PaintPainting1(ctx, flat, dst);
        const uint32_t after = RandSeed;
        ASSERT_GE(sink.pumps, at);
        SetRandSeed(sink.seedThen);
        for (int k = 0; k < 10; ++k) Random(1);
        EXPECT_EQ(after, RandSeed);
        EXPECT_TRUE(sameBytes(dst, flat));
    }
}

TEST(Painting1Walk, StopKeepsWhatTheWalkPaintedSoFar) {
    // A picture of small steps, which the walker copies its colour along. Stopped at the fifth pump
    // (the walk has taken at most 500 steps, each painting at most two pixels) the destination holds
    // the walk so far: some pixels painted, and no more than those steps can have painted.
    HeadlessContext h;
    setStyle(h, 4);
    h.panel.sliders[0].position = 128;
    h.panel.sliders[1].position = 0;  // no shade layer
    h.panel.sliders[2].position = 5;
    StopAtPump sink;
    sink.flags = &h.flags;
    sink.at = 5;
    StyleContext ctx(h.panel, h.main, h.flags, h.assets, sink, h.views);
    Bitmap steps(60, 40);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            setPixel24(steps.scanLine(y), x,
                       Rgb{uint8_t(100 + (5 * x + 3 * y) % 30), uint8_t(80 + (3 * x + 7 * y) % 25),
                           uint8_t(60 + (11 * x + 2 * y) % 20)});
    Bitmap dst;
    SetRandSeed(4242);
    PaintPainting1(ctx, steps, dst);
    ASSERT_TRUE(h.flags.AbortRequested);
    ASSERT_EQ(dst.width(), 60);
    int changed = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) changed += !(pixel24(dst.scanLine(y), x) == pixel24(steps.scanLine(y), x));
    EXPECT_GT(changed, 0);
    EXPECT_LE(changed, 1000);
}

TEST(Painting1Walk, FlatPictureIsLeftAloneByTheWalkAtEveryTolerance) {
    // Every difference on a flat picture is 0, which never counts: no tolerance, however wide, lets the
    // walker paint there, and each step takes its ten draws whatever P1 is.
    const Bitmap flat(45, 33, PixelFormat::pf24bit, Rgb{70, 120, 200});
    std::vector<Bitmap> results;
    std::vector<uint32_t> seeds;
    for (int p1 : {0, 90, 255}) {
        HeadlessContext h;
        setStyle(h, 4);
        h.panel.sliders[0].position = p1;
        h.panel.sliders[1].position = 0;  // no shade layer, so no reseeding
        h.panel.sliders[2].position = 2;
        Bitmap dst;
        SetRandSeed(31);
        PaintPainting1(h.ctx, flat, dst);
        results.push_back(dst);
        seeds.push_back(RandSeed);
    }
    for (size_t k = 1; k < results.size(); ++k) {
        EXPECT_TRUE(sameBytes(results[k], results[0])) << k;
        EXPECT_EQ(seeds[k], seeds[0]) << k;
    }
}

TEST(Painting1Run, FullRunPublishesTheWalkOrAWhiteSheetWhenThePaintingFailedFirst) {
    // The full run paints into a sheet of its own. A painting that fails before it copies the source
    // in (more rows than its row tables hold) leaves a white sheet of the source's size as the result;
    // one that works leaves the painting.
    for (int rows : {15002, 30}) {
        SCOPED_TRACE(rows);
        HeadlessContext h;
        setStyle(h, 4);
        h.main.Image1 = Bitmap(3, rows, PixelFormat::pf24bit, Rgb{90, 140, 30});
        h.main.Image2 = Bitmap(5, 5);
        RunHost host;
        FindStyle(4)->fullRun(h.ctx, host);
        ASSERT_EQ(h.main.Image2.width(), 3);
        ASSERT_EQ(h.main.Image2.height(), rows);
        bool white = true;
        for (int y = 0; y < rows && white; ++y)
            for (int x = 0; x < 3; ++x) white = white && pixelAt(h.main.Image2, x, y) == kWhite;
        EXPECT_EQ(white, rows > 15001);
    }
}

TEST(Painting1Grain, RepeatsEvery1023ColumnsAnd767RowsScaledByP5) {
    // A flat mid-grey picture wider and taller than the grain's tile, run with and without grain: the
    // difference at each pixel is (mean - texel) x P5 div 255 of the tile at (x mod 1023, y mod 767).
    const auto saved = std::make_unique<TextureTable>(WatercolorTexture);
    for (int x = 0; x < 1024; ++x)
        for (int y = 0; y < 768; ++y) WatercolorTexture(x, y) = uint8_t(100 + (7 * x + 3 * y) % 50);
    WatercolorTexture.cells.back() = 128;
    const int W = 1030, H = 770, P5 = 200;
    const Bitmap flat(W, H, PixelFormat::pf24bit, Rgb{128, 128, 128});
    auto run = [&](int p5) {
        HeadlessContext h;
        setStyle(h, 4);
        h.panel.sliders[1].position = 0;  // no shade layer
        h.panel.sliders[2].position = 0;  // one sweep
        h.panel.sliders[4].position = p5;
        Bitmap dst;
        PaintPainting1(h.ctx, flat, dst);
        return dst;
    };
    const Bitmap plain = run(0), grained = run(P5);
    int wrong = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int delta = (128 - WatercolorTexture(x % 1023, y % 767)) * P5 / 255;
            for (int c = 0; c < 3; ++c) {
                const int want = std::clamp(plain.scanLine(y)[3 * x + c] + delta, 0, 255);
                if (grained.scanLine(y)[3 * x + c] != want && ++wrong <= 3) ADD_FAILURE() << x << "," << y;
            }
        }
    WatercolorTexture = *saved;
    EXPECT_EQ(wrong, 0);
}

TEST(Painting1Run, ShadeLayerMadeAlongsideTheWalkGivesTheBytesOfOneAfterTheOther) {
    // With no events to handle the shade layer's tile strokes and contrast are made on a thread of
    // their own while the walk runs; with events they come first. Both orders, with one thread and
    // with eight, give the same painting and leave the generator in the same place. The real brush
    // sheet makes the strokes visible, so a layer finished late, or not at all, shows.
    FillAngleTable();
    static assets::Repository repo;
    struct NoEvents : ProgressSink {
        bool handlesEvents() const override { return false; }
    };
    const Bitmap src = makePicture(230, 170);
    auto run = [&](bool events, int threads, uint32_t& seedAfter) {
        SetThreadCount(threads);
        HeadlessContext h;
        setStyle(h, 4);
        h.panel.sliders[1].position = 200;  // a strong shade layer
        h.panel.sliders[2].position = 3;
        NoEvents quiet;
        StyleContext ctx(h.panel, h.main, h.flags, repo, events ? h.sink : quiet, h.views);
        Bitmap dst;
        SetRandSeed(5);
        PaintPainting1(ctx, src, dst);
        seedAfter = RandSeed;
        SetThreadCount(0);
        return dst;
    };
    uint32_t seedWith = 0, seedNoShade = 0;
    const Bitmap withEvents = run(true, 8, seedWith);
    {
        // The layer must matter here, or the comparisons below would pass with none.
        HeadlessContext h;
        setStyle(h, 4);
        h.panel.sliders[1].position = 0;
        h.panel.sliders[2].position = 3;
        StyleContext ctx(h.panel, h.main, h.flags, repo, h.sink, h.views);
        Bitmap plain;
        SetRandSeed(5);
        PaintPainting1(ctx, src, plain);
        seedNoShade = RandSeed;
        ASSERT_FALSE(sameBytes(plain, withEvents));
    }
    ASSERT_NE(seedWith, seedNoShade);
    for (const bool events : {true, false})
        for (const int threads : {1, 8}) {
            SCOPED_TRACE(testing::Message() << "events " << events << " threads " << threads);
            uint32_t seed = 0;
            EXPECT_TRUE(sameBytes(run(events, threads, seed), withEvents));
            EXPECT_EQ(seed, seedWith);
        }
}
