// The About window's banner: a flat strip of 1140 x 110 rolled sideways around an imaginary drum.
// Each step moves the strip on by one column and projects 361 consecutive strip columns onto the
// view's columns 5..233 by x = 119 + 114 cos(theta), darker towards both edges. No window here: the
// About window shows `View` and calls Step from its timer.
#pragma once

#include <QImage>
#include <QString>
#include <array>

#include "toolkit/bitmap.h"

namespace languages {

class AboutBanner {
public:
    static constexpr int kBannerWidth = 1140, kBannerHeight = 110;
    static constexpr int kViewWidth = 235;
    static constexpr int kPositions = 361;

    AboutBanner();

    // Draws the strip once: black, the logo at (250, 5), the version caption in Arial 11 pt red at
    // (535, 82) and the notice line in Arial 15 pt grey at (640, 40).
    void drawBanner(const QImage& logo, const QString& version, const QString& notice);
    // The strip's left column back to 0 and a new black view picture, as each activation does.
    void restart();
    // One step: the next column, then every view row redrawn from the strip.
    void Step();
    // The column after `column` on the strip (wrapping after the last one).
    static int nextColumn(int column) { return column + 1 > kBannerWidth - 1 ? 0 : column + 1; }

    std::array<int, kPositions> WaveTable{};
    toolkit::Bitmap BannerBitmap;  // 24-bit, 1140 x 110
    toolkit::Bitmap View;          // 24-bit, 235 x 110: the picture the banner view shows
    int BannerColumn = 0;
};

}  // namespace languages
