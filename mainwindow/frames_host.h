// The main window's side of the frames window: the host the window and its renderers call, and the
// window's creation at start-up.
#pragma once

#include <memory>

#include "toolkit/context.h"

class QWidget;

namespace mainwindow {

class MainWindow;

// Creates the frames window (Form5) as a tool window of the main window, registered with its commands
// and following its window styles.
std::unique_ptr<QWidget> CreateFramesWindow(MainWindow& main, toolkit::StyleContext& ctx);

}  // namespace mainwindow
