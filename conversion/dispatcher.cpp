#include "conversion/dispatcher.h"

#include <exception>

#include "conversion/frame_renderers.h"
#include "styles/work_bounds.h"
#include "toolkit/numbers.h"
#include "toolkit/vector_state.h"

namespace conversion {

namespace {

// The renderers as a conversion calls them: zoom and layout go through the conversion's host.
class ConversionFrameViews : public FrameViews {
public:
    explicit ConversionFrameViews(ConversionHost& host) : host_(host) {}
    void setViewZoom(int percent) override { host_.setViewZoom(percent); }
    void centerImages() override { host_.centerImages(); }

private:
    ConversionHost& host_;
};

// A run whose pictures would be out of all proportion to the source is refused before any of them
// exists, and ends as a run that ran out of memory does: the memory message, no finishing step, and a
// batch stops after this file without saving it.
void refuseRun(toolkit::StyleContext& ctx, ConversionHost& host) {
    toolkit::ReportProgress(ctx, 101, 100, 1, 1);
    ctx.processMessages();
    ctx.main.Busy = false;
    ctx.flags.BatchCancelled = true;
    host.showMessage(QString::fromUtf8(toolkit::kNotEnoughMemoryMessage));
    ctx.views.refreshResult();
}

}  // namespace

void ConversionHost::shadeEdges(toolkit::Bitmap& result) {
    ConversionFrameViews views(*this);
    FrameRenderer(ctx_, views).ShadeEdges(result);
}

void ConversionHost::addFrame(toolkit::Bitmap& result, int kind) {
    ConversionFrameViews views(*this);
    FrameRenderer(ctx_, views).AddFinishingFrame(result, kind);
}

QString ConversionHost::styleName() const {
    const styles::StyleRow* row = styles::FindStyle(ctx_.panel.StyleIndex);
    return row ? QString::fromUtf8(row->name) : QString();
}

bool Timer1Timer(toolkit::StyleContext& ctx, ConversionHost& host) {
    if (ctx.flags.AbortRequested || ctx.panel.PreviewStyle != 0) return false;
    host.disarmConversionTimer();
    const int savedZoom = host.viewZoom();
    const styles::StyleRow* row = styles::FindStyle(ctx.panel.StyleIndex);
    ctx.main.RunEndedByStyle = false;
    try {
        if (row && row->fullRun && !styles::RunFitsInMemory(*row, ctx, ctx.main.Image1.image().size())) {
            refuseRun(ctx, host);
        } else if (row && row->fullRun) {
            toolkit::CleanVectorState();  // the events handled before may have left them in use
            row->fullRun(ctx, host);
        } else {
            ctx.processMessages();
            ctx.main.Busy = false;
            host.SilentRun = false;
        }
    } catch (const std::exception& e) {
        ctx.main.Busy = false;
        host.SilentRun = false;
        host.showMessage(QString::fromLocal8Bit(e.what()));
        return true;
    }
    host.setViewZoom(savedZoom);
    host.refreshViews();
    ctx.main.Busy = false;
    host.NewPictureLoaded = false;
    host.saveResultSnapshot();
    host.setResultLabel(host.styleName() + QStringLiteral("   "));
    host.SilentRun = false;
    return true;
}

}  // namespace conversion
