// Program entry: chooses the display platform, then runs the start-up sequence of the main window.
#include <cstdlib>
#include <string_view>

#include "mainwindow/application.h"

int main(int argc, char** argv) {
    // With no display run offscreen; under Wayland ask for X11, since windows are placed and tool
    // windows kept on top.
    const bool silent = argc > 1 && std::string_view(argv[1]) == "-silent";
    if (!std::getenv("QT_QPA_PLATFORM")) {
        if (silent)
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        else if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        else if (std::getenv("WAYLAND_DISPLAY") && std::getenv("DISPLAY"))
            setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    return mainwindow::ProgramMain(argc, argv);
}
