// The source-modification window's view of the main window, and the busy overlay over the source
// view while the settings are applied to the whole picture.
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include "mainwindow/commands.h"
#include "mainwindow/main_window.h"
#include "mainwindow/tool_hosts.h"
#include "platform/questions.h"
#include "tools/modify/modify_window.h"

namespace mainwindow {

namespace {

// A pale cover over the source picture (the view's cover) with the loading animation centred on it.
class SourceBusyOverlay : public QWidget {
public:
    // Transparent to the mouse, so clicks still reach the view beneath. If the strip asset is
    // missing, strip_ stays null and only the pale cover is painted.
    SourceBusyOverlay(QWidget* view, const toolkit::AssetSource& assets) : QWidget(view) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        if (const toolkit::Bitmap* s = assets.find("LoaderForm.Strip")) strip_ = s->toImage();
        animation_.setInterval(90);
        QObject::connect(&animation_, &QTimer::timeout, this, [this] {
            // The frame index cycles through 0 to 7, the eight frames of the strip. At 90 ms per
            // tick, one full turn takes 720 ms.
            frame_ = (frame_ + 1) % 8;
            update();
        });
    }
    void start(const QRect& cover) {
        // Clipped to the view, so a picture placed partly outside it (negative left or top) is
        // covered only where it shows.
        setGeometry(cover.intersected(parentWidget()->rect()));
        show();
        raise();
        animation_.start();
        // A repaint rather than an update: the cover is drawn at once, even when no events run
        // before the work that follows.
        repaint();
    }
    void stop() {
        animation_.stop();
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), QColor(255, 255, 255, 150));
        const QPoint c = rect().center();
        // Needs all eight frames of 111 pixels. Each frame is drawn 55 pixels up and left of the
        // centre, about half its size.
        if (!strip_.isNull() && strip_.width() >= 111 * 8)
            p.drawImage(c.x() - 55, c.y() - 55, strip_, frame_ * 111, 0, 111, 111);
    }

private:
    QImage strip_;
    QTimer animation_;
    int frame_ = 0;
};

// The modify form's view of the main window. Each call is forwarded to the main window or to the
// windows registered in its commands.
class WindowModifyHost : public tools::ModifyHost {
public:
    WindowModifyHost(toolkit::StyleContext& ctx, MainWindow& w) : ctx_(ctx), w_(w) {}

    void hidePanel() override {
        // The panel is looked up by name and may not be registered, so a null result is skipped.
        if (QWidget* p = w_.commands().window(QStringLiteral("Form4")); p && p->isVisible()) p->hide();
    }
    void showPanel() override { w_.showPanel(); }
    void centerImages() override { w_.CenterImages(); }
    void refreshSource() override { w_.Image1->pictureChanged(); }
    void showBusyOverlay(bool shown) override {
        if (!shown) {
            if (overlay_) overlay_->stop();
            return;
        }
        // Built on the first show as a child of the source view. QPointer turns null if the view
        // deletes it, and a later show then builds a new one.
        if (!overlay_) overlay_ = new SourceBusyOverlay(w_.ScrollBox1, ctx_.assets);
        overlay_->start(w_.Image1->geometry());
    }
    void saveSourceSnapshot() override { w_.SaveToHistory(1); }
    // Reads the live button state, not the state of an event.
    bool leftButtonDown() const override { return QGuiApplication::mouseButtons() & Qt::LeftButton; }
    void showMessage(const QString& text) override {
        // The message is parented to the window registered as "Form11", which is the form created
        // below.
        platform::ShowMessage(w_.commands().window(QStringLiteral("Form11")), text);
    }

private:
    toolkit::StyleContext& ctx_;
    MainWindow& w_;
    QPointer<SourceBusyOverlay> overlay_;
};

}  // namespace

// The registry keeps only a raw pointer to the form. The returned unique_ptr owns it, and the form
// is handed its host.
std::unique_ptr<QWidget> CreateModifyWindow(toolkit::StyleContext& ctx, MainWindow& window) {
    auto form = std::make_unique<tools::ModifyForm>(ctx, std::make_unique<WindowModifyHost>(ctx, window));
    window.commands().registerWindow(QStringLiteral("Form11"), form.get());
    return form;
}

}  // namespace mainwindow
