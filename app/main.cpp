// Program entry. The windows come from the main window's start-up sequence.
#include <QApplication>
#include <QLabel>
#include <cstdlib>

#include "styles/registry.h"

int main(int argc, char** argv) {
    // With no display run offscreen; under Wayland ask for X11, since windows are placed and tool
    // windows kept on top.
    if (!std::getenv("QT_QPA_PLATFORM")) {
        if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        else if (std::getenv("WAYLAND_DISPLAY") && std::getenv("DISPLAY"))
            setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Artemor: %1 styles").arg(styles::kStyleCount));
    label.resize(480, 120);
    label.show();
    return app.exec();
}
