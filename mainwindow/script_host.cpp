// The script window's view of the main window and the parameter panel: the runner drives the panel as a
// user does and waits in the pause window while the main window's conversion timer converts.
#include <QApplication>
#include <QCoreApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSlider>

#include "mainwindow/commands.h"
#include "mainwindow/main_window.h"
#include "languages/fullscreen_window.h"
#include "mainwindow/script_link.h"
#include "panel/parameter_panel.h"
#include "platform/placement.h"
#include "tools/script/pause_window.h"
#include "tools/script/script_window.h"

namespace mainwindow {

namespace {

// Turns the script runner's requests into calls on the main window and the parameter panel. The
// panel (Form4) and the pause window (Form15) are looked up by name on each call, and the script
// window is reached through a QPointer that turns null when the window is destroyed. A call does
// nothing when its window is missing.
class WindowScriptHost : public tools::ScriptHost {
public:
    WindowScriptHost(toolkit::StyleContext& ctx, MainWindow& w) : ctx_(ctx), w_(w) {}
    // A run that ends with the hour glass still on gets its override cursor restored.
    ~WindowScriptHost() override { setHourGlass(false); }

    void processMessages() override { QCoreApplication::processEvents(); }
    std::optional<QString> inputBox(const QString& caption, const QString& prompt, const QString& value) override {
        bool ok = false;
        // The dialog's parent is the script window, or none once that window is gone.
        const QString text = QInputDialog::getText(script(), caption, prompt, QLineEdit::Normal, value, &ok);
        // Cancel gives nullopt, which is distinct from empty text.
        if (!ok) return std::nullopt;
        return text;
    }

    void hideScriptWindow() override {
        if (QWidget* s = script()) s->hide();
    }
    void showScriptWindow() override { scriptWindowOnTop(); }

    void hidePanel() override {
        if (QWidget* p = panel()) p->hide();
    }
    void showPanel() override { w_.showPanel(); }
    int listRow() const override {
        panel::ParameterPanel* p = panel();
        return p ? p->ItemIndex() : -1;
    }
    void setListRow(int row) override {
        if (panel::ParameterPanel* p = panel()) p->setItemIndex(row);
    }
    void listClick() override {
        if (panel::ParameterPanel* p = panel()) p->ListBox1Click();
    }
    void draw() override {
        if (panel::ParameterPanel* p = panel()) p->SpeedButton1Click();
    }
    bool sliderVisible(toolkit::Slider s) const override {
        panel::ParameterPanel* p = panel();
        // Without a panel, every slider is reported as visible.
        return !p || !p->trackBar(s)->isHidden();
    }
    void panelOptionsChanged() override {
        if (panel::ParameterPanel* p = panel()) p->refreshFromModel();
    }
    void setPanelOpacity(int of255) override {
        // The 0 to 255 scale maps onto 0.0 to 1.0, so 128 gives about 0.5.
        if (QWidget* p = panel()) p->setWindowOpacity(of255 / 255.0);
    }
    void setScriptOpacity(int of255) override {
        if (QWidget* s = script()) s->setWindowOpacity(of255 / 255.0);
    }
    void expandPanelIfCollapsed() override {
        // Only a shrunk panel is expanded, through its own mouse-enter handler.
        if (panel::ParameterPanel* p = panel(); p && p->shrunk()) p->Image8MouseEnter();
    }
    void placePanelBesideScript() override {
        QWidget* p = panel();
        QWidget* s = script();
        if (!p || !s) return;
        const QRect f = s->frameGeometry();
        // The panel's left edge goes just past the script window's right edge, at the same top.
        platform::PlaceAt(p, QPoint(f.left() + f.width(), f.top()), &w_);
    }
    void scriptWindowOnTop() override {
        if (QWidget* s = script()) {
            s->show();
            s->raise();
        }
    }

    void setSaveInProgressEnabled(bool enabled) override { w_.Saveinprogress1->setEnabled(enabled); }
    void setStopPercentText(const QString& text) override {
        ctx_.main.progress.StopPercentEditCaption = text;
        w_.StopPercentEdit->setText(text);
    }
    void placeStopMarker() override {
        bool ok = false;
        // Text that is not a number counts as 100. With a width of 500, 40 gives a marker at 190,
        // and 100 gives min(490, 485) = 485.
        int percent = w_.StopPercentEdit->text().trimmed().toInt(&ok);
        if (!ok) percent = 100;
        const int width = w_.Panel2->width();
        const int left = std::min(width * percent / 100 - 10, width - 15);
        w_.StopCursor->move(left, -2);
        w_.StopCursor->raise();
        // The edit sits 20 pixels right of the marker and keeps its height.
        w_.StopPercentEdit->move(left + 20, w_.StopPercentEdit->y());
    }
    // The full-screen window, once it exists, takes the main window's place as a veil; the run never
    // shows it.
    void prepareOverlay() override {
        if (languages::FullScreenForm* o = overlay()) {
            o->setGeometry(w_.frameGeometry());
            o->Image1->hide();
            // 190 of 255, about three quarters opaque.
            o->setWindowOpacity(190.0 / 255.0);
        }
    }
    void releaseOverlay() override {
        if (languages::FullScreenForm* o = overlay()) {
            // prepareOverlay's changes are undone before the window hides and closes, so its next
            // showing is whole and opaque.
            o->Image1->setVisible(true);
            o->setWindowOpacity(1.0);
            o->hide();
            o->close();
        }
    }
    void restoreApplication() override {
        if (w_.isMinimized()) w_.showNormal();
    }
    void focusMainWindow() override {
        w_.raise();
        w_.activateWindow();
    }
    void rotateLeft() override { w_.Rotateleft1Click(); }
    void rotateRight() override { w_.Rotateright1Click(); }
    void negativeImages() override { w_.NegativeImages(); }
    void swapimages() override { w_.swapimages(); }
    void saveToHistory(int kind) override { w_.SaveToHistory(kind); }
    void beforePictureChange() override {
        w_.setZoom(100);
        w_.followPictureSize();
    }
    void afterPictureChange() override {
        w_.showReplacedPictures();
    }
    void pictureChanged(bool source) override { (source ? w_.Image1 : w_.Image2)->pictureChanged(); }
    void setSourceLabel(const QString& name) override { w_.Label1->setText(w_.statusText(name)); }
    QString pictureName() const override { return w_.PictureName; }
    QString openDialogFileName() const override { return w_.OpenPictureDialog1FileName; }
    void setHourGlass(bool on) override {
        // A repeated value is ignored, so each override set is matched by exactly one restore.
        if (on == hourGlass_) return;
        hourGlass_ = on;
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    }

    int pause(int milliseconds) override {
        auto* p = dynamic_cast<tools::PauseWindow*>(w_.commands().window(QStringLiteral("Form15")));
        // Without a pause window, pending events run once and 127 comes back without waiting.
        if (!p) {
            QCoreApplication::processEvents();
            return 127;
        }
        p->Timer1.setInterval(milliseconds);
        // The timer's interval is set before exec, which runs the window modally and returns its
        // result code.
        return p->exec();
    }
    void closePause() override {
        if (QWidget* p = w_.commands().window(QStringLiteral("Form15")); p && p->isVisible()) p->close();
    }

    QPointer<tools::ScriptWindow> window;

private:
    panel::ParameterPanel* panel() const {
        return qobject_cast<panel::ParameterPanel*>(w_.commands().window(QStringLiteral("Form4")));
    }
    QWidget* script() const { return window.data(); }
    languages::FullScreenForm* overlay() const { return w_.fullScreenWindow(); }

    toolkit::StyleContext& ctx_;
    MainWindow& w_;
    bool hourGlass_ = false;
};

}  // namespace

std::unique_ptr<QWidget> CreateScriptWindow(toolkit::StyleContext& ctx, MainWindow& window) {
    auto host = std::make_unique<WindowScriptHost>(ctx, window);
    // The raw pointer is taken before the host moves into the form, which owns it from then on.
    WindowScriptHost* h = host.get();
    auto form = std::make_unique<tools::ScriptWindow>(ctx, std::move(host));
    // Set once the form exists, so script() reaches the window.
    h->window = form.get();
    form->onMovedWhileActive = [h] { h->placePanelBesideScript(); };
    window.commands().registerWindow(QStringLiteral("Form14"), form.get());
    QPointer<tools::ScriptWindow> script(form.get());
    // Through the QPointer, these main-window hooks report false or do nothing once the form is
    // destroyed.
    window.scriptVisible = [script] { return script && script->isVisible(); };
    window.loadDefaultScript = [script] {
        if (script) script->model().LoadDefaultScriptButtonClick();
    };
    return form;
}

std::unique_ptr<QWidget> CreatePauseWindow(MainWindow& window) {
    auto form = std::make_unique<tools::PauseWindow>();
    // The lambdas capture the main window by reference, so it must outlive the pause window.
    form->onIdle = [&window] { window.AppIdle(); };
    form->onEscape = [&window](int key, Qt::KeyboardModifiers shift) { window.FormKeyDown(key, shift); };
    window.commands().registerWindow(QStringLiteral("Form15"), form.get());
    return form;
}

// ---------------------------------------------------------------------------------------------
// The panel's side of the script window

void MainWindow::showScriptWindow() {
    Sketchit1Click();
    // After Sketchit1Click, the script window, when registered, is placed and shown on top.
    if (QWidget* script = commands_->window(QStringLiteral("Form14"))) {
        placeScriptBesidePanel(script);
        script->show();
        script->raise();
    }
}

void MainWindow::placeScriptBesidePanel(QWidget* script) {
    // Its right edge at the panel's left edge, at the panel's top, as the panel's moves keep it.
    if (script->isVisible()) return;
    // With the panel visible, the script window's place comes from the panel's frame; otherwise it
    // goes beside the main window.
    if (QWidget* p = commands_->window(QStringLiteral("Form4")); p && p->isVisible())
        panelMoved(p->frameGeometry());
    else
        placeBeside(script);
}

void MainWindow::closeScriptWindow() {
    if (QWidget* script = commands_->window(QStringLiteral("Form14")); script && script->isVisible()) script->close();
}

void MainWindow::panelMoved(const QRect& frame) {
    // With a panel frame at left 800 and a script window 300 wide, the script window goes to x
    // 500.
    if (QWidget* script = commands_->window(QStringLiteral("Form14")))
        platform::PlaceAt(script, QPoint(frame.left() - script->frameGeometry().width(), frame.top()), this);
}

}  // namespace mainwindow
