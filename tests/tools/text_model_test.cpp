// The add-text window's model: stored values, the ten placements with and without a frame, the
// preview drawn and wiped over the result, the opacity blend, OK and Cancel, the position boxes and
// the placement list.
#include <gtest/gtest.h>

#include "text_support.h"
#include "toolkit/canvas.h"

using namespace texttest;
using tools::TextModel;

namespace {

// Counts the pixels equal to c, reading each row as 24-bit pixels; an all-black 400 x 300 picture
// gives 120000 for black.
int countPixels(const Bitmap& b, Rgb c) {
    int n = 0;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) n += toolkit::pixel24(b.scanLine(y), x) == c;
    return n;
}

// Reads one 24-bit pixel with no bounds check, so callers keep x and y inside the bitmap.
Rgb at(const Bitmap& b, int x, int y) { return toolkit::pixel24(b.scanLine(y), x); }

}  // namespace

TEST_F(TextModelTest, FreshSettingsGiveWhiteTwelvePointTextAtBottomRight) {
    result(Bitmap(400, 300, toolkit::PixelFormat::pf24bit, Rgb{0, 0, 90}));
    model->CheckBox1 = false;
    open();
    EXPECT_EQ(model->ItemIndex, 9);
    EXPECT_EQ(model->TextLocEdit, QStringLiteral("Bottom right"));
    EXPECT_EQ(model->DialogFont.size, 12);
    EXPECT_EQ(model->CanvasFont.size, 12);
    EXPECT_EQ(model->DialogFont.color, toolkit::kWhite);
    const int tw = model->textWidth(model->Edit1), th = model->textHeight();
    // Bottom right keeps 3 pixels from the right edge, but its top is 3 pixels lower than a plain
    // margin would give: with tw 100 and th 20 the text sits at 297, 283.
    EXPECT_EQ(x(), 400 - 3 - tw);
    EXPECT_EQ(y(), 300 + 3 - th);
    EXPECT_EQ(model->Edit2, QString::number(x()));
    // More than 20 white pixels show that the preview was drawn straight onto the result on open.
    EXPECT_GT(countPixels(hc.main.Image2, toolkit::kWhite), 20);
    // Nothing is stored until the user chooses: the settings file keeps "none".
    EXPECT_EQ(model->TextColor, -1);
    EXPECT_EQ(model->TextSize, -1);
}

TEST_F(TextModelTest, DamagedStoredValuesFallBackToTheDefaults) {
    model->TextSize = 100000;
    model->TextPlacement = 42;
    model->TextColor = -7;
    // A size of 100000, placement 42 and a negative colour are each out of range, and they give 12
    // points, bottom right and white.
    open();
    EXPECT_EQ(model->DialogFont.size, 12);
    EXPECT_EQ(model->ItemIndex, 9);
    EXPECT_EQ(model->DialogFont.color, toolkit::kWhite);
    close();
    model->TextColor = tools::ColorValue(Rgb{10, 20, 30});
    model->TextSize = 20;
    // Placement 0 is the user-defined one, so the text goes to the stored LastTextX and LastTextY.
    model->TextPlacement = 0;
    model->LastTextX = 50;
    model->LastTextY = 60;
    open();
    EXPECT_EQ(model->DialogFont.color, (Rgb{10, 20, 30}));
    EXPECT_EQ(model->DialogFont.size, 20);
    EXPECT_EQ(x(), 50);
    EXPECT_EQ(y(), 60);
}

TEST_F(TextModelTest, PresetsPlaceTheTextWithAndWithoutAFrame) {
    struct Case {
        int frame, row;
        const char* what;
    };
    // Expected positions by the text's width tw and height th on a 400 x 300 result.
    const Case cases[] = {{0, 1, "top left"},     {0, 2, "top middle"},    {0, 3, "top right"},
                          {0, 4, "middle left"},  {0, 5, "center"},        {0, 6, "middle right"},
                          {0, 7, "bottom left"},  {0, 8, "bottom middle"}, {0, 9, "bottom right"},
                          {80, 1, "top left"},    {80, 3, "top right"},    {80, 5, "center"},
                          {80, 7, "bottom left"}, {80, 9, "bottom right"}, {81, 1, "top left, odd"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << " frame " << c.frame);
        // The source is smaller than the result by frame on each axis, as a framed picture is.
        result(Detailed(400, 300), c.frame);
        hc.panel.CheckBox1 = c.frame > 0;
        open();
        model->listClick(c.row);
        const int tw = model->textWidth(model->Edit1), th = model->textHeight();
        const int m = c.frame / 2;  // 40 for 80, and 40 for 81 too
        // With an 80-pixel frame m is 40: left and top are 43, right is 357 - tw and bottom is 263
        // - th, since the bottom margin adds 3 where the others subtract it.
        const int left = m + 3, right = 400 - (m + 3) - tw, centreX = (400 - tw) / 2;
        const int top = m + 3, bottom = 300 - m + 3 - th, middleY = (300 - th) / 2;
        // Index 0 is unused; rows 1 to 9 run left to right, then top to bottom.
        const int ex[] = {0, left, centreX, right, left, centreX, right, left, centreX, right};
        const int ey[] = {0, top, top, top, middleY, middleY, middleY, bottom, bottom, bottom};
        EXPECT_EQ(x(), ex[c.row]);
        EXPECT_EQ(y(), ey[c.row]);
        EXPECT_EQ(model->TextPlacement, c.row);
        close();
    }
}

TEST_F(TextModelTest, TopLeftIsDrawnAtTwoMinusTwoAndFortyThreeWithAnEightyPixelFrame) {
    model->TextPlacement = 1;
    open();
    EXPECT_EQ(x(), 3);
    EXPECT_EQ(y(), 3);
    // The drawn area starts one pixel left of and five pixels above the text's position: 3 gives
    // TextLeft 2 and TextTop -2.
    EXPECT_EQ(model->TextLeft, 2);
    EXPECT_EQ(model->TextTop, -2);
    close();
    result(Detailed(400, 300), 80);
    hc.panel.CheckBox1 = true;
    open();
    EXPECT_EQ(x(), 43);
    EXPECT_EQ(y(), 43);
    model->listClick(9);
    EXPECT_EQ(x(), 400 - 43 - model->textWidth(model->Edit1));
    EXPECT_EQ(y(), 300 - 37 - model->textHeight());
    close();
    // The add-frame box decides, not the sizes alone.
    hc.panel.CheckBox1 = false;
    model->TextPlacement = 1;
    open();
    // The result is still framed by 80 here, yet with the box unticked the text goes back to 3.
    EXPECT_EQ(x(), 3);
}

TEST_F(TextModelTest, ItalicTextAtTheRightEndsOneSpaceFurtherLeft) {
    open();
    model->DialogFont.italic = true;
    model->Edit1Change();
    const int upright = 400 - 3 - model->textWidth(model->Edit1);
    // Italic alone is measured with a trailing space, which moves the right-aligned text left by
    // one space's width.
    EXPECT_EQ(x(), 400 - 3 - model->textWidth(model->Edit1 + QLatin1Char(' ')));
    EXPECT_LT(x(), upright);
    // Italic with another style is measured without the space.
    model->DialogFont.bold = true;
    model->Edit1Change();
    EXPECT_EQ(x(), 400 - 3 - model->textWidth(model->Edit1));
}

TEST_F(TextModelTest, CancelLeavesTheResultAsItWasAndOkStoresOneSnapshot) {
    const Bitmap before = Detailed(400, 300);
    open();
    EXPECT_FALSE(Same(hc.main.Image2, before));  // the preview is on the result
    model->setEdit1(QStringLiteral("A longer line of text"));
    model->listClick(5);
    model->TrackBar1Change(90);
    model->CheckBox1Click(false);
    model->setScrollPosition(1, 7);
    // Closing without OK wipes the preview even after the text, placement, opacity and position
    // have all changed, and it takes no snapshot.
    close();
    EXPECT_TRUE(Same(hc.main.Image2, before));
    EXPECT_EQ(host.snapshots, 0);
    // Opening turns the editing shortcuts off once, and closing turns them on once.
    EXPECT_EQ(host.shortcutsOff, 1);
    EXPECT_EQ(host.shortcutsOn, 1);

    open();
    // OK takes exactly one snapshot and leaves the text on the result as a finished change.
    model->Button1Click();
    close();
    EXPECT_EQ(host.snapshots, 1);
    EXPECT_FALSE(model->TextPreviewShown);
    EXPECT_FALSE(Same(hc.main.Image2, before));
    // Only the text's area changed.
    const QRect area(model->TextLeft, model->TextTop, model->TextBackground.width(), model->TextBackground.height());
    // Every pixel outside the text's background rectangle must match; on the detailed picture, a
    // pixel restored to the wrong place would differ.
    for (int yy = 0; yy < 300; ++yy)
        for (int xx = 0; xx < 400; ++xx)
            if (!area.contains(xx, yy)) {
                ASSERT_EQ(at(hc.main.Image2, xx, yy), at(before, xx, yy)) << xx << "," << yy;
            }
}

TEST_F(TextModelTest, OpacityBlendsTheTextWithWhatLiesUnderIt) {
    result(Bitmap(400, 300, toolkit::PixelFormat::pf24bit, toolkit::kBlack));
    model->CheckBox1 = false;
    model->TextPlacement = 5;
    open();
    const Bitmap opaque = hc.main.Image2;
    int fx = -1, fy = -1;
    // The outer test on fx stops the scan once the inner loop has found the first white pixel.
    for (int yy = 0; yy < 300 && fx < 0; ++yy)
        for (int xx = 0; xx < 400; ++xx)
            if (at(opaque, xx, yy) == toolkit::kWhite) {
                fx = xx;
                fy = yy;
                break;
            }
    ASSERT_GE(fx, 0);
    // At 128, a white text pixel over black becomes 255 * 128 / 255 = 128 on each channel.
    model->TrackBar1Change(128);
    EXPECT_EQ(at(hc.main.Image2, fx, fy), (Rgb{128, 128, 128}));
    // The bottom-left corner of the text's background stays the black that lay under it.
    EXPECT_EQ(at(hc.main.Image2, model->TextLeft, model->TextTop + model->TextBackground.height() - 1), toolkit::kBlack);
    model->TrackBar1Change(0);
    // Zero opacity leaves every one of the 120000 pixels black, as if no text had been drawn.
    EXPECT_EQ(countPixels(hc.main.Image2, toolkit::kBlack), 400 * 300);
}

TEST_F(TextModelTest, TypedPositionsOutsideTheRangeAreReplaced) {
    model->TextPlacement = 0;
    open();
    // Starts from 20; each case below types into the horizontal box in turn, so a rejected entry
    // keeps the previous case's position.
    model->setScrollPosition(1, 20);
    struct Case {
        const char* typed;
        int position;
        const char* shown;
    };
    // Valid positions run from 0 to the result's width of 400; 401, letters and an eleven-digit
    // number keep the last position and restore its text, while an empty box moves the text to 0
    // yet stays empty.
    const Case cases[] = {{"120", 120, "120"}, {"401", 120, "120"},   {"400", 400, "400"},
                          {"-5", 400, "400"},  {"12a", 400, "400"},   {"99999999999", 400, "400"},
                          {"0", 0, "0"},       {"", 0, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        model->positionTyped(1, QString::fromLatin1(c.typed));
        EXPECT_EQ(x(), c.position);
        EXPECT_EQ(model->Edit2, QString::fromLatin1(c.shown));
    }
    // Finishing the edit fills the empty box with 0 and stores 0 as the last user position.
    model->positionEditingFinished(1);
    EXPECT_EQ(model->Edit2, QStringLiteral("0"));
    EXPECT_EQ(model->LastTextX, 0);
}

TEST_F(TextModelTest, HoveringAScrollBarMakesThePlacementUserDefined) {
    open();
    const int bottomRight = x();
    model->setEdit1(QStringLiteral("Artemor and more"));
    EXPECT_LT(x(), bottomRight);  // the preset follows the longer text
    const int placed = x();
    // Hovering a scroll bar switches to placement 0, and after that longer text no longer moves
    // the text.
    model->userPlacement();
    model->setEdit1(QStringLiteral("Artemor and even more text"));
    EXPECT_EQ(x(), placed);
    EXPECT_EQ(model->TextPlacement, 0);
    EXPECT_EQ(model->TextLocEdit, QStringLiteral("Bottom right"));  // the box keeps its text
    // Choosing the preset the box already shows places the text again.
    model->showList();
    // Clicking the preset the box already shows still places the text, here further left because
    // the text is now longer.
    model->listClick(9);
    EXPECT_LT(x(), placed);
    EXPECT_EQ(model->TextPlacement, 9);
}

TEST_F(TextModelTest, HoveringTheOpenListDoesNotMoveTheText) {
    open();
    const int x0 = x(), y0 = y();
    model->showList();
    // Hovering rows only moves the highlight; the placement, position and ItemIndex stay at bottom
    // right through typing and opacity changes.
    for (int row : {1, 3, 5}) model->listHover(row);
    EXPECT_EQ(model->highlightedRow(), 5);
    model->setEdit1(QStringLiteral("Artemor"));
    model->TrackBar1Change(200);
    EXPECT_EQ(x(), x0);
    EXPECT_EQ(y(), y0);
    EXPECT_EQ(model->ItemIndex, 9);
    model->listLeave();
    EXPECT_FALSE(model->ListVisible);
    model->Button1Click();
    EXPECT_EQ(x(), x0);
    model->showList();
    model->listClick(1);
    // Only a click moves the text: row 1 puts it at 3 and names the placement top left.
    EXPECT_EQ(x(), 3);
    EXPECT_EQ(model->TextLocEdit, QStringLiteral("Top left"));
}

TEST_F(TextModelTest, APreviewOnAReplacedResultIsNotPastedBack) {
    open();
    // The main window puts a new picture of the same size in place of the result.
    const Bitmap fresh(400, 300, toolkit::PixelFormat::pf24bit, Rgb{30, 120, 60});
    // Same size, new pixels: closing must not paste the old background saved under the preview
    // over them.
    hc.main.Image2 = fresh;
    close();
    EXPECT_TRUE(Same(hc.main.Image2, fresh));
    // OK on a replaced result blends with what lies under the text now.
    open();
    hc.main.Image2 = fresh;
    // With zero opacity, the result stays equal to fresh only if the blend reads the pixels that
    // lie under the text now.
    model->TrackBar1 = 0;
    model->Button1Click();
    EXPECT_TRUE(Same(hc.main.Image2, fresh));
}

TEST_F(TextModelTest, FontAndColourDialogs) {
    open();
    toolkit::Font chosen;
    chosen.family = QStringLiteral("Liberation Serif");
    chosen.size = 30;
    chosen.bold = true;
    chosen.color = Rgb{1, 2, 3};  // the dialog has no colour: the chosen one stays
    model->fontChosen(chosen);
    EXPECT_EQ(model->CanvasFont.family, QStringLiteral("Liberation Serif"));
    EXPECT_TRUE(model->CanvasFont.bold);
    EXPECT_EQ(model->TextSize, 30);
    EXPECT_EQ(model->TextColor, tools::ColorValue(toolkit::kWhite));
    // Cancel still records the dialog's colour and size.
    model->TextSize = -1;
    model->fontChosen(std::nullopt);
    EXPECT_EQ(model->TextSize, 30);
    model->colourChosen(Rgb{200, 0, 0});
    // The stored value keeps red in the low byte: Rgb 200, 0, 0 becomes 0x0000C8.
    EXPECT_EQ(model->TextColor, 0x0000C8);
    EXPECT_EQ(model->CanvasFont.color, (Rgb{200, 0, 0}));
    model->colourChosen(std::nullopt);
    EXPECT_EQ(model->TextColor, 0x0000C8);
    // A preview's change of style keeps the canvas typeface; OK gives it the dialog's.
    model->DialogFont.family = QStringLiteral("DejaVu Sans Mono");
    model->Edit1Change();
    EXPECT_EQ(model->CanvasFont.family, QStringLiteral("Liberation Serif"));
    model->Button1Click();
    EXPECT_EQ(model->CanvasFont.family, QStringLiteral("DejaVu Sans Mono"));
}

TEST(TextHelpers, LettersTakenByShortcutsAreInsertedOnce) {
    struct Case {
        const char* text;
        int start, length;
        char letter;
        const char* out;
        int caret;
    };
    // Each letter is inserted in lower case at start, replacing length characters, with the caret
    // just after it; a start and length past the end, as 9 and 4 on ab, append the letter.
    const Case cases[] = {{"Atemo", 1, 0, 'R', "Artemo", 2},
                          {"Artemo", 6, 0, 'R', "Artemor", 7},
                          {"Hello", 1, 3, 'L', "Hlo", 2},
                          {"", 0, 0, 'l', "l", 1},
                          {"ab", 9, 4, 'r', "abr", 3}};
    for (const Case& c : cases) {
        const tools::TypedLetter t =
            tools::InsertLetter(QString::fromLatin1(c.text), c.start, c.length, QLatin1Char(c.letter));
        EXPECT_EQ(t.text, QString::fromLatin1(c.out));
        EXPECT_EQ(t.caret, c.caret);
    }
}

TEST(TextHelpers, PlacementRowsAreDrawnInTheWindowStylesColours) {
    struct Case {
        int skin;
        bool selected;
        Rgb background, text;
    };
    // Unselected rows of skins 2 and 4 share one background, while each skin's selected row has
    // its own.
    const Case cases[] = {{1, false, {0x23, 0x23, 0x23}, {0xC0, 0xC0, 0xC0}}, {1, true, {0x5F, 0x5F, 0x5F}, {255, 255, 255}},
                          {2, false, {255, 250, 255}, {0, 0, 0}},             {2, true, {159, 246, 123}, {0, 0, 0}},
                          {3, true, {255, 233, 150}, {0, 0, 0}},              {4, true, {170, 204, 255}, {0, 0, 0}},
                          {4, false, {255, 250, 255}, {0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.skin << (c.selected ? " selected" : ""));
        const tools::ListRowColours rc = tools::PlacementRowColours(c.skin, c.selected);
        EXPECT_EQ(rc.background, c.background);
        EXPECT_EQ(rc.text, c.text);
    }
    // Values keep red in the low byte: 0x96E9FF gives red 255, green 233 and blue 150.
    EXPECT_EQ(tools::ColorFromValue(0x96E9FF), (Rgb{255, 233, 150}));
}
