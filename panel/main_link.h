// What the parameter panel calls of the main window. The main window implements it; the panel
// library does not depend on the main window's.
#pragma once

class QWidget;

namespace panel {

class MainWindowLink {
public:
    virtual ~MainWindowLink() = default;
    // Arms the main window's conversion timer (the dispatcher); 0 disarms it.
    virtual void armConversionTimer(int milliseconds) = 0;
    // The main window as a widget (for placing the panel beside it, focus and activation).
    virtual QWidget* mainWidget() = 0;
};

}  // namespace panel
