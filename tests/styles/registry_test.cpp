/*
 * Checks the style registry table itself: each row has a name, the command-line numbers cover 1 to
 * 31 once each, and lookups outside the table return null. It also checks the mapping between list
 * rows and styles, where headers and out-of-range rows select style 14. Finally it runs every
 * registered preview and full run at the style's default sliders on tiny and flat pictures,
 * checking only that a picture comes out.
 */
#include <gtest/gtest.h>

#include <set>

#include "styles/registry.h"
#include "toolkit/random.h"

using namespace styles;
using namespace toolkit;

TEST(StyleRegistry, ListsEveryStyleOnceWithItsNameAndListPlace) {
    std::set<int> numbers;
    for (const StyleRow& row : StyleRegistry()) {
        EXPECT_NE(row.name, nullptr) << row.index;
        EXPECT_GE(row.commandLineNumber, 1);
        EXPECT_LE(row.commandLineNumber, 31);
        numbers.insert(row.commandLineNumber);
    }
    // Every number lies in 1..31 and the set holds 31 distinct values, so no two rows share a
    // command-line number.
    EXPECT_EQ(numbers.size(), 31u);
    EXPECT_STREQ(FindStyle(0)->name, "Pencil sketch 1");
    EXPECT_EQ(FindStyle(0)->defaults, (std::array<int, 5>{20, 100, 80, 160, 25}));
    EXPECT_EQ(FindStyle(0)->commandLineNumber, 1);
    EXPECT_EQ(FindStyle(14)->commandLineNumber, 31);
    EXPECT_EQ(FindStyle(31), nullptr);
    EXPECT_EQ(FindStyle(-1), nullptr);
}

TEST(StyleRegistry, ListRowsSelectTheirStyleAndHeadersSelectStyle14) {
    // The list includes header rows, so a style's list row differs from its index: style 12 sits
    // at row 32.
    EXPECT_EQ(StyleOfListRow(32), 12);
    EXPECT_EQ(StyleOfListRow(1), 0);
    // The value -3 lies outside the list and is handled the same way as a header.
    for (int header : {0, 7, 10, 22, 31, 35, 37, -3}) EXPECT_EQ(StyleOfListRow(header), 14) << header;
    EXPECT_EQ(ListRowOfStyle(12), 32);
    EXPECT_STREQ(ListRowTexts()[32], "Vivify photo");
}

namespace {

// Tiny and flat pictures that every registered style must survive.
std::vector<Bitmap> awkwardPictures() {
    std::vector<Bitmap> out;
    const std::pair<int, int> sizes[] = {{1, 1}, {2, 1}, {1, 2}, {3, 3}, {7, 7}};
    for (auto [w, h] : sizes) {
        Bitmap b(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                setPixel24(b.scanLine(y), x, Rgb{uint8_t(40 * x + 7), uint8_t(30 * y + 50), uint8_t(90 + x * y)});
        out.push_back(std::move(b));
    }
    out.emplace_back(16, 12, PixelFormat::pf24bit, kBlack);
    out.emplace_back(16, 12, PixelFormat::pf24bit, kWhite);
    return out;
}

void setDefaults(PanelState& panel, const StyleRow& row) {
    panel.StyleIndex = row.index;
    for (int k = 0; k < 5; ++k) {
        panel.sliders[size_t(k)].position = row.defaults[size_t(k)];
        panel.sliders[size_t(k)].caption = QString::number(row.defaults[size_t(k)]);
    }
    // Styles 6 and 26 get their own TrackBar2 ranges here, so their default positions fall inside
    // the slider's limits.
    if (row.index == 6) panel.sliders[TrackBar2].min = 1, panel.sliders[TrackBar2].max = 10;
    if (row.index == 26) panel.sliders[TrackBar2].max = 360;
}

}  // namespace

TEST(StyleRegistry, EveryRegisteredStyleSurvivesTinyAndFlatPictures) {
    for (const StyleRow& row : StyleRegistry()) {
        for (const Bitmap& pic : awkwardPictures()) {
            SCOPED_TRACE(testing::Message() << "style " << row.index << " on " << pic.width() << "x" << pic.height());
            if (row.preview) {
                HeadlessContext h;
                setDefaults(h.panel, row);
                h.panel.Visible = true;
                Bitmap crop;
                crop.assign(pic);
                Bitmap dst;
                row.preview(h.ctx, crop, dst);
                EXPECT_FALSE(dst.isEmpty());
            }
            if (row.fullRun) {
                HeadlessContext h;
                setDefaults(h.panel, row);
                h.main.Image1.assign(pic);
                // Image2 starts as a copy of the picture, so styles that read an earlier result
                // find one of the same size.
                h.main.Image2.assign(pic);
                RunHost host;
                SetRandSeed(1);
                row.fullRun(h.ctx, host);
                EXPECT_EQ(h.main.Image2.width() > 0, true);
            }
        }
    }
}
