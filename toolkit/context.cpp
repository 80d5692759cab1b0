/*
 * Supports the style context at run time: it looks up embedded pictures by name, copies growing
 * work into the shown result, changes sliders with or without side effects, and keeps the progress
 * display and its stop-at-percent test. ReportProgress fills the ProgressDisplay fields and hands
 * them to ctx.sink. When the shown percentage reaches the stop edit's number, it calls
 * PercentTimerTimer, which sets AbortRequested and cancels the command. SetSliderPosition also
 * stores positions per style and raises AbortRequested, while SetSliderPositionQuiet only updates
 * the position and caption and notifies.
 */
#include "toolkit/context.h"

#include <QPainter>
#include <cstring>
#include <stdexcept>

#include "toolkit/canvas.h"

namespace toolkit {

// A null from find becomes std::out_of_range, so callers only ever get a reference to a picture
// that exists.
const Bitmap& AssetSource::picture(std::string_view name) const {
    const Bitmap* b = find(name);
    if (!b) throw std::out_of_range("no embedded picture named " + std::string(name));
    return *b;
}

const Bitmap* HeadlessAssets::find(std::string_view name) const {
    const QString n = QString::fromUtf8(name.data(), qsizetype(name.size()));
    // A linear search by exact name; add keeps names unique, so at most one entry can match.
    for (const auto& p : pictures_)
        if (p.first == n) return &p.second;
    return nullptr;
}

Bitmap* HeadlessAssets::writable(std::string_view name) { return const_cast<Bitmap*>(find(name)); }

// A name already present has its picture replaced in place, so a name never appears twice.
void HeadlessAssets::add(const QString& name, Bitmap picture) {
    for (auto& p : pictures_)
        if (p.first == name) {
            p.second = std::move(picture);
            return;
        }
    pictures_.emplace_back(name, std::move(picture));
}

void StyleContext::showWork(const Bitmap& work) {
    // Nothing is copied unless growing work is to be shown and a view shows it.
    if (!showGrowingWork() || !views.showsWork()) return;
    Bitmap& shown = main.Image2;
    const QImage& w = work.image();
    // A buffer of the result's own: a fresh one unless it already has the work's size and format and
    // is shared with nothing (writing into a shared one would first copy it).
    if (shown.width() != work.width() || shown.height() != work.height() ||
        shown.pixelFormat() != work.pixelFormat() || !shown.image().isDetached() ||
        shown.image().constBits() == w.constBits()) {
        shown.assign(Bitmap(work.width(), work.height(), work.pixelFormat()));
    }
    // Only width x bytesPerPixel bytes are copied per row, so any padding at a row's end is left
    // as it is.
    const size_t bytes = size_t(work.width()) * size_t(work.bytesPerPixel());
    for (int y = 0; y < work.height(); ++y) std::memcpy(shown.scanLine(y), work.scanLine(y), bytes);
    views.refreshResult();
}

namespace {

void notify(PanelState& panel, Slider s) {
    if (panel.onSliderChanged) panel.onSliderChanged(s);
}

int clampPosition(const SliderState& s, int v) { return v < s.min ? s.min : (v > s.max ? s.max : v); }

}  // namespace

// The position is clamped to the slider's min..max; when the clamped value equals the current one,
// nothing changes and nobody is notified.
void SetSliderPositionQuiet(PanelState& panel, Slider slider, int position) {
    SliderState& s = panel.sliders[slider];
    const int v = clampPosition(s, position);
    if (v == s.position) return;
    s.position = v;
    s.caption = QString::number(v);
    notify(panel, slider);
}

void SetSliderPosition(PanelState& panel, RunFlags& flags, Slider slider, int position) {
    SliderState& s = panel.sliders[slider];
    const int v = clampPosition(s, position);
    if (v == s.position) return;
    s.position = v;
    // In styles 10 and 11, TrackBar3 may not pass TrackBar4. For example, setting TrackBar4 to 30
    // while TrackBar3 is 50 recursively sets TrackBar3 to 30, where the test no longer holds.
    if ((slider == TrackBar3 || slider == TrackBar4) && (panel.StyleIndex == 10 || panel.StyleIndex == 11) &&
        panel.sliders[TrackBar3].position > panel.sliders[TrackBar4].position)
        SetSliderPosition(panel, flags, TrackBar3, panel.sliders[TrackBar4].position);
    // Positions are remembered per style only for style indices inside the parameter table.
    if (panel.StyleIndex >= 0 && panel.StyleIndex < kParamTable)
        panel.ParamValues[size_t(panel.StyleIndex)][size_t(slider)] = s.position;
    s.caption = QString::number(s.position);
    // Any real change asks a running style to stop.
    flags.AbortRequested = true;
    if (slider != TrackBar3) panel.setIconsVisible(false);
    panel.Timer3Interval = 200;
    notify(panel, slider);
}

namespace {

// An integer caption as the stop test reads it: 0 when it is not a number.
int captionNumber(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

}  // namespace

void PercentTimerTimer(StyleContext& ctx) {
    ProgressDisplay& d = ctx.main.progress;
    if (d.Label3Caption == QStringLiteral("100%")) return;
    // The caption without its trailing '%' is read as a number. For example, "75%" gives 75, which
    // stops the run when the stop edit reads 70.
    const int shown = captionNumber(d.Label3Caption.left(d.Label3Caption.size() - 1));
    if (shown >= captionNumber(d.StopPercentEditCaption)) {
        ctx.flags.AbortRequested = true;
        d.PercentTimerEnabled = false;
        ctx.sink.cancelCommand();
    }
}

void ReportProgress(StyleContext& ctx, int current, int total, int pass, int passes) {
    MainState& m = ctx.main;
    ProgressDisplay& d = m.progress;
    if (!m.Busy || passes == 0 || m.DrawingFrame) return;

    // The first call of a run (step 0 of pass 1) switches the display to its progress layout.
    if (current == 0 && pass == 1) {
        d.Label1Visible = false;
        d.ProgressBar1Position = 0;
        d.ProgressBar1Max = 100;
        d.ProgressBar1Visible = true;
        d.StopCursorVisible = false;
        d.StopPercentEditVisible = false;
        d.Label4Visible = false;
        d.Label3Visible = true;
        if (!d.MainMenuAttached) {
            d.ActionMainMenuBar1Visible = false;
            d.ActionMainMenuBar2Visible = true;
        }
    }

    if (current < total || pass < passes) {
        // A step with no total has no position to show.
        if (total == 0) {
            ctx.sink.progressChanged(d);
            return;
        }
        // Passes share the bar evenly. For example, step 50 of 100 in pass 2 of 2 gives (5050 /
        // 100 + 100) / 2 = 75.
        const int position = int(((int64_t(current) * 101) / total + int64_t(pass - 1) * 100) / passes);
        d.ProgressBar1Position = position < 0 ? 0 : (position > d.ProgressBar1Max ? d.ProgressBar1Max : position);
        d.Label3Caption = QString::number(d.ProgressBar1Position) + QLatin1Char('%');
        if (d.TaskbarProgressAvailable) {
            d.TaskbarProgressNormal = true;
            d.TaskbarProgressValue = d.ProgressBar1Position;
        }
        ctx.sink.progressChanged(d);
        // The stop test runs only while the current pass still has steps left.
        if (current < total) {
            const int shown = captionNumber(d.Label3Caption.left(d.Label3Caption.size() - 1));
            if (shown >= captionNumber(d.StopPercentEditCaption) && !ctx.flags.AbortRequested)
                PercentTimerTimer(ctx);
        }
        return;
    }

    // Reached once current >= total on the last pass; this restores the idle layout.
    d.ProgressBar1Visible = false;
    d.Label1Visible = true;
    d.MainMenuAttached = false;
    d.ActionMainMenuBar1Visible = true;
    d.ActionMainMenuBar2Visible = false;
    d.StopPercentEditVisible = true;
    d.StopCursorVisible = true;
    if (d.TaskbarProgressAvailable) d.TaskbarProgressNormal = false;
    d.Label3Visible = false;
    d.Label4Visible = true;
    ctx.sink.progressChanged(d);
}

void ShowPreviewProgress(StyleContext& ctx, const Bitmap& work, int percent) {
    // A hidden panel gets no preview; messages are pumped both before and after drawing.
    if (!ctx.panel.Visible) return;
    ctx.processMessages();
    Bitmap& img = ctx.panel.PreviewImage;
    Canvas c(img);
    c.stretchDraw(Rect{0, 0, img.width(), img.height()}, work);
    c.draw(57, 57, ctx.panel.SpinnerFrame);
    if (percent >= 0) {
        const QString text = QString::number(percent) + QStringLiteral(" %");
        c.brush().style = BrushStyle::Clear;
        c.font().bold = true;
        c.font().color = kBlack;
        // The black text one pixel right and down, with white drawn over it, gives the percentage
        // a shadow.
        c.textOut(img.width() / 2 - 7, 106, text);
        c.font().color = kWhite;
        c.textOut(img.width() / 2 - 8, 105, text);
    }
    ctx.views.refreshPreview();
    ctx.processMessages();
}

}  // namespace toolkit
