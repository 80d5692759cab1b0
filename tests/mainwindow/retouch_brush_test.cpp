// The retouch brush on the result: the dab, the touched region, the frame offset and the blend; a
// stroke on its own; and the brush in the main window with its switch, window, cursor and history.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QSlider>
#include <QTimer>
#include <functional>

#include "mainwindow/commands.h"
#include "mainwindow/crop_tool.h"
#include "mainwindow/retouch_brush.h"
#include "panel/retouch_window.h"
#include "pictures/picture_io.h"
#include "styles/registry.h"
#include "styles/sketch/pencil_sketch5.h"
#include "styles/sketch/pixelation.h"
#include "styles/sketch/sobel_sketch.h"
#include "styles/sketch/vintage.h"
#include "styles/sketch/vivify.h"
#include "toolkit/canvas.h"
#include "toolkit/random.h"
#include "toolkit/resample.h"
#include "toolkit/texture.h"
#include "view_tools_fixture.h"

using namespace mainwindow;
using namespace pictures;
using toolkit::Bitmap;
using toolkit::CoverageMap;
using toolkit::Rgb;

namespace {

// Reads the 24-bit pixel at column x of row y.
Rgb at(const Bitmap& b, int x, int y) { return toolkit::pixel24(b.scanLine(y), x); }

// A 24-bit bitmap of the given size with every pixel set to c.
Bitmap filled(int w, int h, Rgb c) { return Bitmap(w, h, toolkit::PixelFormat::pf24bit, c); }

Bitmap mapping(int w, int h) { return Bitmap::fromImage(viewtools::MappingImage(w, h)); }

// Makes a copy in which each colour byte becomes 255 minus itself. The tests use it as a result
// that differs from the source at every pixel, so any place a stroke renders can be told from a
// place it left alone.
Bitmap inverted(const Bitmap& b) {
    Bitmap out;
    out.assign(b);
    for (int y = 0; y < out.height(); ++y) {
        uint8_t* row = out.scanLine(y);
        // Only the 3 × width colour bytes of each row are touched, so any row padding stays as
        // copied.
        for (int i = 0; i < 3 * out.width(); ++i) row[i] = uint8_t(255 - row[i]);
    }
    return out;
}

// Finds the lowest cell of a coverage map. It starts at 255, so an empty or untouched map gives
// 255; the tests read 255 as "nothing covered".
int minimumCell(const CoverageMap& c) {
    int m = 255;
    for (int y = 0; y < c.height(); ++y)
        for (int x = 0; x < c.width(); ++x) m = std::min<int>(m, c.at(x, y));
    return m;
}

// Makes a style current with its default parameters, as choosing it on the panel does.
void selectStyle(toolkit::PanelState& panel, const styles::StyleRow& row) {
    // The TrackBar2 range is set from the row before the loop, so that slider's default is clamped
    // to the style's own range rather than the previous style's.
    panel.StyleIndex = row.index;
    panel.sliders[toolkit::TrackBar2].min = row.panel.p2Min;
    panel.sliders[toolkit::TrackBar2].max = row.panel.p2Max;
    for (int c = 0; c < toolkit::kSliderCount; ++c) {
        toolkit::SliderState& s = panel.sliders[size_t(c)];
        // A default outside a slider's range is pulled to the nearer end, and the caption then
        // shows the clamped value.
        s.position = std::clamp(row.defaults[size_t(c)], s.min, s.max);
        s.caption = QString::number(s.position);
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The arithmetic

TEST(RetouchArithmetic, TheMaskSideIsTheSizeRoundedUpToEvenAndDoubledWithX2) {
    // Each case pairs a brush size and the doubling flag with the side of the mask. The size goes
    // up to the next even number and is then doubled when the flag is set: 5 gives 6, 99 gives
    // 100, and doubled 5 gives 12.
    const struct {
        int size;
        bool doubled;
        int side;
    } cases[] = {{5, false, 6}, {98, false, 98}, {99, false, 100}, {199, false, 200}, {5, true, 12}, {199, true, 400}};
    for (const auto& c : cases) EXPECT_EQ(BrushMaskSide(c.size, c.doubled), c.side) << c.size << " " << c.doubled;
}

// The mask has four shades in columns, and the patch is stamped at (3, 4) into a 10 by 10 map, so
// the mask's second row lands on map row 5.
TEST(RetouchArithmetic, ADabTintsWhereTheMaskIsDarkAndLowersTheCoverageByTheStrength) {
    // Mask columns: black, grey 100, 250 (no tint), white.
    Bitmap mask(4, 2);
    const Rgb shades[4] = {{0, 0, 0}, {100, 100, 100}, {250, 250, 250}, {255, 255, 255}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) toolkit::setPixel24(mask.scanLine(y), x, shades[x]);
    const struct {
        int strength;
        std::array<int, 4> cells;
    } cases[] = {{100, {0, 100, 250, 255}}, {50, {127, 177, 252, 254}}, {5, {242, 247, 254, 254}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strength);
        Bitmap patch = filled(4, 2, Rgb{10, 200, 10});
        CoverageMap cover;
        cover.resize(10, 10);
        StampManualBrush(patch, mask, cover, 3, 4, c.strength);
        for (int x = 0; x < 4; ++x) EXPECT_EQ(cover.at(3 + x, 5), c.cells[size_t(x)]) << x;
        // A cell left of the patch keeps 255, so a freshly resized map starts at 255 everywhere.
        EXPECT_EQ(cover.at(2, 4), 255);
        // The tint depends on the mask shade only and not on the strength, since every case
        // expects the same colours. Black turns the green patch to (150, 0, 150), grey 100 to (50,
        // 200, 50), and 250 leaves it unchanged.
        EXPECT_EQ(at(patch, 0, 0), (Rgb{150, 0, 150}));
        EXPECT_EQ(at(patch, 1, 1), (Rgb{50, 200, 50}));
        EXPECT_EQ(at(patch, 2, 0), (Rgb{10, 200, 10}));
    }
    // Cells outside the map are not recorded; the part inside is.
    Bitmap patch = filled(4, 2, toolkit::kWhite);
    CoverageMap cover;
    cover.resize(2, 2);
    // Stamping at x = −1 puts mask columns 1 and 2 on map columns 0 and 1 (100 and 250). Mask
    // column 0 falls left of the map, column 3 falls right of it, and mask row 1 falls below it;
    // none of them are written.
    StampManualBrush(patch, mask, cover, -1, 1, 100);
    EXPECT_EQ(cover.at(0, 1), 100);
    EXPECT_EQ(cover.at(1, 1), 250);
    EXPECT_EQ(cover.at(0, 0), 255);
}

// Five overlapping dabs at strength 5 still leave no cell below 242, the value one black dab
// gives. So dabs within a stroke do not compound; the cover stays at what the strongest single dab
// sets.
TEST(RetouchArithmetic, AtStrength5NoCellOfAStrokeGoesBelow242) {
    Bitmap mask(100, 100);
    // The brush mask is the panel's brush shape scaled to 100 by 100.
    toolkit::SmoothResize(panel::MakeBrushShape(), mask);
    CoverageMap cover;
    cover.resize(300, 200);
    for (int k = 0; k < 5; ++k) {
        Bitmap patch(100, 100);
        StampManualBrush(patch, mask, cover, 40 + 10 * k, 30, 5);
    }
    EXPECT_EQ(minimumCell(cover), 242);
    // After a reset to 255, one full-strength dab reaches 0, which shows the brush shape has fully
    // black cells.
    cover.fill(255);
    Bitmap patch(100, 100);
    StampManualBrush(patch, mask, cover, 40, 30, 100);
    EXPECT_EQ(minimumCell(cover), 0);
}

// Cells set below 255 count as touched. The region runs from 10 pixels before the first touched
// cell to 10 past the last, clipped to the 200 by 100 map. For example, a cell at (50, 40) gives x
// 40 to 59 and y 30 to 49. A map with no touched cell gives a null rectangle.
TEST(RetouchArithmetic, TheTouchedRegionIsTheBoxOfTouchedCellsWithTenPixelsMoreWithinThePicture) {
    const struct {
        const char* what;
        std::vector<QPoint> cells;
        QRect region;
    } cases[] = {
        {"nothing touched", {}, QRect()},
        {"one cell", {{50, 40}}, QRect(40, 30, 20, 20)},
        {"two cells", {{50, 40}, {70, 45}}, QRect(40, 30, 40, 25)},
        {"top left corner", {{0, 0}}, QRect(0, 0, 10, 10)},
        {"bottom right corner", {{199, 99}}, QRect(189, 89, 11, 11)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CoverageMap cover;
        cover.resize(200, 100);
        // 17 is simply some value below 255, used to mark a cell as touched.
        for (QPoint p : c.cells) cover.at(p.x(), p.y()) = 17;
        EXPECT_EQ(TouchedRegion(cover), c.region);
    }
}

// With a plain frame the offset is half the size difference, scaled by 100/zoom. At zoom 100, (340
// − 300)/2 = 20 and (260 − 200)/2 = 30. At zoom 50, a 10 by 15 half-difference becomes 20 by 30. A
// result that is larger in only one direction gives no offset.
TEST(RetouchArithmetic, TheFrameOffsetFindsTheSourceInsideAFramedResult) {
    const struct {
        const char* what;
        QSize source, result;
        int zoom;
        QPoint framed;
        int margin;
        QPoint offset;
    } cases[] = {
        {"same size", {300, 200}, {300, 200}, 100, {}, 0, {0, 0}},
        {"plain frame", {300, 200}, {340, 260}, 100, {}, 0, {20, 30}},
        {"plain frame at zoom 50", {150, 100}, {170, 130}, 50, {}, 0, {20, 30}},
        {"wider only", {300, 200}, {340, 200}, 100, {}, 0, {0, 0}},
        {"custom frame with its picture position", {300, 200}, {500, 400}, 100, {35, 0}, 150, {110, 75}},
        {"a frame position but no larger result", {300, 200}, {300, 200}, 100, {35, 12}, 150, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(RetouchFrameOffset(c.source, c.result, c.zoom, c.framed, c.margin), c.offset);
    }
}

// The 3 by 1 region sits at (9, 5) in the map. Its first cell keeps the fresh 255, its second is
// 0, and its third is 128.
TEST(RetouchArithmetic, TheBlendTakesTheRenderingWhereCoveredAndKeepsThePictureWhereNot) {
    Bitmap region = filled(3, 1, Rgb{200, 100, 0});
    const Bitmap target = filled(3, 1, Rgb{0, 255, 100});
    CoverageMap cover;
    cover.resize(12, 12);
    cover.at(10, 5) = 0;
    cover.at(11, 5) = 128;
    BlendThroughCoverage(region, target, cover, QPoint(9, 5));
    EXPECT_EQ(at(region, 0, 0), (Rgb{200, 100, 0}));
    EXPECT_EQ(at(region, 1, 0), (Rgb{0, 255, 100}));
    // Coverage c weights the picture and 255 − c weights the rendering. At c = 128 that gives
    // (target × 127 + region × 128)/255, with integer division.
    EXPECT_EQ(at(region, 2, 0), (Rgb{(0 * 127 + 200 * 128) / 255, (255 * 127 + 100 * 128) / 255, (100 * 127) / 255}));
    // Outside the map nothing is blended, nothing is read.
    Bitmap edge = filled(3, 1, Rgb{1, 2, 3});
    // At (11, 11) only the first column lies on the map, and its cell is 255. The checked second
    // column falls at x = 12, outside the 12-pixel-wide map, so it keeps its colour.
    BlendThroughCoverage(edge, target, cover, QPoint(11, 11));
    EXPECT_EQ(at(edge, 1, 0), (Rgb{1, 2, 3}));
}

// ---------------------------------------------------------------------------------------------
// One stroke, without a window

class RetouchStrokeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The source is the mapping image and the result is its inverse, so every pixel the stroke
        // renders visibly changes.
        hc.main.Image1 = mapping(200, 150);
        hc.main.Image2 = inverted(hc.main.Image1);
        hc.panel.StyleIndex = 14;  // the source part itself, nothing softened or textured
    }
    // Runs one whole stroke: begin with the brush shape at the given side, one dab per point at
    // the given strength, render with the frame offset, then end. It returns the region that
    // render reports.
    QRect strokeAt(std::vector<QPoint> path, int side, int strength, QPoint offset = {}) {
        stroke.begin(hc.ctx, panel::MakeBrushShape(), side);
        for (QPoint p : path) stroke.dab(hc.ctx, p.x(), p.y(), strength);
        const QRect r = stroke.render(hc.ctx, offset);
        stroke.end();
        return r;
    }
    // Holds the main and panel state that the stroke reads and writes.
    toolkit::HeadlessContext hc;
    RetouchStroke stroke;
};

TEST_F(RetouchStrokeTest, AtFullStrengthTheBrushCentreTakesTheRenderingAndBeyondItsEdgeNothingChanges) {
    const Bitmap before = hc.main.Image2;
    std::vector<QPoint> path;
    // Eleven dabs three pixels apart along y = 50, from x = 60 to x = 90.
    for (int x = 60; x <= 90; x += 3) path.push_back({x, 50});
    const QRect region = strokeAt(path, 40, 100);
    // Within the two 40-pixel patches and their 10-pixel margin, and holding both brush centres.
    EXPECT_TRUE(QRect(30, 20, 100, 60).contains(region));
    // The region must hold the band between the two brush centres, x 50 to 99 and y 40 to 59.
    EXPECT_TRUE(region.contains(QRect(50, 40, 50, 20)));
    // Along the path the full-strength centre takes the source pixel exactly.
    for (int x = 60; x <= 90; x += 5) EXPECT_EQ(at(hc.main.Image2, x, 50), at(hc.main.Image1, x, 50)) << x;
    // These points lie beyond the brush's 20-pixel reach: 25 below the path, 40 past its end, and
    // far off in the corner. They keep the result as it was.
    EXPECT_EQ(at(hc.main.Image2, 60, 75), at(before, 60, 75));
    EXPECT_EQ(at(hc.main.Image2, 130, 50), at(before, 130, 50));
    EXPECT_EQ(at(hc.main.Image2, 5, 5), at(before, 5, 5));
    // On the soft edge both pictures mix.
    const Rgb edge = at(hc.main.Image2, 60, 66), s = at(hc.main.Image1, 60, 66), r = at(before, 60, 66);
    EXPECT_TRUE(edge.r > std::min(s.r, r.r) && edge.r < std::max(s.r, r.r));
}

TEST_F(RetouchStrokeTest, TheTintShowsWhileStrokingAndGoesWithTheRender) {
    stroke.begin(hc.ctx, panel::MakeBrushShape(), 40);
    hc.main.Image2.fill(Rgb{0, 255, 0});
    // The backup is made equal to the green picture after the fill, so the render mixes against
    // the same green the dab tints.
    stroke.ManualBrushBackup.assign(hc.main.Image2);
    stroke.dab(hc.ctx, 100, 75, 100);
    // While the stroke runs, the dab's centre shows the tint on the result.
    EXPECT_EQ(at(hc.main.Image2, 100, 75), (Rgb{150, 0, 150}));
    stroke.render(hc.ctx, {});
    stroke.end();
    EXPECT_EQ(at(hc.main.Image2, 100, 75), at(hc.main.Image1, 100, 75));
    // (100, 40) lies outside the 40-pixel patch centred at (100, 75), so it stays green.
    EXPECT_EQ(at(hc.main.Image2, 100, 40), (Rgb{0, 255, 0}));
    EXPECT_FALSE(stroke.ManualBrushStroking);
    // After end the stroke no longer runs and its mask is released.
    EXPECT_TRUE(stroke.ManualBrushMask.isEmpty());
}

TEST_F(RetouchStrokeTest, AStrokeOverTheEdgeClipsToThePicture) {
    // Dabs at two opposite corners cover both ends of the picture. The region is clipped to
    // exactly 200 by 150.
    const QRect region = strokeAt({{0, 0}, {199, 149}}, 40, 100);
    EXPECT_EQ(region, QRect(0, 0, 200, 150));
    EXPECT_EQ(at(hc.main.Image2, 0, 0), at(hc.main.Image1, 0, 0));
    EXPECT_EQ(at(hc.main.Image2, 199, 149), at(hc.main.Image1, 199, 149));
    // Every dab outside the picture: nothing is rendered and the result is as before.
    const Bitmap before = hc.main.Image2;
    // Both dabs fall wholly outside the picture, so render returns an empty region and the result
    // bitmap is untouched.
    EXPECT_TRUE(strokeAt({{-100, -100}, {400, 300}}, 40, 100).isEmpty());
    EXPECT_TRUE(viewtools::SameBitmap(hc.main.Image2, before));
}

TEST_F(RetouchStrokeTest, AFramedResultIsRenderedFromTheSourceShiftedByTheFrameOffset) {
    // The result: the source inside a 20-pixel white frame.
    Bitmap framed = filled(240, 190, toolkit::kWhite);
    // The framed result holds the source at (20, 20) inside a white 240 by 190 bitmap.
    toolkit::Canvas(framed).draw(20, 20, hc.main.Image1);
    hc.main.Image2 = inverted(framed);
    // Half of 40 by 40 gives an offset of (20, 20).
    const QPoint offset = RetouchFrameOffset({200, 150}, {240, 190}, 100, {}, 0);
    strokeAt({{120, 90}}, 30, 100, offset);
    // Under the brush the result takes the framed picture at the same point. So the source is read
    // 20 pixels up and left: result (118, 92) matches source (98, 72).
    EXPECT_EQ(at(hc.main.Image2, 120, 90), at(framed, 120, 90));
    EXPECT_EQ(at(hc.main.Image2, 118, 92), at(hc.main.Image1, 98, 72));
}

TEST_F(RetouchStrokeTest, AtStrength5AtMost13Of255OfTheRenderingShows) {
    const Bitmap before = hc.main.Image2;
    // One dab at strength 5 leaves the centre cell at 242, as in the arithmetic tests, so the
    // rendering gets weight 13 = 255 − 242.
    strokeAt({{100, 75}}, 60, 5);
    const Rgb got = at(hc.main.Image2, 100, 75), s = at(hc.main.Image1, 100, 75), r = at(before, 100, 75);
    EXPECT_EQ(got.r, (s.r * 13 + r.r * 242) / 255);
    EXPECT_EQ(got.g, (s.g * 13 + r.g * 242) / 255);
}

// ---------------------------------------------------------------------------------------------
// The brush in the main window

class RetouchBrushTest : public viewtools::ViewToolsTest {
protected:
    RetouchBrush& brush() { return win->retouchBrush(); }
    // Gives null when Form13 is not a retouch window.
    panel::RetouchForm* form() { return dynamic_cast<panel::RetouchForm*>(app->Form13.get()); }
    void switchOn() {
        // The idle call lets the switch settle before the test checks it.
        brush().Button4Click();
        idle();
    }
    // A stroke of three dabs from `from` to `to` on the result view.
    void stroke(QPoint from, QPoint to) {
        // The drag to `from` makes the first dab at the press point. The two drags after it add
        // the midpoint and the end.
        press(win->Image2, from);
        dragTo(win->Image2, from);
        dragTo(win->Image2, (from + to) / 2);
        dragTo(win->Image2, to);
        release(win->Image2, to);
    }
};

TEST_F(RetouchBrushTest, SwitchingOnStoresAResultStepAndShowsTheWindowAndTheRing) {
    start();
    // The step count and the result snapshot top are recorded, so switching on can be shown to add
    // exactly one of each.
    const int steps = historyPos(), results = win->history().ResultSnapshotTop;
    // Image12Visible is set beforehand, so the test can show that switching on hides it.
    app->panel.Image12Visible = true;
    switchOn();
    EXPECT_TRUE(app->main.ManualBrushActive);
    EXPECT_EQ(historyPos(), steps + 1);
    EXPECT_EQ(win->history().ResultSnapshotTop, results + 1);
    // The coverage map takes the size of the 300 by 200 picture that start() loads.
    EXPECT_EQ(app->main.BrushCoverageMap.width(), 300);
    EXPECT_EQ(app->main.BrushCoverageMap.height(), 200);
    ASSERT_TRUE(form());
    EXPECT_TRUE(form()->isVisible());
    EXPECT_FALSE(app->panel.Image12Visible);
    // Cursor 2 at zoom 100 and size 99: 83 pixels, drawn as a ring that follows the pointer.
    EXPECT_EQ(brush().resultCursor(), 2);
    EXPECT_EQ(brush().settings.Cursor2.size(), QSize(83, 83));
    EXPECT_EQ(win->Image2->cursor().shape(), Qt::BlankCursor);
    dragTo(win->Image2, {100, 80}, Qt::NoButton);
    EXPECT_TRUE(brush().ring()->isVisible());
    // The ring's top-left is the pointer minus 41, half of 83 rounded down, in the coordinates of
    // the view's parent.
    EXPECT_EQ(brush().ring()->geometry().topLeft(), win->Image2->pos() + QPoint(100 - 41, 80 - 41));
    EXPECT_EQ(brush().ring()->size(), QSize(83, 83));

    // The idle moment keeps the coverage map while the brush is on.
    idle();
    EXPECT_FALSE(app->main.BrushCoverageMap.empty());
    // Switching off frees the map and the cursor, hides the window and the ring, gives back the
    // open-hand cursor and requests an abort.
    brush().Button4Click();
    EXPECT_FALSE(app->main.ManualBrushActive);
    EXPECT_FALSE(form()->isVisible());
    EXPECT_TRUE(app->main.BrushCoverageMap.empty());
    EXPECT_TRUE(brush().settings.Cursor2.isNull());
    EXPECT_FALSE(brush().ring()->isVisible());
    EXPECT_EQ(win->Image2->cursor().shape(), Qt::OpenHandCursor);
    EXPECT_TRUE(app->flags.AbortRequested);
}

TEST_F(RetouchBrushTest, TheIdleMomentReleasesTheCoverageMapWhileTheBrushIsOff) {
    start();
    // A map left allocated while the brush is off is emptied by the next idle moment.
    app->main.BrushCoverageMap.resize(30, 20);
    idle();
    EXPECT_TRUE(app->main.BrushCoverageMap.empty());
}

TEST_F(RetouchBrushTest, AStrokeIsOneUndoStepAndUndoGivesThePictureBack) {
    start();
    // Style 14 renders the source itself. With CheckBox3 off, the checks can compare against
    // source pixels directly.
    app->panel.StyleIndex = 14;
    app->panel.CheckBox3 = false;
    // The result differs from the source, so that the stroke shows.
    app->main.Image2 = inverted(app->main.Image1);
    // The view is told of the new result before the brush is switched on.
    win->Image2->pictureChanged();
    switchOn();
    const Bitmap before = app->main.Image2;
    const int steps = historyPos();
    stroke({100, 100}, {160, 100});
    EXPECT_EQ(historyPos(), steps + 1);
    EXPECT_FALSE(brush().stroke.ManualBrushStroking);
    // The stroke's midpoint takes the source, while a pixel 90 pixels above keeps the old result.
    EXPECT_EQ(at(app->main.Image2, 130, 100), at(app->main.Image1, 130, 100));
    EXPECT_EQ(at(app->main.Image2, 130, 10), at(before, 130, 10));
    EXPECT_TRUE(win->Label4->text().endsWith(QStringLiteral("   ")));
    // The cells are all 255 again for the next stroke.
    EXPECT_EQ(minimumCell(app->main.BrushCoverageMap), 255);

    idle();
    // The idle moment comes before the undo, so the stroke is fully finished first.
    win->Annuler1Click();
    // As closely as the snapshot keeps it: exactly the JPEG of the picture before the stroke.
    EXPECT_TRUE(viewtools::SameBitmap(app->main.Image2, DecodeJpegBitmap(EncodeJpeg(before))));
}

TEST_F(RetouchBrushTest, AReleaseWhileBusyDoesNothingAndAPressDuringAStrokeIsIgnored) {
    start();
    app->panel.StyleIndex = 14;
    switchOn();
    press(win->Image2, {50, 50});
    dragTo(win->Image2, {60, 50});
    const Bitmap backup = brush().stroke.ManualBrushBackup;
    // The press does not restart the stroke; the backup made at the first press is kept as it was.
    press(win->Image2, {70, 70});  // a second press keeps the stroke as it is
    EXPECT_TRUE(viewtools::SameBitmap(brush().stroke.ManualBrushBackup, backup));
    const int steps = historyPos();
    app->main.Busy = true;
    // While busy, the release leaves the stroke running and stores no step.
    release(win->Image2, {60, 50});
    EXPECT_TRUE(brush().stroke.ManualBrushStroking);
    EXPECT_EQ(historyPos(), steps);
    idle();
    // After the idle moment the same release ends the stroke and stores its one step.
    release(win->Image2, {60, 50});
    EXPECT_FALSE(brush().stroke.ManualBrushStroking);
    EXPECT_EQ(historyPos(), steps + 1);
}

TEST_F(RetouchBrushTest, AStrokeStoppedMidRenderStillStoresAStep) {
    start();
    // Style 7 needs the texture tables loaded before it can render.
    toolkit::LoadTextureTables(*app->ctx);
    selectStyle(app->panel, *styles::FindStyle(7));
    switchOn();
    const int steps = historyPos();
    // The zero-delay timer fires when events are next processed, which the test expects to happen
    // while the stroke renders. So the abort lands mid-render.
    QTimer::singleShot(0, [this] { app->flags.AbortRequested = true; });
    stroke({80, 80}, {200, 120});
    EXPECT_EQ(historyPos(), steps + 1);
    EXPECT_FALSE(brush().stroke.ManualBrushStroking);
    // Style 7 leaves the preview waiting until the idle moment; style 13 clears it itself.
    EXPECT_EQ(app->panel.PreviewStyle, 7);
    idle();
    selectStyle(app->panel, *styles::FindStyle(13));
    stroke({80, 80}, {100, 80});
    EXPECT_EQ(app->panel.PreviewStyle, 0);
}

TEST_F(RetouchBrushTest, OpeningAPictureOrArmingTheCropEndsTheMode) {
    start();
    switchOn();
    // This press starts a stroke that the load then ends without a release.
    press(win->Image2, {50, 50});  // a stroke that the opening cuts short
    load(viewtools::MappingImage(120, 90));
    EXPECT_FALSE(app->main.ManualBrushActive);
    EXPECT_FALSE(form()->isVisible());
    // The next mode starts afresh: its first stroke works on the new picture.
    switchOn();
    EXPECT_FALSE(brush().stroke.ManualBrushStroking);
    press(win->Image2, {50, 50});
    release(win->Image2, {50, 50});
    // The second stroke renders on the 120-pixel-wide picture just loaded.
    EXPECT_EQ(app->main.Image2.width(), 120);
    idle();
    win->cropTool().CropStart();
    EXPECT_FALSE(app->main.ManualBrushActive);
    EXPECT_FALSE(form()->isVisible());
    EXPECT_TRUE(win->cropTool().model.CropMode);
    // Closing the window by its close box ends the mode too, and the panel comes back.
    idle();
    // The crop mode is cleared by hand before the brush is switched on again.
    win->cropTool().model.CropMode = false;
    switchOn();
    form()->close();
    EXPECT_FALSE(app->main.ManualBrushActive);
    // Form4 shows again once the close box ends the mode.
    EXPECT_TRUE(app->Form4->isVisible());
}

TEST_F(RetouchBrushTest, TheWheelAndTheZoomRebuildTheCursor) {
    start();
    switchOn();
    form()->setBrushSize(7);
    // One wheel step of +120 takes size 7 down to 5, and the window's slider follows. A step of
    // −120 takes 197 up to 199.
    win->FormMouseWheel(120);
    EXPECT_EQ(brush().settings.TrackBar1, 5);
    EXPECT_EQ(form()->trackBar1()->value(), 5);
    form()->setBrushSize(197);
    win->FormMouseWheel(-120);
    EXPECT_EQ(brush().settings.TrackBar1, 199);
    win->setZoom(400);
    // At zoom 400 the cursor for size 199 is 251 wide. Checking the doubling box gives 502, and
    // the ring follows.
    EXPECT_EQ(brush().settings.Cursor2.width(), 251);
    form()->checkBox1()->click();
    EXPECT_EQ(brush().settings.Cursor2.width(), 502);
    EXPECT_EQ(brush().ring()->width(), 502);
    // The doubled brush: the mask of the next stroke is twice the even size.
    press(win->Image2, {10, 10});
    // The mask is BrushMaskSide(199, true), that is 200 doubled.
    EXPECT_EQ(brush().stroke.ManualBrushMask.width(), 400);
}

TEST_F(RetouchBrushTest, SeededStylesRetouchToTheSameBytesTwice) {
    start();
    toolkit::LoadTextureTables(*app->ctx);
    switchOn();
    app->main.Busy = true;  // as in the release, where the style renders
    for (int style : {5, 7, 22, 29}) {
        SCOPED_TRACE(style);
        selectStyle(app->panel, *styles::FindStyle(style));
        Bitmap first;
        for (int run = 0; run < 2; ++run) {
            app->main.Image2 = inverted(app->main.Image1);
            RetouchStroke s;
            // The brush shape comes from the brush settings, at side 40.
            s.begin(*app->ctx, brush().settings.Image4, 40);
            s.dab(*app->ctx, 100, 80, 100);
            s.dab(*app->ctx, 130, 90, 100);
            s.render(*app->ctx, {});
            s.end();
            // The flags are reset after each run, so the second run starts from the same state as
            // the first.
            app->flags.AbortRequested = false;
            app->main.Busy = true;
            if (run == 0)
                first = app->main.Image2;
            else
                EXPECT_TRUE(viewtools::SameBitmap(app->main.Image2, first));
        }
    }
}

TEST_F(RetouchBrushTest, TheBrushFinishesTheRenderingOnlyWhereTheStyleTableSaysSo) {
    start(120, 90);
    // Soften and a strong patterned paper, so that a finishing step shows.
    for (int y = 0; y < app->main.Image4.height(); ++y)
        for (int x = 0; x < app->main.Image4.width(); ++x)
            toolkit::setPixel24(app->main.Image4.scanLine(y), x, ((x / 4 + y / 4) % 2) ? Rgb{40, 40, 40} : Rgb{230, 230, 230});
    app->panel.TextureListIndex = 2;
    app->panel.CheckBox2 = app->panel.CheckBox3 = true;
    // The brush is marked active directly, without switching it on through the window.
    app->main.ManualBrushActive = true;
    toolkit::StyleContext& ctx = *app->ctx;
    using Procedure = std::function<void(Bitmap&, Bitmap&)>;
    const struct {
        int style;
        Procedure draw;
        bool finished;
    } cases[] = {
        {1, [&](Bitmap& a, Bitmap& b) { styles::DrawSobelSketch(ctx, a, b); }, false},
        {2, [&](Bitmap& a, Bitmap& b) { styles::DrawColourSobelSketch(ctx, a, b); }, false},
        {24, [&](Bitmap& a, Bitmap& b) { styles::DrawPencilSketch5(ctx, a, b, ctx.P(1), ctx.P(2), ctx.P(3), ctx.P(4), ctx.P(5)); }, false},
        {12, [&](Bitmap& a, Bitmap& b) { styles::DrawVivifyPhoto(ctx, a, b); }, true},
        {19, [&](Bitmap& a, Bitmap& b) { styles::DrawVintagePhoto(ctx, a, b); }, true},
        {10, [&](Bitmap& a, Bitmap& b) { styles::DrawColouredSquares(ctx, a, b); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        selectStyle(app->panel, *styles::FindStyle(c.style));
        // Each bitmap is a new 80 by 60 mapping image, so the direct drawing and the brush start
        // from equal input.
        auto fresh = [] { return Bitmap::fromImage(viewtools::MappingImage(80, 60)); };
        Bitmap a = fresh(), b = fresh();
        // The seed is set the same before both paths, so seeded styles draw the same bytes each
        // time.
        toolkit::SetRandSeed(4242);
        c.draw(a, b);
        Bitmap expected;
        if (c.finished)
            toolkit::ApplySoftenAndTexture(ctx, b, expected);
        else
            expected = b;
        Bitmap region = fresh(), target = fresh();
        toolkit::SetRandSeed(4242);
        app->main.Busy = true;
        ProcessManualBrush(ctx, region, target);
        EXPECT_TRUE(viewtools::SameBitmap(target, expected));
        // Unfinished styles give exactly the raw drawing. Finished ones must differ from it, which
        // shows the pass had a visible effect.
        EXPECT_EQ(viewtools::SameBitmap(target, b), !c.finished);
    }
}

TEST_F(RetouchBrushTest, AStrokeOfEveryStyleRunsOnASmallPhoto) {
    start();
    // A small photo: the program's own start picture, reduced.
    Bitmap photo(160, 120);
    // The start picture from the assets is scaled down to 160 by 120 and loaded as the photo.
    toolkit::SmoothResize(app->assets->picture("Form1.Image1"), photo);
    load(photo.toImage());
    toolkit::LoadTextureTables(*app->ctx);
    switchOn();
    // Every style in the registry is selected with its defaults and stroked once.
    for (const styles::StyleRow& row : styles::StyleRegistry()) {
        SCOPED_TRACE(row.index);
        selectStyle(app->panel, row);
        const int steps = historyPos();
        // Each stroke stores one step and keeps the picture's size, and no stroke is still running
        // after the idle moment.
        EXPECT_NO_THROW(stroke({40, 40}, {110, 80}));
        idle();
        EXPECT_EQ(historyPos(), steps + 1);
        EXPECT_EQ(app->main.Image2.width(), 160);
        EXPECT_EQ(app->main.Image2.height(), 120);
        EXPECT_FALSE(brush().stroke.ManualBrushStroking);
    }
    // No message was recorded while any style's stroke ran.
    EXPECT_TRUE(script.messages().isEmpty());
}
