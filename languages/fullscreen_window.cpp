/*
 * Gives the full-screen window its behaviour. The constructor builds a hidden picture label and a
 * hidden busy-strip label, and a 90 ms timer steps the strip through its ten frames. Showing or
 * activating the window centres the strip and restarts it when the strip is visible, and otherwise
 * moves it above the window. Closing the window calls the host's formClose and stops the strip. A
 * click or key press on the window closes it only while the host's fullScreenShown returns true,
 * but a left click on the picture closes it whatever that returns.
 */
#include "languages/fullscreen_window.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

#include "toolkit/context.h"

namespace languages {

namespace {
constexpr int kStripWidth = 220, kStripHeight = 15, kStripFrames = 10;
}

FullScreenForm::FullScreenForm(const toolkit::AssetSource* assets, Host host)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), host_(std::move(host)) {
    setObjectName(QStringLiteral("Form7"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("QWidget#Form7 { background: white; }"));
    setWindowOpacity(1.0 / 255.0);
    resize(367, 243);
    // Without assets, or without a Form7.Image2 bitmap, strip_ stays null, so showFrame never sets
    // a pixmap and Image2 shows nothing.
    if (assets)
        if (const toolkit::Bitmap* s = assets->find("Form7.Image2")) strip_ = s->image().convertToFormat(QImage::Format_ARGB32);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setScaledContents(true);
    Image1->installEventFilter(this);
    Image1->hide();
    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setAttribute(Qt::WA_TranslucentBackground);
    Image2->setStyleSheet(QStringLiteral("background: transparent;"));
    Image2->resize(kStripWidth, kStripHeight);
    Image2->hide();
    // Frame 0 is shown at once, so the label has a picture before the timer first fires.
    showFrame();
    animation_.setInterval(90);
    QObject::connect(&animation_, &QTimer::timeout, this, [this] {
        frame_ = (frame_ + 1) % kStripFrames;
        showFrame();
    });
}

void FullScreenForm::showFrame() {
    // Only a strip at least 2200 pixels wide holds all ten frames. A narrower strip leaves
    // Image2's pixmap unchanged. Frame 3, for example, is copied from x = 660.
    if (strip_.width() >= kStripWidth * kStripFrames)
        Image2->setPixmap(QPixmap::fromImage(strip_.copy(frame_ * kStripWidth, 0, kStripWidth, kStripHeight)));
}

void FullScreenForm::setPicture(const QImage& picture) { Image1->setPixmap(QPixmap::fromImage(picture)); }

void FullScreenForm::showFullScreenPicture() {
    QScreen* s = QGuiApplication::primaryScreen();
    if (s) setScreen(s);
    showFullScreen();
    raise();
    activateWindow();
}

void FullScreenForm::showInPlace() {
    // The geometry is taken before the state change and set again after it, so the window keeps
    // the place the caller gave it.
    const QRect place = geometry();
    setWindowState(Qt::WindowNoState);
    setGeometry(place);
    show();
}

void FullScreenForm::FormActivate() {
    if (Image2->isVisible()) {
        // In a 367 x 243 window the 220 x 15 strip goes to (183 - 110, 121 - 7) = (73, 114).
        Image2->move(width() / 2 - Image2->width() / 2, height() / 2 - Image2->height() / 2);
        frame_ = 0;
        showFrame();
        animation_.start();
        repaint();
    } else {
        // A hidden strip is moved 100 pixels above the top edge and keeps its x.
        Image2->move(Image2->x(), -100);
    }
}

void FullScreenForm::FormClick() {
    // Without a fullScreenShown callback, or while it returns false, a click on the window itself
    // leaves it open.
    if (host_.fullScreenShown && host_.fullScreenShown()) close();
}

void FullScreenForm::FormKeyDown() {
    if (host_.fullScreenShown && host_.fullScreenShown()) close();
}

void FullScreenForm::Image1Click() { close(); }

void FullScreenForm::FormClose() {
    // The host is told first; then the animation stops and the strip is hidden.
    if (host_.formClose) host_.formClose();
    animation_.stop();
    Image2->hide();
}

void FullScreenForm::Timer1Timer() {
    Timer1.setInterval(0);
    animation_.stop();
    Image2->hide();
    repaint();
    // repaint draws the window without the strip at once, and processEvents runs pending events
    // before returning.
    QCoreApplication::processEvents();
}

bool FullScreenForm::event(QEvent* e) {
    // Shown or activated: the strip takes its place (a veil is shown without being activated).
    if (e->type() == QEvent::WindowActivate || e->type() == QEvent::Show) FormActivate();
    return QWidget::event(e);
}

void FullScreenForm::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) FormClick();
}

void FullScreenForm::keyPressEvent(QKeyEvent*) { FormKeyDown(); }

void FullScreenForm::closeEvent(QCloseEvent* e) {
    FormClose();
    QWidget::closeEvent(e);
}

bool FullScreenForm::eventFilter(QObject* watched, QEvent* e) {
    // A left release on the picture label is handled here and consumed, so Image1Click closes the
    // window without asking the host.
    if (watched == Image1 && e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        Image1Click();
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

}  // namespace languages
