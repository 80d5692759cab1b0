// The main window's side of the batch, source-modification and resize windows: each window declares
// what it needs of the main window (tools::BatchHost, ModifyHost, ResizeHost) and these create the
// window with the main window's implementation, registered with its commands.
#pragma once

#include <QWidget>
#include <memory>

#include "toolkit/context.h"

namespace mainwindow {

class MainWindow;

// The batch window (Form2); the main window learns of its visibility for the stop question.
std::unique_ptr<QWidget> CreateBatchWindow(toolkit::StyleContext& ctx, MainWindow& window);
// The source-image modification window (Form11).
std::unique_ptr<QWidget> CreateModifyWindow(toolkit::StyleContext& ctx, MainWindow& window);
// The resize window (Form10).
std::unique_ptr<QWidget> CreateResizeWindow(toolkit::StyleContext& ctx, MainWindow& window);

}  // namespace mainwindow
