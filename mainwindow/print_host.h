// The main window's side of the print preview (Form6): creates the window with the main window's
// implementation of tools::PrintHost and the system's printers, registered with its commands.
#pragma once

#include <QWidget>
#include <memory>

#include "platform/printing.h"
#include "toolkit/context.h"

namespace mainwindow {

class MainWindow;

// The print preview on the given printer (the system's printers when none is given).
std::unique_ptr<QWidget> CreatePrintWindow(toolkit::StyleContext& ctx, MainWindow& window,
                                           std::unique_ptr<platform::Printer> printer = nullptr);

}  // namespace mainwindow
