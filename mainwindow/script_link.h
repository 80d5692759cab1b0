// The main window's side of the script window (Form14) and its pause window (Form15): each is created
// with the main window's implementation of what the script needs, and registered with its commands.
#pragma once

#include <QWidget>
#include <memory>

#include "toolkit/context.h"

namespace mainwindow {

class MainWindow;

// The script window. The main window learns of its visibility (the cancel command stops without
// asking while it shows) and loads the default script into it at the first idle moment.
std::unique_ptr<QWidget> CreateScriptWindow(toolkit::StyleContext& ctx, MainWindow& window);
// The pause window: its loop runs the main window's idle handling, and Esc in it reaches the main
// window's key handler.
std::unique_ptr<QWidget> CreatePauseWindow(MainWindow& window);

}  // namespace mainwindow
