// The print preview's view of the main window, and the Print command.
#include "mainwindow/print_host.h"

#include <QAction>

#include "mainwindow/commands.h"
#include "mainwindow/main_window.h"
#include "platform/printing.h"
#include "tools/print/print_window.h"

namespace mainwindow {

namespace {

// Answers the print preview's requests from the main window it holds by reference, so that window
// must outlive it.
class WindowPrintHost : public tools::PrintHost {
public:
    explicit WindowPrintHost(MainWindow& w) : w_(w) {}

    void disablePrintCommand() override {
        // The Print command's action is found by its name among the main window's commands; when
        // no action has that name, nothing is disabled.
        if (QAction* a = w_.commands().action(QStringLiteral("Imprimer1"))) a->setEnabled(false);
    }
    QString pictureName() const override { return w_.PictureName; }
    QString lastSaveDir() const override { return w_.LastSaveDir; }

private:
    MainWindow& w_;
};

}  // namespace

std::unique_ptr<QWidget> CreatePrintWindow(toolkit::StyleContext& ctx, MainWindow& window,
                                           std::unique_ptr<platform::Printer> printer) {
    // A caller may pass its own printer; with none, the system's printers are used.
    if (!printer) printer = std::make_unique<platform::SystemPrinter>();
    auto form = std::make_unique<tools::PrintPreviewForm>(ctx, std::make_unique<WindowPrintHost>(window),
                                                          std::move(printer));
    // The registry gets the raw pointer under the name Form6, which Imprimer1Click looks up, while
    // the caller takes ownership.
    window.commands().registerWindow(QStringLiteral("Form6"), form.get());
    return form;
}

void MainWindow::Imprimer1Click() {
    // A print asked for while the main window is busy is dropped.
    if (ctx.main.Busy) return;
    // The cast gives null when Form6 is not registered or is not a preview, and then nothing
    // happens.
    if (auto* form = dynamic_cast<tools::PrintPreviewForm*>(commands_->window(QStringLiteral("Form6")))) {
        placeBeside(form);
        form->model().Imprimer1Click();
    }
}

}  // namespace mainwindow
