// The application object: owns the shared model (panel, main window and run state), the embedded
// pictures, the style context with its progress sink and views, and every window; runs the program
// entry's start-up sequence.
#pragma once

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <memory>

#include "mainwindow/main_window.h"
#include "toolkit/context.h"
#include "toolkit/state.h"

namespace languages {
class SplashForm;
class AboutForm;
class CreditsForm;
class DonationForm;
class FullScreenForm;
}
namespace panel {
class BrushCommands;
class CustomBrushWindow;
class HdWindow;
}

namespace mainwindow {

// The status bar and the event pump as the style procedures see them.
//
// Styles ask for a pump once per unit of work, millions of times in a run, and a real pump costs a few
// microseconds: events are handled only once `pumpIntervalMs` has passed since the last real pump (the
// first request always pumps). The stop flag the styles poll is raised by those events, so a stop is
// seen within about one interval.
class StatusBarSink : public toolkit::ProgressSink {
public:
    void processMessages() override;
    void progressChanged(const toolkit::ProgressDisplay& display) override;
    bool cancelCommand() override;
    MainWindow* window = nullptr;
    int pumpIntervalMs = 10;
    // The clock the interval is measured on, in milliseconds: the coarse monotonic one unless a test
    // gives its own.
    int64_t (*clockMs)() = nullptr;
    // Real pumps so far.
    int pumps() const { return pumps_; }

private:
    void pumpWhenDue();
    int64_t lastPumpMs_ = 0;
    bool pumped_ = false;
    int pumps_ = 0;
};

// The views as the style procedures see them.
//
// Each repaint of the result view converts its whole picture. While a style runs it asks for repaints
// of its growing work far more often than anyone can follow: a repaint of a picture that kept its size
// is then held back until `workIntervalMs` have passed since the last one, and made when that time is
// up (at the next pump, or when the run has ended). Outside a run every repaint is made at once.
class WindowViews : public toolkit::Views {
public:
    WindowViews();
    void refreshResult() override;
    bool showsWork() override;
    void refreshPreview() override;
    void setCursor(toolkit::CursorShape shape) override;
    void showPanel() override;
    void centerImages() override;
    void showMessage(const QString& text) override;
    MainWindow* window = nullptr;
    std::function<void()> onShowPanel;
    std::function<void()> onRefreshPreview;
    bool hourGlass = false;
    int workIntervalMs = 100;
    // Repaints of the result view made so far.
    int resultRepaints() const { return repaints_; }

private:
    void repaintResult();
    QElapsedTimer sinceRepaint_;
    QTimer heldRepaint_;
    QSize repaintedSize_;
    int repaints_ = 0;
};


class Application {
public:
    struct Options {
        QStringList arguments;
        bool splash = true;
        bool realDelays = true;
        bool startUpdateCheck = false;  // the quiet update check at start-up (the program sets it)
    };
    explicit Application(Options options);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Creates the windows in their fixed order, each in its own guard that reports a failure with
    // three messages and goes on with the next.
    void createWindows();
    // The program entry after the application object exists: windows, then the message loop.
    int run();

    toolkit::PanelState panel;
    toolkit::MainState main;
    toolkit::RunFlags flags;
    std::unique_ptr<toolkit::AssetSource> assets;
    StatusBarSink sink;
    WindowViews views;
    std::unique_ptr<toolkit::StyleContext> ctx;

    std::unique_ptr<languages::SplashForm> SplashForm;
    std::unique_ptr<MainWindow> Form1;
    std::unique_ptr<class WindowConversionHost> Conversion;
    std::unique_ptr<class TextWindowLink> Form9;  // the add-text window with its link
    std::unique_ptr<QWidget> Form13;  // the retouch brush window
    std::unique_ptr<QWidget> Form4;  // the parameter panel, once it exists
    std::unique_ptr<QWidget> Form10, Form11, Form2;  // resize, source modification, batch
    std::unique_ptr<QWidget> Form6;  // the print preview
    std::unique_ptr<QWidget> Form14, Form15;  // script, script pause
    std::unique_ptr<panel::HdWindow> Form17;
    std::unique_ptr<panel::CustomBrushWindow> CustBrushForm;
    std::unique_ptr<panel::BrushCommands> Brushes;  // the panel's brush buttons
    std::unique_ptr<class ParameterFileLink> ParameterFiles;  // the panel's Load and Save parameters
    std::unique_ptr<QWidget> Form5;  // the frames window
    std::unique_ptr<languages::CreditsForm> Form12;
    std::unique_ptr<languages::DonationForm> Form8;
    std::unique_ptr<languages::AboutForm> Form3;
    std::unique_ptr<languages::FullScreenForm> Form7;

private:
    Options options_;
};

// Reports a failed window creation: "Error creating " and the name, the error's class, its message.
void ReportCreationError(const QString& instance, const std::exception& error);

// The program entry: returns when the message loop ends.
int ProgramMain(int argc, char** argv);

}  // namespace mainwindow
