/*
 * Connects the add-text window to the main window. TextWindowLink owns the window, registers it as
 * Form9, keeps its style in step with the main window's skin, and answers its requests by calling
 * into the main window. The main window in turn finds the window by that name to show it, modal or
 * not, and to tell it the result was replaced. The conversion host uses the same path to put the
 * text onto a new result.
 */
#include "mainwindow/text_link.h"

#include <QAction>
#include <QEventLoop>
#include <QPointer>

#include "mainwindow/commands.h"
#include "mainwindow/conversion.h"
#include "mainwindow/main_window.h"
#include "tools/text/text_window.h"

namespace mainwindow {

namespace {

// The drop-down arrow of each window style, the one the panel shows.
const char* arrowOf(int skin) {
    // Skins 1 and 3 have their own arrow; every other value uses Image3.
    switch (skin) {
        case 1: return "Form4.Image5";
        case 3: return "Form4.Image9";
        default: return "Form4.Image3";
    }
}

}  // namespace

TextWindowLink::TextWindowLink(MainWindow& window, toolkit::StyleContext& ctx)
    : main_(window), ctx_(ctx), form_(std::make_unique<tools::AddTextWindow>(&window, ctx, *this)) {
    Commands& c = main_.commands();
    c.registerWindow(QStringLiteral("Form9"), form_.get());
    // The listener holds a guarded pointer, so a style change after the window is destroyed is
    // ignored. A missing arrow asset gives an empty image.
    c.styleListeners.push_back([form = QPointer<tools::AddTextWindow>(form_.get()), &assets = ctx_.assets](int skin) {
        if (!form) return;
        const toolkit::Bitmap* arrow = assets.find(arrowOf(skin));
        form->applyWindowStyle(skin, arrow ? arrow->toImage() : QImage());
    });
    // The current skin is applied at once rather than waiting for a style change.
    const toolkit::Bitmap* arrow = ctx_.assets.find(arrowOf(main_.SkinNumber));
    form_->applyWindowStyle(main_.SkinNumber, arrow ? arrow->toImage() : QImage());
}

TextWindowLink::~TextWindowLink() {
    // Hidden before the unique pointer destroys it.
    if (form_) form_->hide();
}

void TextWindowLink::saveResultSnapshot() { main_.SaveToHistory(2); }

void TextWindowLink::setEditShortcuts(bool enabled) {
    // When disabled, each of these actions loses its key. Enabling gives back the fixed key listed
    // here, whatever the action had before. Names that find no action are skipped.
    const std::pair<const char*, QKeySequence> keys[] = {
        {"Colleruneimagedepuislepressepapier1", QKeySequence(Qt::CTRL | Qt::Key_V)},
        {"Copierledessindanslepressepapier1", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {"RotLeft1", QKeySequence(Qt::Key_L)},
        {"RotRight1", QKeySequence(Qt::Key_R)},
    };
    for (const auto& [name, sequence] : keys)
        if (QAction* a = main_.commands().action(QLatin1String(name))) a->setShortcut(enabled ? sequence : QKeySequence());
}

void TextWindowLink::resultAreaChanged(const QRect& area) { main_.Image2->pictureAreaChanged(area); }

void TextWindowLink::textWindowShown(bool shown) { main_.AddTextWindowVisible = shown; }

// ---------------------------------------------------------------------------------------------
// The main window's side

tools::AddTextWindow* MainWindow::textWindow() const {
    // Null when nothing is registered as Form9 or it is another type.
    return dynamic_cast<tools::AddTextWindow*>(commands_->window(QStringLiteral("Form9")));
}

void MainWindow::closeTextWindow() {
    tools::AddTextWindow* text = textWindow();
    if (!text) return;
    // The result is about to be replaced: what the preview covered is no longer under it.
    if (text->isVisible()) text->closeWindow();
    // Called even when the window is hidden, so a stored preview is dropped either way.
    text->model().ResultReplaced();
}

void MainWindow::showTextWindow(bool modal) {
    tools::AddTextWindow* text = textWindow();
    if (!text) return;
    if (!modal) {
        commands_->showWindow(QStringLiteral("Form9"));
        return;
    }
    // The modal case waits in its own loop until the window hides. Modality is then reset, so a
    // later non-modal show is not modal.
    text->setWindowModality(Qt::ApplicationModal);
    commands_->showWindow(QStringLiteral("Form9"));
    QEventLoop loop;
    while (text->isVisible()) loop.processEvents(QEventLoop::WaitForMoreEvents);
    text->setWindowModality(Qt::NonModal);
}

void WindowConversionHost::addText() {
    tools::AddTextWindow* text = window_.textWindow();
    if (!text) return;
    // The run has just replaced the result; a preview of an open window is not on it.
    text->model().ResultReplaced();
    // Brings the controls up to date, applies the text to the new result without the user, then
    // closes the window.
    text->FormActivate();
    text->Button1Click();
    text->closeWindow();
}

}  // namespace mainwindow
