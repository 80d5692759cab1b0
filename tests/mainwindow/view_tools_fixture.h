// The whole application offscreen with a known picture in both views, and mouse events sent to the
// views as a user's hand would send them: for the tests of the tools that work on the views.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <cstring>
#include <memory>

#include "mainwindow/application.h"
#include "mainwindow/main_window.h"
#include "platform/questions.h"
#include "tests/support/fixtures.h"

namespace viewtools {

// Pixel (x, y) says where it came from: red = x, green = y, blue = (x + y) / 4 (each modulo 256).
inline QImage MappingImage(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x & 255, y & 255, ((x + y) / 4) & 255));
    return img;
}

inline bool SameBitmap(const toolkit::Bitmap& a, const toolkit::Bitmap& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.scanLine(y), b.scanLine(y), size_t(a.width()) * 3) != 0) return false;
    return true;
}

class ViewToolsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override { app.reset(); }

    // Starts the application and loads a w x h mapping picture as source and result, at zoom 100.
    void start(int w = 300, int h = 200) {
        mainwindow::Application::Options o;
        o.splash = false;
        o.realDelays = false;
        app = std::make_unique<mainwindow::Application>(o);
        app->createWindows();
        ASSERT_TRUE(app->Form1);
        win = app->Form1.get();
        win->AppIdle();
        load(MappingImage(w, h));
    }
    void load(const QImage& image) {
        const QString path = dir.filePath(QStringLiteral("picture%1.png").arg(++files_));
        fixtures::write(path, fixtures::encode(image, "png"));
        win->LoadImageFile(path);
        win->setZoom(100);
        win->AppIdle();
    }
    // What the main loop does between events.
    void idle() { win->AppIdle(); }

    void send(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(at), target->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(target, &e);
    }
    void press(QWidget* view, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        send(view, QEvent::MouseButtonPress, at, button, button);
    }
    void dragTo(QWidget* view, QPoint at, Qt::MouseButtons held = Qt::LeftButton) {
        send(view, QEvent::MouseMove, at, Qt::NoButton, held);
    }
    void release(QWidget* view, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        send(view, QEvent::MouseButtonRelease, at, button, Qt::NoButton);
    }
    int historyPos() const { return win->history().HistoryPos; }

    QTemporaryDir dir;
    platform::DialogScript script;
    std::unique_ptr<mainwindow::Application> app;
    mainwindow::MainWindow* win = nullptr;

private:
    int files_ = 0;
};

}  // namespace viewtools
