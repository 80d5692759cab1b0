// The crop tool: the rectangle arithmetic of the release, the highlight while dragging, and the crop
// in the main window with its question, history step and preview crop.
#include <gtest/gtest.h>

#include "languages/text_table.h"
#include "mainwindow/crop_tool.h"
#include "toolkit/colour.h"
#include "view_tools_fixture.h"

using namespace mainwindow;
using toolkit::Bitmap;

namespace {

// A press and a release in view coordinates at a zoom percentage, and the picture rectangle the
// release should give.
struct ReleaseCase {
    const char* what;
    QPoint press, release;
    int zoom;
    QRect expected;  // empty: nothing to cut
};

// The picture size for the model cases; the tool tests load a source of the same size through
// start(W, H).
constexpr int W = 300, H = 200;

}  // namespace

TEST(CropModel, TheReleaseGivesTheRectangleOfThePart) {
    // Worked case: at zoom 50 the view points (10, 10) and (109, 59) become picture points (20,
    // 20) and (218, 118), so the rectangle is 199 by 99 with the release pixel included. Dragging
    // up and left drops the press pixel instead, which turns (109, 59) to (10, 10) into (9, 9,
    // 100, 50).
    const ReleaseCase cases[] = {
        {"down and right", {10, 10}, {109, 59}, 100, QRect(10, 10, 100, 50)},
        {"up and left, start pixel excluded", {109, 59}, {10, 10}, 100, QRect(9, 9, 100, 50)},
        {"one pixel to the right", {50, 50}, {51, 60}, 100, QRect(50, 50, 2, 11)},
        {"a click takes its own pixel", {50, 50}, {50, 50}, 100, QRect(50, 50, 1, 1)},
        {"past the right edge keeps all but the last column", {0, 0}, {W + 50, 50}, 100, QRect(0, 0, W - 1, 51)},
        {"past the bottom edge keeps all but the last row", {0, 0}, {50, H + 9}, 100, QRect(0, 0, 51, H - 1)},
        {"above and left of the picture", {20, 30}, {-40, -40}, 100, QRect(0, 0, 20, 30)},
        {"zoom 50 selects twice as much", {10, 10}, {109, 59}, 50, QRect(20, 20, 199, 99)},
        {"press on the last column", {W - 1, 20}, {W - 1, 40}, 100, QRect()},
        {"press on the last column, released beyond", {W - 1, 20}, {W + 30, 40}, 100, QRect()},
        {"one pixel to the left", {50, 50}, {49, 80}, 100, QRect()},
        {"one pixel up", {50, 50}, {80, 49}, 100, QRect()},
        {"no area at all", {50, 50}, {49, 49}, 100, QRect()},
    };
    const Bitmap picture(W, H);
    for (const ReleaseCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh model for each case: it is armed, pressed and released once, and both flags must
        // be off after the release even when nothing is cut.
        CropModel m;
        m.arm();
        m.press(picture, c.press.x(), c.press.y(), c.zoom);
        const QRect got = m.release(c.release.x(), c.release.y(), c.zoom, W, H);
        // Any empty rectangle passes here; on failure its position and size are printed.
        if (c.expected.isEmpty())
            EXPECT_TRUE(got.isEmpty()) << got.x() << "," << got.y() << " " << got.width() << "x" << got.height();
        else
            EXPECT_EQ(got, c.expected);
        EXPECT_FALSE(m.CropMode);
        EXPECT_FALSE(m.CropDragging);
    }
}

TEST(CropModel, TheDragShowsTheBrightenedRectangleInADottedOutlineAndErasesTheLastOne) {
    Bitmap picture(60, 40, toolkit::PixelFormat::pf24bit, toolkit::Rgb{100, 100, 100});
    Bitmap bright;
    bright.assign(picture);
    // Detaching gives bright its own pixels, so brightening it by 55 leaves picture grey and lit
    // is the colour of the highlight.
    bright.image().detach();
    toolkit::AdjustBrightness(bright, 55);
    const toolkit::Rgb lit = toolkit::pixel24(bright.scanLine(0), 0);
    ASSERT_NE(lit, (toolkit::Rgb{100, 100, 100}));
    // Reads picture itself, because drag draws the highlight and outline into the bitmap it is
    // given.
    auto at = [&](int x, int y) { return toolkit::pixel24(picture.scanLine(y), x); };

    CropModel m;
    m.arm();
    m.press(picture, 10, 10, 100);
    m.drag(picture, 40, 30, 100, 60, 40);
    EXPECT_EQ(at(20, 20), lit);
    EXPECT_EQ(at(9, 20), (toolkit::Rgb{100, 100, 100}));
    // The outline: black dots with white gaps on the rectangle's edges.
    EXPECT_EQ(at(10, 10), toolkit::kBlack);
    EXPECT_EQ(at(11, 10), toolkit::kWhite);
    EXPECT_EQ(at(40, 20), toolkit::kBlack);
    EXPECT_EQ(at(40, 21), toolkit::kWhite);
    EXPECT_EQ(at(40, 30), toolkit::kBlack);
    EXPECT_EQ(at(10, 29), toolkit::kWhite);

    // Back to a smaller rectangle: what lay outside it is the picture again, its edges included.
    const QRect changed = m.drag(picture, 20, 15, 100, 60, 40);
    EXPECT_TRUE(changed.contains(QPoint(40, 30)));
    EXPECT_EQ(at(30, 25), (toolkit::Rgb{100, 100, 100}));
    EXPECT_EQ(at(40, 30), (toolkit::Rgb{100, 100, 100}));
    EXPECT_EQ(at(15, 12), lit);

    // A drag beyond the picture stops the rectangle at its last column and row.
    m.drag(picture, 500, 500, 100, 60, 40);
    EXPECT_EQ(at(59, 39), toolkit::kBlack);
    EXPECT_EQ(at(58, 20), lit);
    // Restore writes the backup back over every pixel and then empties both the backup and the
    // highlight.
    m.restore(picture);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) ASSERT_EQ(at(x, y), (toolkit::Rgb{100, 100, 100})) << x << "," << y;
    EXPECT_TRUE(m.CropBackup.isEmpty());
    EXPECT_TRUE(m.CropHighlight.isEmpty());
}

class CropToolTest : public viewtools::ViewToolsTest {
protected:
    // Arms the tool and lets the idle moment pass before the press, since a press made before it
    // starts no drag; one answer is queued for the question the release may raise.
    void crop(QWidget* view, QPoint from, QPoint to, platform::Answer answer) {
        win->cropTool().CropStart();
        idle();
        script.answers.push_back(answer);
        press(view, from);
        dragTo(view, (from + to) / 2);
        dragTo(view, to);
        release(view, to);
    }
};

TEST_F(CropToolTest, OkCropsTheSourceAtZoom100AndStoresASourceStep) {
    start(W, H);
    const Bitmap result = app->main.Image2;
    // Nonzero preview crop and visible icons, so the test can see that a source crop resets them.
    app->panel.CropLeft = app->panel.CropTop = 77;
    app->panel.Image12Visible = app->panel.Image13Visible = true;
    const int before = historyPos();
    crop(win->Image1, {10, 10}, {109, 59}, platform::Answer::Ok);

    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].caption, QStringLiteral("?"));
    EXPECT_EQ(script.asked[0].text, QStringLiteral("Do you wish to crop the image?"));
    const Bitmap& source = app->main.Image1;
    ASSERT_EQ(source.width(), 100);
    ASSERT_EQ(source.height(), 50);
    EXPECT_EQ(toolkit::pixel24(source.scanLine(0), 0), (toolkit::Rgb{10, 10, 5}));
    EXPECT_EQ(toolkit::pixel24(source.scanLine(49), 99), (toolkit::Rgb{109, 59, 42}));
    EXPECT_EQ(app->main.SourceWidth, 100);
    EXPECT_TRUE(viewtools::SameBitmap(app->main.Image2, result));
    EXPECT_EQ(historyPos(), before + 1);
    // A source crop adds one step to the history, and its source snapshot stack reaches 2.
    EXPECT_EQ(win->history().SourceSnapshotTop, 2);
    EXPECT_TRUE(win->Label1->text().contains(QStringLiteral("100x50")));
    // The preview crop starts again at the corner of a small source; the HD and SVG icons go.
    EXPECT_EQ(app->panel.CropLeft, 0);
    EXPECT_EQ(app->panel.CropTop, 0);
    EXPECT_FALSE(app->panel.Image12Visible);
    EXPECT_FALSE(app->main.Busy);
    EXPECT_FALSE(win->cropTool().model.CropMode);
    EXPECT_EQ(win->Image1->cursor().shape(), Qt::OpenHandCursor);
}

TEST_F(CropToolTest, AResultCropLeavesTheSourceAndThePreviewCropAlone) {
    start(W, H);
    const Bitmap source = app->main.Image1;
    app->panel.CropLeft = 33;
    win->setZoom(50);
    idle();
    // At zoom 50 the view points (5, 5) and (54, 29) are picture points (10, 10) and (108, 58),
    // which gives 99 by 49. That is shown 49 pixels wide at the restored zoom.
    crop(win->Image2, {5, 5}, {54, 29}, platform::Answer::Ok);
    // (10, 10) to (108, 58) of the picture, the release pixel included.
    EXPECT_EQ(app->main.Image2.width(), 99);
    EXPECT_EQ(app->main.Image2.height(), 49);
    EXPECT_EQ(toolkit::pixel24(app->main.Image2.scanLine(0), 0), (toolkit::Rgb{10, 10, 5}));
    EXPECT_TRUE(viewtools::SameBitmap(app->main.Image1, source));
    EXPECT_EQ(app->panel.CropLeft, 33);
    EXPECT_EQ(win->history().ResultSnapshotTop, 2);
    EXPECT_EQ(win->zoom(), 50);  // the zoom comes back
    EXPECT_EQ(win->Image2->width(), 49);
}

TEST_F(CropToolTest, CancelAndEmptyRectanglesChangeNothingAndStoreNoStep) {
    start(W, H);
    const Bitmap source = app->main.Image1;
    const int before = historyPos();
    // Cancel is asked once and leaves the source, the history and Busy as they were.
    crop(win->Image1, {20, 20}, {120, 90}, platform::Answer::Cancel);
    EXPECT_EQ(script.asked.size(), 1u);
    EXPECT_TRUE(viewtools::SameBitmap(app->main.Image1, source));
    EXPECT_EQ(historyPos(), before);
    EXPECT_FALSE(app->main.Busy);

    // Rectangles with no pixel: no question at all, and the tool is disarmed all the same.
    const std::pair<QPoint, QPoint> empty[] = {{{W - 1, 20}, {W - 1, 60}}, {{W - 1, 20}, {W + 40, 60}},
                                               {{50, 50}, {49, 90}},      {{50, 50}, {90, 49}},
                                               {{50, 50}, {49, 49}}};
    for (const auto& [from, to] : empty) {
        crop(win->Image1, from, to, platform::Answer::Ok);
        // An empty rectangle raises no question, so the Ok queued by crop stays unused and is
        // cleared before the next case; the count of questions asked stays at the earlier 1.
        script.answers.clear();
        EXPECT_EQ(script.asked.size(), 1u);
        EXPECT_TRUE(viewtools::SameBitmap(app->main.Image1, source));
        EXPECT_EQ(historyPos(), before);
        EXPECT_FALSE(win->cropTool().model.CropMode);
        EXPECT_FALSE(app->main.Busy);
    }
}

TEST_F(CropToolTest, ArmingHoldsTheCommandsUntilIdleAndAPressOnTheResultWaitsForIt) {
    start(W, H);
    win->cropTool().CropStart();
    // Arming marks the application busy and sets the cross cursor on the result.
    EXPECT_TRUE(app->main.Busy);
    EXPECT_EQ(win->Image2->cursor().shape(), Qt::CrossCursor);
    // Before the idle moment a press on the result starts no drag, and its release asks nothing.
    press(win->Image2, {10, 10});
    EXPECT_FALSE(win->cropTool().model.CropDragging);
    idle();
    // The release of a press that started no drag asks nothing and leaves the tool armed.
    release(win->Image2, {60, 60});
    EXPECT_TRUE(script.asked.empty());
    EXPECT_TRUE(win->cropTool().model.CropMode);
    // A right click on the armed tool opens no menu: the crop takes it.
    press(win->Image2, {10, 10}, Qt::RightButton);
    EXPECT_TRUE(win->cropTool().model.CropDragging);
}
