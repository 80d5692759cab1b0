// The double-click full-screen preview of either picture: the geometry on the primary monitor, the
// resampled and sharpened copy made from the full-resolution picture, and the flags the full-screen
// window reads; and the same window as the veil over the main window while a picture opens.
#include "mainwindow/full_screen.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <cmath>

#include "languages/fullscreen_window.h"
#include "mainwindow/commands.h"
#include "mainwindow/main_window.h"
#include "toolkit/filters.h"
#include "toolkit/resample.h"

namespace mainwindow {

QRect FullScreenGeometry(int cw, int ch, int W, int H) {
    // A control of no height has no proportions: treat it as one pixel high.
    const double a = double(std::max(cw, 1)) / std::max(ch, 1);
    const double b = double(W) / std::max(H, 1);
    if (std::abs(b - a) < 0.2) return QRect(0, 0, W, H);
    const int perHundredHigh = int(std::floor(100 / a));  // height per 100 of width
    const int perHundredWide = int(std::floor(100 * a));  // width per 100 of height
    int width, height, left = 0, top = 0;
    if (cw > ch) {
        width = W;
        height = perHundredHigh * width / 100;
        top = (H - height) / 2;
        if (height > H) {
            height = H;
            width = perHundredWide * height / 100;
            top = 0;
            left = (W - width) / 2;
        }
    } else {
        height = H;
        width = perHundredWide * height / 100;
        left = (W - width) / 2;
        if (width > W) {
            width = W;
            height = perHundredHigh * width / 100;
            top = (H - height) / 2;
            left = 0;
        }
    }
    return QRect(left, top, width, height);
}

languages::FullScreenForm* MainWindow::fullScreenWindow() const {
    return dynamic_cast<languages::FullScreenForm*>(commands_->window(QStringLiteral("Form7")));
}

void MainWindow::Image1DblClick() {
    if (ctx.main.Busy) return;
    // The panel stops floating above other windows, so that it cannot cover the preview.
    if (panelVisible())
        if (QWidget* p = commands_->window(QStringLiteral("Form4"))) {
            const bool shown = p->isVisible();
            p->setWindowFlag(Qt::WindowStaysOnTopHint, false);
            if (shown) p->show();
        }
    showFullScreenPreview(ctx.main.Image1, Image1->size());
}

void MainWindow::Image2DblClick() {
    if (ctx.main.Busy || ctx.main.ManualBrushActive) return;
    Image2->setToolTip(QString());
    ResultHintEnabled = false;
    showFullScreenPreview(ctx.main.Image2, Image2->size());
}

void MainWindow::showFullScreenPreview(const toolkit::Bitmap& picture, QSize control) {
    languages::FullScreenForm* form = fullScreenWindow();
    // 1. The first press of the double-click may have started a drag.
    MouseDragging = false;
    TextDragging = false;
    if (!form || picture.isEmpty()) return;
    form->setCursor(Qt::ArrowCursor);
    // 2, 3. The window takes the primary monitor.
    QCoreApplication::processEvents();
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect monitor = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    form->setGeometry(monitor);
    // 4..7. The picture's place on it.
    const QRect place = FullScreenGeometry(control.width(), control.height(), monitor.width(), monitor.height());
    // 8. The copy shown, from the full-resolution picture.
    toolkit::Bitmap work(std::max(1, place.width()), std::max(1, place.height()), toolkit::PixelFormat::pf24bit);
    toolkit::Bitmap source;
    source.assign(picture);
    if (source.pixelFormat() != toolkit::PixelFormat::pf24bit) source.setPixelFormat(toolkit::PixelFormat::pf24bit);
    toolkit::SmoothResize(source, work);
    toolkit::Sharpen3x3(work);
    form->Image1->setGeometry(place);
    form->setPicture(work.image());
    // 9. Shown in front, fully opaque.
    form->Image1->show();
    FullScreenShown = true;
    form->setWindowOpacity(1.0);
    form->showFullScreenPicture();
}

void MainWindow::prepareVeil() {
    languages::FullScreenForm* form = fullScreenWindow();
    if (!form) return;
    form->setGeometry(frameGeometry());
    form->Image1->hide();
    form->setWindowOpacity(128.0 / 255.0);
    form->Image2->show();
    QCoreApplication::processEvents();
}

void MainWindow::showVeil() {
    if (languages::FullScreenForm* form = fullScreenWindow()) {
        form->showInPlace();
        form->repaint();
    }
}

void MainWindow::hideVeil() {
    if (languages::FullScreenForm* form = fullScreenWindow()) {
        form->Image2->hide();
        form->hide();
    }
}

}  // namespace mainwindow
