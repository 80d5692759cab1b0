/*
 * Resizes the main window's source and result pictures: the model keeps the four boxes' texts, the
 * two scroll bars and the two tick boxes consistent with one another, and on OK asks the host to
 * resample and then resets the panel's preview. Every handler reads the size before resizing
 * through sourceWidth and sourceHeight, applies its change, runs Synchronize to carry a width
 * change over to the height (or back) while the ratio box is ticked, unticks the desktop box and
 * calls changed so the window can refresh.
 */
#include "tools/resize/resize.h"

#include <algorithm>
#include <climits>

#include "toolkit/canvas.h"

namespace tools {

int IntOr(const QString& text, int fallback) {
    if (text.isEmpty() || !IsNumber(text)) return fallback;
    // A long row of digits is a large number, not a mistake: it is held at the largest integer, so
    // the limits of the boxes apply to it.
    int64_t v = 0;
    for (QChar c : text) {
        v = v * 10 + (c.unicode() - '0');
        if (v > INT_MAX) return INT_MAX;
    }
    return int(v);
}

ResizeModel::ResizeModel(toolkit::StyleContext& ctx, ResizeHost& host) : ctx_(ctx), host_(host) {}

void ResizeModel::changed() {
    if (onChanged) onChanged();
}

// Held at 1 or more, so every division by the source width or height below has a non-zero divisor.
int ResizeModel::sourceWidth() const { return std::max(1, ctx_.main.SourceWidth); }
int ResizeModel::sourceHeight() const { return std::max(1, ctx_.main.SourceHeight); }

void ResizeModel::setScrollBar1(int position) {
    // The upper bound is at least 1, as std::clamp needs a low bound no greater than the high one.
    position = std::clamp(position, 1, std::max(1, ScrollBar1Max));
    if (position == ScrollBar1) return;
    ScrollBar1 = position;
    // A change made while an edit has the focus moves the bar without running its handler, so
    // typing does not feed back through the bar.
    if (Focused == Focus::ScrollBar1) ScrollBar1Change();
}

void ResizeModel::setScrollBar2(int position) {
    position = std::clamp(position, 1, std::max(1, ScrollBar2Max));
    if (position == ScrollBar2) return;
    ScrollBar2 = position;
    if (Focused == Focus::ScrollBar2) ScrollBar2Change();
}

void ResizeModel::setCheckBox1(bool on) {
    if (on == CheckBox1) return;
    CheckBox1 = on;
    CheckBox1Click();
}

void ResizeModel::setCheckBox2(bool on) {
    if (on == CheckBox2) return;
    CheckBox2 = on;
    CheckBox2Click();
}

void ResizeModel::FormShow() { host_.hidePanel(); }

void ResizeModel::FormActivate() {
    // The flag is raised and pending events processed before anything closes, so the preview can
    // stop first.
    ctx_.flags.AbortRequested = true;  // a running preview stops before the pictures are resampled
    host_.processMessages();
    host_.closeModifyWindow();
    host_.closePanel();
    const int sw = sourceWidth(), sh = sourceHeight();
    // Each range must be set before the scroll bar takes its position, or the clamp would use the
    // old maximum; a source 800 wide gives a range of 1 to 2400 and a position of 800.
    ScrollBar1Max = 3 * sw;
    ScrollBar2Max = 3 * sh;
    Edit1 = QString::number(sw);
    Edit2 = QString::number(sh);
    Edit3 = Edit4 = QStringLiteral("100");
    setScrollBar1(sw);
    setScrollBar2(sh);
    setCheckBox2(false);
    // Ticking the ratio box from unticked runs CheckBox1Click, which moves the focus to
    // ScrollBar1; the next line puts it on the width percentage.
    setCheckBox1(true);
    Focused = Focus::Edit3;
    changed();
}

void ResizeModel::FormClose() { host_.showPanel(); }

void ResizeModel::Synchronize(int direction) {
    if (!CheckBox1) return;
    const int64_t sw = sourceWidth(), sh = sourceHeight();
    if (direction == 2) {
        // The ratio is kept to three places by scaling by 1000 first: width 400 of an 800 × 600
        // source gives 400 * 1000 / 800 = 500, * 600 = 300000, / 1000 = 300.
        Edit2 = QString::number(int64_t(IntOr(Edit1, 100)) * 1000 / sw * sh / 1000);
        Edit4 = Edit3;
    } else if (direction == 1) {
        Edit1 = QString::number(int64_t(IntOr(Edit2, 100)) * 1000 / sh * sw / 1000);
        Edit3 = Edit4;
    }
    setScrollBar1(IntOr(Edit1, 0));
    // A box that does not read as a number gives 0, which the scroll bar holds at 1.
    setScrollBar2(IntOr(Edit2, 0));
}

void ResizeModel::typedPixels(QString& edit, QString& percent, int size, int direction, bool width) {
    // A box that does not read as a number goes back to the source size at 100 percent.
    if (!IsNumber(edit)) {
        edit = QString::number(size);
        width ? setScrollBar1(size) : setScrollBar2(size);
        percent = QStringLiteral("100");
    }
    if (edit.isEmpty()) edit = QStringLiteral("0");
    int value = IntOr(edit, 100);
    // Held at three times the source: 5000 typed for an 800-pixel width becomes 2400, 300 percent.
    if (int64_t(value) > 3 * int64_t(size)) {
        value = 3 * size;
        edit = QString::number(value);
    }
    width ? setScrollBar1(value) : setScrollBar2(value);
    percent = QString::number(int64_t(value) * 100 / size);
    Synchronize(direction);
    setCheckBox2(false);
    changed();
}

void ResizeModel::typedPercent(QString& edit, QString& percent, int size, int direction, bool width) {
    if (!IsNumber(percent)) {
        edit = QString::number(size);
        width ? setScrollBar1(size) : setScrollBar2(size);
        percent = QStringLiteral("100");
    }
    if (percent.isEmpty()) percent = QStringLiteral("0");
    if (IntOr(percent, 100) > 300) percent = QStringLiteral("300");
    // 50 percent of 800 gives 400; the box then shows the bar's position, so 0 percent reads back
    // as 1.
    const int pixels = int(int64_t(size) * IntOr(percent, 100) / 100);
    width ? setScrollBar1(pixels) : setScrollBar2(pixels);
    edit = QString::number(width ? ScrollBar1 : ScrollBar2);
    Synchronize(direction);
    setCheckBox2(false);
    changed();
}

void ResizeModel::Edit1KeyUp() { typedPixels(Edit1, Edit3, sourceWidth(), 2, true); }
void ResizeModel::Edit2KeyUp() { typedPixels(Edit2, Edit4, sourceHeight(), 1, false); }
void ResizeModel::Edit3KeyUp() { typedPercent(Edit1, Edit3, sourceWidth(), 2, true); }
void ResizeModel::Edit4KeyUp() { typedPercent(Edit2, Edit4, sourceHeight(), 1, false); }

void ResizeModel::ScrollBar1Change() {
    if (Focused != Focus::ScrollBar1) return;
    Edit1 = QString::number(ScrollBar1);
    Edit3 = QString::number(int64_t(ScrollBar1) * 100 / sourceWidth());
    Synchronize(2);
    setCheckBox2(false);
    changed();
}

void ResizeModel::ScrollBar2Change() {
    if (Focused != Focus::ScrollBar2) return;
    Edit2 = QString::number(ScrollBar2);
    Edit4 = QString::number(int64_t(ScrollBar2) * 100 / sourceHeight());
    Synchronize(1);
    setCheckBox2(false);
    changed();
}

void ResizeModel::CheckBox1Click() {
    if (!CheckBox1) return;
    Focused = Focus::ScrollBar1;
    Synchronize(2);
    setCheckBox2(false);
    changed();
}

void ResizeModel::CheckBox2Click() {
    if (!CheckBox2) return;
    // Unticking the ratio box first keeps Synchronize from changing the desktop size; a desktop
    // beyond three times the source leaves the boxes above the bars' maximum.
    setCheckBox1(false);
    const QSize desk = host_.desktopSize();
    Edit1 = QString::number(desk.width());
    Edit2 = QString::number(desk.height());
    setScrollBar1(desk.width());
    setScrollBar2(desk.height());
    Edit3 = QString::number(int64_t(desk.width()) * 100 / sourceWidth());
    Edit4 = QString::number(int64_t(desk.height()) * 100 / sourceHeight());
    changed();
}

void ResizeModel::Button1Click() {
    toolkit::MainState& m = ctx_.main;
    toolkit::PanelState& p = ctx_.panel;
    // The boxes fall back to the size before resizing when either does not read as a number.
    if (!IsNumber(Edit1) || !IsNumber(Edit2)) {
        Edit1 = QString::number(m.SourceWidth);
        Edit2 = QString::number(m.SourceHeight);
        changed();
    }
    host_.prepareNaturalSize();
    host_.wait(200);
    host_.resizesource(IntOr(Edit1, 100), IntOr(Edit2, 100));
    host_.showResizedPictures();
    if (requestClose)
        requestClose();
    else
        FormClose();
    // The panel's preview starts again from the middle of the new picture.
    {
        toolkit::Canvas c(p.PreviewBitmap);
        c.fillRect({0, 0, 220, 220});
    }
    p.PanMouseX = p.PanMouseY = 0;
    const int w = m.Image1.width(), h = m.Image1.height();
    // The preview window starts at the picture's middle: a width of 1000 gives a CropLeft of 400.
    p.CropLeft = w > 220 ? w / 2 - 100 : 0;
    p.CropTop = h > 220 ? h / 2 - 100 : 0;
    p.PreviewZoom = 100;
    host_.setPanelZoomSlider(25);
    p.Timer1Interval = 300;
    // The pictures' real size: a refused size leaves them as they were.
    m.SourceWidth = w;
    m.SourceHeight = h;
    host_.showSourceStatus();
    host_.saveSourceSnapshot();
    host_.saveResultSnapshot();
}

void ResizeModel::Button2Click() {
    if (requestClose)
        requestClose();
    else
        FormClose();
}

}  // namespace tools
