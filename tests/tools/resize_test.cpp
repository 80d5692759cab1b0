// The resize window's model: pixel and percent boxes and scroll bars kept in step, the ratio, the
// desktop size, OK; and Enter in the window.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "tests/styles/graphic_support.h"
#include "tools/resize/resize.h"
#include "tools/resize/resize_window.h"

using namespace tools;
using graphic_test::Context;

// googletest looks for a PrintTo overload for a value's type, so a failed comparison of two
// QStrings shows the text in quotes.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Stands in for the main window: it records each size the model asks for, counts panel shows and
// snapshots, and always reports a 1920 x 1080 desktop.
struct FakeHost : ResizeHost {
    explicit FakeHost(Context& c) : c(c) {}
    Context& c;
    // Every requested size in call order, refused ones included, so a test can see exactly what OK
    // asked for.
    QList<QSize> resized;
    // zoomSlider starts at -1 so a test can tell whether the model ever set the panel's zoom
    // slider.
    int sourceSnapshots = 0, resultSnapshots = 0, panelShown = 0, zoomSlider = -1;
    QString label;
    void resizesource(int w, int h) override {
        resized << QSize(w, h);
        // Only a size with both sides above 1 replaces the picture. A smaller one is recorded but
        // leaves Image1 as it was, which is how a refused resize looks to the model, as with the 1
        // x 0 request in the refused-size test.
        if (w > 1 && h > 1) c.main.Image1 = toolkit::Bitmap(w, h);
    }
    // With a 1000 x 500 source this fixed size gives the desktop case its percentages: 1920 x 100
    // / 1000 = 192 and 1080 x 100 / 500 = 216.
    QSize desktopSize() const override { return {1920, 1080}; }
    void showPanel() override { ++panelShown; }
    void setPanelZoomSlider(int p) override { zoomSlider = p; }
    // The status as the main window writes it, from the recorded size at the time it is asked.
    void showSourceStatus() override {
        label = QStringLiteral("photo.jpg - %1x%2 - 300 dpi").arg(c.main.SourceWidth).arg(c.main.SourceHeight);
    }
    void saveSourceSnapshot() override { ++sourceSnapshots; }
    void saveResultSnapshot() override { ++resultSnapshots; }
};

// Every test starts from an activated model over a recorded 1000 x 500 source and a matching 1000
// x 500 picture.
class ResizeTest : public ::testing::Test {
public:
    void SetUp() override {
        c.main.SourceWidth = 1000;
        c.main.SourceHeight = 500;
        c.main.Image1 = toolkit::Bitmap(1000, 500);
        // Activation reads the recorded size, so it must come after SourceWidth and SourceHeight
        // are set; it fills the boxes and scroll bars from them.
        model.FormActivate();
    }
    // Types into the width box the way the window does: focus on Edit1 first, then the new text,
    // then the key-up handler that recomputes the other fields.
    void typeWidth(const char* text) {
        model.Focused = ResizeModel::Focus::Edit1;
        model.Edit1 = QLatin1String(text);
        model.Edit1KeyUp();
    }
    // The same sequence as typeWidth, for the width percent box Edit3.
    void typeWidthPercent(const char* text) {
        model.Focused = ResizeModel::Focus::Edit3;
        model.Edit3 = QLatin1String(text);
        model.Edit3KeyUp();
    }
    // Declaration order is construction order. The host keeps a reference to c, and the model
    // takes c.ctx and the host, so c must be built first and the model last.
    Context c;
    FakeHost host{c};
    ResizeModel model{c.ctx, host};
};

}  // namespace

// IsNumber accepts the empty string and runs of digits only, so signs, exponents, spaces and
// decimals all fail. IntOr falls back on its second argument for empty or non-digit text.
TEST(ResizeNumbers, OnlyDigitsAreNumbersAndLongRowsOfDigitsAreLarge) {
    EXPECT_TRUE(IsNumber(QString()));
    EXPECT_TRUE(IsNumber(QStringLiteral("0123")));
    for (const char* t : {"-5", "+5", "1e3", " 7", "7 ", "3.5", "abc"}) EXPECT_FALSE(IsNumber(QLatin1String(t))) << t;
    EXPECT_EQ(IntOr(QStringLiteral("42"), 100), 42);
    EXPECT_EQ(IntOr(QString(), 100), 100);
    EXPECT_EQ(IntOr(QStringLiteral("x"), 0), 0);
    // Twenty nines overflow int and come back as INT_MAX, not as the fallback 100.
    EXPECT_EQ(IntOr(QStringLiteral("99999999999999999999"), 100), INT_MAX);
}

// Activation shows the source at 100 percent and sets each scroll bar's maximum to three times its
// side, 3000 and 1500. It ticks the ratio, unticks the desktop box and puts the focus on the width
// percent box.
TEST_F(ResizeTest, ActivationShowsTheSourceSizeAtOneHundredPercent) {
    EXPECT_EQ(model.Edit1, QStringLiteral("1000"));
    EXPECT_EQ(model.Edit2, QStringLiteral("500"));
    EXPECT_EQ(model.Edit3, QStringLiteral("100"));
    EXPECT_EQ(model.Edit4, QStringLiteral("100"));
    EXPECT_EQ(model.ScrollBar1Max, 3000);
    EXPECT_EQ(model.ScrollBar2Max, 1500);
    EXPECT_EQ(model.ScrollBar1, 1000);
    EXPECT_EQ(model.ScrollBar2, 500);
    EXPECT_TRUE(model.CheckBox1);
    EXPECT_FALSE(model.CheckBox2);
    EXPECT_EQ(model.Focused, ResizeModel::Focus::Edit3);
    // The test also expects activation to leave the abort flag set.
    EXPECT_TRUE(c.flags.AbortRequested);
}

TEST_F(ResizeTest, TypedValuesKeepBoxesAndScrollBarsInStep) {
    struct Case {
        const char* name;
        std::function<void(ResizeTest&)> type;
        const char *w, *h, *pw, *ph;
        int barW, barH;
    };
    // Worked cases on 1000 x 500: width 300 gives height 300 x 500 / 1000 = 150 and 30 percent.
    // Width 4000 is held at the 3000 maximum, and text with letters goes back to 1000. An empty
    // width is 0 with both scroll bars at 1, percent 500 is held at 300, and percent 0 gives a
    // width of 1 but a height of 0.
    const Case cases[] = {
        {"width 300 keeps the ratio", [](ResizeTest& t) { t.typeWidth("300"); }, "300", "150", "30", "30", 300, 150},
        {"width 4000 is held at three times", [](ResizeTest& t) { t.typeWidth("4000"); }, "3000", "1500", "300", "300", 3000, 1500},
        {"letters reset the width", [](ResizeTest& t) { t.typeWidth("12a"); }, "1000", "500", "100", "100", 1000, 500},
        {"an empty width is 0", [](ResizeTest& t) { t.typeWidth(""); }, "0", "0", "0", "0", 1, 1},
        {"percent 500 becomes 300", [](ResizeTest& t) { t.typeWidthPercent("500"); }, "3000", "1500", "300", "300", 3000, 1500},
        {"percent 0 gives width 1", [](ResizeTest& t) { t.typeWidthPercent("0"); }, "1", "0", "0", "0", 1, 1},
        {"percent 45", [](ResizeTest& t) { t.typeWidthPercent("45"); }, "450", "225", "45", "45", 450, 225},
        {"height 250 keeps the ratio",
         [](ResizeTest& t) {
             // Height is typed the same way, with Edit2 focused before its key-up; 250 of 500
             // gives width 500 and 50 percent on both sides.
             t.model.Focused = ResizeModel::Focus::Edit2;
             t.model.Edit2 = QStringLiteral("250");
             t.model.Edit2KeyUp();
         },
         "500", "250", "50", "50", 500, 250},
        {"without the ratio the other side stays",
         [](ResizeTest& t) {
             // With the ratio unticked only the width side changes (300 wide, 30 percent), while
             // the height stays 500 at 100 percent.
             t.model.setCheckBox1(false);
             t.typeWidth("300");
         },
         "300", "500", "30", "100", 300, 500},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case activates the model again so it starts from 1000 x 500 at 100 percent, not
        // from the previous case's result.
        model.FormActivate();
        k.type(*this);
        EXPECT_EQ(model.Edit1, QLatin1String(k.w));
        EXPECT_EQ(model.Edit2, QLatin1String(k.h));
        EXPECT_EQ(model.Edit3, QLatin1String(k.pw));
        EXPECT_EQ(model.Edit4, QLatin1String(k.ph));
        EXPECT_EQ(model.ScrollBar1, k.barW);
        EXPECT_EQ(model.ScrollBar2, k.barH);
    }
}

// A 1024 x 768 source, whose sides do not divide evenly, pins down where the truncation happens.
TEST_F(ResizeTest, TheRatioTruncatesAtThousandthsAsTheBoxesAlwaysHave) {
    c.main.SourceWidth = 1024;
    c.main.SourceHeight = 768;
    model.FormActivate();
    typeWidth("100");
    EXPECT_EQ(model.Edit2, QStringLiteral("74"));  // (100 x 1000 div 1024) x 768 div 1000, not 75
    // The shown percent truncates too: 100 of 1024 is 9.77 percent, shown as 9.
    EXPECT_EQ(model.Edit3, QStringLiteral("9"));
}

// A scroll bar move updates the boxes only while that bar has the focus. With the focus, 700 of
// 1000 gives 70 percent and, through the ratio, height 350 on both the box and the second bar.
TEST_F(ResizeTest, ScrollBarsSpeakOnlyWhileTheyHaveTheFocus) {
    model.Focused = ResizeModel::Focus::Other;
    model.setScrollBar1(600);
    EXPECT_EQ(model.Edit1, QStringLiteral("1000"));
    model.Focused = ResizeModel::Focus::ScrollBar1;
    model.setScrollBar1(700);
    EXPECT_EQ(model.Edit1, QStringLiteral("700"));
    EXPECT_EQ(model.Edit3, QStringLiteral("70"));
    EXPECT_EQ(model.Edit2, QStringLiteral("350"));
    EXPECT_EQ(model.ScrollBar2, 350);
    model.setScrollBar1(99999);  // held at the maximum
    EXPECT_EQ(model.ScrollBar1, 3000);
}

TEST_F(ResizeTest, DesktopSizeFillsTheScreenAndUnticksTheRatio) {
    // Ticking the desktop box takes the size from the host and unticks the ratio, so the two sides
    // then stand at different percentages, 192 and 216.
    model.setCheckBox2(true);
    EXPECT_FALSE(model.CheckBox1);
    EXPECT_EQ(model.Edit1, QStringLiteral("1920"));
    EXPECT_EQ(model.Edit2, QStringLiteral("1080"));
    EXPECT_EQ(model.Edit3, QStringLiteral("192"));
    EXPECT_EQ(model.Edit4, QStringLiteral("216"));
    EXPECT_EQ(model.ScrollBar1, 1920);
    EXPECT_EQ(model.ScrollBar2, 1080);
    // Typing unticks it again; ticking the ratio takes the height from the width.
    typeWidth("1200");
    EXPECT_FALSE(model.CheckBox2);
    // Ticking the ratio again recomputes the height from the width, 1200 x 500 / 1000 = 600, and
    // moves the focus to the first scroll bar.
    model.setCheckBox1(true);
    EXPECT_EQ(model.Edit2, QStringLiteral("600"));
    EXPECT_EQ(model.Focused, ResizeModel::Focus::ScrollBar1);
}

// OK after typing width 300 makes one resample to 300 x 150 and resets the preview's crop, zoom
// and timer. The recorded size and the status label follow the new picture, one snapshot each of
// source and result is stored, and the panel is shown.
TEST_F(ResizeTest, OkResamplesResetsThePreviewAndStoresTwoSnapshots) {
    c.panel.CropLeft = c.panel.CropTop = 7;
    c.panel.PreviewZoom = 60;
    typeWidth("300");
    model.Button1Click();
    ASSERT_EQ(host.resized, QList<QSize>({QSize(300, 150)}));
    EXPECT_EQ(c.panel.CropLeft, 50);
    EXPECT_EQ(c.panel.CropTop, 0);
    EXPECT_EQ(c.panel.PreviewZoom, 100);
    EXPECT_EQ(host.zoomSlider, 25);
    EXPECT_EQ(c.panel.Timer1Interval, 300);
    // Together with the label check this shows the status is written after the recorded size has
    // changed.
    EXPECT_EQ(c.main.SourceWidth, 300);
    EXPECT_EQ(c.main.SourceHeight, 150);
    EXPECT_EQ(host.label, QStringLiteral("photo.jpg - 300x150 - 300 dpi"));
    EXPECT_EQ(host.sourceSnapshots, 1);
    EXPECT_EQ(host.resultSnapshots, 1);
    EXPECT_EQ(host.panelShown, 1);
    // The preview's crop stays at the corner of a picture up to 220 wide.
    model.FormActivate();
    typeWidth("210");
    model.Button1Click();
    // Width 210 leaves CropLeft at 0, where width 300 gave 50.
    EXPECT_EQ(c.panel.CropLeft, 0);
}

// A size the host refuses leaves everything at the real picture. OK still asks for it, but the
// recorded size, the label and the crop come from the 1000 x 500 picture that stayed.
TEST_F(ResizeTest, ARefusedSizeLeavesTheRealSizeInTheFieldsAndTheLabel) {
    typeWidthPercent("0");  // width 1, height 0
    model.Button1Click();
    ASSERT_EQ(host.resized, QList<QSize>({QSize(1, 0)}));
    EXPECT_EQ(c.main.SourceWidth, 1000);
    EXPECT_EQ(c.main.SourceHeight, 500);
    EXPECT_EQ(host.label, QStringLiteral("photo.jpg - 1000x500 - 300 dpi"));
    EXPECT_EQ(c.panel.CropLeft, 400);  // the crop of the 1000 x 500 picture
    EXPECT_EQ(c.panel.CropTop, 150);
    // Text that is not a number is reset to the source size by OK.
    model.FormActivate();
    // A leading minus sign makes the text fail IsNumber, so OK resamples at the source's 1000 x
    // 500 instead.
    model.Edit1 = QStringLiteral("-3");
    model.Button1Click();
    EXPECT_EQ(host.resized.last(), QSize(1000, 500));
}

// Drives the real window with the key events a user would send; the form owns the fake host.
TEST(ResizeWindow, EnterInAnyBoxAppliesTheResize) {
    Context c;
    c.main.SourceWidth = 800;
    c.main.SourceHeight = 600;
    c.main.Image1 = toolkit::Bitmap(800, 600);
    auto host = std::make_unique<FakeHost>(c);
    // The raw pointer is taken before the move, because afterwards the unique_ptr is empty and the
    // host is reached only through the form.
    FakeHost* h = host.get();
    ResizeForm form(c.ctx, std::move(host));
    form.show();
    // Waits until the window is shown on screen so that focus and key events reach its edit boxes.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.model().FormActivate();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Resize source image"));
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("800"));
    form.Edit2->setFocus();
    form.Edit2->selectAll();
    // Typing 300 as the height of 800 x 600 keeps the ratio: width 300 x 800 / 600 = 400, height
    // percent 50.
    QTest::keyClicks(form.Edit2, QStringLiteral("300"));
    EXPECT_EQ(form.Edit1->text(), QStringLiteral("400"));
    EXPECT_EQ(form.Edit4->text(), QStringLiteral("50"));
    // Return in the box resamples to 400 x 300 and hides the window.
    QTest::keyClick(form.Edit2, Qt::Key_Return);
    EXPECT_EQ(h->resized, QList<QSize>({QSize(400, 300)}));
    EXPECT_FALSE(form.isVisible());
}
