/*
 * Each WindowConversionHost request is passed straight to the MainWindow, so the conversion code
 * reaches zoom, layout, history and messages only through this host. The rest of the file is the
 * main window's stopping of a run: cancelCommand and escapeStopQuestion set
 * ctx.flags.AbortRequested, and the stop marker is a cursor dragged along Panel2 whose position
 * becomes the percentage shown in StopPercentEdit and kept in ctx.main.progress.
 */
#include "mainwindow/conversion.h"

#include <QApplication>
#include <QLabel>

#include "languages/text_table.h"
#include "mainwindow/main_window.h"
#include "platform/questions.h"

namespace mainwindow {

// The zoom goes to 100 before the views follow the picture size, so they take that size at the
// natural scale.
void WindowConversionHost::prepareNaturalSize() {
    window_.setZoom(100);
    window_.followPictureSize();
}

void WindowConversionHost::centerImages() { window_.CenterImages(); }

void WindowConversionHost::showMessage(const QString& text) { platform::ShowMessage(&window_, text); }

void WindowConversionHost::disarmConversionTimer() { window_.Timer1.setInterval(0); }

int WindowConversionHost::viewZoom() const { return window_.zoom(); }

void WindowConversionHost::setViewZoom(int zoom) { window_.setZoom(zoom); }

void WindowConversionHost::refreshViews() { window_.refreshViews(); }

// History slot 2 is the result view's, as the crop tool's SaveToHistory(resultView ? 2 : 1) also
// shows.
void WindowConversionHost::saveResultSnapshot() { window_.SaveToHistory(2); }

void WindowConversionHost::setResultLabel(const QString& text) { window_.Label4->setText(text); }

// An empty name from the panel falls back to the base host's style name.
QString WindowConversionHost::styleName() const {
    const QString shown = window_.panelStyleName();
    return shown.isEmpty() ? conversion::ConversionHost::styleName() : shown;
}

// batchVisible is a callable that may not be set yet; while unset, the batch window counts as
// hidden.
bool WindowConversionHost::batchVisible() const { return window_.batchVisible && window_.batchVisible(); }

// ---------------------------------------------------------------------------------------------
// Cancel and stop-at-percentage

bool MainWindow::cancelCommand() {
    const bool batch = batchVisible && batchVisible();
    const bool script = scriptVisible && scriptVisible();
    bool ok = true;
    // The question is asked only when neither the batch nor the script window shows; those runs
    // stop without asking.
    if (!batch && !script)
        ok = platform::AskOkCancel(nullptr, Canceloperation1->text(), languages::Texts().MsgStopProcess,
                                   platform::QuestionIcon::Question) == platform::Answer::Ok;
    if (ok) {
        ctx.flags.AbortRequested = true;
        ctx.main.progress.MainMenuAttached = false;
        ctx.main.progress.ActionMainMenuBar1Visible = true;
        toolkit::ReportProgress(ctx, 101, 100, 1, 1);
        showProgress(ctx.main.progress);
        // Outside a batch, the panel is shown again after the abort.
        if (!batch) showPanel();
        return true;
    }
    // Cancel clears the abort request and also puts the stop marker back at 100, unlike
    // escapeStopQuestion.
    ctx.flags.AbortRequested = false;
    resetStopMarker();
    return false;
}

// Esc's own copy of the question: it asks also while the script window shows (the pause window
// passes Esc on), and Cancel leaves everything as it was, the stop marker included.
void MainWindow::escapeStopQuestion() {
    if (platform::AskOkCancel(nullptr, Canceloperation1->text(), languages::Texts().MsgStopProcess,
                              platform::QuestionIcon::Question) != platform::Answer::Ok)
        return;
    ctx.flags.AbortRequested = true;
    showPanel();
}

void MainWindow::resetStopMarker() {
    ctx.main.progress.StopPercentEditCaption = QStringLiteral("100");
    StopPercentEdit->setText(QStringLiteral("100"));
    const int w = Panel2->width();
    // Since w * 100 / 100 is w, the smaller value is w - 15: for a width of 300 the cursor sits at
    // 285 and the edit at 305, and StopCursorMouseMove turns 285 back into (285 + 15) * 100 / 300
    // = 100.
    const int left = std::min(w * 100 / 100 - 10, w - 15);
    StopCursor->move(left, -2);
    StopCursor->raise();
    StopPercentEdit->move(left + 20, StopPercentEdit->y());
}

void MainWindow::StopCursorMouseDown() { StopCursorDragging = true; }

void MainWindow::StopCursorMouseUp() { StopCursorDragging = false; }

// The cursor follows the mouse only between StopCursorMouseDown and StopCursorMouseUp.
void MainWindow::StopCursorMouseMove(int x) {
    if (!StopCursorDragging) return;
    const int w = Panel2->width();
    int left = x - 10;
    // The upper bound is checked first, so the lower bound wins if the two cross on a narrow
    // panel.
    if (left > w - 15) left = w - 15;
    if (left < Panel2->x() - 5) left = Panel2->x() - 5;
    StopCursor->move(left, StopCursor->y());
    StopPercentEdit->move(left + 20, StopPercentEdit->y());
    // For a width of 300 and x = 160, left is 150 and the percentage is 165 * 100 / 300 = 55; a
    // zero width gives 100.
    const QString percent = QString::number(w > 0 ? (left + 15) * 100 / w : 100);
    StopPercentEdit->setText(percent);
    ctx.main.progress.StopPercentEditCaption = percent;
}

}  // namespace mainwindow
