// The batch window's view of the main window: the pictures, the conversion timer, the panel shown
// modally on the first file, the rotate shortcuts, and the program's safe reading and writing.
#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include "mainwindow/commands.h"
#include "mainwindow/main_window.h"
#include "mainwindow/tool_hosts.h"
#include "pictures/picture_io.h"
#include "platform/files.h"
#include "platform/questions.h"
#include "tools/batch/batch_window.h"

namespace mainwindow {

namespace {

// JPEG bytes with the resolution taken out of the JFIF header: units 0 and a 1:1 pixel aspect.
QByteArray withoutResolution(QByteArray jpeg) {
    const int j = int(jpeg.left(50).indexOf(QByteArray("JFIF\0", 5)));
    if (j >= 0 && j + 11 < jpeg.size()) {
        jpeg[j + 7] = 0;
        jpeg[j + 8] = 0;
        jpeg[j + 9] = 1;
        jpeg[j + 10] = 0;
        jpeg[j + 11] = 1;
    }
    return jpeg;
}

// Ends a local event loop once a window is hidden for good (a window that hides and shows again
// within one event, as the panel does when it folds, keeps the loop running).
class HiddenWatcher : public QObject {
public:
    HiddenWatcher(QWidget* watched, QEventLoop& loop) : watched_(watched), loop_(loop) {}
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == watched_ && (e->type() == QEvent::Hide || e->type() == QEvent::Close))
            QTimer::singleShot(0, this, [this] {
                if (!watched_ || !watched_->isVisible()) loop_.quit();
            });
        return false;
    }

private:
    QPointer<QWidget> watched_;
    QEventLoop& loop_;
};

class WindowBatchHost : public tools::BatchHost {
public:
    WindowBatchHost(toolkit::StyleContext& ctx, MainWindow& w) : ctx_(ctx), w_(w) {}

    void processMessages() override { QCoreApplication::processEvents(); }
    void waitForConversion() override {
        QCoreApplication::processEvents();
        // The conversion runs inside the event handling; between its events the wait rests.
        if (ctx_.main.Busy) QThread::msleep(1);
    }

    toolkit::Bitmap readPicture(const QString& path, tools::PictureKind kind) override {
        switch (kind) {
            case tools::PictureKind::Jpeg: return toolkit::Bitmap::fromImage(pictures::ReadPictureFile(path, "jpeg"));
            case tools::PictureKind::Png: return pictures::OnWhite(pictures::ReadPictureFile(path, "png"));
            default: return pictures::OnWhite(pictures::ReadPictureFile(path, QByteArray()));
        }
    }
    void beforePictureChange() override {
        w_.setZoom(100);
        w_.followPictureSize();
    }
    void afterPictureChange() override {
        w_.showReplacedPictures();
        // The panel's preview looks at the middle of the new picture.
        toolkit::PanelState& p = ctx_.panel;
        p.PanMouseX = p.PanMouseY = 0;
        p.CropLeft = ctx_.main.SourceWidth > 200 ? ctx_.main.SourceWidth / 2 - 100 : 0;
        p.CropTop = ctx_.main.SourceHeight > 200 ? ctx_.main.SourceHeight / 2 - 100 : 0;
    }
    void pictureChangeFailed() override {
        w_.Image1->setAutoSize(false);
        w_.Image2->setAutoSize(false);
        w_.TrackBar3Change();
        w_.CenterImages();
    }
    void setPictureName(const QString& path) override {
        w_.PictureName = path;
        // The status line tells of the picture the source view now shows, as after opening it.
        w_.Label1->setText(w_.statusText(QFileInfo(path).fileName()));
    }
    void showHint(const QString& text) override { w_.Label4->setText(text); }
    void setOpenDialogFileName(const QString& path) override { w_.OpenPictureDialog1FileName = path; }
    void armConversionTimer(int milliseconds) override { w_.Timer1.setInterval(milliseconds); }

    QByteArray encode(const toolkit::Bitmap& picture, tools::PictureKind kind) override {
        switch (kind) {
            case tools::PictureKind::Jpeg: return withoutResolution(pictures::EncodeJpeg(picture, 95));
            case tools::PictureKind::Bmp: return pictures::EncodeBmp24(picture);
            default: return pictures::EncodePngRgba(picture);
        }
    }
    void writeFileSafely(const QString& path, const QByteArray& bytes) override { platform::WriteFileAtomically(path, bytes); }

    void hidePanel() override {
        if (QWidget* p = panel()) p->hide();
    }
    void closePanel() override {
        if (QWidget* p = panel()) p->close();
    }
    void showPanelModal() override {
        QWidget* p = panel();
        if (!p) return;
        QEventLoop loop;
        HiddenWatcher watcher(p, loop);
        p->installEventFilter(&watcher);
        p->setWindowModality(Qt::ApplicationModal);
        p->show();
        p->raise();
        p->activateWindow();
        if (p->isVisible()) loop.exec();
        p->removeEventFilter(&watcher);
        p->setWindowModality(Qt::NonModal);
    }
    int panelLeft() const override {
        QWidget* p = panel();
        return p ? p->x() : 0;
    }
    void setRotateShortcuts(bool present) override {
        if (QAction* a = w_.commands().action(QStringLiteral("RotRight1")))
            a->setShortcut(present ? QKeySequence(Qt::Key_R) : QKeySequence());
        if (QAction* a = w_.commands().action(QStringLiteral("RotLeft1")))
            a->setShortcut(present ? QKeySequence(Qt::Key_L) : QKeySequence());
    }
    void showMessage(const QString& text) override { platform::ShowMessage(w_.commands().window(QStringLiteral("Form2")), text); }

private:
    QWidget* panel() const { return w_.commands().window(QStringLiteral("Form4")); }

    toolkit::StyleContext& ctx_;
    MainWindow& w_;
};

}  // namespace

std::unique_ptr<QWidget> CreateBatchWindow(toolkit::StyleContext& ctx, MainWindow& window) {
    auto form = std::make_unique<tools::BatchForm>(ctx, std::make_unique<WindowBatchHost>(ctx, window), &window);
    window.commands().registerWindow(QStringLiteral("Form2"), form.get());
    window.batchVisible = [batch = QPointer<QWidget>(form.get())] { return batch && batch->isVisible(); };
    return form;
}

}  // namespace mainwindow
