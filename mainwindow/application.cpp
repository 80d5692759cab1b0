/*
 * Builds and runs the interactive program. The application object creates the shared model and
 * style context, creates every window in a fixed sequence and enters the Qt event loop; a first
 * argument of -silent runs a conversion with no widgets instead. Style procedures reach the screen
 * through two adapters held by the application. The progress sink allows one real event pump per
 * interval, and the views adapter holds back repaints of a same-sized result during a run. Both
 * adapters learn the main window only in its creation step, and the destructor clears the views'
 * pointer before the windows go.
 */
#include "mainwindow/application.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cxxabi.h>
#include <typeinfo>

#include "conversion/silent.h"
#include "languages/fullscreen_window.h"
#include "languages/information_windows.h"
#include "languages/splash_window.h"
#include "languages/text_table.h"
#include "mainwindow/commands.h"
#include "mainwindow/conversion.h"
#include "mainwindow/frames_host.h"
#include "mainwindow/parameter_link.h"
#include "mainwindow/print_host.h"
#include "mainwindow/retouch_brush.h"
#include "mainwindow/script_link.h"
#include "mainwindow/text_link.h"
#include "mainwindow/themes.h"
#include "mainwindow/tool_hosts.h"
#include "platform/questions.h"
#include "platform/timer.h"
#include "platform/track_clicks.h"

#include "assets/repository.h"
#include "panel/custom_brushes.h"
#include "panel/hd_window.h"
#include "panel/parameter_panel.h"
#include "panel/retouch_window.h"
#include "panel/spinner.h"
#include "panel/svg_export.h"
#include "panel/widgets.h"
#include "toolkit/vector_state.h"
#include "tools/resize/resize_window.h"

namespace mainwindow {

namespace {

// Milliseconds of the coarse monotonic clock: a few nanoseconds to read (the precise one costs about
// 20), and its few milliseconds of granularity are nothing against the pump interval.
int64_t coarseMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    // Example: 5 s and 2,500,000 ns give 5002 ms; the sub-millisecond remainder is dropped.
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

void StatusBarSink::pumpWhenDue() {
    // A test clock, when set, replaces the coarse clock for both the check and the stamp.
    auto now = [this] { return clockMs ? clockMs() : coarseMilliseconds(); };
    // The first request always pumps because pumped_ starts false. Afterwards, with 10 ms and a
    // last pump at 1000, a request at 1007 returns at once and one at 1010 pumps.
    if (pumped_ && now() - lastPumpMs_ < pumpIntervalMs) return;
    QCoreApplication::processEvents();
    // Painting the windows can leave the vector registers in use; the style's loop goes on after this.
    toolkit::CleanVectorState();
    ++pumps_;
    pumped_ = true;
    lastPumpMs_ = now();  // after the pump: time spent handling events does not count as work
}

// Every pump request from a style goes through the same interval check, so most calls return
// without handling events.
void StatusBarSink::processMessages() { pumpWhenDue(); }

void StatusBarSink::progressChanged(const toolkit::ProgressDisplay& display) {
    // The status bar gets every change; only the event pump that follows is subject to the
    // interval.
    if (window) window->showProgress(display);
    pumpWhenDue();
}

// Before the main window exists this answers true.
bool StatusBarSink::cancelCommand() { return window ? window->cancelCommand() : true; }

WindowViews::WindowViews() {
    heldRepaint_.setSingleShot(true);
    // The held repaint is a single-shot timer that re-enters refreshResult, which then decides
    // again whether to repaint or keep waiting.
    QObject::connect(&heldRepaint_, &QTimer::timeout, [this] { refreshResult(); });
}

void WindowViews::repaintResult() {
    // A pending held repaint is dropped, since this repaint already shows the latest picture.
    heldRepaint_.stop();
    window->Image2->pictureChanged();
    const toolkit::Bitmap& shown = window->ctx.main.Image2;
    // The size and time recorded here are what refreshResult compares the next request against.
    repaintedSize_ = QSize(shown.width(), shown.height());
    sinceRepaint_.start();
    ++repaints_;
}

void WindowViews::refreshResult() {
    // A retouch stroke renders into pictures of its own: the result shows its work only once blended.
    if (!window || window->ctx.main.ManualBrushActive) return;
    const toolkit::MainState& m = window->ctx.main;
    const bool sameSize = QSize(m.Image2.width(), m.Image2.height()) == repaintedSize_;
    // Held back only during a run, for an unchanged size, after at least one repaint, and within
    // the interval. Example: a 100 ms interval and 30 ms since the last repaint start the timer
    // for 70 ms.
    if (m.Busy && sameSize && sinceRepaint_.isValid() && sinceRepaint_.elapsed() < workIntervalMs) {
        // A running timer is left alone, so repeated requests within the interval do not push the
        // repaint further back.
        if (!heldRepaint_.isActive()) heldRepaint_.start(int(workIntervalMs - sinceRepaint_.elapsed()));
        return;
    }
    // A resized picture, the first repaint, a finished run or an elapsed interval all repaint at
    // once.
    repaintResult();
}

// Answers in step with refreshResult: true before the first repaint, false during a retouch stroke
// or while a repaint would be held back.
bool WindowViews::showsWork() {
    // Work handed over while a repaint would be held back would only be copied for nothing.
    return window && !window->ctx.main.ManualBrushActive &&
           (!sinceRepaint_.isValid() || sinceRepaint_.elapsed() >= workIntervalMs);
}

void WindowViews::refreshPreview() {
    if (onRefreshPreview) onRefreshPreview();
}

void WindowViews::setCursor(toolkit::CursorShape shape) {
    // Only the hourglass shape maps to the wait cursor; every other shape restores the normal one.
    const bool wanted = shape == toolkit::CursorShape::HourGlass;
    // Qt stacks override cursors, so this flag matches each set with exactly one restore, and a
    // repeated request changes nothing.
    if (wanted == hourGlass) return;
    hourGlass = wanted;
    if (wanted)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void WindowViews::showPanel() {
    if (onShowPanel) onShowPanel();
}

void WindowViews::centerImages() {
    if (window) window->CenterImages();
}

void WindowViews::showMessage(const QString& text) { platform::ShowMessage(window, text); }

namespace {

QString className(const std::exception& e) {
    int status = 0;
    const char* mangled = typeid(e).name();
    // On success status is 0 and the result is a malloc'd buffer; on failure the mangled name is
    // shown as it is.
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString out = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    // free accepts the null pointer a failed demangle returns.
    std::free(demangled);
    return out;
}

}  // namespace

void ReportCreationError(const QString& instance, const std::exception& error) {
    // Three separate messages with no parent window, since the window being created may not exist.
    platform::ShowMessage(nullptr, QStringLiteral("Error creating ") + instance);
    platform::ShowMessage(nullptr, QStringLiteral("Exception class name = ") + className(error));
    platform::ShowMessage(nullptr, QStringLiteral("Exception message = ") + QString::fromUtf8(error.what()));
}

Application::Application(Options options) : options_(std::move(options)) {
    auto repo = std::make_unique<assets::Repository>();
    // The picture both views show at start.
    main.Image1.assign(repo->picture("Form1.Image1"));
    main.Image2.assign(main.Image1);
    assets = std::move(repo);
    // Built only after assets holds the repository, since it is given *assets along with the
    // model, sink and views.
    ctx = std::make_unique<toolkit::StyleContext>(panel, main, flags, *assets, sink, views);
    platform::PageSlidersOnTrackClicks();
}

Application::~Application() {
    // A repaint held back for the result view finds no window from here on.
    views.window = nullptr;
    // Windows first: they refer to the model and the context.
    Form15.reset();
    Form14.reset();
    ParameterFiles.reset();
    Brushes.reset();
    CustBrushForm.reset();
    Form17.reset();
    Form7.reset();
    Form6.reset();
    Form5.reset();
    Form4.reset();
    Form3.reset();
    Form2.reset();
    Form8.reset();
    Form9.reset();
    Form11.reset();
    Form10.reset();
    Form13.reset();
    Form12.reset();
    Form1.reset();
    SplashForm.reset();
    // The shared strings are emptied and the languages reset only after every window is gone.
    languages::FinalizeLanguages();
}

void Application::createWindows() {
    struct Step {
        const char* instance;
        std::function<void()> create;
        // When set, one event pump follows the step, whether it succeeded or failed.
        bool pumpAfter;
    };
    MainWindow::Options mo;
    mo.arguments = options_.arguments;
    // Null when the run was started without a splash.
    mo.splash = SplashForm.get();
    mo.realDelays = options_.realDelays;
    mo.startUpdateCheck = options_.startUpdateCheck;
    // Steps run in this order. Each later step checks the objects it needs and returns quietly
    // when an earlier step failed to make them, so one failed window does not stop the rest.
    const std::vector<Step> steps = {
        {"Form1",
         [&] {
             Form1 = std::make_unique<MainWindow>(*ctx, mo);
             sink.window = Form1.get();
             // From here on, progress, cancellation and repaints asked for by the styles reach the
             // main window.
             views.window = Form1.get();
             Conversion = std::make_unique<WindowConversionHost>(*ctx, *Form1);
             // Conversion requests from the main window run Timer1Timer with the context and the
             // conversion host.
             Form1->setConversionDispatcher([this] { Timer1Timer(*ctx, *Conversion); });
         },
         false},
        {"Form12",
         [&] {
             if (!Form1) return;
             Form12 = std::make_unique<languages::CreditsForm>();
             Form1->commands().registerWindow(QStringLiteral("Form12"), Form12.get());
         },
         false},
        {"Form13",
         [&] {
             if (!Form1) return;
             RetouchBrush& brush = Form1->retouchBrush();
             // The retouch window shares the main window's brush object and that brush's settings.
             auto* form = new panel::RetouchForm(Form1.get(), *ctx, brush.settings, brush);
             Form13.reset(form);
             Form1->commands().registerWindow(QStringLiteral("Form13"), form);
         },
         false},
        {"Form10", [&] { if (Form1) Form10 = CreateResizeWindow(*ctx, *Form1); }, false},
        {"Form11", [&] { if (Form1) Form11 = CreateModifyWindow(*ctx, *Form1); }, false},
        {"Form9",
         [&] {
             if (Form1) Form9 = std::make_unique<TextWindowLink>(*Form1, *ctx);
         },
         false},
        {"Form8",
         [&] {
             if (!Form1) return;
             Form8 = std::make_unique<languages::DonationForm>(assets.get());
             Form1->commands().registerWindow(QStringLiteral("Form8"), Form8.get());
         },
         false},
        {"Form2", [&] { if (Form1) Form2 = CreateBatchWindow(*ctx, *Form1); }, false},
        {"Form3",
         [&] {
             if (!Form1) return;
             // The banner takes the splash window's logo and version caption while the splash exists.
             languages::AboutForm::Options o;
             o.realDelays = options_.realDelays;
             if (SplashForm) {
                 o.logo = SplashForm->Image4;
                 o.version = SplashForm->Label1->text();
             } else {
                 if (const toolkit::Bitmap* logo = assets->find("SplashForm.Image4")) o.logo = logo->image();
                 o.version = QStringLiteral("Version 3.95 ");
             }
             Form3 = std::make_unique<languages::AboutForm>(std::move(o));
             Form1->commands().registerWindow(QStringLiteral("Form3"), Form3.get());
         },
         false},
        {"Form4",
         [&] {
             if (!Form1) return;
             auto* panelWindow = new panel::ParameterPanel(Form1.get(), *ctx, *Form1);
             Form4.reset(panelWindow);
             // The main window reaches the panel only through these hooks: show also raises it,
             // and styleName reads its Edit1 text.
             MainWindow::PanelHooks hooks;
             hooks.show = [panelWindow] {
                 panelWindow->show();
                 panelWindow->raise();
             };
             hooks.close = [panelWindow] { panelWindow->close(); };
             hooks.visible = [panelWindow] { return panelWindow->isVisible(); };
             hooks.styleName = [panelWindow] { return panelWindow->Edit1Text(); };
             Form1->setPanelHooks(std::move(hooks));
             Form1->commands().registerWindow(QStringLiteral("Form4"), panelWindow);
             // The panel's thumbnail popup is registered under its own name, Form16.
             Form1->commands().registerWindow(QStringLiteral("Form16"), &panelWindow->thumbnailPopup());
             views.onShowPanel = [panelWindow] { panelWindow->show(); };
             // The panel's manual brush button runs Button4Click of the main window's retouch
             // brush.
             panelWindow->onManualBrush = [this] { Form1->retouchBrush().Button4Click(); };
         },
         false},
        {"Form5",
         [&] {
             if (Form1) Form5 = CreateFramesWindow(*Form1, *ctx);
         },
         false},
        {"Form6", [&] { if (Form1) Form6 = CreatePrintWindow(*ctx, *Form1); }, false},
        {"Form7",
         [&] {
             if (!Form1) return;
             languages::FullScreenForm::Host host;
             host.fullScreenShown = [this] { return Form1->FullScreenShown; };
             host.formClose = [this] {
                 Form1->MouseDragging = false;
                 // Closing the full-screen window ends any mouse drag and sets the main window's
                 // Timer2 to 300 ms.
                 Form1->Timer2.setInterval(300);
             };
             Form7 = std::make_unique<languages::FullScreenForm>(assets.get(), std::move(host));
             Form1->commands().registerWindow(QStringLiteral("Form7"), Form7.get());
         },
         false},
        {"Form17",
         [&] {
             // Needs the main window and a panel that is a ParameterPanel; otherwise no HD window
             // is made.
             auto* panelWindow = qobject_cast<panel::ParameterPanel*>(Form4.get());
             if (!Form1 || !panelWindow) return;
             panel::HdHost host;
             host.zoomTo100 = [this] {
                 Form1->setZoom(100);
                 Form1->CenterImages();
             };
             host.setStatus = [this](const QString& text) { Form1->Label1->setText(text); };
             host.saveResultToHistory = [this] { Form1->SaveToHistory(2); };
             host.pictureName = [this] { return Form1->PictureName; };
             host.panelWindow = [panelWindow] { return panelWindow; };
             // The buttons read the resize window's, which the current language has translated.
             if (auto* resize = dynamic_cast<tools::ResizeForm*>(Form10.get())) {
                 host.okCaption = [resize] { return resize->Button1->text(); };
                 host.cancelCaption = [resize] { return resize->Button2->text(); };
             }
             // Without a resize window of that class the two caption callbacks stay empty.
             Form17 = std::make_unique<panel::HdWindow>(Form1.get(), *ctx, std::move(host));
             // The panel's HD and SVG icons are wired here, since both need objects made in this
             // step or earlier.
             panelWindow->onHdIcon = [this] { Form17->exec(); };
             panelWindow->onSvgIcon = [this, panelWindow] { panel::Image13Click(*ctx, Form1->LastSaveDir, panelWindow); };
             Form1->commands().registerWindow(QStringLiteral("Form17"), Form17.get());
         },
         false},
        {"CustBrushForm",
         [&] {
             auto* panelWindow = qobject_cast<panel::ParameterPanel*>(Form4.get());
             // Brush commands need the concrete repository; with any other asset source this step
             // makes nothing.
             auto* repo = dynamic_cast<assets::Repository*>(assets.get());
             if (!Form1 || !panelWindow || !repo) return;
             CustBrushForm = std::make_unique<panel::CustomBrushWindow>(Form1.get(), *ctx, *assets);
             Brushes = std::make_unique<panel::BrushCommands>(
                 *ctx, *repo, *panelWindow, *CustBrushForm,
                 panel::MainFolders{Form1->LastPictureDir, Form1->CustomBrushDir, Form1->OpenPictureDialog1FileName});
             Brushes->closeRetouchWindow = [this] {
                 // The retouch window is looked up by its registered name and closed only when it
                 // exists and is shown.
                 if (QWidget* retouch = Form1->commands().window(QStringLiteral("Form13")); retouch && retouch->isVisible())
                     retouch->close();
             };
             panelWindow->onLoadCustomBrush = [this] { Brushes->Button6Click(); };
             panelWindow->onResetBrush = [this] { Brushes->Button7Click(); };
             panelWindow->onLoadSingleBrush = [this] { Brushes->spSkinButton1Click(); };
             panelWindow->onResetSingleBrush = [this] { Brushes->spSkinButton2Click(); };
             Form1->commands().registerWindow(QStringLiteral("CustBrushForm"), CustBrushForm.get());
             // Made last in this step, after the custom brush window it is given.
             ParameterFiles = std::make_unique<ParameterFileLink>(*Form1, *ctx, *panelWindow, CustBrushForm.get());
         },
         false},
        {"",
         [&] {
             // Between the custom-brush window and the script window: the percentage shows 100 again.
             if (!SplashForm) return;
             SplashForm->Label2->setText(QStringLiteral("100 %"));
             SplashForm->repaint();
             QCoreApplication::processEvents();
             SplashForm->repaint();
         },
         true},
        {"Form14", [&] { if (Form1) Form14 = CreateScriptWindow(*ctx, *Form1); }, true},
        {"Form15", [&] { if (Form1) Form15 = CreatePauseWindow(*Form1); }, true},
        {"LoaderForm",
         [&] {
             auto* panelWindow = qobject_cast<panel::ParameterPanel*>(Form4.get());
             if (!panelWindow) return;
             panelWindow->spinner().otherWindowShown = [this] {
                 return (Form17 && Form17->isVisible()) || (CustBrushForm && CustBrushForm->isVisible());
             };
             // A render's progress drawing, with the spinner's frame, reaches the screen.
             views.onRefreshPreview = [panelWindow] { panelWindow->refreshPreviewImage(); };
         },
         true},
    };
    // Only std::exception is caught per step; anything else leaves createWindows and reaches run.
    for (const Step& s : steps) {
        try {
            s.create();
        } catch (const std::exception& e) {
            ReportCreationError(QString::fromLatin1(s.instance), e);
        }
        if (s.pumpAfter) QCoreApplication::processEvents();
    }
    if (SplashForm) {
        // Only hidden here; run destroys the splash after createWindows returns.
        SplashForm->hide();
        QCoreApplication::processEvents();
    }
    // The repository's pictures exist from the application's creation; nothing more to make here.
    QCoreApplication::processEvents();
}

int Application::run() {
    if (options_.splash) {
        // The splash is shown and painted before any other window is created.
        SplashForm = std::make_unique<languages::SplashForm>(assets.get());
        SplashForm->show();
        QCoreApplication::processEvents();
    }
    QApplication::setApplicationName(QStringLiteral("Artemor"));
    // The style every window wears until the stored one is applied at the first idle moment.
    SetActiveStyle(QStringLiteral("Charcoal Dark Slate"));
    // No display name: the desktop would append it to every window's caption, and the main window's
    // caption is exactly "64bit - Artemor 3.95".
    try {
        // Any exception that escapes creation destroys the splash and propagates.
        createWindows();
    } catch (...) {
        SplashForm.reset();
        throw;
    }
    SplashForm.reset();
    // Exit code 1, without entering the loop, when the main window could not be created.
    if (!Form1) return 1;
    // The full-screen window once on the primary monitor, shown and hidden.
    if (Form7) {
        // Sized to the primary screen when there is one, then shown and hidden once before the
        // loop starts.
        if (QScreen* screen = QGuiApplication::primaryScreen()) Form7->resize(screen->size());
        Form7->show();
        Form7->hide();
    }
    // Hidden and almost transparent until the first idle moment has placed it.
    Form1->setWindowOpacity(2.0 / 255.0);
    // The flag is raised only while the event loop runs and lowered when exec returns.
    platform::SetMainLoopRunning(true);
    const int code = QApplication::exec();
    platform::SetMainLoopRunning(false);
    return code;
}

int ProgramMain(int argc, char** argv) {
    // A silent conversion opens no window: a plain application object and no widgets.
    if (argc > 1 && QByteArray(argv[1]) == "-silent") {
        // A GUI application object without widgets is enough for the conversion.
        QGuiApplication app(argc, argv);
        toolkit::CleanVectorState();  // making the application object leaves the vector registers in use
        QGuiApplication::setApplicationName(QStringLiteral("Artemor"));  // where the settings are read
        QStringList arguments = QCoreApplication::arguments();
        // With the program path dropped, RunSilent sees -silent as its first argument.
        arguments.removeFirst();
        QTextStream errors(stderr);
        assets::Repository repo;
        const int code = conversion::RunSilent(arguments, repo, errors);
        // Everything is written and closed. Taking the platform layer down would first read the whole
        // font configuration only to free it again, which costs more than converting a small picture:
        // the process ends here.
        errors.flush();
        std::fflush(nullptr);
        // _Exit skips destructors and atexit handlers, so app and repo are never destroyed; all
        // output must be flushed before this call.
        std::_Exit(code);
    }
    QApplication app(argc, argv);
    toolkit::CleanVectorState();
    QStringList arguments = QCoreApplication::arguments();
    // The program path is removed only when the list is not empty.
    if (!arguments.isEmpty()) arguments.removeFirst();
    Application::Options o;
    o.arguments = arguments;
    o.splash = true;
    o.startUpdateCheck = true;
    // Splash and start-up update check are on; realDelays keeps its default of true.
    Application application(o);
    // The Application is destroyed after run returns, taking its windows down before the
    // QApplication.
    return application.run();
}

}  // namespace mainwindow
