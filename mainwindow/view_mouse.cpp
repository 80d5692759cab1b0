// The mouse on the two pictures: a left drag pans both together (and may leave them gliding), a press
// on the add-text window's text drags that text on the result, a right click opens the view's pop-up
// menu, and the result picture's cursor and hint follow the pointer.
#include <QMenu>

#include "mainwindow/commands.h"
#include "mainwindow/main_window.h"
#include "tools/text/text_window.h"

namespace mainwindow {

namespace {


}  // namespace

void MainWindow::panStep(QPoint g) {
    const int dx = LastMouseX - g.x(), dy = LastMouseY - g.y();
    Image1->move(Image1->x() - dx, Image1->y() - dy);
    Image2->move(Image2->x() - dx, Image2->y() - dy);
    PanVelocityX = -2 * dx;
    PanVelocityY = -2 * dy;
    BoundImages();
    LastMouseX = g.x();
    LastMouseY = g.y();
    refreshViews();
}

void MainWindow::scrollAtResultEdges(QPoint c) {
    const int W = ScrollBox2->width(), H = ScrollBox2->height();
    int dx = 0, dy = 0;
    if (c.x() < 10 && Image2->x() < 0) dx = 4;
    if (c.x() > W - 10 && Image2->x() + Image2->width() > W) dx = -4;
    if (c.y() < 10 && Image2->y() < 0) dy = 4;
    if (c.y() > H - 10 && Image2->y() + Image2->height() > H) dy = -4;
    if (dx == 0 && dy == 0) return;
    Image1->move(Image1->x() + dx, Image1->y() + dy);
    Image2->move(Image2->x() + dx, Image2->y() + dy);
    refreshViews();
}

void MainWindow::Image1MouseDown(Qt::MouseButton button, QPoint g) {
    if (FullScreenShown) return;
    if (button == Qt::LeftButton) MouseDragging = true;
    PanVelocityX = PanVelocityY = 0;
    LastMouseX = g.x();
    LastMouseY = g.y();
    if (button == Qt::RightButton && !ctx.main.Busy) commands_->PopupActionBar1->popup(g);
}

void MainWindow::Image1MouseMove(QPoint g) {
    if (ctx.main.DrawingFrame) return;
    if (MouseDragging) panStep(g);
}

void MainWindow::Image1MouseUp() {
    MouseDragging = false;
    if (std::abs(PanVelocityX) > 10 && std::abs(PanVelocityY) > 10) AccelTimer.setInterval(100);
}

void MainWindow::Image2MouseDown(Qt::MouseButton button, QPoint g, QPoint viewPos) {
    if (FullScreenShown) return;
    Image2->setToolTip(QString());
    ResultHintEnabled = false;
    // The retouch brush takes the left button for its strokes.
    if (button == Qt::LeftButton && !ctx.main.ManualBrushActive) {
        MouseDragging = true;
        PanVelocityX = PanVelocityY = 0;
        LastMouseX = g.x();
        LastMouseY = g.y();
    }
    tools::AddTextWindow* text = textWindow();
    const int z = std::max(1, zoom());
    if (MouseDragging && button == Qt::LeftButton && text && text->isVisible() &&
        text->model().insideText(viewPos.x() * 100 / z, viewPos.y() * 100 / z)) {
        MouseDragging = false;
        TextDragging = true;
        text->grabText();
    }
    if (button == Qt::RightButton && !ctx.main.Busy) commands_->PopupActionBar2->popup(g);
}

void MainWindow::Image2MouseMove(QPoint g, QPoint viewPos) {
    if (ctx.main.DrawingFrame) return;
    Image2->setToolTip(ResultHintEnabled && !ctx.main.Busy ? Image2Hint : QString());
    tools::AddTextWindow* text = textWindow();
    const int z = std::max(1, zoom());
    const int px = viewPos.x() * 100 / z, py = viewPos.y() * 100 / z;
    if (TextDragging) {
        if (text) {
            // The text's centre follows the cursor; the window redraws its preview as its scroll bars move.
            const QSize box = text->model().textBox();
            text->moveTextTo(px - box.width() / 2, py - box.height() / 2);
        }
        scrollAtResultEdges(ScrollBox2->mapFromGlobal(g));
        ScrollBox1->update();
    } else if (MouseDragging) {
        panStep(g);
    } else if (!ctx.main.ManualBrushActive) {
        const bool overText = text && text->isVisible() && text->model().insideText(px, py);
        Image2->setCursor(overText ? Qt::SizeAllCursor : Qt::OpenHandCursor);
    }
}

void MainWindow::Image2MouseUp() {
    MouseDragging = false;
    TextDragging = false;
    if (ctx.main.Busy || ctx.panel.PreviewStyle != 0) return;
    if (ctx.main.ManualBrushActive) return;
    if (std::abs(PanVelocityX) > 7 && std::abs(PanVelocityY) > 7) AccelTimer.setInterval(100);
}

void MainWindow::Timer2Timer() {
    Timer2.setInterval(0);
    FullScreenShown = false;
    MouseDragging = false;
    TextDragging = false;
}

}  // namespace mainwindow
