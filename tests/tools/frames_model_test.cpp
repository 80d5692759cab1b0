// The frames window's model: the kind list and the controls of each kind, the settings, the one-shot
// preview timer and the preview of every kind.
#include <gtest/gtest.h>

#include <QTest>

#include "frames_support.h"
#include "platform/questions.h"
#include "tools/frames/frames_model.h"

using namespace framestest;
using namespace tools;

namespace {

// A sink that runs a step at the first pump (a user closing the window while the preview paints).
struct PumpingSink : toolkit::ProgressSink {
    std::function<void()> atPump;
    void processMessages() override {
        // std::exchange clears atPump before the step is called, so the step runs at most once,
        // even if it pumps again itself, as FormClose may.
        if (atPump) std::exchange(atPump, nullptr)();
    }
};

// Each test gets a fresh Context and model. Both sources are set to the mapping picture before the
// model is built, so a preview pixel's red and green give the source column and row it came from,
// and its blue of 7 marks it as source.
struct ModelTest : ::testing::Test {
    Context c;
    std::unique_ptr<FramesModel> m;
    void SetUp() override {
        c.main.Image1 = Mapping(300, 200);
        c.main.Image2 = Mapping(300, 200);
        m = std::make_unique<FramesModel>(c.ctx, c.host);
    }
    // Opens the list before clicking a row, the order a user takes; ControlsOfEachKind expects the
    // click to close the list again.
    void choose(int kind) {
        m->DownArrowClick();
        m->ListOfFramesClick(kind);
    }
    // Fires the preview timer by hand instead of waiting for it. It returns the model's own Image1
    // by reference, so a later render overwrites what an earlier caller still holds, as the second
    // half of SimpleAndLinedPreviews relies on.
    const Bitmap& render() {
        m->Timer1Timer();
        return m->Image1;
    }
    // Counts preview pixels in the half-open box [x0, x1) by [y0, y1) that pass test; each bool
    // adds as 0 or 1.
    int countWhere(int x0, int y0, int x1, int y1, const std::function<bool(Rgb)>& test) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += test(At(m->Image1, x, y));
        return n;
    }
};

}  // namespace

// The empty text and leading zeros count as numbers; a sign, a space, a letter, a decimal point or
// a non-ASCII digit makes the text not one.
TEST(IsNumber, DigitsOnlyAndTheEmptyText) {
    struct Case {
        const char* text;
        bool number;
    };
    for (const Case& c : {Case{"", true}, Case{"0", true}, Case{"05000", true}, Case{"-1", false}, Case{"1 2", false},
                          Case{"12a", false}, Case{"+3", false}, Case{"1.5", false}})
        EXPECT_EQ(IsNumber(QString::fromUtf8(c.text)), c.number) << c.text;
    EXPECT_FALSE(IsNumber(QStringLiteral("\u0663")));  // a digit of another script
}

// The expected strings keep their table entries' trailing spaces, so the comparisons must match
// them exactly.
TEST_F(ModelTest, CaptionsComeFromTheTextTableByLine) {
    EXPECT_EQ(m->Caption, QStringLiteral("Frame parameters"));
    EXPECT_EQ(m->Label1, QStringLiteral("Frame style "));
    EXPECT_EQ(m->Label3, QStringLiteral("Fill color"));
    EXPECT_EQ(m->Label4, QStringLiteral("Line color"));
    EXPECT_EQ(m->Label2, QStringLiteral("Margin size"));
    EXPECT_EQ(m->Label5, QStringLiteral("Panel spacing"));
    EXPECT_EQ(m->ListOfFrames,
              (QStringList{"Simple frame ", "Lined frame ", "Realistic frame ", "Colored frame", "Horizontal triptych ",
                           "Brushstrokes", "Custom frame"}));
    // The box starts on the third entry while ItemIndex is -1, so at construction the box's text
    // does not follow the selection.
    EXPECT_EQ(m->FrameTypeEdit(), QStringLiteral("Realistic frame "));
    // Building the window chose nothing: the kind the finishing step reads is untouched.
    EXPECT_EQ(c.main.Frame.FrameKind, 0);
    EXPECT_EQ(m->ItemIndex, -1);
}

// Each row gives, for one kind, which of the seven optional controls are shown; kinds 0 and 5 show
// none of them.
TEST_F(ModelTest, ControlsOfEachKind) {
    struct Case {
        int kind;
        bool upDown2, upDown3, shape2, image2, spacing, picto, autoFit;
    };
    const Case cases[] = {
        {0, false, false, false, false, false, false, false}, {1, false, false, true, true, false, false, false},
        {2, true, false, false, false, false, false, false},  {3, false, true, false, false, false, false, false},
        {4, false, false, false, false, true, false, false},  {5, false, false, false, false, false, false, false},
        {6, false, false, false, false, false, true, true},
    };
    // The kinds are chosen one after another on the same model, so each choice must fully replace
    // the previous kind's controls, not just add its own.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.kind);
        choose(k.kind);
        const FrameControls& f = m->controls;
        EXPECT_EQ(f.UpDown2, k.upDown2);
        EXPECT_EQ(f.UpDown3, k.upDown3);
        EXPECT_EQ(f.Shape2, k.shape2);
        EXPECT_EQ(f.Image2, k.image2);
        EXPECT_EQ(f.Spacing, k.spacing);
        EXPECT_EQ(f.CustomFramePicto, k.picto);
        EXPECT_EQ(f.AutoFitCheckBox, k.autoFit);
        EXPECT_EQ(c.main.Frame.FrameKind, k.kind);
        EXPECT_EQ(m->FrameTypeEdit(), m->ListOfFrames[k.kind]);
        EXPECT_FALSE(m->ListVisible);
        // Every choice arms the one-shot preview timer at 500 ms.
        EXPECT_EQ(m->Timer1.interval(), 500);
    }
}

// The open list keeps a separate highlight, HotRow, that follows the pointer; only a click writes
// FrameKind and ChosenKind.
TEST_F(ModelTest, HoveringTheOpenListMovesOnlyItsHighlightNotTheAppliedKind) {
    c.main.Frame.FrameKind = 1;
    m->FormActivate();
    EXPECT_EQ(m->FrameTypeEdit(), QStringLiteral("Lined frame "));
    m->DownArrowClick();
    EXPECT_TRUE(m->ListVisible);
    // Opening the list puts the highlight on the current kind, here 1.
    EXPECT_EQ(m->HotRow, 1);
    for (int row : {2, 3, 4, 6}) m->ListOfFramesMouseMove(row);
    EXPECT_EQ(m->HotRow, 6);
    // Leaving the list closes it without choosing the highlighted row.
    m->ListOfFramesMouseLeave();
    EXPECT_FALSE(m->ListVisible);
    // The box and the finishing step still have the kind that was chosen.
    EXPECT_EQ(c.main.Frame.FrameKind, 1);
    EXPECT_EQ(m->ChosenKind(), 1);
    EXPECT_EQ(m->FrameTypeEdit(), QStringLiteral("Lined frame "));
    // A click chooses.
    m->DownArrowClick();
    m->ListOfFramesMouseMove(4);
    m->ListOfFramesClick(4);
    EXPECT_EQ(c.main.Frame.FrameKind, 4);
    EXPECT_EQ(m->ChosenKind(), 4);
}

// A stored kind outside the list's rows, whether -1 or 9, falls back to row 0, and the box shows
// that row.
TEST_F(ModelTest, ActivationSelectsTheStoredKindAndRowZeroForANegativeOne) {
    for (auto [stored, row] : {std::pair{3, 3}, std::pair{-1, 0}, std::pair{9, 0}}) {
        c.main.Frame.FrameKind = stored;
        m->FormActivate();
        EXPECT_EQ(m->ItemIndex, row) << stored;
        EXPECT_EQ(m->FrameTypeEdit(), m->ListOfFrames[row]) << stored;
    }
}

// On release, a space and the number are appended to the list entry: "Realistic frame " becomes
// "Realistic frame  7", with two spaces, and "Colored frame" becomes "Colored frame 4". The number
// is also stored as PictureNumber.
TEST_F(ModelTest, ReleasingTheNumberButtonsNamesTheFrameInTheList) {
    choose(2);
    m->UpDown2Changing(7);
    m->UpDown2MouseUp();
    EXPECT_EQ(m->ListOfFrames[2], QStringLiteral("Realistic frame  7"));
    EXPECT_EQ(m->FrameTypeEdit(), QStringLiteral("Realistic frame  7"));
    EXPECT_EQ(c.main.Frame.PictureNumber, 7);
    choose(3);
    m->UpDown3Changing(4);
    m->UpDown3MouseUp();
    EXPECT_EQ(m->FrameTypeEdit(), QStringLiteral("Colored frame 4"));
    // Only for their own kind.
    choose(1);
    // With kind 1 active, the UpDown2 release leaves both the entry's name and the kind as they
    // were.
    m->UpDown2Changing(9);
    m->UpDown2MouseUp();
    EXPECT_EQ(m->FrameTypeEdit(), QStringLiteral("Lined frame "));
    EXPECT_EQ(c.main.Frame.FrameKind, 1);
}

TEST_F(ModelTest, TypedSizesAreDigitsHeldToTheirRangeAndEnterCloses) {
    struct Case {
        const char* text;
        int margin;
    };
    // "99999" is held at the 5000 upper bound, and the empty text and "12a" are also expected to
    // leave the margin at 5000.
    for (const Case& k : {Case{"300", 300}, Case{"99999", 5000}, Case{"", 5000}, Case{"12a", 5000}, Case{"0", 0}}) {
        m->Edit1Change(QString::fromLatin1(k.text));
        EXPECT_EQ(c.main.Frame.Margin, k.margin) << k.text;
    }
    // Spacing has its own upper bound: 777 is held at 500.
    m->Edit2Change(QStringLiteral("777"));
    EXPECT_EQ(c.main.Frame.Spacing, 500);
    // The interval is zeroed first, so that the 500 read afterwards proves a digit key rearms the
    // timer. Edit1KeyPress returns false for a digit and true for both Return and Enter.
    m->Timer1.setInterval(0);
    EXPECT_FALSE(m->Edit1KeyPress(Qt::Key_5));
    EXPECT_EQ(m->Timer1.interval(), 500);
    EXPECT_TRUE(m->Edit1KeyPress(Qt::Key_Return));
    EXPECT_TRUE(m->Edit1KeyPress(Qt::Key_Enter));
}

TEST_F(ModelTest, ColourSwatchesAndTheSwap) {
    std::vector<Rgb> offered;
    std::optional<Rgb> answer = Rgb{10, 20, 30};
    // The colour dialog is replaced by a lambda that records the colour it starts from and returns
    // answer; an empty optional means the dialog was cancelled.
    m->chooseColour = [&](Rgb start) {
        offered.push_back(start);
        return answer;
    };
    c.panel.FrameFillColor = Rgb{1, 1, 1};
    c.main.Frame.FrameLineColor = Rgb{2, 2, 2};
    m->Shape1MouseDown();
    EXPECT_EQ(c.panel.FrameFillColor, (Rgb{10, 20, 30}));
    answer.reset();  // cancelled
    m->Shape2MouseDown();
    EXPECT_EQ(c.main.Frame.FrameLineColor, (Rgb{2, 2, 2}));
    // Each swatch opens the dialog at its own current colour, whether or not the choice is then
    // kept.
    EXPECT_EQ(offered, (std::vector<Rgb>{{1, 1, 1}, {2, 2, 2}}));
    // The swap trades fill and line colours and arms the timer at 50 ms rather than the 500 used
    // elsewhere.
    m->Image2Click();
    EXPECT_EQ(c.panel.FrameFillColor, (Rgb{2, 2, 2}));
    EXPECT_EQ(c.main.Frame.FrameLineColor, (Rgb{10, 20, 30}));
    EXPECT_EQ(m->Timer1.interval(), 50);
    // Slider index 1 writes GreenOffset and clamps -300 to -255; the hint shows the clamped value,
    // not the requested one.
    m->TrackBarChange(1, -300);
    EXPECT_EQ(c.main.Frame.GreenOffset, -255);
    EXPECT_EQ(m->TrackBarHint, QStringLiteral("-255"));
}

TEST_F(ModelTest, ChoosingTheCustomFrame) {
    int hidden = 0, shown = 0;
    // The counters show that the window is hidden once and shown once for one pick, even when
    // reading the picture fails.
    m->hideWindow = [&] { ++hidden; };
    m->showWindow = [&] { ++shown; };
    platform::DialogScript script;
    // A picture that cannot be read: a message, the frame and the choice as they were.
    script.openFiles = {QStringLiteral("/tmp/broken.png")};
    const Bitmap before = c.main.Frame.TransparentFrame;
    // host.picture is still empty, so RecordingHost::readFramePicture throws, and the message
    // shown matches the exception's text.
    m->CustomFramePictoMouseDown(Qt::LeftButton);
    EXPECT_EQ(script.messages(), QStringList{QStringLiteral("Unrecognized file format!")});
    EXPECT_TRUE(c.main.Frame.UseDefaultFrame);
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(shown, 1);
    // A user's picture becomes the frame, for every aspect, until a right click.
    c.host.picture = HoleFrame(300, 300, 100, 100, 200, 200);
    script.openFiles = {QStringLiteral("/tmp/frame.png")};
    m->CustomFramePictoMouseDown(Qt::LeftButton);
    EXPECT_FALSE(c.main.Frame.UseDefaultFrame);
    EXPECT_EQ(c.main.Frame.TransparentFrame.width(), 300);
    EXPECT_EQ(c.host.read.last(), QStringLiteral("/tmp/frame.png"));
    // Cancelling the dialog changes nothing.
    m->CustomFramePictoMouseDown(Qt::LeftButton);
    EXPECT_EQ(c.main.Frame.TransparentFrame.width(), 300);
    // A right click drops the user's picture. The built-in frame is recognised by its expected
    // width, and the timer is rearmed at 500 ms.
    m->CustomFramePictoMouseDown(Qt::RightButton);
    EXPECT_TRUE(c.main.Frame.UseDefaultFrame);
    EXPECT_EQ(c.main.Frame.TransparentFrame.width(), 2030);
    EXPECT_EQ(m->Timer1.interval(), 500);
}

TEST_F(ModelTest, ABurstOfChangesRendersThePreviewOnceAfterTheLastDelay) {
    // Four changes in a row each restart the one timer with their own delay, so only the last
    // delay of 300 ms counts.
    m->FormShow();
    m->UpDown2Changing(3);
    m->TrackBarChange(0, 12);
    m->Image2Click();
    m->UpDown1Changing(40);  // the last change: 300 ms
    QTest::qWait(200);
    EXPECT_EQ(m->PreviewRenders, 0);
    // By 550 ms the render has happened exactly once. The interval then reads 0, and no second
    // render comes in the next 400 ms.
    QTest::qWait(350);
    EXPECT_EQ(m->PreviewRenders, 1);
    EXPECT_EQ(m->Timer1.interval(), 0);
    QTest::qWait(400);
    EXPECT_EQ(m->PreviewRenders, 1);
}

TEST_F(ModelTest, SimpleAndLinedPreviews) {
    c.panel.FrameFillColor = Rgb{0, 0, 250};
    c.main.Frame.FrameLineColor = Rgb{255, 255, 0};
    // In this preview, margin 40 shows as h = 20 pixels: the line is at 18 = h - 2, and source
    // pixel (1, 1) lands at (21, 21).
    c.main.Frame.Margin = 40;
    choose(1);
    const Bitmap& p = render();
    EXPECT_EQ(At(p, 10, 10), (Rgb{0, 0, 250}));
    EXPECT_EQ(At(p, 100, 18), (Rgb{255, 255, 0}));  // the line at h - 2
    EXPECT_EQ(At(p, 18, 100), (Rgb{255, 255, 0}));
    EXPECT_EQ(At(p, 21, 21), (Rgb{1, 1, 7}));       // the source from (h, h)
    EXPECT_EQ(At(p, 0, 100), (Rgb{0, 0, 0}));       // the border
    EXPECT_EQ(At(p, 198, 100), (Rgb{0, 0, 0}));
    // Margin 0: the source from (0, 0) under the border (the steps hold: no grey edge is left).
    c.main.Frame.Margin = 0;
    choose(0);
    render();
    EXPECT_EQ(At(p, 5, 5), (Rgb{5, 5, 7}));
    EXPECT_EQ(At(p, 1, 5), (Rgb{0, 0, 0}));
    EXPECT_EQ(At(p, 2, 5), (Rgb{2, 5, 7}));
}

TEST_F(ModelTest, PictureFramePreviewsShowTheFramesCornerAndTheOpeningFilled) {
    c.panel.FrameFillColor = Rgb{0, 0, 250};
    // A solid red source keeps the source apart from both the blue fill and the frame's own
    // colours.
    c.main.Image1 = Bitmap(300, 200, PixelFormat::pf24bit, Rgb{250, 0, 0});
    c.main.Frame.Margin = 20;
    choose(2);
    Bitmap realistic;
    realistic.assign(render());
    // Along the diagonal: frame, then the fill colour from the opening's corner, then the source h on.
    int fillAt = -1, sourceAt = -1;
    // Walks the diagonal from the corner and records the first pixel of fill and the first pixel
    // of source.
    for (int d = 0; d < 200; ++d) {
        const Rgb px = At(realistic, d, d);
        if (fillAt < 0 && px == (Rgb{0, 0, 250})) fillAt = d;
        if (sourceAt < 0 && px == (Rgb{250, 0, 0})) sourceAt = d;
    }
    EXPECT_GE(fillAt, 88);  // the first frame's border, drawn 700 pixels square, is about 93 pixels
    EXPECT_LE(fillAt, 96);
    // The source starts 10 pixels inside the opening's corner, the same h = margin / 2 seen in the
    // simple preview, here with margin 20.
    EXPECT_EQ(sourceAt, fillAt + 10);
    // The coloured frame shifts the frame's colours, not the fill or the source.
    c.main.Frame.RedOffset = 100;
    choose(3);
    const Bitmap& coloured = render();
    // Kind 3 adds RedOffset to the frame's red and caps it at 255. At (40, 40), inside the frame,
    // it must equal the realistic frame's red plus 100.
    EXPECT_EQ(int(At(coloured, 40, 40).r), std::min(255, At(realistic, 40, 40).r + 100));
    EXPECT_EQ(At(coloured, fillAt + 2, fillAt + 2), (Rgb{0, 0, 250}));
}

TEST_F(ModelTest, TriptychPreviewIsTheWholeTriptychScaledDown) {
    c.main.Frame.Margin = 0;
    // With 75 between panels the triptych is 450 wide. Scaled to 200 across, the band is 200 * 200
    // / 450, about 88 pixels high, so rows 40 and 150 are background above and below it.
    c.main.Frame.Spacing = 75;  // 450 x 200: a band 88 pixels high
    // The background depends on the fill: white behind a black fill, grey behind a white one.
    for (auto [fill, background] : {std::pair{Rgb{0, 0, 0}, Rgb{255, 255, 255}},
                                    std::pair{Rgb{255, 255, 255}, Rgb{128, 128, 128}}}) {
        c.panel.FrameFillColor = fill;
        choose(4);
        const Bitmap& p = render();
        EXPECT_EQ(At(p, 100, 40), background);
        EXPECT_EQ(At(p, 100, 150), background);
        // Blue 7 comes from the mapping source. Scaled by 200 / 450, x = 30 is inside the first
        // panel and x = 62 is in the first gap, which shows the fill colour.
        EXPECT_EQ(At(p, 30, 100).b, 7);   // inside a panel
        EXPECT_EQ(At(p, 62, 100), fill);  // the first gap
    }
}

TEST_F(ModelTest, BrushStrokePreviewPaintsTwoStripsUnlessTheMarginIsTooWide) {
    c.panel.FrameFillColor = Rgb{0, 0, 250};
    c.main.Image1 = Bitmap(300, 200, PixelFormat::pf24bit, Rgb{250, 0, 0});
    auto redInBand = [&] {
        // Counts strongly red pixels in rows 2 to 44, inside the two-pixel border, where the
        // margin band lies.
        return countWhere(2, 2, 198, 45, [](Rgb px) { return px.r > 100; });
    };
    c.main.Frame.Margin = 100;
    choose(5);
    render();
    EXPECT_GT(redInBand(), 0);  // strokes coloured from the picture reach into the band
    // After a brushstroke render, DrawingFrame is expected set and Busy cleared.
    EXPECT_TRUE(c.main.DrawingFrame);
    EXPECT_FALSE(c.main.Busy);

    // Margin 350 is expected to be too wide for strokes: the whole inner area, down to row 170,
    // stays the fill colour.
    c.main.Frame.Margin = 350;
    render();
    EXPECT_EQ(countWhere(2, 2, 198, 170, [](Rgb px) { return !(px == Rgb{0, 0, 250}); }), 0);

    // While the panel is visible the painter leaves its strip as filled: plain bands fading into the picture.
    c.panel.Visible = true;
    c.main.Frame.Margin = 100;
    render();
    EXPECT_EQ(redInBand(), 0);
    EXPECT_EQ(At(m->Image1, 100, 75), (Rgb{250, 0, 0}));
    const Rgb faded = At(m->Image1, 100, 55);  // d = 5: a quarter picture
    // 250 * 25 / 100 is 62 in integer arithmetic.
    EXPECT_EQ(faded.r, 250 * 25 / 100);
}

TEST(FramesModelClosing, ClosingWhileTheStrokesPaintStopsBeforeTheNextStripWithoutABorder) {
    Context c;
    PumpingSink sink;
    // Context's own sink cannot pump a step, so this test builds its StyleContext over Context's
    // states and views with PumpingSink and the real pictures.
    toolkit::StyleContext ctx(c.panel, c.main, c.flags, Repo(), sink, c.views);
    c.main.Image1 = Mapping(300, 200);
    FramesModel m(ctx, c.host);
    c.panel.FrameFillColor = Rgb{0, 0, 250};
    c.main.Frame.Margin = 100;
    m.DownArrowClick();
    m.ListOfFramesClick(5);
    m.FormShow();
    // The close arrives at the first pump inside Timer1Timer. The render must then notice
    // FramesWindowClosed and stop before the next strip and before the border.
    sink.atPump = [&] { m.FormClose(); };
    m.Timer1Timer();
    EXPECT_TRUE(m.FramesWindowClosed);
    EXPECT_EQ(At(m.Image1, 199, 10), (Rgb{0, 0, 250}));  // no border drawn over the band
    EXPECT_EQ(At(m.Image1, 100, 30), (Rgb{0, 0, 250}));  // and no strokes
    EXPECT_EQ(m.Timer1.interval(), 0);
}

TEST_F(ModelTest, CustomFramePreviewOnlyWhileTheWindowIsShownAndThePositionIsReset) {
    c.main.Frame.FramedPictureLeft = c.main.Frame.FramedPictureTop = 40;
    choose(6);
    // While the window is hidden, a render only resets the picture position to (0, 0) and leaves
    // the preview white.
    m->Visible = false;
    render();
    EXPECT_EQ(c.main.Frame.FramedPictureLeft, 0);
    EXPECT_EQ(c.main.Frame.FramedPictureTop, 0);
    EXPECT_EQ(At(m->Image1, 100, 100), (Rgb{255, 255, 255}));
    m->Visible = true;
    render();
    EXPECT_NE(At(m->Image1, 100, 100), (Rgb{255, 255, 255}));
    // Once the window is shown the preview is painted, and its corner pixel is black.
    EXPECT_EQ(At(m->Image1, 0, 0), (Rgb{0, 0, 0}));
}
