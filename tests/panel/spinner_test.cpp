// The busy spinner's frames.
#include <gtest/gtest.h>

#include "panel/spinner.h"

TEST(BusySpinner, FramesComeFromTheStripOnePixelRightOfTheirSlotAndWrap) {
    toolkit::HeadlessContext hc;
    toolkit::Bitmap strip(888, 111, toolkit::PixelFormat::pf32bit);
    for (int y = 0; y < 111; ++y) {
        uint8_t* row = strip.scanLine(y);
        for (int x = 0; x < 888; ++x) row[4 * x] = uint8_t(x % 251), row[4 * x + 3] = 255;
    }
    hc.assets.add(QStringLiteral("LoaderForm.Strip"), strip);
    panel::BusySpinner spinner(hc.ctx);
    auto blueAt = [&](int x) { return hc.panel.SpinnerFrame.scanLine(50)[4 * x]; };
    auto alphaAt = [&](int x) { return hc.panel.SpinnerFrame.scanLine(50)[4 * x + 3]; };

    spinner.start();
    EXPECT_TRUE(spinner.running());
    EXPECT_EQ(hc.panel.SpinnerFrame.width(), 111);
    EXPECT_EQ(blueAt(0), 1);
    for (int i = 0; i < 7; ++i) spinner.advance();
    EXPECT_EQ(spinner.frame(), 7);
    EXPECT_EQ(blueAt(0), uint8_t(778 % 251));
    EXPECT_EQ(alphaAt(109), 255);
    EXPECT_EQ(alphaAt(110), 0);  // past the strip's end
    spinner.advance();
    EXPECT_EQ(spinner.frame(), 0);
    spinner.stop();
    EXPECT_FALSE(spinner.running());
}
