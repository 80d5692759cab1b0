// The resize window's view of the main window.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "mainwindow/commands.h"
#include "mainwindow/main_window.h"
#include "mainwindow/tool_hosts.h"
#include "platform/timer.h"
#include "tools/resize/resize_window.h"

namespace mainwindow {

namespace {

// Turns the resize tool's requests into calls on the main window. The modify window (Form11) and
// the panel (Form4) are looked up by name on each call, so either may be missing, and then the
// call does nothing.
class WindowResizeHost : public tools::ResizeHost {
public:
    explicit WindowResizeHost(MainWindow& w) : w_(w) {}

    void processMessages() override { QCoreApplication::processEvents(); }
    void closeModifyWindow() override {
        // Only a visible Form11 is closed.
        if (QWidget* f = w_.commands().window(QStringLiteral("Form11")); f && f->isVisible()) f->close();
    }
    void hidePanel() override {
        // hidePanel only hides the panel, while closePanel closes it; both act only when it is
        // visible.
        if (QWidget* p = panel(); p && p->isVisible()) p->hide();
    }
    void closePanel() override {
        if (QWidget* p = panel(); p && p->isVisible()) p->close();
    }
    void showPanel() override { w_.showPanel(); }
    QSize desktopSize() const override {
        const QScreen* s = QGuiApplication::primaryScreen();
        // With no primary screen, 1920 x 1080 is assumed.
        return s ? s->virtualSize() : QSize(1920, 1080);
    }
    void prepareNaturalSize() override {
        // The zoom is set to 100 before followPictureSize runs.
        w_.setZoom(100);
        w_.followPictureSize();
    }
    void wait(int milliseconds) override {
        // When realDelays() is false, wait processes pending events once and returns without
        // waiting.
        if (w_.realDelays())
            platform::Delay(milliseconds);
        else
            QCoreApplication::processEvents();
    }
    void resizesource(int width, int height) override { w_.resizesource(width, height); }
    void setPanelZoomSlider(int position) override { w_.setPanelZoomSlider(position); }
    void showResizedPictures() override { w_.showReplacedPictures(); }
    void showSourceStatus() override { w_.Label1->setText(w_.statusText(w_.PictureName)); }
    // History kind 1 keeps the source; kind 2 keeps the result.
    void saveSourceSnapshot() override { w_.SaveToHistory(1); }
    void saveResultSnapshot() override { w_.SaveToHistory(2); }

private:
    QWidget* panel() const { return w_.commands().window(QStringLiteral("Form4")); }
    MainWindow& w_;
};

}  // namespace

std::unique_ptr<QWidget> CreateResizeWindow(toolkit::StyleContext& ctx, MainWindow& window) {
    auto form = std::make_unique<tools::ResizeForm>(ctx, std::make_unique<WindowResizeHost>(window));
    // Registered as Form10 before the caller takes ownership.
    window.commands().registerWindow(QStringLiteral("Form10"), form.get());
    return form;
}

}  // namespace mainwindow
