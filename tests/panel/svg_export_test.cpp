// The SVG export of "Painting 4": the file's lines, the memo around the save, failures, the icons'
// visibility, and the file drawn by a real SVG renderer.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include "brush_support.h"
#include "panel/svg_export.h"
#include "platform/questions.h"
#include "styles/painting/angled_rect.h"
#include "styles/registry.h"

using namespace panel;
using toolkit::Bitmap;
using toolkit::Rgb;

namespace {

// The file is opened without QIODevice::Text, so CR LF endings come back exactly as written and
// byte comparisons see them.
QByteArray readAll(const QString& path) {
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// An accepted save answer naming path; tests queue it on the dialog script for the next save
// dialog.
platform::SaveChoice saveAs(const QString& path) {
    platform::SaveChoice c;
    c.accepted = true;
    c.fileName = path;
    return c;
}

class SvgTest : public ::testing::Test {
protected:
    // The picture is red on its left half and blue on its right, with Image2 a copy of it. Style 7
    // is chosen and its opacity slider is set to 0.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        for (const char* name : {"Painting4Brush1", "Painting4Brush2", "Painting4Brush3", "Painting4Brush4"})
            h.assets.add(QString::fromLatin1(name), Bitmap(20, 10, toolkit::PixelFormat::pf32bit, toolkit::kBlack));
        // Wider than high, so the header's order shows.
        h.main.Image1 = Bitmap(120, 80);
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 120; ++x)
                toolkit::setPixel24(h.main.Image1.scanLine(y), x, x < 60 ? Rgb{210, 30, 30} : Rgb{30, 30, 210});
        h.main.Image2.assign(h.main.Image1);
        brushtest::SetStyle(h.panel, 7);
        h.panel.sliders[toolkit::TrackBar3].position = 0;  // opaque polygons
    }
    // Sets whether the background is erased, then runs style 7 to the end, which fills the SVG
    // memo and the stroke records.
    void paint(bool erase) {
        h.main.EraseBackground = erase;
        styles::RunHost host;
        styles::FindStyle(7)->fullRun(h.ctx, host);
    }
    // The answer must be queued before Image13Click opens its dialog, or the dialog finds no
    // choice for this path.
    QString exportTo(const QString& name) {
        const QString path = dir.filePath(name);
        script.saveFiles.push_back(saveAs(path));
        Image13Click(h.ctx, QString(), nullptr);
        return path;
    }

    toolkit::HeadlessContext h;
    QTemporaryDir dir;
    platform::DialogScript script;
};

}  // namespace

TEST_F(SvgTest, TheFileIsTheHeaderThePolygonsAndTheClosingLineWithCrLf) {
    // A 10-by-4 rectangle centred on (50,20) at angle 0 has corners 5 and 2 away from the centre,
    // giving x 45 to 55 and y 18 to 22.
    const QString corner = styles::AngledRectSVGLine(50, 20, 10, 4, 0, Rgb{255, 0, 0}, 0);
    EXPECT_EQ(corner, QStringLiteral("<polygon points=\"45,18,55,18,55,22,45,22\" style=\"fill:rgb(255,0,0)\" "
                                     "fill-opacity=\"1\" />"));
    h.main.SVGMemo = {corner, QStringLiteral("<polygon points=\"1,2,3,4,5,6,7,8\" style=\"fill:rgb(1,2,3)\" "
                                             "fill-opacity=\"0.5\" />")};
    h.main.Image2 = Bitmap(999, 333);  // the result's size plays no part
    const QString path = exportTo(QStringLiteral("strokes.svg"));
    // The header takes height 80 and width 120 from Image1, height first; Image2 was set to
    // 999x333 to show it is not used.
    EXPECT_EQ(readAll(path), QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" height=\"80\" width=\"120\">\r\n") +
                                 h.main.SVGMemo[0].toLatin1() + "\r\n" + h.main.SVGMemo[1].toLatin1() + "\r\n" +
                                 "</svg>\r\n");
    EXPECT_EQ(h.main.SVGMemo.size(), 2);
    EXPECT_EQ(h.main.SVGMemo[0], corner);
    // Exporting again writes the same bytes.
    EXPECT_EQ(readAll(exportTo(QStringLiteral("again.svg"))), readAll(path));
    // A name without an extension gets ".svg".
    exportTo(QStringLiteral("plain"));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("plain.svg"))));
    EXPECT_TRUE(script.messages().isEmpty());
}

// The German locale writes decimals with a comma, so this checks for a full stop. The cases fit 1
// - p4/255 rounded to two places; 186 gives 1 - 0.729 = 0.271, written 0.27. The default locale is
// put back so later tests see the C locale.
TEST_F(SvgTest, TheOpacityRoundsToTwoDecimalsWithAFullStopUnderAnyLocale) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct Case {
        int p4;
        const char* opacity;
    };
    for (const Case c : {Case{0, "1"}, Case{128, "0.5"}, Case{186, "0.27"}, Case{255, "0"}}) {
        h.panel.sliders[toolkit::TrackBar3].position = c.p4;
        h.main.SVGMemo.clear();
        styles::AddAngledRectSVG(h.ctx, 50, 20, 10, 4, 0, Rgb{1, 2, 3});
        EXPECT_TRUE(h.main.SVGMemo[0].endsWith(QStringLiteral("fill-opacity=\"%1\" />").arg(QLatin1String(c.opacity))))
            << h.main.SVGMemo[0].toStdString();
    }
    QLocale::setDefault(QLocale::c());
}

// With no answer queued, the save dialog is cancelled and receives dir.path() as its start folder.
// Each of the two failing targets adds one message. The memo keeps its polygons in both cases.
TEST_F(SvgTest, TheMemoKeepsOnlyItsPolygonsWhenTheDialogIsCancelledOrTheWriteFails) {
    h.main.SVGMemo = {QStringLiteral("<polygon a />"), QStringLiteral("<polygon b />")};
    const QStringList before = h.main.SVGMemo;
    Image13Click(h.ctx, dir.path(), nullptr);  // cancelled
    EXPECT_EQ(h.main.SVGMemo, before);
    EXPECT_EQ(script.saveStartDirs.last(), dir.path());

    // A folder where the file should be, and a folder that does not exist: a message each, and the
    // folder that stood in the way is still there.
    QDir(dir.path()).mkdir(QStringLiteral("taken.svg"));
    for (const QString& target : {dir.filePath(QStringLiteral("taken.svg")), dir.filePath(QStringLiteral("no/such/x.svg"))}) {
        script.saveFiles.push_back(saveAs(target));
        Image13Click(h.ctx, QString(), nullptr);
        EXPECT_EQ(h.main.SVGMemo, before);
    }
    EXPECT_EQ(script.messages().size(), 2);
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("taken.svg"))).isDir());
}

// A run on a kept background appends to the memo left by an erased run. The file has one line per
// polygon plus header and closing line, and splitting on '\n' after the last CR LF adds one empty
// element, hence + 3. Erasing and running again on the same picture gives the first memo back.
TEST_F(SvgTest, RunsOnAKeptBackgroundAddTheirPolygonsAfterTheFirstRunsAndAnErasedRunStartsAfresh) {
    paint(true);
    const QStringList first = h.main.SVGMemo;
    ASSERT_FALSE(first.isEmpty());
    paint(false);
    const QStringList both = h.main.SVGMemo;
    ASSERT_GT(both.size(), first.size());
    EXPECT_EQ(both.mid(0, first.size()), first);
    const QList<QByteArray> lines = readAll(exportTo(QStringLiteral("two.svg"))).split('\n');
    ASSERT_EQ(lines.size(), both.size() + 3);  // header, polygons, closing line, and nothing after the last CR LF
    EXPECT_EQ(lines[1], first[0].toLatin1() + '\r');
    EXPECT_EQ(lines[qsizetype(first.size()) + 1], both[first.size()].toLatin1() + '\r');

    h.main.Image2.assign(h.main.Image1);
    paint(true);
    EXPECT_EQ(h.main.SVGMemo, first);
}

TEST_F(SvgTest, OnlyTheOpacitySliderKeepsTheIconsShown) {
    // Each slider is moved to 5, or to 6 if it already stands at 5, so every call is a real
    // change; only TrackBar3 leaves both icons shown.
    for (int c = 0; c < toolkit::kSliderCount; ++c) {
        const auto s = toolkit::Slider(c);
        h.panel.Image12Visible = h.panel.Image13Visible = true;
        toolkit::SetSliderPosition(h.panel, h.flags, s, h.panel.position(s) == 5 ? 6 : 5);
        const bool kept = s == toolkit::TrackBar3;
        EXPECT_EQ(h.panel.Image12Visible, kept) << c;
        EXPECT_EQ(h.panel.Image13Visible, kept) << c;
    }
}

// The sample grid has 14 rows (y 5 to 70) and 22 columns (x 5 to 110), 308 points in all, so more
// than 200 must be painted. Columns 55 to 65 around the colour boundary are left out of both
// colour counts. A stroke's centre is multiplied by its scale to get picture pixels.
TEST_F(SvgTest, ARealRendererDrawsThePaintingsColoursWhereTheStrokesAre) {
    paint(true);
    ASSERT_FALSE(h.main.StrokeRecords.empty());
    QSvgRenderer renderer(exportTo(QStringLiteral("render.svg")));
    ASSERT_TRUE(renderer.isValid());
    EXPECT_EQ(renderer.defaultSize(), QSize(120, 80));
    QImage drawn(120, 80, QImage::Format_RGB32);
    drawn.fill(Qt::white);
    QPainter painter(&drawn);
    renderer.render(&painter);
    painter.end();

    // The last stroke lies on top of all others: its centre has its colour.
    const toolkit::TAngledRect& last = h.main.StrokeRecords.back();
    const QColor top = drawn.pixelColor(last.CenterX * last.Scale, last.CenterY * last.Scale);
    EXPECT_NEAR(top.red(), last.Color.r, 2);
    EXPECT_NEAR(top.green(), last.Color.g, 2);
    EXPECT_NEAR(top.blue(), last.Color.b, 2);
    // Red strokes on the red half of the picture, blue ones on the blue half.
    int redLeft = 0, blueRight = 0, painted = 0;
    for (int y = 5; y < 75; y += 5)
        for (int x = 5; x < 115; x += 5) {
            const QColor c = drawn.pixelColor(x, y);
            if (c == QColor(Qt::white)) continue;
            ++painted;
            if (x < 55 && c.red() > c.blue()) ++redLeft;
            if (x > 65 && c.blue() > c.red()) ++blueRight;
        }
    EXPECT_GT(painted, 200);
    EXPECT_GT(redLeft, 80);
    EXPECT_GT(blueRight, 80);
}
