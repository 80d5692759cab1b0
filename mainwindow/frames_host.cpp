/*
 * Connects the frames tool window (Form5) to the main window. An adapter forwards the frames
 * window's requests for zoom, centring, skin number, parent widget and frame pictures read as PNG
 * to MainWindow. CreateFramesWindow builds the window around that adapter, registers it by name
 * and subscribes it to window-style changes. showFramesWindow later finds it by the same name.
 */
#include "mainwindow/frames_host.h"

#include "mainwindow/commands.h"
#include "mainwindow/main_window.h"
#include "pictures/picture_io.h"
#include "tools/frames/frames_window.h"

namespace mainwindow {

namespace {

class WindowFramesHost : public tools::FramesHost {
public:
    explicit WindowFramesHost(MainWindow& window) : window_(window) {}
    void setViewZoom(int percent) override { window_.setZoom(percent); }
    void centerImages() override { window_.CenterImages(); }
    int skinNumber() const override { return window_.SkinNumber; }
    QWidget* mainWidget() override { return &window_; }
    toolkit::Bitmap readFramePicture(const QString& path) override {
        return toolkit::Bitmap::fromImage(pictures::ReadPictureFile(path, "png"), true);
    }

private:
    MainWindow& window_;
};

}  // namespace

std::unique_ptr<QWidget> CreateFramesWindow(MainWindow& main, toolkit::StyleContext& ctx) {
    auto window = std::make_unique<tools::FramesWindow>(&main, ctx, std::make_unique<WindowFramesHost>(main));
    // The registration and the style listener keep only this raw pointer, while ownership passes
    // to the caller through the returned pointer.
    tools::FramesWindow* w = window.get();
    main.commands().registerWindow(QStringLiteral("Form5"), w);
    main.commands().styleListeners.push_back([w](int skin) { w->applyWindowStyle(skin); });
    return window;
}

void MainWindow::showFramesWindow() {
    // qobject_cast gives null when nothing is registered under the name or the widget is of
    // another type, and then nothing is shown.
    if (auto* w = qobject_cast<tools::FramesWindow*>(commands().window(QStringLiteral("Form5")))) w->showModal();
}

}  // namespace mainwindow
