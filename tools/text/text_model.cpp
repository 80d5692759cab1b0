#include "tools/text/text_model.h"

#include <algorithm>
#include <cstring>

#include "toolkit/canvas.h"

namespace tools {

using toolkit::Bitmap;
using toolkit::Canvas;
using toolkit::Rect;
using toolkit::Rgb;

namespace {

constexpr int kDefaultPlacement = 9;  // "Bottom right"
constexpr int kDefaultSize = 12;
// A stored size beyond this (a damaged settings file) would make the preview's work pictures enormous.
constexpr int kMaxTextSize = 500;

bool validColor(int v) { return v >= 0 && v <= 0xFFFFFF; }
bool validPlacement(int v) { return v >= 0 && v < TextModel::kPlacements; }
bool validSize(int v) { return v >= 1 && v <= kMaxTextSize; }

}  // namespace

TypedLetter InsertLetter(const QString& text, int selectionStart, int selectionLength, QChar letter) {
    selectionStart = std::clamp(selectionStart, 0, int(text.size()));
    selectionLength = std::clamp(selectionLength, 0, int(text.size()) - selectionStart);
    return {text.left(selectionStart) + letter.toLower() + text.mid(selectionStart + selectionLength),
            selectionStart + 1};
}

ListRowColours PlacementRowColours(int skin, bool selected) {
    if (skin == 1) return selected ? ListRowColours{{0x5F, 0x5F, 0x5F}, toolkit::kWhite}
                                   : ListRowColours{{0x23, 0x23, 0x23}, {0xC0, 0xC0, 0xC0}};
    if (!selected) return {{0xFF, 0xFA, 0xFF}, toolkit::kBlack};
    if (skin == 4) return {{0xAA, 0xCC, 0xFF}, toolkit::kBlack};
    if (skin == 2) return {{0x9F, 0xF6, 0x7B}, toolkit::kBlack};
    return {{0xFF, 0xE9, 0x96}, toolkit::kBlack};
}

// Scroll-bar moves made inside the text-change step (or while activation places the scroll bars) do
// not start another redraw: the step draws once when it has placed everything.
struct TextModel::Redrawing {
    explicit Redrawing(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
    ~Redrawing() { flag_ = was_; }
    bool& flag_;
    bool was_;
};

TextModel::TextModel(toolkit::StyleContext& ctx, TextHost& host) : ctx_(ctx), host_(host) {
    DialogFont.family = QStringLiteral("Tahoma");
    CanvasFont = DialogFont;
    FormCreate();
}

void TextModel::FormCreate() {
    TextBackground = Bitmap(1, 1);
    TextPreviewShown = false;
    TextPreviewEnabled = false;
    Edit2 = Edit3 = QStringLiteral("0");
}

void TextModel::setPlacementTexts(const QStringList& rows) { PlacementTexts = rows; }

QString TextModel::placementText(int row) const { return PlacementTexts.value(row); }

// ---------------------------------------------------------------------------------------------
// Measures

int TextModel::textWidth(const QString& text) const { return toolkit::TextWidth(CanvasFont, text); }

int TextModel::textHeight() const { return toolkit::TextHeight(CanvasFont); }

QSize TextModel::textBox() const { return QSize(textWidth(Edit1), textHeight()); }

bool TextModel::insideText(int px, int py) const {
    const QSize box = textBox();
    return TextLeft <= px && px <= TextLeft + box.width() && TextTop <= py && py <= TextTop + box.height();
}

// ---------------------------------------------------------------------------------------------
// Scroll bars

void TextModel::scrollChanged(int n) {
    const int p = bar(n).position;
    (n == 1 ? Edit2 : Edit3) = QString::number(p);
    (n == 1 ? LastTextX : LastTextY) = p;
    if (Visible) Edit1Change();
}

void TextModel::setScrollPosition(int n, int position) {
    ScrollBarState& b = bar(n);
    position = std::clamp(position, b.min, std::max(b.min, b.max));
    if (position == b.position) return;
    b.position = position;
    scrollChanged(n);
}

void TextModel::setRange(int n, int min, int max) {
    ScrollBarState& b = bar(n);
    b.min = min;
    b.max = std::max(min, max);
    const int clamped = std::clamp(b.position, b.min, b.max);
    if (clamped == b.position) return;
    b.position = clamped;
    scrollChanged(n);
}

void TextModel::refreshMinimums() {
    setRange(1, -(textWidth(Edit1) * 150 / 100), ScrollBar1.max);
    setRange(2, -(textHeight() * 150 / 100), ScrollBar2.max);
}

void TextModel::positionTyped(int n, const QString& text) {
    QString& box = n == 1 ? Edit2 : Edit3;
    box = text;
    // An emptied box waits for the next digit; the position shows again when the typing ends.
    if (text.isEmpty()) return;
    bool ok = false;
    const int v = IsNumber(text) ? text.toInt(&ok) : 0;
    if (ok && v >= 0 && v <= bar(n).max) {
        setScrollPosition(n, v);
        return;
    }
    box = QString::number(bar(n).position);
}

void TextModel::positionEditingFinished(int n) {
    QString& box = n == 1 ? Edit2 : Edit3;
    if (box.isEmpty()) box = QString::number(bar(n).position);
}

void TextModel::userPlacement() {
    ItemIndex = 0;
    TextPlacement = 0;
}

// ---------------------------------------------------------------------------------------------
// Placement

void TextModel::SetPos() {
    const toolkit::MainState& m = ctx_.main;
    int mx = 0, my = 0;
    if (ctx_.panel.CheckBox1) {  // the frame's margins
        mx = (m.ResultWidth - m.SourceWidth) / 2;
        my = (m.ResultHeight - m.SourceHeight) / 2;
    }
    const int W = m.ResultWidth, H = m.ResultHeight;
    const int tw = textWidth(Edit1), th = textHeight();
    const bool italicOnly = CanvasFont.italic && !CanvasFont.bold && !CanvasFont.underline && !CanvasFont.strikeout;
    const int twr = italicOnly ? textWidth(lineText()) : tw;
    const int left = mx + 3, centreX = (W - tw) / 2, right = W - (mx + 3) - twr;
    const int top = my + 3, middleY = (H - th) / 2, bottom = H - my + 3 - th;
    int x = ScrollBar1.position, y = ScrollBar2.position;
    switch (ItemIndex) {
        case 1: x = left, y = top; break;
        case 2: x = centreX, y = top; break;
        case 3: x = right, y = top; break;
        case 4: x = left, y = middleY; break;
        case 5: x = centreX, y = middleY; break;
        case 6: x = right, y = middleY; break;
        case 7: x = left, y = bottom; break;
        case 8: x = centreX, y = bottom; break;
        case 9: x = right, y = bottom; break;
        default: return;  // user-defined: the scroll bars stay
    }
    setScrollPosition(1, x);
    setScrollPosition(2, y);
}

void TextModel::setTextLocEdit(const QString& text) {
    if (text == TextLocEdit) return;
    TextLocEdit = text;
    TextPlacement = ItemIndex;
    SetPos();
}

void TextModel::showList() {
    ListVisible = true;
    HoverIndex = -1;
}

void TextModel::listHover(int row) {
    // The row under the mouse is only highlighted: the placement stays the one chosen.
    if (ListVisible && row >= 0 && row < kPlacements) HoverIndex = row;
}

void TextModel::listLeave() {
    ListVisible = false;
    HoverIndex = -1;
}

void TextModel::listClick(int row) {
    if (row < 0 || row >= kPlacements) return;
    ListVisible = false;
    HoverIndex = -1;
    ItemIndex = row;
    TextPlacement = row;
    TextLocEdit = placementText(row);
    // Also when the box already showed this row's text (after a user-defined placement).
    SetPos();
}

// ---------------------------------------------------------------------------------------------
// Drawing

void TextModel::setTextFont() {
    // Colour, size and style from the dialog font; the typeface stays the canvas's own.
    CanvasFont.color = DialogFont.color;
    CanvasFont.size = DialogFont.size;
    CanvasFont.bold = DialogFont.bold;
    CanvasFont.italic = DialogFont.italic;
    CanvasFont.underline = DialogFont.underline;
    CanvasFont.strikeout = DialogFont.strikeout;
}

QRect TextModel::backgroundRect() const {
    return QRect(TextLeft, TextTop, TextBackground.width(), TextBackground.height());
}

void TextModel::sizeBackground() { TextBackground.setSize(textWidth(lineText()) + 50, textHeight() + 20); }

void TextModel::takeBackground() {
    sizeBackground();
    TextLeft = ScrollBar1.position - 1;
    TextTop = ScrollBar2.position - 5;
    const int w = TextBackground.width(), h = TextBackground.height();
    Canvas(TextBackground).copyRect(Rect{0, 0, w, h}, ctx_.main.Image2, Rect{TextLeft, TextTop, TextLeft + w, TextTop + h});
}

void TextModel::rememberPreview() {
    const int w = TextBackground.width(), h = TextBackground.height();
    previewPixels_ = Bitmap(w, h);
    Canvas(previewPixels_).copyRect(Rect{0, 0, w, h}, ctx_.main.Image2, Rect{TextLeft, TextTop, TextLeft + w, TextTop + h});
}

bool TextModel::EraseText() {
    if (!TextPreviewShown) return false;
    const Bitmap& result = ctx_.main.Image2;
    const QRect area = backgroundRect().intersected(QRect(0, 0, result.width(), result.height()));
    // A result replaced since the preview was drawn no longer holds it: pasting the old background
    // would print a piece of the previous picture onto the new one.
    bool still = previewPixels_.width() == TextBackground.width() && previewPixels_.height() == TextBackground.height() &&
                 result.pixelFormat() == toolkit::PixelFormat::pf24bit;
    for (int y = area.top(); still && y <= area.bottom(); ++y)
        still = std::memcmp(result.scanLine(y) + 3 * area.left(), previewPixels_.scanLine(y - TextTop) + 3 * (area.left() - TextLeft),
                            size_t(area.width()) * 3) == 0;
    if (!still) {
        TextPreviewShown = false;
        return false;
    }
    const int w = TextBackground.width(), h = TextBackground.height();
    Canvas(ctx_.main.Image2).copyRect(Rect{TextLeft, TextTop, TextLeft + w, TextTop + h}, TextBackground, Rect{0, 0, w, h});
    host_.resultAreaChanged(area);
    return true;
}

void TextModel::drawText() {
    Bitmap& result = ctx_.main.Image2;
    if (result.isEmpty()) return;
    // The result's own canvas state stays as it was: the text font and the clear brush serve this draw only.
    const toolkit::CanvasState saved = result.canvasState();
    result.canvasState().font = CanvasFont;
    result.canvasState().brush.style = toolkit::BrushStyle::Clear;
    const QString text = lineText();
    if (CheckBox1) {
        result.canvasState().font.color = toolkit::kBlack;
        toolkit::WriteAntiAlias(result, TextLeft + 1, TextTop + 1, text);
        result.canvasState().font.color = CanvasFont.color;
    }
    toolkit::WriteAntiAlias(result, TextLeft, TextTop, text);
    result.canvasState() = saved;

    const int opacity = std::clamp(TrackBar1, 0, 255);
    if (opacity < 255 && result.pixelFormat() == toolkit::PixelFormat::pf24bit) {
        const QRect area = backgroundRect().intersected(QRect(0, 0, result.width(), result.height()));
        for (int y = area.top(); y <= area.bottom(); ++y) {
            uint8_t* r = result.scanLine(y) + 3 * area.left();
            const uint8_t* b = TextBackground.scanLine(y - TextTop) + 3 * (area.left() - TextLeft);
            for (int k = 0; k < 3 * area.width(); ++k) r[k] = uint8_t((r[k] * opacity + b[k] * (255 - opacity)) / 255);
        }
    }
    // The text box (shadow included) may reach beyond the background after a change of typeface.
    const QRect drawn(TextLeft, TextTop, textWidth(text) + 11, textHeight() + 1);
    host_.resultAreaChanged(backgroundRect().united(drawn).intersected(QRect(0, 0, result.width(), result.height())));
}

void TextModel::WriteText() {
    takeBackground();
    drawText();
    TextPreviewShown = true;
    rememberPreview();
}

void TextModel::Edit1Change() {
    if (!TextPreviewEnabled || redrawing_) return;
    Redrawing guard(redrawing_);
    setTextFont();
    refreshMinimums();
    SetPos();
    EraseText();
    WriteText();
}

void TextModel::setEdit1(const QString& text) {
    Edit1 = text;
    Edit1Change();
}

void TextModel::FormActivate() {
    const Rgb colour = validColor(TextColor) ? ColorFromValue(TextColor) : toolkit::kWhite;
    DialogFont.color = colour;
    ColorDialogColor = colour;
    CanvasFont.color = colour;
    ItemIndex = validPlacement(TextPlacement) ? TextPlacement : kDefaultPlacement;
    DialogFont.size = validSize(TextSize) ? TextSize : kDefaultSize;
    if (TextPreviewShown) {
        Edit1Change();
        return;
    }
    {
        // The scroll bars are placed first; the preview is drawn once, below.
        Redrawing guard(redrawing_);
        const toolkit::MainState& m = ctx_.main;
        setRange(1, -(textWidth(Edit1) * 150 / 100), m.ResultWidth);
        setRange(2, -(textHeight() * 150 / 100), m.ResultHeight);
        if (ItemIndex == 0) {
            if (LastTextX >= 0) setScrollPosition(1, LastTextX);
            if (LastTextY >= 0) setScrollPosition(2, LastTextY);
        }
        takeBackground();
        TextPreviewShown = true;
        rememberPreview();
        Edit2 = QString::number(ScrollBar1.position);
        Edit3 = QString::number(ScrollBar2.position);
    }
    TextPreviewEnabled = true;
    Edit1Change();
    setTextLocEdit(placementText(ItemIndex));
}

void TextModel::Button1Click() {
    setTextFont();
    CanvasFont = DialogFont;  // OK gives the canvas the whole font, typeface included
    // Normally the preview is wiped and the background under it is the one the blend uses; when the
    // preview is gone (a replaced result), the background is taken again from the result as it is.
    if (!EraseText()) takeBackground();
    drawText();
    TextPreviewShown = false;
    host_.saveResultSnapshot();
}

void TextModel::FormShow() {
    host_.setEditShortcuts(false);
    shortcutsRemoved_ = true;
    host_.textWindowShown(true);
}

void TextModel::FormClose() {
    if (TextPreviewShown) EraseText();
    TextPreviewShown = false;
    ListVisible = false;
    HoverIndex = -1;
    // Only shortcuts that this window took away are given back: the finishing step closes a window
    // that never showed, while the batch window may hold the rotation keys itself.
    if (shortcutsRemoved_) {
        host_.setEditShortcuts(true);
        shortcutsRemoved_ = false;
    }
    host_.textWindowShown(false);
}

void TextModel::TrackBar1Change(int position) {
    TrackBar1 = std::clamp(position, 0, 255);
    if (!TextPreviewEnabled || redrawing_) return;
    Redrawing guard(redrawing_);
    setTextFont();
    refreshMinimums();
    EraseText();
    WriteText();
}

void TextModel::CheckBox1Click(bool checked) {
    CheckBox1 = checked;
    Edit1Change();
}

void TextModel::fontChosen(const std::optional<toolkit::Font>& font) {
    if (font) {
        const Rgb colour = DialogFont.color;  // the dialog offers no colour: the chosen one stays
        DialogFont = *font;
        DialogFont.color = colour;
        DialogFont.size = std::clamp(DialogFont.size, 1, kMaxTextSize);
        DialogFont.antialiased = true;
        CanvasFont = DialogFont;
    }
    ColorDialogColor = DialogFont.color;
    TextColor = ColorValue(DialogFont.color);
    TextSize = DialogFont.size;
    Edit1Change();
}

void TextModel::colourChosen(const std::optional<Rgb>& colour) {
    if (!colour) return;
    DialogFont.color = *colour;
    CanvasFont.color = *colour;
    ColorDialogColor = *colour;
    TextColor = ColorValue(*colour);
    Edit1Change();
}

}  // namespace tools
