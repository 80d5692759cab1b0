/*
 * Builds and runs the main window: two picture views for the source and the result, with a
 * draggable divider, a zoom panel and a status panel. Start-up comes in two stages: FormCreate
 * runs from the constructor, and firstIdle runs on the first idle call, where settings, language,
 * placement and any command-line picture are handled. The shared model ctx.main holds the bitmaps
 * Image1 and Image2 and their recorded sizes. The views draw those bitmaps, so each replacement
 * must be followed by pictureChanged and setSourceSizeFields, because zoom sizes the controls from
 * the recorded sizes. Opening, pasting, dropping, undo and redo all end by storing or restoring
 * JPEG snapshots in history_, and most commands do nothing while ctx.main.Busy is set.
 */
#include "mainwindow/main_window.h"

#include <algorithm>

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <QTime>
#include <QToolTip>
#include <cmath>

#include "conversion/command_line.h"
#include "conversion/settings.h"
#include "languages/language_choice.h"
#include "languages/splash_window.h"
#include "languages/text_table.h"
#include "mainwindow/commands.h"
#include "mainwindow/crop_tool.h"
#include "mainwindow/retouch_brush.h"
#include "mainwindow/update_check.h"
#include "pictures/picture_io.h"
#include "pictures/save_names.h"
#include "platform/clipboard.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/placement.h"
#include "platform/questions.h"
#include "platform/taskbar.h"
#include "platform/wallpaper.h"
#include "styles/start_state.h"
#include "toolkit/colour.h"
#include "toolkit/median.h"
#include "toolkit/random.h"
#include "toolkit/rotate.h"
#include "toolkit/sobel.h"
#include "tools/text/text_window.h"

namespace mainwindow {

namespace {

// This is the lowest height of the menu bars; FormResize raises it when either bar's size hint
// asks for more.
constexpr int kMenuBarHeight = 25;
// These heights of the icon panel and the status panel are used by FormResize both to place the
// panels and to work out the height left for the views.
constexpr int kPanel1Height = 50;
constexpr int kPanel2Height = 20;
// This is the caption until the deferred start-up ends; AppIdle then puts "64bit - " in front of
// it.
const QString kCaption = QStringLiteral("Artemor ") + QLatin1String(kProgramVersion);
// The filter is written as description, bar, then patterns, and is passed as it stands to
// platform::OpenFileName.
const QString kPictureFilter = QStringLiteral("Image files (*.bmp, *.jpg, *.jpeg, *.png)|*.BMP;*.JPG;*.JPEG;*.PNG");
// The entries are JPG, PNG and BMP in this order. writeResult treats a chosen index of 2 as PNG, 3
// as BMP and any other value as JPEG.
const QString kSaveFilter = QStringLiteral(
    "JPG Image files (*.jpg, *.jpeg)|*.jpg; *.jpeg|PNG Image files (*.png)|*.png;|BMP Image files (*.bmp)|*.bmp");

// Only the file name is searched, so a dot in a folder name is never taken. "a.b/photo.JPG" gives
// ".jpg", "README" gives an empty string, and "x.tar.gz" gives ".gz".
QString lowerExtension(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot).toLower();
}

// Shows the hourglass for the lifetime of a scope; the default cursor returns also after an error.
struct HourGlass {
    HourGlass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~HourGlass() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

// The steps come in this order so that FormCreate, which runs last, finds the controls, the
// command object, the tools and the settings path already in place.
MainWindow::MainWindow(toolkit::StyleContext& context, Options options)
    : QWidget(nullptr),
      ctx(context),
      Timer1([this] {
          // With no dispatcher installed, the timer sets its own interval to 0 instead of calling
          // anything.
          if (dispatcher_)
              dispatcher_();
          else
              Timer1.setInterval(0);
      }),
      Timer3([this] { Timer3Timer(); }),
      MaxForm1Timer([this] { MaxForm1TimerTimer(); }, 350, false),
      history_(options.historyByteCap),
      options_(std::move(options)) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kCaption);
    // Closing the window does not delete the object; FormClose ends the application instead.
    setAttribute(Qt::WA_DeleteOnClose, false);
    createControls();
    commands_ = std::make_unique<Commands>(*this);
    cropTool_ = std::make_unique<CropTool>(*this);
    retouchBrush_ = std::make_unique<RetouchBrush>(*this);
    updateCheck_ = std::make_unique<UpdateCheck>(this);
    IniFilePath = conversion::SettingsFilePath();
    FormCreate();
}

MainWindow::~MainWindow() {
    // FormDestroy: the custom cursors go with the views; the coverage map of the retouch brush with
    // the model. Nothing else is left to release here.
    idle_.reset();
}

// ---------------------------------------------------------------------------------------------
// Controls

void MainWindow::createControls() {
    // This size lasts only until firstIdle places the window at 95 % of the monitor or at the
    // stored placement.
    resize(1100, 700);
    setMinimumSize(770, 110);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(40, 40, 40));
    pal.setColor(QPalette::WindowText, QColor(215, 215, 215));
    pal.setColor(QPalette::ToolTipBase, QColor(237, 237, 237));
    pal.setColor(QPalette::ToolTipText, Qt::black);
    setPalette(pal);
    setAutoFillBackground(true);

    // Both menu bars take the same geometry in FormResize. showProgress decides which of the two
    // is visible while a run reports progress.
    ActionMainMenuBar1 = new QMenuBar(this);
    ActionMainMenuBar2 = new QMenuBar(this);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // Each control given this filter has its mouse or key events handled in eventFilter.
    Panel1->installEventFilter(this);
    auto makeIcon = [&](const QString& name, const QString& text, const QString& hint) {
        auto* b = new QToolButton(Panel1);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(hint);
        b->setAutoRaise(true);
        b->setFixedSize(32, 32);
        b->installEventFilter(this);
        return b;
    };
    // The hints start in English; applying a language replaces them later.
    const languages::TextTable& en = languages::EnglishText();
    icon15 = makeIcon(QStringLiteral("icon15"), QStringLiteral("\u2212"), en.line(30));
    icon16 = makeIcon(QStringLiteral("icon16"), QStringLiteral("1:1"), en.line(31));
    icon17 = makeIcon(QStringLiteral("icon17"), QStringLiteral("+"), en.line(32));
    Image2Hint = en.line(26);
    Label2 = new QLabel(QStringLiteral("100 %"), Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setCursor(Qt::PointingHandCursor);
    Label2->installEventFilter(this);
    SkinEdit1 = new QLineEdit(Panel1);
    SkinEdit1->setObjectName(QStringLiteral("SkinEdit1"));
    // The validator lets only digits or an empty text into the zoom edit, and SkinEdit1KeyPress
    // checks the text again.
    SkinEdit1->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), SkinEdit1));
    SkinEdit1->setFixedWidth(44);
    SkinEdit1->hide();
    SkinEdit1->installEventFilter(this);
    TrackBar3 = new QSlider(Qt::Horizontal, Panel1);
    // The slider's range of 5 to 1000 is the same range SkinEdit1KeyPress accepts for typed
    // values.
    TrackBar3->setRange(5, 1000);
    TrackBar3->setValue(100);
    TrackBar3->hide();
    QObject::connect(TrackBar3, &QSlider::valueChanged, this, [this] { TrackBar3Change(); });

    ScrollBox1 = new PictureView(this, true);
    ScrollBox2 = new PictureView(this, false);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox2->setObjectName(QStringLiteral("ScrollBox2"));
    Image1 = ScrollBox1->image();
    Image2 = ScrollBox2->image();
    for (PictureView* v : {ScrollBox1, ScrollBox2}) {
        // The views ask for these values at each paint, so a new skin, a new window width or a
        // running zoom repeat shows at the next repaint. repeatingZoom is true whenever Timer3's
        // interval is not 0.
        v->paintParams = [this] {
            ViewPaintParams p;
            p.skinNumber = SkinNumber;
            p.mainWindowWidth = width();
            p.repeatingZoom = Timer3.interval() != 0;
            return p;
        };
        // When the pointer moves into a view, an open zoom edit closes and the label takes back
        // the current zoom.
        v->onMouseEnter = [this] {
            if (SkinEdit1->isVisible()) {
                SkinEdit1->hide();
                writezoomvalue();
            }
        };
    }
    // Only the source view takes dropped files, and firstIdle is what enables the drops.
    ScrollBox1->onFilesDropped = [this](const QStringList& files) { WMDropFiles(files); };

    // This narrow strip between the two views is the divider handle; its presses, double-clicks
    // and releases reach eventFilter and then divider.
    ResizeImage = new QWidget(this);
    ResizeImage->setObjectName(QStringLiteral("ResizeImage"));
    ResizeImage->setCursor(Qt::SplitHCursor);
    ResizeImage->setFixedWidth(8);
    ResizeImage->installEventFilter(this);

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->installEventFilter(this);
    // The status labels show file and style names from outside: as they stand, never as markup.
    Label1 = new QLabel(Panel2);
    Label1->setTextFormat(Qt::PlainText);
    Label3 = new QLabel(QStringLiteral("100%"), Panel2);
    Label3->hide();
    Label4 = new QLabel(Panel2);
    Label4->setTextFormat(Qt::PlainText);
    Label4->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ProgressBar1 = new QProgressBar(Panel2);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->hide();
    // The stop marker is dragged along Panel2. FormResize places it at the percentage
    // StopPercentEdit shows, taken of the panel's width.
    StopCursor = new QLabel(QStringLiteral("\u25BC"), Panel2);
    StopCursor->setFixedSize(20, 20);
    StopCursor->installEventFilter(this);
    StopPercentEdit = new QLabel(QStringLiteral("100"), Panel2);
    StopPercentEdit->setObjectName(QStringLiteral("StopPercentEdit"));
    StopPercentEdit->setFixedSize(30, 20);
}

// ---------------------------------------------------------------------------------------------
// Start-up

void MainWindow::FormCreate() {
    toolkit::MainState& m = ctx.main;
    // 1, 5, 10, 11, 16. The model's start: the same one a run without a window starts from.
    styles::PrepareMainStartState(ctx);
    // 2. The run-time bar hides until a conversion reports progress.
    ActionMainMenuBar2->hide();
    // 3. Hints: grey background, 500 ms before showing.
    QToolTip::setPalette(palette());
    // 4. The idle handler.
    idle_ = std::make_unique<platform::IdleHook>([this] { AppIdle(); });
    // 5. Both views start with the design picture, as 24-bit bitmaps.
    for (toolkit::Bitmap* b : {&m.Image1, &m.Image2})
        if (b->pixelFormat() != toolkit::PixelFormat::pf24bit) b->setPixelFormat(toolkit::PixelFormat::pf24bit);
    // The controls hold pointers into ctx.main, so replacing either bitmap later needs
    // pictureChanged before the control shows it.
    Image1->setPicture(&m.Image1);
    Image2->setPicture(&m.Image2);
    // Auto-size is on just long enough for the controls to take the bitmaps' sizes, then off again
    // so that zoom decides their size from now on.
    Image1->setAutoSize(true);
    Image2->setAutoSize(true);
    // These sizes are recorded at 100 %, and TrackBar3Change scales the controls from them.
    m.SourceWidth = m.Image1.width();
    m.SourceHeight = m.Image1.height();
    m.ResultWidth = m.Image2.width();
    m.ResultHeight = m.Image2.height();
    Image1->setAutoSize(false);
    Image2->setAutoSize(false);
    // 6. Task-bar progress: the desktops here offer none.
    TaskbarProgressAvailable = false;
    m.progress.TaskbarProgressAvailable = false;
    // 12. Menu font by screen resolution.
    {
        QFont f = font();
        const int dpi = logicalDpiX();
        // At 96 dpi the font is 10 pt and at 120 dpi it is 9 pt. Any other resolution, higher ones
        // included, gets 7 pt.
        f.setPointSize(dpi == 96 ? 10 : dpi == 120 ? 9 : 7);
        ActionMainMenuBar1->setFont(f);
    }
    // 13, 14. Splash.
    const bool silent = !options_.arguments.isEmpty() && options_.arguments.first() == QLatin1String("-silent");
    if (options_.splash) {
        // A silent run still goes through the whole splash animation; only the opacity differs,
        // nearly invisible at 1/255.
        options_.splash->setWindowOpacity(silent ? 1.0 / 255.0 : 240.0 / 255.0);
        splashProgress();
    }
    // 15. The first two history steps.
    history_.reset();
    // The start pictures become the first source step and the first result step. The flags are
    // cleared after storing, so the start state cannot be undone.
    SaveToHistory(1);
    SaveToHistory(2);
    history_.UndoEnabled = false;
    history_.RedoEnabled = false;
    updateUndoRedo();

    Label1->setText(statusText(PictureName));
    FormResize();
}

void MainWindow::splashProgress() {
    languages::SplashForm* s = options_.splash;
    s->Label1->show();
    QCoreApplication::processEvents();
    // The first loop shows 0 to 52 %: (15750 / 10) / 30 is 52. Over the same span the label's grey
    // goes from 42 to 180 and the label moves from x 127 to 190.
    for (int i = 0; i <= 15750; ++i) {
        if (i % 30 == 0) {
            s->setLabel1Grey(42 + i / 114);
            s->Label1->move(127 + i / 250, s->Label1->y());
            s->Label2->setText(QString::number((i / 10) / 30) + QStringLiteral(" %"));
            QCoreApplication::processEvents();
        }
        // With real delays the loop pauses 5 ms at 102 values of i, about half a second in all.
        if (i % 155 == 0 && options_.realDelays) QThread::msleep(5);
    }
    for (int i = 0; i <= 125; ++i) {
        s->blendImage3(97, 40, 5);
        // The second loop takes over at 50 % and reaches 100 % at i = 125, since 1250 / 25 + 50 is
        // 100.
        if (i % 5 == 0) s->Label2->setText(QString::number((i * 10) / 25 + 50) + QStringLiteral(" %"));
        QCoreApplication::processEvents();
        if (options_.realDelays) QThread::msleep(5);
    }
    QFont f = s->Label2->font();
    f.setBold(true);
    s->Label2->setFont(f);
    s->stopAnimation();
    QCoreApplication::processEvents();
}

void MainWindow::firstIdle() {
    // 2. The built-in script.
    if (loadDefaultScript) loadDefaultScript();
    // 3. Files dropped on the source view open there.
    ScrollBox1->acceptFileDrops(true);
    // 4. Default placement: 95 % of the monitor, centred on it.
    QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // With a 1920 x 1080 monitor the default is 1824 x 1026 at 48, 27. The fixed size is used only
    // when no screen is reported.
    const QRect mon = screen ? screen->geometry() : QRect(0, 0, 1280, 800);
    int w = mon.width() * 95 / 100, h = mon.height() * 95 / 100;
    int left = mon.x() + mon.width() / 2 - w / 2, top = mon.y() + mon.height() / 2 - h / 2;
    // 5. The settings file, which may replace the placement.
    LoadIniFile(left, top, w, h);
    // 6. A silent run keeps the window out of sight.
    const bool silent = !options_.arguments.isEmpty() && options_.arguments.first() == QLatin1String("-silent");
    if (silent) {
        // A silent run gets a zero size far off-screen. The minimum size is dropped so that the
        // zero size can take effect.
        w = h = 0;
        left = top = -3500;
        setMinimumSize(0, 0);
    }
    // 7. The language: from the system on a first run, then the stored one applied to every window.
    if (LanguageName == QLatin1String(languages::kNoLanguage)) DetectDefaultLanguage();
    QCoreApplication::processEvents();
    ApplyStoredLanguage();
    // 8. The stored window style.
    applyWindowStyle(SkinNumber);
    // 9. Views refreshed.
    refreshViews();
    // 10. The random generator from the clock.
    toolkit::Randomize();
    // 11. The quiet update check at one start in four, when a connection exists; the random number
    // is drawn only then.
    if (silent) CheckForUpdates = false;
    if (options_.startUpdateCheck && CheckForUpdates && platform::InternetConnected() && toolkit::RandomInt(4) == 0)
        Check4Update2();
    // 12. Placement.
    if (w == -1)
        MaxForm1Timer.setEnabled(true);
    else if (!(windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))) {
        // When LoadIniFile gives a width of -1, the window is maximised later by MaxForm1Timer
        // instead of being sized here. A minimised or maximised window keeps its state.
        resize(w, h);
        move(left, top);
    }
    // 13. A picture named on the command line.
    if (!options_.arguments.isEmpty()) LoadImageatStartup();
}

void MainWindow::AppIdle() {
    // FirstIdle makes the deferred start-up run once, on the first idle call after the
    // constructor.
    if (FirstIdle) {
        FirstIdle = false;
        // Whatever fails in the deferred start-up, the window is shown at its end.
        try {
            firstIdle();
        } catch (const std::exception& e) {
            platform::ShowMessage(this, QString::fromUtf8(e.what()));
        }
        // 14, 15. Shown, fully opaque, with its caption.
        if (!MaxForm1Timer.enabled()) {
            setWindowOpacity(1.0);
            show();
        }
        setWindowTitle(QStringLiteral("64bit - ") + kCaption);
    }
    // On each idle call with the window visible, the run state a conversion may have left behind
    // is cleared: the abort flag, the busy and frame-drawing flags, and the preview style. The
    // brush coverage map is released unless the manual brush is active.
    if (isVisible()) {
        ctx.flags.AbortRequested = false;
        if (!ctx.main.ManualBrushActive) ctx.main.BrushCoverageMap.release();
        ctx.panel.PreviewStyle = 0;
        ctx.main.Busy = false;
        ctx.main.DrawingFrame = false;
        if (isActiveWindow() && ctx.main.ReshowPanel) {
            showPanel();
            ctx.main.ReshowPanel = false;
        }
    }
    // The stop marker shows while the pointer is near the status panel.
    const QPoint cursor = mapFromGlobal(QCursor::pos());
    // The pointer counts as near from 100 px above Panel2's top downwards. With Panel2 at y 620,
    // the marker shows for any pointer y above 520.
    const bool near = cursor.y() > Panel2->y() - 100;
    // While the progress bar is visible, the marker's visibility is left to showProgress.
    if (!ProgressBar1->isVisible()) {
        if (StopCursor->isVisible() != near) StopCursor->setVisible(near);
        if (StopPercentEdit->isVisible() != near) StopPercentEdit->setVisible(near);
    }
}

void MainWindow::MaxForm1TimerTimer() {
    // Disabling the timer first makes it fire once, and only then is the window shown maximised.
    MaxForm1Timer.setEnabled(false);
    showMaximized();
    setWindowOpacity(1.0);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

void MainWindow::FormClose() {
    // The settings file records what the add-text and frames windows hold (writeIniFile brings their
    // controls up to date first); a silent run writes none.
    ctx.flags.AbortRequested = true;
    // The abort flag is raised first, so a conversion still running stops before the settings are
    // written and the tool windows close.
    const bool silent = !options_.arguments.isEmpty() && options_.arguments.first() == QLatin1String("-silent");
    if (!silent) writeIniFile();
    // The add-text window's activation drew its preview on the result; closing wipes it, shown or not.
    if (tools::AddTextWindow* text = textWindow()) text->closeWindow();
    closeTextWindow();
    if (QWidget* frames = commands_->window(QStringLiteral("Form5")); frames && frames->isVisible()) frames->close();
    if (QWidget* about = commands_->window(QStringLiteral("Form3")); about && about->isVisible()) about->close();
    if (panelHooks_.close) panelHooks_.close();
    QCoreApplication::quit();
}

// ---------------------------------------------------------------------------------------------
// Layout and views

void MainWindow::resizeEvent(QResizeEvent*) { FormResize(); }

void MainWindow::FormResize() {
    // The guard stops re-entry, because CenterImages below pumps events, which can deliver another
    // resize while this one is still running.
    if (inResize_) return;
    inResize_ = true;
    const int cw = width(), ch = height();
    // The divider offset is kept within half the width less 10 px. A window 1100 px wide allows
    // -540 to 540.
    const int hw = cw / 2 - 10;
    if (SplitterOffset > hw) SplitterOffset = hw;
    if (SplitterOffset < -hw) SplitterOffset = -hw;
    // Taller when the language's font needs it: a bar lower than its items moves them all into
    // its overflow button, and the menus seem to vanish (the Chinese, Japanese and Korean fonts).
    const int menuH = std::max({kMenuBarHeight, ActionMainMenuBar1->sizeHint().height(),
                                ActionMainMenuBar2->sizeHint().height()});
    ActionMainMenuBar1->setGeometry(0, 0, cw, menuH);
    ActionMainMenuBar2->setGeometry(0, 0, cw, menuH);

    // A positive offset moves the divider left and widens the result view. At a width of 1100 and
    // an offset of 100, the handle starts at x 446, ScrollBox1 is 443 px wide from x 4, and
    // ScrollBox2 is 642 px wide from x 453.
    ResizeImage->setGeometry(cw / 2 - SplitterOffset - 4, kPanel1Height, 8,
                             std::max(0, ch - 10 - kPanel1Height - kPanel2Height));
    Panel1->setGeometry(4, menuH + 4, std::max(0, cw - 9), kPanel1Height);
    const int pcw = Panel1->width();
    // The three icons are aligned from the panel's right edge, 38 px apart, and the zoom edit and
    // label sit left of them.
    icon17->move(pcw - 37, 9);
    icon16->move(icon17->x() - 38, 9);
    icon15->move(icon16->x() - 38, 9);
    SkinEdit1->move(icon15->x() - 24 - SkinEdit1->width(), 14);
    Label2->setGeometry(SkinEdit1->x(), 14, 60, 22);

    const int viewTop = kPanel1Height + 8 + menuH;
    const int viewH = std::max(0, ch - 21 - kPanel1Height - kPanel2Height - menuH);
    // cw % 2 gives the odd pixel of an odd width to the result view.
    ScrollBox2->setGeometry(cw / 2 + 3 - SplitterOffset, viewTop, std::max(0, cw / 2 - 8 + SplitterOffset + cw % 2),
                            viewH);
    ScrollBox1->setGeometry(4, viewTop, std::max(0, cw / 2 - 7 - SplitterOffset), viewH);
    CenterImages();
    Panel2->setGeometry(4, ScrollBox1->y() + ScrollBox1->height() + 5, std::max(0, cw - 9), kPanel2Height);
    const int p2w = Panel2->width();
    Label1->setGeometry(6, 0, p2w / 2, kPanel2Height);
    Label4->setGeometry(p2w / 2, 0, p2w / 2 - 6, kPanel2Height);
    ProgressBar1->setGeometry(6, 3, std::max(0, p2w - 60), kPanel2Height - 6);
    Label3->setGeometry(p2w - 50, 0, 46, kPanel2Height);

    auto grow = [](const QRect& r) { return r.adjusted(-1, -1, 1, 1); };
    // Each outline is one pixel larger than its panel or view all round; paintEvent draws them in
    // ShapePenColor.
    shapes_ = {grow(Panel1->geometry()), grow(ScrollBox2->geometry()), grow(ScrollBox1->geometry()),
               grow(Panel2->geometry())};

    bool ok = false;
    // A text that is not a number puts the marker at 100 %. With a panel 1091 px wide and 50 %,
    // the marker goes to x 535. It is then kept between Panel2's x less 5 and 15 px from the
    // panel's right end.
    int p = StopPercentEdit->text().trimmed().toInt(&ok);
    if (!ok) p = 100;
    int left = p2w * p / 100 - 10;
    left = std::min(left, p2w - 15);
    left = std::max(left, Panel2->x() - 5);
    StopCursor->move(left, -2);
    StopCursor->raise();
    StopPercentEdit->move(left + 20, 0);
    update();
    inResize_ = false;
}

void MainWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(ShapePenColor);
    // drawRect with a one-pixel pen covers one pixel past the rectangle's width and height, so the
    // rectangle is shrunk by one to stay inside the outline.
    for (const QRect& r : shapes_) p.drawRect(r.adjusted(0, 0, -1, -1));
    // Updating the zoom label at every repaint keeps it in step with zoom changes made anywhere.
    // writezoomvalue sets the text only when it differs.
    writezoomvalue();
}

void MainWindow::CenterImages() {
    // While the manual brush is active, the pictures stay where they are instead of being centred.
    if (ctx.main.ManualBrushActive) return;
    // A picture larger than its view gets a negative offset, which centres it with both sides cut
    // off.
    Image1->move(ScrollBox1->width() / 2 - Image1->width() / 2, ScrollBox1->height() / 2 - Image1->height() / 2);
    Image2->move(ScrollBox2->width() / 2 - Image2->width() / 2, ScrollBox2->height() / 2 - Image2->height() / 2);
    ScrollBox2->update();
    ScrollBox1->update();
    QCoreApplication::processEvents();
}

void MainWindow::BoundImages() {
    for (PictureView* view : {ScrollBox1, ScrollBox2}) {
        ImageControl* img = view->image();
        // A picture smaller than its view is kept wholly inside it. A larger one may not leave a
        // gap at either edge. For a view 400 px wide and a picture 600 px wide, left 50 becomes 0
        // and left -300 becomes -200.
        const int W = view->width(), H = view->height(), w = img->width(), h = img->height();
        int left = img->x(), top = img->y();
        if (w < W) {
            if (left < 0)
                left = 0;
            else if (left > W - w)
                left = W - w;
        } else {
            if (left < W - w)
                left = W - w;
            else if (left > 0)
                left = 0;
        }
        if (h < H) {
            if (top < 0)
                top = 0;
            else if (top > H - h)
                top = H - h;
        } else {
            if (top >= 1)
                top = 0;
            else if (top < H - h)
                top = H - h;
        }
        img->move(left, top);
    }
}

void MainWindow::writezoomvalue() {
    // The label is left alone while the window is hidden, during the start-up steps.
    if (!isVisible()) return;
    const QString text = QString::number(zoom()) + QStringLiteral(" %");
    if (Label2->text() != text) Label2->setText(text);
}

void MainWindow::TrackBar3Change() {
    const int z = zoom();
    SkinEdit1->hide();
    // While busy, only the zoom edit's text follows the slider, and the pictures keep their size.
    if (!ctx.main.Busy) {
        const QSize old1 = Image1->size(), old2 = Image2->size();
        Image1->setAutoSize(false);
        Image2->setAutoSize(false);
        const toolkit::MainState& m = ctx.main;
        // The new sizes are scaled from the recorded sizes in 64-bit before being narrowed. A
        // source 1600 px wide at 150 % becomes 2400 px.
        Image1->resize(int(int64_t(m.SourceWidth) * z / 100), int(int64_t(m.SourceHeight) * z / 100));
        Image2->resize(int(int64_t(m.ResultWidth) * z / 100), int(int64_t(m.ResultHeight) * z / 100));
        Label2->setText(QString::number(z) + QStringLiteral(" %"));
        // Each control moves back by half its growth so that its centre stays put: growing from
        // 1600 to 2400 moves it 400 px left. BoundImages then closes any gap this leaves.
        Image1->move(Image1->x() - (Image1->width() - old1.width()) / 2,
                     Image1->y() - (Image1->height() - old1.height()) / 2);
        Image2->move(Image2->x() - (Image2->width() - old2.width()) / 2,
                     Image2->y() - (Image2->height() - old2.height()) / 2);
        BoundImages();
        refreshViews();
    }
    SkinEdit1->setText(QString::number(z));
    writezoomvalue();
    if (ctx.main.ManualBrushActive) retouchBrush_->zoomChanged();
}

void MainWindow::followPictureSize() {
    Image1->setAutoSize(true);
    Image2->setAutoSize(true);
}

void MainWindow::showReplacedPictures() {
    Image1->pictureChanged();
    Image2->pictureChanged();
    setZoom(100);
    Image1->setAutoSize(false);
    Image2->setAutoSize(false);
    CenterImages();
}

void MainWindow::refreshViews() {
    ScrollBox1->update();
    ScrollBox2->update();
    Image1->update();
    Image2->update();
}

void MainWindow::Timer3Timer() {
    if (ctx.main.Busy) return;
    // The step grows with the zoom and with the number of repeats. At 100 % on the first repeat,
    // zooming out gives 98 and zooming in 103; by the 21st repeat they give 94 and 108. Any other
    // direction changes nothing, but the repeat count still rises.
    const int p = zoom(), c = ZoomRepeatCount;
    if (ZoomDirection == 1)
        setZoom(p - c / 5 - p / 35);
    else if (ZoomDirection == 3)
        setZoom(p + c / 4 + p / 30);
    ++ZoomRepeatCount;
}

void MainWindow::Label2Click() {
    // The edit opens over the label with the current zoom and takes focus, so that typing goes to
    // it.
    SkinEdit1->setText(QString::number(zoom()));
    SkinEdit1->show();
    SkinEdit1->raise();
    SkinEdit1->setFocus();
}

void MainWindow::SkinEdit1KeyPress(int key) {
    if (key == Qt::Key_Escape) {
        SkinEdit1->hide();
        return;
    }
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
    const QString text = SkinEdit1->text();
    bool digitsOnly = true;
    // An empty text passes the digit test but fails toInt, so it becomes 1, which the range test
    // then ignores. A text with any non-digit keeps the current zoom.
    for (QChar ch : text)
        if (!ch.isDigit()) digitsOnly = false;
    int value = zoom();
    if (digitsOnly) {
        bool ok = false;
        value = text.toInt(&ok);
        if (!ok) value = 1;
    }
    // A value outside 5 to 1000, such as 1500, changes nothing and leaves the edit open. A value
    // equal to the current zoom closes the edit here.
    if (value >= 5 && value <= 1000) {
        if (value == zoom()) SkinEdit1->hide();
        setZoom(value);
    }
}

void MainWindow::divider(int x) {
    // The value 10000 comes from a double-click on the handle, and it puts the divider back in the
    // middle.
    if (SplitterOffset == 10000)
        SplitterOffset = 0;
    else
        SplitterOffset = width() / 2 - ResizeImage->x() - x;
    FormResize();
}

void MainWindow::centreViewDivider() {
    SplitterOffset = 0;
    FormResize();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type t = event->type();
    // A press on the zoom label is consumed so that it only opens the zoom edit.
    if (watched == Label2 && t == QEvent::MouseButtonPress) {
        Label2Click();
        return true;
    }
    if (watched == SkinEdit1 && t == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Only Return, Enter and Escape are taken from the zoom edit; every other key reaches it
        // as usual.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
            SkinEdit1KeyPress(key);
            return true;
        }
    }
    // Most events here are no mouse events (polish, enter, leave): the type is looked at before the cast.
    const bool mouse = t == QEvent::MouseButtonPress || t == QEvent::MouseButtonDblClick ||
                       t == QEvent::MouseButtonRelease || t == QEvent::MouseMove;
    if (watched == ResizeImage && mouse) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (t == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) dividerDragging_ = true;
        // A double-click arms the reset, and the release that follows it makes divider centre the
        // views.
        if (t == QEvent::MouseButtonDblClick) SplitterOffset = 10000;
        if (t == QEvent::MouseButtonRelease && dividerDragging_) {
            dividerDragging_ = false;
            divider(int(me->position().x()));
        }
    }
    if (watched == Panel2 && t == QEvent::Enter) {
        StopCursor->show();
        StopPercentEdit->show();
    }
    if (watched == Panel2 && t == QEvent::Leave) StopCursorDragging = false;
    if (watched == StopCursor && mouse) {
        auto* me = static_cast<QMouseEvent*>(event);
        if (t == QEvent::MouseButtonPress && me->button() == Qt::LeftButton) StopCursorMouseDown();
        if (t == QEvent::MouseButtonRelease) StopCursorMouseUp();
        // The marker's moves are mapped into Panel2's coordinates, which is the frame the marker
        // is placed in.
        if (t == QEvent::MouseMove) StopCursorMouseMove(StopCursor->mapTo(Panel2, me->position().toPoint()).x());
    }
    if (watched == Panel1 && t == QEvent::MouseMove && SkinEdit1->isVisible()) {
        const int x = int(static_cast<QMouseEvent*>(event)->position().x());
        // The zoom edit closes once the pointer moves more than 10 px past either side of it.
        if (x < SkinEdit1->x() - 10 || x > SkinEdit1->x() + SkinEdit1->width() + 10) SkinEdit1->hide();
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Status panel

QString MainWindow::statusText(const QString& name) const {
    // The text has the form "photo.jpg - 1600x1200 - 300 dpi". It reads the recorded source size,
    // so it is right only after setSourceSizeFields.
    return name + QStringLiteral(" - ") + QString::number(ctx.main.SourceWidth) + QLatin1Char('x') +
           QString::number(ctx.main.SourceHeight) + QStringLiteral(" - ") + QString::number(Resolution) +
           QStringLiteral(" dpi");
}

void MainWindow::showProgress(const toolkit::ProgressDisplay& d) {
    ProgressBar1->setMaximum(d.ProgressBar1Max);
    ProgressBar1->setValue(d.ProgressBar1Position);
    ProgressBar1->setVisible(d.ProgressBar1Visible);
    Label1->setVisible(d.Label1Visible);
    Label3->setText(d.Label3Caption);
    Label3->setVisible(d.Label3Visible);
    Label4->setVisible(d.Label4Visible);
    StopCursor->setVisible(d.StopCursorVisible);
    StopPercentEdit->setVisible(d.StopPercentEditVisible);
    StopPercentEdit->setText(d.StopPercentEditCaption);
    ActionMainMenuBar1->setVisible(d.ActionMainMenuBar1Visible);
    ActionMainMenuBar2->setVisible(d.ActionMainMenuBar2Visible);
    // The taskbar gets a percentage out of 100 while the progress bar shows, and is cleared
    // otherwise.
    if (d.ProgressBar1Visible)
        platform::SetTaskbarProgress(d.TaskbarProgressValue, 100);
    else
        platform::ClearTaskbarProgress();
}


// ---------------------------------------------------------------------------------------------
// Undo history

void MainWindow::updateUndoRedo() {
    Annuler1->setEnabled(history_.UndoEnabled);
    Rtablir1->setEnabled(history_.RedoEnabled);
}

QString MainWindow::panelStyleName() const { return panelHooks_.styleName ? panelHooks_.styleName() : QString(); }

void MainWindow::SaveToHistory(int kind) {
    toolkit::MainState& m = ctx.main;
    // historyStores_ counts every call, including calls with a kind that stores nothing.
    ++historyStores_;
    if (kind == 1) {
        // A source step keeps the picture name, and the mean colour is worked out again from the
        // new source.
        history_.store(1, pictures::EncodeJpeg(m.Image1), PictureName);
        toolkit::ComputeMeanColour(ctx, m.Image1);
    } else if (kind == 2) {
        // A result step stays unnamed right after a new picture, or when no panel hook supplies a
        // style name.
        const QString name = (!panelHooks_.styleName || NewPictureLoaded) ? QString() : panelStyleName();
        history_.store(2, pictures::EncodeJpeg(m.Image2), name);
    }
    updateUndoRedo();
}

void MainWindow::undo() {
    const int remembered = zoom();
    // The abort flag is raised so that a running conversion stops before the picture under it is
    // replaced.
    ctx.flags.AbortRequested = true;
    const conversion::History::Restore r = history_.undo();
    if (r.kind == 1) {
        ctx.main.Image1 = pictures::DecodeJpegBitmap(r.snapshot->jpeg);
        PictureName = r.snapshot->name;
        toolkit::ComputeMeanColour(ctx, ctx.main.Image1);
    } else if (r.kind == 2) {
        ctx.main.Image2 = pictures::DecodeJpegBitmap(r.snapshot->jpeg);
        ResultStyleName = r.snapshot->name;
        Label4->setText(ResultStyleName + QStringLiteral("   "));
    }
    // With nothing to undo (kind 0), neither picture changes but the views still pass through
    // afterUndoRedo.
    afterUndoRedo(true);
    // afterUndoRedo leaves the zoom at 100 %, and the zoom seen before the undo is put back here.
    setZoom(remembered);
    updateUndoRedo();
}

void MainWindow::redo() {
    const int remembered = zoom();
    ctx.flags.AbortRequested = true;
    const conversion::History::Restore r = history_.redo();
    if (r.kind == 0) {
        updateUndoRedo();
        return;
    }
    if (r.kind == 1) {
        ctx.main.Image1 = pictures::DecodeJpegBitmap(r.snapshot->jpeg);
        PictureName = r.snapshot->name;
        toolkit::ComputeMeanColour(ctx, ctx.main.Image1);
    } else {
        ctx.main.Image2 = pictures::DecodeJpegBitmap(r.snapshot->jpeg);
        ResultStyleName = r.snapshot->name;
        Label4->setText(ResultStyleName + QStringLiteral("   "));
    }
    afterUndoRedo(false);
    setZoom(remembered);
    updateUndoRedo();
}

void MainWindow::afterUndoRedo(bool) {
    Image1->pictureChanged();
    Image2->pictureChanged();
    // Auto-size at 100 % makes the controls take the restored bitmaps' sizes, and it is turned off
    // again below so that zoom can resize them.
    followPictureSize();
    setSourceSizeFields();
    Label1->setText(statusText(PictureName));
    setZoom(100);
    Image1->setAutoSize(false);
    Image2->setAutoSize(false);
}

void MainWindow::setSourceSizeFields() {
    toolkit::MainState& m = ctx.main;
    m.SourceWidth = m.Image1.width();
    m.SourceHeight = m.Image1.height();
    m.ResultWidth = m.Image2.width();
    m.ResultHeight = m.Image2.height();
}

void MainWindow::resetPreviewCrop(int threshold) {
    toolkit::PanelState& p = ctx.panel;
    p.PanMouseX = p.PanMouseY = 0;
    const int w = Image1->width(), h = Image1->height();
    // The crop origin is placed 100 px up and to the left of the control's centre, for a 200 px
    // window. It is set only when the control exceeds the threshold: a control 800 px wide with a
    // threshold of 220 gives 300, and one 150 px wide gives 0.
    p.CropLeft = w > threshold ? w / 2 - 100 : 0;
    p.CropTop = h > threshold ? h / 2 - 100 : 0;
}

void MainWindow::Annuler1Click() {
    if (ctx.main.Busy) return;
    undo();
    CenterImages();
    resetPreviewCrop(220);
    // The panel's preview starts again from the restored source.
    ctx.panel.Timer1Interval = 500;
}

void MainWindow::Rtablir1Click() {
    if (ctx.main.Busy) return;
    redo();
    CenterImages();
    resetPreviewCrop(200);
    ctx.panel.Timer1Interval = 500;
}

// ---------------------------------------------------------------------------------------------
// Opening

void MainWindow::wait(int milliseconds) {
    // Without real delays, the wait only pumps events once.
    if (options_.realDelays)
        platform::Delay(milliseconds);
    else
        QCoreApplication::processEvents();
}

void MainWindow::placeBeside(QWidget* tool) {
    // A tool window already on screen keeps its place.
    if (tool && !tool->isVisible()) platform::PlaceBeside(tool, this);
}

void MainWindow::showPanel() {
    if (panelHooks_.show) panelHooks_.show();
}
void MainWindow::closePanel() {
    if (panelHooks_.close) panelHooks_.close();
}
bool MainWindow::panelVisible() const { return panelHooks_.visible ? panelHooks_.visible() : ctx.panel.Visible; }

bool MainWindow::decodeByExtension(const QString& path, toolkit::Bitmap& out, bool readDensity) {
    const QString ext = lowerExtension(path);
    // A JPEG is read as it stands, and its density replaces Resolution when asked. PNG and BMP go
    // through OnWhite. An extension not listed returns false and leaves out untouched.
    if (ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg")) {
        if (readDensity) Resolution = pictures::ReadJpegDensity(path);
        out = toolkit::Bitmap::fromImage(pictures::ReadPictureFile(path, "jpeg"));
    } else if (ext == QLatin1String(".png")) {
        out = pictures::OnWhite(pictures::ReadPictureFile(path, "png"));
    } else if (ext == QLatin1String(".bmp")) {
        out = pictures::OnWhite(pictures::ReadPictureFile(path, "bmp"));
    } else {
        return false;
    }
    if (out.pixelFormat() != toolkit::PixelFormat::pf24bit) out.setPixelFormat(toolkit::PixelFormat::pf24bit);
    return true;
}

void MainWindow::restoreZoomAfterFailure(int oldZoom) {
    Image1->setAutoSize(false);
    Image2->setAutoSize(false);
    // When the zoom already equals the old value, TrackBar3Change is called directly, so the
    // controls are still resized from the recorded sizes.
    if (zoom() != oldZoom)
        setZoom(oldZoom);
    else
        TrackBar3Change();
    CenterImages();
}

void MainWindow::fitZoom() {
    const toolkit::MainState& m = ctx.main;
    int fitH, fitV;
    // The wider view decides the fit, and the result never exceeds 100 %. A view 800 x 600 with a
    // picture 1600 x 1000 gives 50 and 60, so 50 %.
    if (ScrollBox1->width() > ScrollBox2->width()) {
        fitH = ScrollBox1->width() * 100 / std::max(1, m.SourceWidth);
        fitV = ScrollBox1->height() * 100 / std::max(1, m.SourceHeight);
    } else {
        fitH = ScrollBox2->width() * 100 / std::max(1, m.ResultWidth);
        fitV = ScrollBox2->height() * 100 / std::max(1, m.ResultHeight);
    }
    setZoom(std::min({fitH, fitV, 100}));
}

void MainWindow::Openpicture1Click(const QString& given) {
    if (ctx.main.Busy) return;
    // Made absolute now: the current folder moves to the last picture's below.
    const QString givenPath = given.isEmpty() ? QString() : QFileInfo(given).absoluteFilePath();
    closeRetouchWindow();
    toolkit::MainState& m = ctx.main;
    const int oldZoom = zoom();
    // The resolution starts at 300 dpi, and only a JPEG that records a density replaces it.
    Resolution = 300;
    HourGlass hourGlass;
    const bool panelWasVisible = panelVisible();
    // The panel is closed with the abort flag raised, so that its preview conversion stops. With
    // real delays, the wait of just over a second lets the panel finish.
    if (panelWasVisible) {
        ctx.flags.AbortRequested = true;
        closePanel();
        if (options_.realDelays) QThread::msleep(1001);
    }
    closeTextWindow();
    m.StrokeRecords.clear();
    m.SVGMemo.clear();
    prepareVeil();
    setZoom(100);
    ctx.panel.PreviewZoom = 100;
    followPictureSize();

    QString startDir;
    if (!LastPictureDir.isEmpty() && QDir(LastPictureDir).exists()) {
        startDir = LastPictureDir;
        // Clearing the remembered file name makes the dialog open in the folder instead of on the
        // last file.
        OpenPictureDialog1FileName.clear();
        QDir::setCurrent(LastPictureDir);
    }
    const QString chosen = given.isEmpty() ? platform::OpenFileName(this, startDir, OpenPictureDialog1FileName, kPictureFilter)
                                           : givenPath;
    // A cancelled dialog still runs the steps after this block. The name line is refreshed from
    // any earlier file, both history steps are stored, and the zoom is fitted again.
    if (!chosen.isEmpty()) {
        OpenPictureDialog1FileName = chosen;
        showVeil();
        // The veil stays up for 850 ms and comes down before decoding starts.
        wait(850);
        hideVeil();
        QCoreApplication::processEvents();
        toolkit::Bitmap picture;
        try {
            // Anything that is neither JPEG nor PNG goes to the loader that picks by extension.
            const QString ext = lowerExtension(chosen);
            if (ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg") || ext == QLatin1String(".png")) {
                // For these three extensions decodeByExtension always decodes, so its result is
                // not checked.
                decodeByExtension(chosen, picture, true);
            } else {
                // An empty format leaves the choice of decoder to ReadPictureFile.
                picture = pictures::OnWhite(pictures::ReadPictureFile(chosen, QByteArray()));
                if (picture.pixelFormat() != toolkit::PixelFormat::pf24bit)
                    picture.setPixelFormat(toolkit::PixelFormat::pf24bit);
            }
        } catch (const std::exception& e) {
            // On a failed decode the model is untouched: only the veil, the zoom and the panel are
            // put back before the message shows.
            hideVeil();
            restoreZoomAfterFailure(oldZoom);
            showPanel();
            platform::ShowMessage(this, QString::fromUtf8(e.what()));
            return;
        }
        NewPictureLoaded = true;
        m.Image1 = std::move(picture);
        // The result starts as a copy of the new source.
        m.Image2.assign(m.Image1);
        Image1->pictureChanged();
        Image2->pictureChanged();
        setSourceSizeFields();
        setZoom(100);
        ctx.panel.PanMouseX = ctx.panel.PanMouseY = 0;
        // The crop window is centred on the source when the source exceeds 200 px. A 1600 x 1200
        // source gives 700, 500.
        ctx.panel.CropLeft = m.SourceWidth > 200 ? m.SourceWidth / 2 - 100 : 0;
        ctx.panel.CropTop = m.SourceHeight > 200 ? m.SourceHeight / 2 - 100 : 0;
        LastPictureDir = QFileInfo(chosen).absolutePath();
    }
    if (!OpenPictureDialog1FileName.isEmpty()) {
        PictureName = QFileInfo(OpenPictureDialog1FileName).fileName();
        PicturePath = OpenPictureDialog1FileName;
        Label1->setText(statusText(PictureName));
    }
    history_.UndoEnabled = true;
    SaveToHistory(1);
    Label4->clear();
    ResultStyleName.clear();
    // NewPictureLoaded makes the result step stored next go without a style name.
    NewPictureLoaded = true;
    SaveToHistory(2);
    hideVeil();
    Image1->setAutoSize(false);
    Image2->setAutoSize(false);
    fitZoom();
    CenterImages();
    showPanel();
    QCoreApplication::processEvents();
    ctx.panel.setIconsVisible(false);
}

void MainWindow::LoadImageFile(const QString& path) {
    toolkit::MainState& m = ctx.main;
    const int oldZoom = zoom();
    // The abort flag is raised so that a conversion still running stops before the source is
    // replaced.
    ctx.flags.AbortRequested = true;
    closeRetouchWindow();
    setZoom(100);
    followPictureSize();
    m.StrokeRecords.clear();
    m.SVGMemo.clear();
    ctx.panel.setIconsVisible(false);  // nothing is left for them to export or re-render
    toolkit::Bitmap picture;
    try {
        // A file with an unknown extension is ignored without a message, and only the zoom is put
        // back.
        if (!decodeByExtension(path, picture, false)) {
            restoreZoomAfterFailure(oldZoom);
            return;
        }
    } catch (const std::exception& e) {
        restoreZoomAfterFailure(oldZoom);
        platform::ShowMessage(this, QString::fromUtf8(e.what()));
        return;
    }
    m.Image1 = std::move(picture);
    OpenPictureDialog1FileName = path;
    closeTextWindow();
    m.Image2.assign(m.Image1);
    Image1->pictureChanged();
    Image2->pictureChanged();
    setZoom(100);
    QCoreApplication::processEvents();
    setSourceSizeFields();
    history_.UndoEnabled = true;
    // The status line shows the full path. WMDropFiles replaces it with the placeholder name after
    // this returns.
    Label1->setText(statusText(path));
    Image1->setAutoSize(false);
    Image2->setAutoSize(false);
    CenterImages();
    NewPictureLoaded = true;
    Label4->clear();
    ResultStyleName.clear();
    // The source step stored here carries whatever PictureName holds at this point, because
    // WMDropFiles renames only after this call returns.
    SaveToHistory(1);
    SaveToHistory(2);
}

void MainWindow::WMDropFiles(const QStringList& paths) {
    if (ctx.main.Busy || paths.isEmpty()) return;
    // The picture shown before the drop is stored first, so the drop can be undone.
    SaveToHistory(1);
    // Only the first of several dropped files is opened.
    LoadImageFile(paths.first());
    PictureName = QString::fromLatin1(pictures::kNoPictureName);
    Label1->setText(statusText(PictureName));
    if (panelVisible()) ctx.panel.Timer1Interval = 500;
    ctx.panel.setIconsVisible(false);
}

void MainWindow::Colleruneimagedepuislepressepapier1Click() {
    if (ctx.main.Busy || AddTextWindowVisible) return;
    toolkit::MainState& m = ctx.main;
    const platform::ClipboardPicture clip = platform::ClipboardImage();
    // An empty clipboard skips decoding, but the views, the history steps and the panel are still
    // refreshed below.
    if (!clip.empty()) {
        try {
            QImage image;
            if (!clip.data.isEmpty()) {
                // Encoded clipboard data is decoded by its format. A plain image is size-checked
                // instead, and a failure of either goes to the message below.
                image = pictures::DecodePicture(clip.data, clip.format);
            } else {
                pictures::CheckPictureSize(clip.image.width(), clip.image.height());
                image = clip.image;
            }
            m.Image1 = pictures::OnWhite(image);
            PictureName = QString::fromLatin1(pictures::kNoPictureName);
            ResultStyleName.clear();
        } catch (const std::exception& e) {
            platform::ShowMessage(this, QString::fromUtf8(e.what()));
            return;
        }
    }
    QCoreApplication::processEvents();
    wait(300);
    if (m.Image1.pixelFormat() != toolkit::PixelFormat::pf24bit) m.Image1.setPixelFormat(toolkit::PixelFormat::pf24bit);
    wait(200);
    // The result is replaced only when its size differs from the new source. A pasted 800 x 600
    // picture over an 800 x 600 result keeps the old result and its style name.
    if (m.Image1.width() != m.Image2.width() || m.Image1.height() != m.Image2.height()) {
        m.Image2.assign(m.Image1);
        NewPictureLoaded = true;
        Label4->clear();
        ResultStyleName.clear();
    }
    Image1->pictureChanged();
    Image2->pictureChanged();
    setZoom(100);
    ctx.panel.PreviewZoom = 100;
    followPictureSize();
    setSourceSizeFields();
    Label1->setText(statusText(PictureName));
    Image1->setAutoSize(false);
    Image2->setAutoSize(false);
    CenterImages();
    SaveToHistory(1);
    SaveToHistory(2);
    showPanel();
    // The panel's preview is filled with its own brush colour, so that no part of the old picture
    // stays in it.
    ctx.panel.PreviewBitmap.fill(ctx.panel.PreviewBitmap.brushColor());
    resetPreviewCrop(200);
    ctx.panel.Timer1Interval = 500;
    ctx.panel.setIconsVisible(false);
}

void MainWindow::LoadImageatStartup() {
    if (options_.arguments.isEmpty()) return;
    const QString arg = options_.arguments.first();
    if (arg.isEmpty()) return;
    if (arg.left(7).toLower() == QLatin1String("http://")) {
        DownloadImage(arg);
        return;
    }
    const QString ext = lowerExtension(arg);
    // The four picture types open as with File > Open. A ".atq" file fills the panel's values. Any
    // other argument, "-silent" among them, opens nothing.
    if (ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg") || ext == QLatin1String(".bmp") ||
        ext == QLatin1String(".png")) {
        // As File > Open does: fitted to the view, named, the panel shown. The window is not shown
        // yet, so its views are laid out for its size first.
        FormResize();
        Openpicture1Click(arg);
    } else if (ext == QLatin1String(".atq")) {
        try {
            conversion::ReadCommandLineParameters(arg, ctx.panel);
        } catch (const std::exception& e) {
            platform::ShowMessage(this, QString::fromUtf8(e.what()));
            return;
        }
        showPanel();  // its activation makes the stored values current
    }
}

// ---------------------------------------------------------------------------------------------
// Saving and exporting

void MainWindow::writeResult(const QString& fileName, int type, bool fromProgress) {
    const toolkit::Bitmap& result = ctx.main.Image2;
    // The name is adjusted by NameForType for the chosen type. The bytes are encoded before the
    // overwrite question, so a failed encode throws before any question is asked.
    const QString name = pictures::NameForType(fileName, type);
    QByteArray bytes = type == 2 ? pictures::EncodePngRgba(result) : type == 3 ? pictures::EncodeBmp24(result) : pictures::EncodeJpeg(result, 95);
    if (QFileInfo::exists(name)) {
        // Saving in progress over an existing JPEG closes the panel before the question appears.
        if (fromProgress && type == 1 && panelVisible()) closePanel();
        const platform::Answer a = platform::AskOkCancel(this, QStringLiteral("?"), languages::Texts().MsgOverwriteFile,
                                                         platform::QuestionIcon::Warning);
        // Any answer other than OK leaves the existing file untouched.
        if (a != platform::Answer::Ok) return;
    }
    platform::WriteFileAtomically(name, bytes);
    // The density is written into the JPEG after the file itself is written.
    if (type == 1) pictures::WriteJpegDensity(name, Resolution);
}

void MainWindow::Savepicture1Click() {
    QCoreApplication::processEvents();
    if (ctx.main.Busy) return;
    const bool panelWasVisible = panelVisible();
    if (panelWasVisible) closePanel();
    setZoom(100);
    std::array<int, 5> p{};
    // The positions of the panel's five sliders go into the proposed name when
    // SaveParametersInFilename asks for them.
    for (int k = 0; k < 5; ++k) p[size_t(k)] = ctx.panel.sliders[size_t(k)].position;
    const QString proposal =
        pictures::ApplyExtensionRule(pictures::ProposedDrawingName(PictureName, SaveParametersInFilename, panelStyleName(), p));
    QCoreApplication::processEvents();
    const platform::SaveChoice choice = platform::SaveFileName(this, LastSaveDir, proposal, kSaveFilter);
    if (choice.accepted) {
        try {
            writeResult(choice.fileName, choice.filterIndex, false);
        } catch (const std::exception& e) {
            platform::ShowMessage(this, QString::fromUtf8(e.what()));
        }
    }
    const QString dialogName = choice.accepted ? choice.fileName : QString();
    // A cancelled dialog clears LastSaveDir and SavedPath, and the next dialog starts from the
    // default folder.
    LastSaveDir = dialogName.isEmpty() ? QString() : QFileInfo(dialogName).absolutePath();
    if (panelWasVisible) showPanel();
    SavedPath = dialogName;
}

void MainWindow::Saveinprogress1Click() {
    // The proposed name takes in the progress bar's value. There is no Busy check, so saving can
    // run while a conversion is under way.
    const QString proposal = pictures::ApplyExtensionRule(pictures::ProposedInProgressName(PictureName, ProgressBar1->value()));
    const platform::SaveChoice choice = platform::SaveFileName(this, LastSaveDir, proposal, kSaveFilter);
    if (choice.accepted) {
        try {
            writeResult(choice.fileName, choice.filterIndex, true);
        } catch (const std::exception& e) {
            platform::ShowMessage(this, QString::fromUtf8(e.what()));
        }
    }
    LastSaveDir = choice.accepted ? QFileInfo(choice.fileName).absolutePath() : QString();
}

void MainWindow::Copierledessindanslepressepapier1Click() {
    if (ctx.main.Busy || AddTextWindowVisible) return;
    setZoom(100);
    followPictureSize();
    wait(200);
    if (!ctx.main.Image2.isEmpty()) {
        // The result is converted to RGB32 before it goes to the clipboard, and an empty result
        // puts nothing there.
        platform::SetClipboardImage(ctx.main.Image2.toImage().convertToFormat(QImage::Format_RGB32));
        wait(500);
    }
}

void MainWindow::EnregistrerenfonddcranWindows1Click() {
    if (ctx.main.Busy) return;
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty()) documents = QDir::homePath();
    QDir().mkpath(documents);
    // The same file name in the documents folder is written over each time. The home folder is
    // used when the documents folder is unknown.
    const QString path = QDir(documents).filePath(QStringLiteral("Artemor.bmp"));
    try {
        platform::WriteFileAtomically(path, pictures::EncodeBmp24(ctx.main.Image2));
    } catch (const std::exception& e) {
        platform::ShowMessage(this, QString::fromUtf8(e.what()));
        return;
    }
    QCoreApplication::processEvents();
    wait(500);
    const QString failure = platform::SetWallpaper(path);
    // SetWallpaper reports failure as a non-empty text, which is shown as it stands.
    if (!failure.isEmpty()) platform::ShowMessage(this, failure);
}

}  // namespace mainwindow
