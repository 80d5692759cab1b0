// The tools that take the views' mouse events before panning does: the retouch brush on the result
// view first, then the crop tool on either view.
#include <QMouseEvent>

#include "mainwindow/commands.h"
#include "mainwindow/crop_tool.h"
#include "mainwindow/main_window.h"
#include "mainwindow/retouch_brush.h"

namespace mainwindow {

bool MainWindow::viewToolEvent(bool resultView, QEvent* event) {
    const QEvent::Type t = event->type();
    if (t == QEvent::Leave) {
        if (resultView) retouchBrush_->mouseLeft();
        return false;
    }
    const bool press = t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick;
    if (!press && t != QEvent::MouseMove && t != QEvent::MouseButtonRelease) return false;
    auto* me = static_cast<QMouseEvent*>(event);
    const QPoint position = me->position().toPoint();
    if (resultView) {
        if (press && retouchBrush_->mouseDown(position)) return true;
        if (t == QEvent::MouseMove && retouchBrush_->mouseMove(position, me->buttons())) return true;
        if (t == QEvent::MouseButtonRelease && retouchBrush_->mouseUp(position)) return true;
    }
    if (press) return cropTool_->mouseDown(resultView, position);
    if (t == QEvent::MouseMove) return cropTool_->mouseMove(resultView, position);
    return cropTool_->mouseUp(resultView, position);
}

void MainWindow::closeRetouchWindow() {
    if (ctx.main.ManualBrushActive) {
        retouchBrush_->Button4Click();  // switches the mode off and closes the window
        return;
    }
    if (QWidget* form = commands_->window(QStringLiteral("Form13")); form && form->isVisible()) form->close();
}

}  // namespace mainwindow
