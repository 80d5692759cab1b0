// The commands that change the source picture, or both pictures, without a drawing style: swapping
// source and result, quarter turns, automatic contrast, inverting, and the resampling of both
// pictures that the resize window uses.
#include <QApplication>
#include <QLabel>
#include <QSlider>
#include <exception>

#include "mainwindow/commands.h"
#include "mainwindow/main_window.h"
#include "panel/parameter_panel.h"
#include "pictures/picture_io.h"
#include "platform/questions.h"
#include "toolkit/colour.h"
#include "toolkit/filters.h"
#include "toolkit/median.h"
#include "toolkit/resample.h"
#include "toolkit/rotate.h"

namespace mainwindow {

namespace {

// The hourglass while a command works; the default cursor returns however the scope ends.
struct WaitCursor {
    // Qt stacks override cursors, so each constructor's set is matched by exactly one restore in
    // the destructor, including when an exception leaves the scope.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Gives the registered window only while it shows. An unregistered name and a hidden window both
// give null, so callers close, and later reopen, only what the user had open.
QWidget* visibleWindow(Commands& c, const char* form) {
    QWidget* w = c.window(QLatin1String(form));
    return w && w->isVisible() ? w : nullptr;
}

}  // namespace

// Does nothing when no panel window is registered under Form4.
void MainWindow::setPanelZoomSlider(int position) {
    if (auto* p = qobject_cast<panel::ParameterPanel*>(commands_->window(QStringLiteral("Form4"))))
        p->trackBar6()->setValue(position);
}

// ---------------------------------------------------------------------------------------------
// Swap

void MainWindow::swapimages() {
    toolkit::MainState& m = ctx.main;
    if (m.Busy) return;
    // The swap is done at zoom 100, so the views follow the pictures' own sizes; the user's zoom
    // is put back near the end.
    const int remembered = zoom();
    setZoom(100);
    followPictureSize();
    // The former result is copied out and brought to 24 bits per pixel, so the new source leaves
    // here in that format; the new result keeps the former source's format.
    toolkit::Bitmap formerResult;
    formerResult.assign(m.Image2);
    if (formerResult.pixelFormat() != toolkit::PixelFormat::pf24bit)
        formerResult.setPixelFormat(toolkit::PixelFormat::pf24bit);
    // The source is copied into the result before the move overwrites it; the other order would
    // lose the source.
    m.Image2.assign(m.Image1);
    m.Image1 = std::move(formerResult);
    Image1->pictureChanged();
    Image2->pictureChanged();
    Image1->setAutoSize(false);
    Image2->setAutoSize(false);
    CenterImages();
    setSourceSizeFields();
    Label1->setText(statusText(PictureName));
    // The swap counts as a new picture, so the result's style label and name are cleared.
    NewPictureLoaded = true;
    Label4->clear();
    ResultStyleName.clear();
    // Both sides go into the history, source (1) before result (2).
    SaveToHistory(1);
    SaveToHistory(2);
    setZoom(remembered);
    toolkit::PanelState& p = ctx.panel;
    // Panning and crop start again from the top-left corner, with the panel's preview back at
    // slider position 25 and zoom 100.
    p.PanMouseX = p.PanMouseY = p.CropLeft = p.CropTop = 0;
    setPanelZoomSlider(25);
    p.PreviewZoom = 100;
}

// Repeats the panel reset that swapimages makes, then resets the preview crop with 200, sets the
// panel timer interval to 500 and hides the panel's icons.
void MainWindow::Swap1Click() {
    if (ctx.main.Busy) return;
    swapimages();
    ctx.panel.PreviewZoom = 100;
    setPanelZoomSlider(25);
    resetPreviewCrop(200);
    ctx.panel.Timer1Interval = 500;
    ctx.panel.setIconsVisible(false);
}

// ---------------------------------------------------------------------------------------------
// Quarter turns

namespace {

// Asks the add-text window itself when it is registered; otherwise it uses the flag, which the
// text host sets through textWindowShown.
bool textWindowShown(Commands& c, bool flag) {
    QWidget* text = c.window(QStringLiteral("Form9"));
    return text ? text->isVisible() : flag;
}

}  // namespace

static void rotateBoth(MainWindow& w, int angle) {
    toolkit::MainState& m = w.ctx.main;
    // An open brush window (Form13) is closed, and both views are hidden while their pictures
    // change.
    if (QWidget* brush = visibleWindow(w.commands(), "Form13")) brush->close();
    w.Image1->hide();
    w.Image2->hide();
    try {
        // Both turns are made before either picture changes, so a failure leaves the pair as it was.
        toolkit::Bitmap source, result;
        source.assign(m.Image1);
        result.assign(m.Image2);
        toolkit::RotateBitmap90(source, angle);
        toolkit::RotateBitmap90(result, angle);
        m.Image1 = std::move(source);
        m.Image2 = std::move(result);
    } catch (const std::exception& e) {
        // On failure the views come back with their untouched pictures and the error is shown; no
        // size or history changes.
        w.Image1->show();
        w.Image2->show();
        platform::ShowMessage(&w, QString::fromUtf8(e.what()));
        return;
    }
    // The views size themselves to the turned pictures for a moment, so the stored sizes can be
    // read from them. Then they go back to a fixed size.
    w.Image1->setAutoSize(true);
    w.Image2->setAutoSize(true);
    w.Image1->pictureChanged();
    w.Image2->pictureChanged();
    m.SourceWidth = w.Image1->width();
    m.SourceHeight = w.Image1->height();
    m.ResultWidth = w.Image2->width();
    m.ResultHeight = w.Image2->height();
    w.Image1->setAutoSize(false);
    w.Image2->setAutoSize(false);
    w.TrackBar3Change();
    w.CenterImages();
    w.Image1->show();
    w.Image2->show();
    w.refreshViews();
}

void MainWindow::Rotateright1Click() {
    // Refused while a conversion runs or the add-text window shows. Only the sign of the angle
    // differs between the two commands.
    if (ctx.main.Busy || textWindowShown(*commands_, AddTextWindowVisible)) return;
    rotateBoth(*this, 90);
}

void MainWindow::Rotateleft1Click() {
    if (ctx.main.Busy || textWindowShown(*commands_, AddTextWindowVisible)) return;
    rotateBoth(*this, -90);
}

// ---------------------------------------------------------------------------------------------
// Automatic contrast and inverting

void MainWindow::Automaticcontrast1Click() {
    toolkit::MainState& m = ctx.main;
    if (m.Busy) return;
    // Busy stays set for the whole run, so the commands that return on Busy do nothing meanwhile.
    // Both the failure path and the success path clear it.
    m.Busy = true;
    {
        WaitCursor wait;
        try {
            // The three filters work on a copy with the fixed arguments 0.2 and 20. The source is
            // replaced only if all of them succeed.
            toolkit::Bitmap work;
            work.assign(m.Image1);
            toolkit::EqualizeHistogram(work, 0.2f);
            toolkit::LocalContrastSharpen(work, work, 20);
            toolkit::BoostColoursHLS(work, work);
            m.Image1 = std::move(work);
        } catch (const std::exception& e) {
            m.Busy = false;
            platform::ShowMessage(this, QString::fromUtf8(e.what()));
            return;
        }
        Image1->pictureChanged();
        m.Busy = false;
    }
    // Only the source goes into the history. If the panel shows, its timer interval becomes 100.
    SaveToHistory(1);
    if (panelVisible()) ctx.panel.Timer1Interval = 100;
}

// Inverts both pictures in place, with no Busy check and no history entry; Invert1Execute adds
// both.
void MainWindow::NegativeImages() {
    toolkit::InvertBitmap(ctx.main.Image1);
    toolkit::InvertBitmap(ctx.main.Image2);
    Image1->pictureChanged();
    Image2->pictureChanged();
}

void MainWindow::Invert1Execute() {
    if (ctx.main.Busy) return;
    NegativeImages();
    SaveToHistory(1);
    SaveToHistory(2);
    ctx.panel.Timer1Interval = 500;
}

// ---------------------------------------------------------------------------------------------
// Resampling both pictures

void MainWindow::resizesource(int width, int height) {
    toolkit::MainState& m = ctx.main;
    // An open add-text window is closed for the resample and shown again at the end, whether or
    // not the resize worked.
    QWidget* text = visibleWindow(*commands_, "Form9");
    if (text) text->close();
    // A width or height of 1 or less changes no picture; it only reopens the text window.
    if (width > 1 && height > 1) {
        // Pending events are handled first, so the closed window is gone before the resample
        // starts.
        QCoreApplication::processEvents();
        try {
            // A typed size is checked before its pixels exist; both pictures are made before either
            // is replaced, so a refused or failed size leaves the pair as it was.
            pictures::CheckPictureSize(width, height);
            toolkit::Bitmap source(width, height), result(width, height);
            toolkit::SmoothResize(m.Image1, source);
            toolkit::SmoothResize(m.Image2, result);
            m.Image1 = std::move(source);
            m.Image2 = std::move(result);
        } catch (const std::exception& e) {
            platform::ShowMessage(this, QString::fromUtf8(e.what()));
            // A zero width skips the refresh below.
            width = height = 0;
        }
        if (width > 1) {
            Image1->pictureChanged();
            Image2->pictureChanged();
            // Both pictures now have the same size, so the source's dimensions serve for the
            // result too.
            m.SourceWidth = m.ResultWidth = m.Image1.width();
            m.SourceHeight = m.ResultHeight = m.Image1.height();
            // The callers show the views at the pictures' own size, so the view's width is the
            // picture's.
            const int w = m.Image1.width();
            // Example: a width of 640 gives a crop left of 640/2 - 100 = 220. Widths of 200 or
            // less start at 0.
            ctx.panel.CropLeft = w > 200 ? w / 2 - 100 : 0;
            ctx.panel.CropTop = 0;
            if (!OpenPictureDialog1FileName.isEmpty()) Label1->setText(statusText(OpenPictureDialog1FileName));
            CenterImages();
            if (panelVisible()) ctx.panel.Timer1Interval = 500;
        }
    }
    if (text) {
        text->show();
        // The text window is told the result's size, new or unchanged, but only when that callback
        // is set.
        if (resetTextWindowPosition) resetTextWindowPosition(m.ResultWidth, m.ResultHeight);
    }
}

}  // namespace mainwindow
