// The main window's keys, the mouse wheel, and the glide of the pictures after a fast drag.
#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QScopedValueRollback>

#include "languages/text_table.h"
#include "mainwindow/commands.h"
#include "mainwindow/main_window.h"
#include "platform/questions.h"

namespace mainwindow {

namespace {

bool isNumpadPlus(int key, Qt::KeyboardModifiers m) { return key == Qt::Key_Plus && (m & Qt::KeypadModifier); }
bool isNumpadMinus(int key, Qt::KeyboardModifiers m) { return key == Qt::Key_Minus && (m & Qt::KeypadModifier); }

}  // namespace

void MainWindow::FormKeyDown(int key, Qt::KeyboardModifiers shift) {
    // Esc always reaches the stop question, also while a held zoom key blocks every other key: a run
    // started with plus held must stay stoppable.
    if (key == Qt::Key_Escape) {
        if (ctx.main.Busy && !batchWindowVisible()) escapeStopQuestion();
        return;
    }
    // The keyboard's repeat of a held zoom key does nothing, and no other key acts until its release.
    if (ZoomKeyHeld) return;
    if (isNumpadPlus(key, shift) || isNumpadMinus(key, shift)) {
        if (ctx.main.Busy) return;
        ZoomKeyHeld = true;
        ZoomDirection = isNumpadPlus(key, shift) ? 3 : 1;
        AccelTimer.setInterval(0);
        Timer3.setInterval(25);
        return;
    }
    if (key == Qt::Key_Insert && !ctx.main.Busy) {
        hide();
        if (QWidget* panel = commands_->window(QStringLiteral("Form4"))) panel->hide();
        QCoreApplication::processEvents();
        Commands& c = *commands_;
        if (c.Carbon1->isChecked())
            Obsidian1Click();
        else if (c.Obsidian1->isChecked())
            Slate1Click();
        else if (c.Slate1->isChecked())
            Light2Execute();
        else
            Carbon1Click();
        QCoreApplication::processEvents();
        show();
    }
}

void MainWindow::FormKeyUp(int key, Qt::KeyboardModifiers shift) {
    if (isNumpadPlus(key, shift) || isNumpadMinus(key, shift)) {
        if (ctx.main.Busy) return;
        ZoomKeyHeld = false;
        Timer3.setInterval(0);  // the repeat count keeps its value: the next press goes on from it
        return;
    }
    switch (key) {
        case Qt::Key_Right: slideDivider(true); break;
        case Qt::Key_Left: slideDivider(false); break;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Space:
            SplitterOffset = 0;
            FormResize();
            break;
        case Qt::Key_End:
            if (ctx.main.Busy) return;
            SaveParametersInFilename = !SaveParametersInFilename;
            platform::ShowMessage(nullptr, SaveParametersInFilename ? QStringLiteral("Long filenames ON")
                                                                    : QStringLiteral("Long filenames OFF"));
            break;
        default: break;
    }
}

void MainWindow::slideDivider(bool toRight) {
    const int cw = width(), half = cw / 2 - 10;
    // The sweep: a double line steps across the growing view, 75 pixels at a time.
    PictureView* view = toRight ? ScrollBox2 : ScrollBox1;
    auto* line = new QFrame(view);
    line->setStyleSheet(QStringLiteral("background: black; border-left: 1px solid white;"));
    line->resize(2, Image1->parentWidget()->height());
    line->show();
    if (toRight) {
        for (int k = SplitterOffset / 75; k >= -half / 75; --k) {
            line->move(ScrollBox2->width() - (half + 75 * k) - 1, 0);
            ScrollBox2->repaint();
        }
        SplitterOffset = 10 - cw / 2;
    } else {
        for (int k = SplitterOffset / 75; k <= half / 75; ++k) {
            line->move(half - 75 * k, 0);
            ScrollBox1->repaint();
        }
        SplitterOffset = half;
    }
    delete line;
    FormResize();
    QCoreApplication::processEvents();
}

void MainWindow::FormMouseWheel(int delta) {
    const bool forward = delta > 0;
    if (ctx.main.ManualBrushActive) {
        Commands& c = *commands_;
        if (c.brushSize && c.setBrushSize) {
            const int size = c.brushSize();
            c.setBrushSize(forward ? std::max(5, size - 5) : std::min(199, size + 5));
        }
        return;
    }
    if (ctx.main.Busy || delta == 0) return;
    setZoom(zoom() + (forward ? 2 : -2));
}

void MainWindow::AccelTimerTimer() {
    // A tick that falls due while the previous one pumps events is skipped, not run inside it.
    if (MouseDragging || TextDragging || inAccelTimer_) return;
    const QScopedValueRollback<bool> guard(inAccelTimer_, true);
    if (std::abs(PanVelocityX) <= 1 && std::abs(PanVelocityY) <= 1) AccelTimer.setInterval(0);
    Image1->move(Image1->x() + PanVelocityX, Image1->y() + PanVelocityY);
    Image2->move(Image2->x() + PanVelocityX, Image2->y() + PanVelocityY);
    BoundImages();
    refreshViews();
    QCoreApplication::processEvents();
    PanVelocityX = PanVelocityX * 85 / 100;
    PanVelocityY = PanVelocityY * 85 / 100;
}

}  // namespace mainwindow
