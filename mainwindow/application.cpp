#include "mainwindow/application.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <cxxabi.h>
#include <typeinfo>

#include "languages/splash_window.h"
#include "mainwindow/conversion.h"
#include "mainwindow/frames_host.h"
#include "mainwindow/silent.h"
#include "languages/text_table.h"
#include "mainwindow/commands.h"
#include "mainwindow/themes.h"
#include "platform/questions.h"
#include "platform/timer.h"

#include "assets/repository.h"
#include "panel/parameter_panel.h"
#include "panel/widgets.h"

namespace mainwindow {

void StatusBarSink::processMessages() { QCoreApplication::processEvents(); }

void StatusBarSink::progressChanged(const toolkit::ProgressDisplay& display) {
    if (window) window->showProgress(display);
    QCoreApplication::processEvents();
}

bool StatusBarSink::cancelCommand() { return window ? window->cancelCommand() : true; }

void WindowViews::refreshResult() {
    if (window) window->Image2->pictureChanged();
}

void WindowViews::refreshPreview() {
    if (onRefreshPreview) onRefreshPreview();
}

void WindowViews::setCursor(toolkit::CursorShape shape) {
    const bool wanted = shape == toolkit::CursorShape::HourGlass;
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
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString out = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    return out;
}

}  // namespace

void ReportCreationError(const QString& instance, const std::exception& error) {
    platform::ShowMessage(nullptr, QStringLiteral("Error creating ") + instance);
    platform::ShowMessage(nullptr, QStringLiteral("Exception class name = ") + className(error));
    platform::ShowMessage(nullptr, QStringLiteral("Exception message = ") + QString::fromUtf8(error.what()));
}

Application::Application(Options options) : options_(std::move(options)) {
    auto repo = std::make_unique<assets::Repository>();
    assets::PrepareMainWindowPictures(*repo, main);
    // The picture both views show at start.
    main.Image1.assign(repo->picture("Form1.Image1"));
    main.Image2.assign(main.Image1);
    assets = std::move(repo);
    ctx = std::make_unique<toolkit::StyleContext>(panel, main, flags, *assets, sink, views);
}

Application::~Application() {
    // Windows first: they refer to the model and the context.
    Form5.reset();
    Form4.reset();
    Form1.reset();
    SplashForm.reset();
    languages::FinalizeLanguages();
}

void Application::createWindows() {
    struct Step {
        const char* instance;
        std::function<void()> create;
        bool pumpAfter;
    };
    MainWindow::Options mo;
    mo.arguments = options_.arguments;
    mo.splash = SplashForm.get();
    mo.realDelays = options_.realDelays;
    const std::vector<Step> steps = {
        {"Form1",
         [&] {
             Form1 = std::make_unique<MainWindow>(*ctx, mo);
             sink.window = Form1.get();
             views.window = Form1.get();
             Conversion = std::make_unique<WindowConversionHost>(*ctx, *Form1);
             Form1->setConversionDispatcher([this] { Timer1Timer(*ctx, *Conversion); });
         },
         false},
        // The other windows join this list in their place as they are built: Form12, Form13, Form10,
        // Form11, Form9, Form8, Form2, Form3 before the panel; Form5, Form6, Form7, Form17 and
        // CustBrushForm after it, then Form14, Form15, Form16 and LoaderForm with messages pumped after
        // each.
        {"Form4",
         [&] {
             if (!Form1) return;
             auto* panelWindow = new panel::ParameterPanel(Form1.get(), *ctx, *Form1);
             Form4.reset(panelWindow);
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
             Form1->commands().registerWindow(QStringLiteral("Form16"), &panelWindow->thumbnailPopup());
             views.onShowPanel = [panelWindow] { panelWindow->show(); };
         },
         false},
        {"Form5",
         [&] {
             if (Form1) Form5 = CreateFramesWindow(*Form1, *ctx);
         },
         false},
    };
    for (const Step& s : steps) {
        try {
            s.create();
        } catch (const std::exception& e) {
            ReportCreationError(QString::fromLatin1(s.instance), e);
        }
        if (s.pumpAfter) QCoreApplication::processEvents();
    }
    if (SplashForm) {
        SplashForm->Label2->setText(QStringLiteral("100 %"));
        SplashForm->repaint();
        QCoreApplication::processEvents();
        SplashForm->hide();
        QCoreApplication::processEvents();
    }
    // The repository's pictures exist from the application's creation; nothing more to make here.
    QCoreApplication::processEvents();
}

int Application::run() {
    if (options_.splash) {
        SplashForm = std::make_unique<languages::SplashForm>();
        SplashForm->show();
        QCoreApplication::processEvents();
    }
    QApplication::setApplicationName(QStringLiteral("Artemor"));
    // The style every window wears until the stored one is applied at the first idle moment.
    SetActiveStyle(QStringLiteral("Charcoal Dark Slate"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Artemor"));
    try {
        createWindows();
    } catch (...) {
        SplashForm.reset();
        throw;
    }
    SplashForm.reset();
    if (!Form1) return 1;
    // Hidden and almost transparent until the first idle moment has placed it.
    Form1->setWindowOpacity(2.0 / 255.0);
    platform::SetMainLoopRunning(true);
    const int code = QApplication::exec();
    platform::SetMainLoopRunning(false);
    return code;
}

int ProgramMain(int argc, char** argv) {
    // A silent conversion opens no window: a plain application object and no widgets.
    if (argc > 1 && QByteArray(argv[1]) == "-silent") {
        QGuiApplication app(argc, argv);
        QStringList arguments = QCoreApplication::arguments();
        arguments.removeFirst();
        QTextStream errors(stderr);
        assets::Repository repo;
        return RunSilent(arguments, repo, errors);
    }
    QApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty()) arguments.removeFirst();
    Application::Options o;
    o.arguments = arguments;
    o.splash = true;
    Application application(o);
    return application.run();
}

}  // namespace mainwindow
