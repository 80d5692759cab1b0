#include <gtest/gtest.h>

#include <cstring>

#include "toolkit/context.h"

using namespace toolkit;

namespace {

class ShowingViews : public Views {
public:
    bool showing = true;
    int refreshes = 0;
    bool showsWork() override { return showing; }
    void refreshResult() override { ++refreshes; }
};

struct Fixture {
    PanelState panel;
    MainState main;
    RunFlags flags;
    HeadlessAssets assets;
    ProgressSink sink;
    ShowingViews views;
    StyleContext ctx{panel, main, flags, assets, sink, views};
    Fixture() {
        main.Busy = true;
        main.Image1 = Bitmap(6, 4, PixelFormat::pf24bit, Rgb{1, 2, 3});
        main.Image2.assign(main.Image1);
    }
};

Bitmap filled(int w, int h, PixelFormat f, Rgb c) { return Bitmap(w, h, f, c); }

}  // namespace

// The result takes the work's pixels into a buffer of its own: the style's next write to its work
// copies nothing and does not reach the result, and later work reuses the result's buffer.
TEST(ShowWork, CopiesTheWorkIntoTheResultsOwnBuffer) {
    for (const PixelFormat f : {PixelFormat::pf24bit, PixelFormat::pf32bit}) {
        Fixture x;
        Bitmap work = filled(7, 5, f, Rgb{10, 20, 30});
        x.ctx.showWork(work);
        EXPECT_EQ(x.views.refreshes, 1);
        ASSERT_EQ(x.main.Image2.width(), 7);
        EXPECT_EQ(x.main.Image2.pixelFormat(), f);
        EXPECT_TRUE(work.image().isDetached());
        EXPECT_TRUE(x.main.Image2.image().isDetached());
        EXPECT_EQ(std::memcmp(x.main.Image2.scanLine(4), work.scanLine(4), size_t(7 * work.bytesPerPixel())), 0);
        EXPECT_EQ(x.main.Image1.scanLine(0)[0], 3);  // the source it shared with stays as it was

        const uint8_t* buffer = x.main.Image2.image().constBits();
        work.scanLine(2)[0] = 99;
        EXPECT_EQ(x.main.Image2.scanLine(2)[0], 30);
        x.ctx.showWork(work);
        EXPECT_EQ(x.main.Image2.image().constBits(), buffer);
        EXPECT_EQ(x.main.Image2.scanLine(2)[0], 99);
    }
}

TEST(ShowWork, ShowsNothingWithNoViewOutsideAFullSizeRunOrInTheRetouchBrush) {
    struct Case {
        const char* name;
        bool showing, busy, previewVisible, brush;
    };
    for (const Case& c : {Case{"no view shows work", false, true, false, false},
                          Case{"not busy", true, false, false, false}, Case{"preview", true, true, true, false},
                          Case{"retouch brush", true, true, false, true}}) {
        SCOPED_TRACE(c.name);
        Fixture x;
        x.views.showing = c.showing;
        x.main.Busy = c.busy;
        x.panel.Visible = c.previewVisible;
        x.main.ManualBrushActive = c.brush;
        const uint8_t* before = x.main.Image2.image().constBits();
        x.ctx.showWork(filled(7, 5, PixelFormat::pf24bit, kBlack));
        EXPECT_EQ(x.main.Image2.image().constBits(), before);
        EXPECT_EQ(x.main.Image2.width(), 6);
        EXPECT_EQ(x.views.refreshes, 0);
    }
    // The views of a run with no window show nothing.
    EXPECT_FALSE(Views().showsWork());
}
