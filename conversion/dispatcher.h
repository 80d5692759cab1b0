// The conversion dispatcher: runs one style at full size once no stop request and no preview is
// pending, then stores the result in the history.
#pragma once

#include <QString>

#include "conversion/finalize.h"
#include "styles/registry.h"

namespace conversion {

// The main window as the dispatcher and the run methods see it. Defaults suit a run with no window.
class ConversionHost : public styles::RunHost, public FinishingHost {
public:
    explicit ConversionHost(toolkit::StyleContext& ctx) : ctx_(ctx) {}
    void finalize() override { Finalize(ctx_, *this); }
    void centerImages() override {}
    // Frame kinds 2, 3, 4 and 6 and the edge shade, drawn by the frames window's renderers.
    void shadeEdges(toolkit::Bitmap& result) override;
    void addFrame(toolkit::Bitmap& result, int kind) override;

    // The conversion timer.
    virtual void disarmConversionTimer() {}
    // The view zoom slider.
    virtual int viewZoom() const { return zoom_; }
    virtual void setViewZoom(int z) { zoom_ = z; }
    virtual void refreshViews() {}
    // Stores a snapshot of the result in the undo history.
    virtual void saveResultSnapshot() {}
    // The result status label.
    virtual void setResultLabel(const QString&) {}
    // The name of the current style as the panel's style box shows it.
    virtual QString styleName() const;

    bool SilentRun = false;
    bool NewPictureLoaded = false;

protected:
    toolkit::StyleContext& ctx_;

private:
    int zoom_ = 100;
};

// One tick of the conversion timer. Returns false (and stays armed) while AbortRequested is raised or a
// preview is drawing; otherwise disarms, runs the style of StyleIndex (nothing for an index outside
// 0..30, the memory message for a source its run would need too much for, styles/work_bounds.h),
// restores the view zoom, clears Busy, stores a result snapshot and names the style in the result
// label, and returns true. An error escaping the run method is shown as a message and ends the
// tick without the snapshot, as the window's default error handling would.
bool Timer1Timer(toolkit::StyleContext& ctx, ConversionHost& host);

}  // namespace conversion
