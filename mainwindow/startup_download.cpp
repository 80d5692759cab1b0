// The picture whose address is the first command-line argument. It is fetched while the window
// starts and stays usable; a slow or broken server costs the user a message, never a window that does
// not appear.
#include <QApplication>
#include <QTimer>

#include "mainwindow/main_window.h"
#include "pictures/picture_io.h"
#include "pictures/save_names.h"
#include "platform/questions.h"

namespace mainwindow {

namespace {

// How often a picture that arrived during a conversion or under an open dialog looks again.
constexpr int kRetryMs = 100;

}  // namespace

toolkit::Bitmap MainWindow::PictureFromDownload(const QByteArray& body, const QByteArray& givenType) {
    const QByteArray type = givenType.isEmpty() ? pictures::PictureTypeFromBytes(body) : givenType;
    if (type.isEmpty()) throw pictures::PictureError(QString::fromLatin1(pictures::kUnrecognizedFormat));
    return pictures::DecodePictureBitmap(body, type);
}

void MainWindow::DownloadImage(const QString& url) {
    download_.reset();
    downloadStores_ = historyStores_;
    downloadPos_ = history_.HistoryPos;
    downloadStatus_ = Label1->text();
    downloadingText_ = QStringLiteral("Downloading ") + url;
    Label1->setText(downloadingText_);
    download_ = std::make_unique<platform::HttpFetch>(url, DownloadLimits,
                                                      [this, url](const platform::HttpAnswer& a) { downloadArrived(url, a); });
}

bool MainWindow::picturesChangedSinceDownload() const {
    return historyStores_ != downloadStores_ || history_.HistoryPos != downloadPos_;
}

void MainWindow::endDownloadStatus() {
    if (Label1->text() == downloadingText_) Label1->setText(downloadStatus_);
}

void MainWindow::downloadArrived(const QString& url, const platform::HttpAnswer& answer) {
    // The request is over; it goes once the event loop is back.
    if (download_) download_.release()->deleteLater();
    // A picture opened, drawn or undone meanwhile is what the user works on now.
    if (picturesChangedSinceDownload()) return endDownloadStatus();
    toolkit::Bitmap picture;
    QString why = answer.error;
    if (answer.ok) {
        try {
            picture = PictureFromDownload(answer.body);
        } catch (const std::exception& e) {
            why = QString::fromUtf8(e.what());
        }
    }
    if (picture.isEmpty()) {
        endDownloadStatus();
        platform::ShowMessage(this, QStringLiteral("The picture at %1 could not be opened. %2").arg(url, why));
        return;
    }
    showDownloadedPicture(picture);
}

void MainWindow::showDownloadedPicture(const toolkit::Bitmap& picture) {
    if (picturesChangedSinceDownload()) return endDownloadStatus();
    // Neither a running conversion nor an open dialog has its pictures replaced under it.
    if (ctx.main.Busy || QApplication::activeModalWidget() || platform::QuestionOpen()) {
        QTimer::singleShot(kRetryMs, this, [this, picture] { showDownloadedPicture(picture); });
        return;
    }
    toolkit::MainState& m = ctx.main;
    ctx.flags.AbortRequested = true;
    closeRetouchWindow();
    setZoom(100);
    followPictureSize();
    m.Image1 = picture;
    m.Image1.setPixelFormat(toolkit::PixelFormat::pf24bit);
    closeTextWindow();
    m.Image2.assign(m.Image1);
    Image1->pictureChanged();
    Image2->pictureChanged();
    QCoreApplication::processEvents();
    setSourceSizeFields();
    history_.UndoEnabled = true;
    Label1->setText(statusText(QString::fromLatin1(pictures::kNoPictureName)));
    Image1->setAutoSize(false);
    Image2->setAutoSize(false);
    CenterImages();
    SaveToHistory(1);
    SaveToHistory(2);
}

}  // namespace mainwindow
