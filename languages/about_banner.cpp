/*
 * Draws the About banner's strip once and then rolls it. drawBanner paints the 1140 x 110 strip,
 * restart puts the start column back to 0 and blanks the view, and each Step advances the start
 * column before copying 361 consecutive strip columns into the view through the cosine table.
 */
#include "languages/about_banner.h"

#include <cmath>
#include <cstdlib>

#include "toolkit/canvas.h"

namespace languages {

AboutBanner::AboutBanner()
    : BannerBitmap(kBannerWidth, kBannerHeight, toolkit::PixelFormat::pf24bit, toolkit::kBlack),
      View(kViewWidth, kBannerHeight, toolkit::PixelFormat::pf24bit, toolkit::kBlack) {
    // 114 times the cosine of i half-degrees, rounded down: 114 at i = 0, -114 at i = 360.
    for (int i = 0; i < kPositions; ++i) WaveTable[size_t(i)] = int(std::floor(std::cos(i * 0.008726646) * 114));
}

void AboutBanner::drawBanner(const QImage& logo, const QString& version, const QString& notice) {
    toolkit::Canvas c(BannerBitmap);
    c.brush().color = toolkit::kBlack;
    c.brush().style = toolkit::BrushStyle::Solid;
    c.fillRect({0, 0, kBannerWidth, kBannerHeight});
    if (!logo.isNull()) c.draw(250, 5, toolkit::Bitmap::fromImage(logo.convertToFormat(QImage::Format_ARGB32), true));
    toolkit::Font& f = c.font();
    f.family = QStringLiteral("Arial");
    f.size = 11;
    f.color = toolkit::Rgb{255, 0, 0};
    c.textOut(535, 82, version);
    f.size = 15;
    f.color = toolkit::Rgb{128, 128, 128};
    c.textOut(640, 40, notice);
}

void AboutBanner::restart() {
    BannerColumn = 0;
    View = toolkit::Bitmap(kViewWidth, kBannerHeight, toolkit::PixelFormat::pf24bit, toolkit::kBlack);
}

void AboutBanner::Step() {
    BannerColumn = nextColumn(BannerColumn);
    for (int r = 0; r < kBannerHeight; ++r) {
        const uint8_t* src = BannerBitmap.scanLine(r);
        uint8_t* dst = View.scanLine(r);
        // c starts at the new start column and moves on one column per position, wrapping from
        // 1139 to 0.
        int c = BannerColumn;
        // Positions run from 360 (w = -114, x = 5) down to 0 (w = 114, x = 233). Near the edges
        // several positions land on one view column, and the last one written, with the smaller i,
        // wins.
        for (int i = kPositions - 1; i >= 0; --i) {
            const int w = WaveTable[size_t(i)];
            const int x = w + 119, d = std::abs(w) / 2;
            // Each of the three bytes loses d, clamped at 0. At the edges d = 57, so a byte of 200
            // becomes 143; near the middle d is 0. View columns 0..4 and 234 are never written and
            // stay black.
            for (int k = 0; k < 3; ++k) dst[3 * x + k] = uint8_t(std::max(0, src[3 * c + k] - d));
            c = nextColumn(c);
        }
    }
}

}  // namespace languages
