// The seam between the style procedures and the windows.
//
// A style procedure (and every long toolkit operation) receives one StyleContext. Through it the
// procedure reads the panel's sliders and options, the main window's flags and hidden pictures, the
// stop request, and the embedded pictures; it reports progress, pumps events and shows growing work
// through two small interfaces. The GUI builds the context from its live windows; tests and silent
// runs build one with no window at all.
#pragma once

#include <QString>
#include <string_view>

#include "toolkit/bitmap.h"
#include "toolkit/state.h"

namespace toolkit {

// Embedded pictures by name (the repository). Pictures a writer may replace at run time are
// reached through `writable`.
class AssetSource {
public:
    virtual ~AssetSource() = default;
    // The picture of that name, or nullptr when there is none.
    virtual const Bitmap* find(std::string_view name) const = 0;
    virtual Bitmap* writable(std::string_view name) = 0;
    // The picture of that name; an unknown name is a programming error and throws.
    const Bitmap& picture(std::string_view name) const;
};

// Where progress, event pumping and the cancel command go.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    // Pending events are handled (slider moves, the cancel command, window closing).
    virtual void processMessages() {}
    // False for a sink with no events ever to handle (a run without windows): work that waits for its
    // pumps only to keep a window alive may then run in one go.
    virtual bool handlesEvents() const { return true; }
    // The status bar should show `display` as it now stands.
    virtual void progressChanged(const ProgressDisplay&) {}
    // The cancel command: the stop question (unless the batch or script window is visible) and,
    // on OK, the stop. Returns whether the run is to stop.
    virtual bool cancelCommand() { return true; }
};

enum class CursorShape { Default, HourGlass };

// What a style shows on screen while it runs.
class Views {
public:
    virtual ~Views() = default;
    // The main window's result picture changed; repaint the result view.
    virtual void refreshResult() {}
    // The panel's preview image changed; repaint it.
    virtual void refreshPreview() {}
    virtual void setCursor(CursorShape) {}
    virtual void showPanel() {}
    // Lay out and centre both views after a picture changed size.
    virtual void centerImages() {}
    // A message box at the default position (the memory message of the guarded operations).
    virtual void showMessage(const QString&) {}
    // Whether a work picture handed to the result view now would be shown (StyleContext::showWork).
    // With no window nothing is shown, so nothing is handed over.
    virtual bool showsWork() { return false; }
};

class StyleContext {
public:
    StyleContext(PanelState& panel, MainState& main, RunFlags& flags, AssetSource& assets, ProgressSink& sink,
                 Views& views)
        : panel(panel), main(main), flags(flags), assets(assets), sink(sink), views(views) {}

    PanelState& panel;
    MainState& main;
    RunFlags& flags;
    AssetSource& assets;
    ProgressSink& sink;
    Views& views;

    bool previewMode() const { return panel.Visible; }
    // Growing work is copied into the result view only in a full-size run outside the retouch brush.
    bool showGrowingWork() const { return main.Busy && !main.ManualBrushActive && !panel.Visible; }
    bool aborted() const { return flags.AbortRequested; }
    void processMessages() { sink.processMessages(); }
    bool eventsHandled() const { return sink.handlesEvents(); }
    // Pumps events and tells whether a stop was requested meanwhile.
    bool pumpAndPoll() {
        sink.processMessages();
        return flags.AbortRequested;
    }

    // Slider positions P1..P5 as the style procedures read them.
    int P(int k) const { return panel.sliders[k - 1].position; }

    // Copies a work picture into the main window's result and repaints it, when growing work may be shown
    // and a view shows it. The pixels are copied into the result's own buffer: the work picture is not
    // shared, so the style's next write to it copies nothing.
    void showWork(const Bitmap& work);
};

// The slider change logic, run whenever a slider's position changes (by the user or a style):
// stores the value for the current style, updates the value caption, raises AbortRequested, hides the
// HD and SVG icons (except for TrackBar3) and arms the debounce timer with 200 ms. While StyleIndex is
// 10 or 11, a move of TrackBar3 or TrackBar4 first lowers TrackBar3 to TrackBar4 when it is above it.
// A position equal to the current one changes nothing, as a slider reports no change then.
void SetSliderPosition(PanelState& panel, RunFlags& flags, Slider slider, int position);
// Sets a position without the change logic (a caller that must not stop the running work).
void SetSliderPositionQuiet(PanelState& panel, Slider slider, int position);

// The progress reporter: drives the status bar, the task-bar button and the stop-at-percentage test.
void ReportProgress(StyleContext& ctx, int current, int total, int pass, int passes);
// Shows a work picture in the panel's preview image with the spinner and, for percent >= 0, the percentage.
void ShowPreviewProgress(StyleContext& ctx, const Bitmap& work, int percent);
// The stop-at-percentage handler of the main window.
void PercentTimerTimer(StyleContext& ctx);

// A context for tests and silent runs: owns its state and assets, pumps nothing.
class HeadlessAssets : public AssetSource {
public:
    const Bitmap* find(std::string_view name) const override;
    Bitmap* writable(std::string_view name) override;
    void add(const QString& name, Bitmap picture);

private:
    std::vector<std::pair<QString, Bitmap>> pictures_;
};

struct HeadlessContext {
    PanelState panel;
    MainState main;
    RunFlags flags;
    HeadlessAssets assets;
    ProgressSink sink;
    Views views;
    StyleContext ctx{panel, main, flags, assets, sink, views};
    HeadlessContext() = default;
    HeadlessContext(const HeadlessContext&) = delete;
    HeadlessContext& operator=(const HeadlessContext&) = delete;
};

}  // namespace toolkit
