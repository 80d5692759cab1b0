#include "mainwindow/frames_host.h"

#include "mainwindow/commands.h"
#include "mainwindow/dispatcher.h"
#include "mainwindow/main_window.h"
#include "mainwindow/picture_io.h"
#include "tools/frames/frame_renderers.h"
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
        return toolkit::Bitmap::fromImage(ReadPictureFile(path, "png"), true);
    }

private:
    MainWindow& window_;
};

// The renderers as a conversion calls them: zoom and layout go through the conversion's host.
class ConversionFramesHost : public tools::FramesHost {
public:
    explicit ConversionFramesHost(ConversionHost& host) : host_(host) {}
    void setViewZoom(int percent) override { host_.setViewZoom(percent); }
    void centerImages() override { host_.centerImages(); }

private:
    ConversionHost& host_;
};

}  // namespace

std::unique_ptr<QWidget> CreateFramesWindow(MainWindow& main, toolkit::StyleContext& ctx) {
    auto window = std::make_unique<tools::FramesWindow>(&main, ctx, std::make_unique<WindowFramesHost>(main));
    tools::FramesWindow* w = window.get();
    main.commands().registerWindow(QStringLiteral("Form5"), w);
    main.commands().styleListeners.push_back([w](int skin) { w->applyWindowStyle(skin); });
    return window;
}

void MainWindow::showFramesWindow() {
    if (auto* w = qobject_cast<tools::FramesWindow*>(commands().window(QStringLiteral("Form5")))) w->showModal();
}

void ConversionHost::shadeEdges(toolkit::Bitmap& result) {
    ConversionFramesHost host(*this);
    tools::FrameRenderer(ctx_, host).ShadeEdges(result);
}

void ConversionHost::addFrame(toolkit::Bitmap& result, int kind) {
    ConversionFramesHost host(*this);
    tools::FrameRenderer(ctx_, host).AddFinishingFrame(result, kind);
}

}  // namespace mainwindow
