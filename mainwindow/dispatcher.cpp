/*
 * Runs the conversion of the style chosen on the panel when the conversion timer fires.
 * Timer1Timer looks up the panel's style row and runs its full run inside a try block. It then
 * restores the zoom the view had before the run, stores a result snapshot and labels the result
 * with the name that ConversionHost::styleName reads from the same row.
 */
#include "mainwindow/dispatcher.h"

#include <exception>

#include "toolkit/vector_state.h"

namespace mainwindow {

QString ConversionHost::styleName() const {
    const styles::StyleRow* row = styles::FindStyle(ctx_.panel.StyleIndex);
    return row ? QString::fromUtf8(row->name) : QString();
}

bool Timer1Timer(toolkit::StyleContext& ctx, ConversionHost& host) {
    // Returning false means nothing ran. Every other path returns true, including a run that
    // threw.
    if (ctx.flags.AbortRequested || ctx.panel.PreviewStyle != 0) return false;
    host.disarmConversionTimer();
    const int savedZoom = host.viewZoom();
    const styles::StyleRow* row = styles::FindStyle(ctx.panel.StyleIndex);
    ctx.main.RunEndedByStyle = false;
    try {
        // An unknown style index or a row without a full run only pumps events and clears the busy
        // flags. It still falls through to the zoom restore, the snapshot and the label below.
        if (row && row->fullRun) {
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
        // After a failure the saved zoom is not restored and no snapshot or label is written.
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

}  // namespace mainwindow
