/*
 * Paints a half-transparent dark layer with a spinner over the main window. The timer advances one
 * of eight frames every 90 ms, and only while the veil is shown.
 */
#include "mainwindow/veil.h"

#include <QPainter>

namespace mainwindow {

Veil::Veil(const toolkit::AssetSource& assets)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    // Showing the veil does not take focus from the window it covers.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowOpacity(128.0 / 255.0);
    if (const toolkit::Bitmap* s = assets.find("LoaderForm.Strip")) strip_ = s->toImage();
    animation_.setInterval(90);
    QObject::connect(&animation_, &QTimer::timeout, this, [this] {
        frame_ = (frame_ + 1) % 8;
        update();
    });
}

void Veil::coverWindow(const QWidget* window) { setGeometry(window->frameGeometry()); }

void Veil::showEvent(QShowEvent*) { animation_.start(); }
void Veil::hideEvent(QHideEvent*) { animation_.stop(); }

void Veil::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(20, 20, 20));
    const QPoint centre = rect().center();
    // Strip frames are used only if all eight of them fit (888 pixels wide); otherwise an arc is
    // drawn.
    if (!strip_.isNull() && strip_.width() >= 111 * 8) {
        p.drawImage(centre.x() - 55, centre.y() - 55, strip_, frame_ * 111, 0, 111, 111);
    } else {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(220, 220, 220), 6));
        // Qt angles are in sixteenths of a degree. Each frame turns the 270-degree arc by another
        // 45 degrees, so eight frames make one full turn.
        p.drawArc(QRect(centre.x() - 30, centre.y() - 30, 60, 60), -frame_ * 45 * 16, 270 * 16);
    }
}

}  // namespace mainwindow
