// The settings file: its reader's rules on plain text, and the program reading it at the first idle
// moment and writing it when the main window closes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QTextStream>
#include <QTemporaryDir>
#include <memory>

#include "assets/repository.h"
#include "conversion/settings.h"
#include "conversion/silent.h"
#include "mainwindow/application.h"
#include "mainwindow/commands.h"
#include "mainwindow/themes.h"
#include "panel/parameter_panel.h"
#include "panel/widgets.h"
#include "platform/questions.h"
#include "tests/support/hostile_files.h"
#include "tests/support/read_only_folder.h"
#include "toolkit/resample.h"
#include "tools/frames/frames_window.h"
#include "tools/text/text_window.h"

using namespace mainwindow;
using namespace conversion;

namespace {

// Default desktop for `read()`: a placement must fit inside it or it is moved and clipped. For
// example, left 900 with width 1500 ends at 2400, past 1920, so it reads as left 0 and width 1920.
const QRect kDesktop(0, 0, 1920, 1080);

// A complete file as the program writes it, line by line, with values that differ from every default.
QStringList fullFile() {
    return {"[Skin number]", "2", "[Main window size and position]", "10", "20", "1200", "700", "[Language]",
            "Deutsch", "[Directories]", "/home/u/Pictures", "/home/u/brushes", "[Frames]", "3", "4", "2", "1", "-20",
            "30", "255", "255", "16777215", "150", "75", "Checked", "[Text]", "Hello", "0", "12", "40",
            "DejaVu Serif", "24", "Bold Italic ", "255", "[Texture]", "3", "1", "[Update]", "False", "[Preview]",
            "False", "[SaveParametersInFilename]", "True"};
}

// Every line gets the end marker, the last one included, so the default result has the same shape
// as what `WriteSettings` produces.
QByteArray text(const QStringList& lines, const char* end = "\r\n") {
    QByteArray out;
    for (const QString& l : lines) out += l.toUtf8() + end;
    return out;
}

// Reads `lines` with the default placement 5, 6, 800, 600.
Settings read(const QStringList& lines, SettingsRead* how = nullptr, const QRect& desktop = kDesktop) {
    // The placement is preset to 5, 6, 800, 600 before reading, so a test can tell a placement
    // that was read from one left at the caller's value.
    Settings s;
    s.Left = 5;
    s.Top = 6;
    s.Width = 800;
    s.Height = 600;
    const SettingsRead r = ReadSettings(text(lines), s, desktop);
    if (how) *how = r;
    return s;
}

// `line` is 1-based; only that one line of the full file changes, so any effect seen comes from
// that value alone.
QStringList with(int line, const QString& value) {
    QStringList l = fullFile();
    l[line - 1] = value;
    return l;
}

}  // namespace

TEST(SettingsFile, FortyThreeLinesRoundTripWithCrLfEnds) {
    SettingsRead how;
    Settings s = read(fullFile(), &how);
    EXPECT_TRUE(how.complete());
    EXPECT_FALSE(s.AddFrame);  // line 25 is read and ignored
    s.AddFrame = true;
    const QByteArray written = WriteSettings(s);
    // Comparing split lists rather than raw bytes makes a failure name the first line that
    // differs.
    EXPECT_EQ(QString::fromUtf8(written).split("\r\n"), QString::fromUtf8(text(fullFile())).split("\r\n"));
    // Equal counts of CRLF and of bare LF prove that every line end is CRLF, 43 in all, because
    // `written` matches `text(fullFile())`.
    EXPECT_EQ(written.count("\r\n"), kSettingsLines);
    EXPECT_EQ(written.count('\n'), kSettingsLines);

    EXPECT_EQ(s.SkinNumber, 2);
    // This placement fits the 1920 x 1080 desktop (10 + 1200 ≤ 1920 and 20 + 700 ≤ 1080), so it is
    // kept unchanged.
    EXPECT_EQ((std::array{s.Left, s.Top, s.Width, s.Height}), (std::array{10, 20, 1200, 700}));
    EXPECT_EQ(s.LanguageName, "Deutsch");
    EXPECT_EQ(s.CustomBrushDir, "/home/u/brushes");
    EXPECT_EQ(s.ListOfFramesIndex, 3);
    EXPECT_EQ(s.FrameKind, 3);
    EXPECT_EQ(s.TrackBar1, -20);
    EXPECT_EQ(s.Shape2Color, 0xFFFFFF);
    EXPECT_EQ(s.UpDown1, 150);
    EXPECT_EQ(s.UpDown5, 75);
    EXPECT_EQ(s.FontSize, 24);
    EXPECT_EQ(s.TextSize, 24);
    EXPECT_EQ(s.TextColor, 255);
    EXPECT_EQ(s.TextureStrength, 1);
    EXPECT_FALSE(s.CheckForUpdates);
    EXPECT_FALSE(s.ShowPreview);
    EXPECT_TRUE(s.SaveParametersInFilename);
    // Files with bare LF ends read the same.
    Settings lf;
    // Reading is complete with LF ends too, and the rewrite is the same CRLF file.
    EXPECT_TRUE(ReadSettings(text(fullFile(), "\n"), lf, kDesktop).complete());
    lf.AddFrame = true;
    EXPECT_EQ(WriteSettings(lf), written);
}

TEST(SettingsFile, OneLineCasesFollowTheReadersRules) {
    struct Case {
        int line;
        const char* value;
        std::function<bool(const Settings&)> holds;
        const char* what;
    };
    // The line numbers here are 1-based, as `with()` expects.
    const std::vector<Case> cases = {
        {2, "7", [](const Settings& s) { return s.SkinNumber == 3; }, "a style that does not exist keeps 3"},
        {2, " 1", [](const Settings& s) { return s.SkinNumber == 3; }, "only the digit alone counts"},
        {2, "4", [](const Settings& s) { return s.SkinNumber == 4; }, "Light"},
        {33, "Italic Bold ", [](const Settings& s) { return s.Bold && s.Italic && !s.Underline && !s.Strikeout; },
         "the order of the words does not matter"},
        {33, "", [](const Settings& s) { return !s.Bold && !s.Italic; }, "an empty line adds no style"},
        {33, "bold Underline", [](const Settings& s) { return !s.Bold && s.Underline; }, "the case counts"},
        {39, "False", [](const Settings& s) { return !s.CheckForUpdates; }, "False clears the update check"},
        {39, "true", [](const Settings& s) { return !s.CheckForUpdates; }, "lower case is not True"},
        {39, "True", [](const Settings& s) { return s.CheckForUpdates; }, "True keeps it"},
        {43, "yes", [](const Settings& s) { return !s.SaveParametersInFilename; }, "anything else clears it"},
        {4, "x", [](const Settings& s) { return s.Left == 0; }, "left n(0)"},
        {6, "wide", [](const Settings& s) { return s.Width == 1024; }, "width n(1024)"},
        {7, "", [](const Settings& s) { return s.Height == 800; }, "height n(800)"},
        {14, "none", [](const Settings& s) { return s.ListOfFramesIndex == 0 && s.FrameKind == 1; },
         "the list's row n(0), the frame kind n(1)"},
        {23, "wide", [](const Settings& s) { return s.FramesEdit1 == "wide" && s.UpDown1 == 0; }, "margin n(0)"},
        {32, "big", [](const Settings& s) { return s.FontSize == 20 && s.TextSize == 20; }, "font size n(20)"},
        {34, "red", [](const Settings& s) { return s.TextColor == 0; }, "colour n(0)"},
    };
    // Each case reads a fresh copy of the full file, so the cases do not affect each other.
    for (const Case& c : cases) {
        SettingsRead how;
        const Settings s = read(with(c.line, QString::fromUtf8(c.value)), &how);
        EXPECT_TRUE(c.holds(s)) << "line " << c.line << " \"" << c.value << "\": " << c.what;
        EXPECT_TRUE(how.complete()) << c.what;
    }
}

TEST(SettingsFile, PlacementMaximisedOrClippedToTheDesktop) {
    // Left 0 and top 0 with width and height -1 mark a maximised window; they are kept as they
    // are, not clipped to the desktop.
    QStringList maximised = with(4, "0");
    maximised[4] = "0";
    maximised[5] = "-1";
    maximised[6] = "-1";
    Settings s = read(maximised);
    EXPECT_EQ((std::array{s.Left, s.Top, s.Width, s.Height}), (std::array{0, 0, -1, -1}));

    // Wider than the desktop: at 0 with the desktop's width; the height alone is clipped the same way.
    QStringList wide = fullFile();
    // Left 900 plus width 1500 is 2400, past 1920, so left becomes 0 and width becomes 1920; top
    // 20 and height 700 stay.
    wide[3] = "900";
    wide[5] = "1500";
    s = read(wide);
    EXPECT_EQ((std::array{s.Left, s.Top, s.Width, s.Height}), (std::array{0, 20, 1920, 700}));
    QStringList tall = fullFile();
    // Top 20 plus height 1070 is 1090, past 1080, so top becomes 0 and height becomes 1080.
    tall[6] = "1070";
    s = read(tall);
    EXPECT_EQ((std::array{s.Left, s.Top, s.Width, s.Height}), (std::array{10, 0, 1200, 1080}));
    // Just fitting is kept.
    QStringList fits = fullFile();
    // Left 720 plus width 1200 is exactly 1920, which still fits.
    fits[3] = "720";
    s = read(fits);
    EXPECT_EQ(s.Left, 720);
    EXPECT_EQ(s.Width, 1200);
    // A desktop whose left monitor lies at negative x: a place on it is kept; a place on a monitor
    // since unplugged comes back to the desktop's edge.
    const QRect twoMonitors(-1280, -200, 3200, 1280);
    struct Case {
        const char *left, *top;
        std::array<int, 4> expected;
    };
    // The cases, in order. (-1200, -100) fits and is kept. (-20000, -20000) moves to the corner
    // (-1280, -200) at its own size. Top -900 rises to -200. Top 700 with height 700 reaches 1400,
    // past 1080, so top becomes -200 and height takes the desktop's full 1280, while left 700 +
    // 1200 = 1900 still fits.
    for (const Case& c : {Case{"-1200", "-100", {-1200, -100, 1200, 700}}, Case{"-20000", "-20000", {-1280, -200, 1200, 700}},
                          Case{"700", "-900", {700, -200, 1200, 700}}, Case{"700", "700", {700, -200, 1200, 1280}}}) {
        QStringList l = fullFile();
        l[3] = QLatin1String(c.left);
        l[4] = QLatin1String(c.top);
        s = read(l, nullptr, twoMonitors);
        EXPECT_EQ((std::array{s.Left, s.Top, s.Width, s.Height}), c.expected) << c.left << ", " << c.top;
    }
    // A placement not read keeps the default passed in.
    s = read({"[Skin number]", "1", "[Main window size]"});
    EXPECT_EQ((std::array{s.Left, s.Top, s.Width, s.Height}), (std::array{5, 6, 800, 600}));
}

TEST(SettingsFile, ReadingStopsAtTheFirstHeaderThatDiffers) {
    // Cut after line 25: language, folders and frames are read; text, texture and switches keep their
    // defaults.
    SettingsRead how;
    Settings s = read(fullFile().mid(0, 25), &how);
    EXPECT_EQ(how.lines, 25);
    EXPECT_EQ(s.LanguageName, "Deutsch");
    EXPECT_EQ(s.LastPictureDir, "/home/u/Pictures");
    EXPECT_EQ(s.FrameKind, 3);
    EXPECT_EQ(s.UpDown5, 75);
    // -1 is the unread value for every text field and for both texture values.
    EXPECT_EQ((std::array{s.TextPlacement, s.LastTextX, s.LastTextY, s.TextSize, s.TextColor}),
              (std::array{-1, -1, -1, -1, -1}));
    EXPECT_EQ(s.TextureTile, -1);
    EXPECT_EQ(s.TextureStrength, -1);
    EXPECT_TRUE(s.CheckForUpdates);
    EXPECT_TRUE(s.ShowPreview);
    EXPECT_FALSE(s.SaveParametersInFilename);

    // Cut inside a section: its missing values read as empty lines, the next header stops.
    s = read(fullFile().mid(0, 20), &how);
    EXPECT_EQ(how.lines, 25);
    EXPECT_EQ(s.Shape1Color, 0);
    // An empty value inside a read section gives 0. This differs from the default 0xFFFFFF that an
    // unread section leaves, as the empty file below shows.
    EXPECT_EQ(s.Shape2Color, 0);
    EXPECT_EQ(s.UpDown1, 0);

    // A header that differs by one blank ends the reading there.
    s = read(with(8, "[Language] "), &how);
    EXPECT_EQ(how.lines, 7);
    EXPECT_EQ(s.Width, 1200);
    EXPECT_TRUE(s.LanguageName.isEmpty());

    // An empty file: every default.
    s = read({}, &how);
    EXPECT_EQ(how.lines, 0);
    // With nothing read, the skin is 3, the frame kind is 1 and the line colour is 0xFFFFFF.
    EXPECT_EQ(s.SkinNumber, 3);
    EXPECT_EQ(s.FrameKind, 1);
    EXPECT_EQ(s.Shape2Color, 0xFFFFFF);
}

TEST(SettingsFile, AValueHoldingALineBreakIsWrittenEmptySoTheLinesAfterItStayInPlace) {
    // A directory holding a line break would shift every later line by one if written as is;
    // written empty, the file still reads complete, with later values on their lines.
    Settings s = read(fullFile());
    s.LastPictureDir = "/home/u/two\nlines";
    Settings back;
    EXPECT_TRUE(ReadSettings(WriteSettings(s), back, kDesktop).complete());
    EXPECT_TRUE(back.LastPictureDir.isEmpty());
    EXPECT_EQ(back.CustomBrushDir, "/home/u/brushes");
    EXPECT_EQ(back.TextColor, 255);
}

// ---------------------------------------------------------------------------------------------
// In the program

namespace {

// Runs the whole application on the real settings path. `SetUp` removes any file there and makes
// its folder; `TearDown` destroys the application before removing the file.
class SettingsProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        QFile::remove(SettingsFilePath());
        QDir().mkpath(QFileInfo(SettingsFilePath()).absolutePath());
    }
    void TearDown() override {
        app.reset();
        QFile::remove(SettingsFilePath());
    }
    // Any running application is destroyed first, so each call is a fresh start. `AppIdle()` is
    // called once by hand, so the stored settings have been applied when `start` returns.
    void start(QStringList arguments = {}) {
        app.reset();
        Application::Options o;
        o.arguments = std::move(arguments);
        o.splash = false;
        o.realDelays = false;
        app = std::make_unique<Application>(o);
        app->createWindows();
        ASSERT_TRUE(app->Form1);
        w = app->Form1.get();
        w->AppIdle();
    }
    // Writes the lines with CRLF ends, as the program writes them.
    void store(const QStringList& lines) {
        QFile f(SettingsFilePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text(lines));
    }
    QStringList stored() {
        QFile f(SettingsFilePath());
        if (!f.open(QIODevice::ReadOnly)) return {};
        // Splitting on CRLF leaves one empty piece after the final end; dropping it makes the size
        // equal the line count. A missing file gives an empty list.
        QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        return lines;
    }
    tools::FramesModel& frames() { return w->framesWindow()->model(); }
    tools::TextModel& textModel() { return w->textWindow()->model(); }
    panel::ParameterPanel& panelWindow() { return *qobject_cast<panel::ParameterPanel*>(app->Form4.get()); }

    platform::DialogScript script;
    std::unique_ptr<Application> app;
    MainWindow* w = nullptr;
};

}  // namespace

// With no file at start-up, every value shown is a default, and closing the main window writes a
// full file.
TEST_F(SettingsProgramTest, NoFileGivesTheDefaultsAndTheFirstCloseWritesFortyThreeLines) {
    start();
    EXPECT_EQ(w->IniFilePath, SettingsFilePath());
    EXPECT_EQ(w->SkinNumber, 3);
    EXPECT_EQ(ActiveStyleName(), StyleNameOf(3));
    EXPECT_EQ(app->main.Frame.FrameKind, 1);
    EXPECT_EQ(app->panel.FrameFillColor, toolkit::kBlack);
    EXPECT_EQ(app->main.Frame.FrameLineColor, toolkit::kWhite);
    EXPECT_TRUE(w->CheckForUpdates);
    EXPECT_EQ(textModel().TextSize, -1);
    EXPECT_EQ(app->panel.TextureTile, -1);

    toolkit::Bitmap result;
    result.assign(app->main.Image2);
    w->close();  // the close handler writes the file
    // The add-text window's activation before writing leaves nothing of its preview on the result.
    EXPECT_TRUE(toolkit::BitmapsEqual(app->main.Image2, result));
    const QStringList lines = stored();
    ASSERT_EQ(lines.size(), kSettingsLines);
    EXPECT_EQ(lines[0], "[Skin number]");
    EXPECT_EQ(lines[1], "3");
    EXPECT_EQ(lines[13], "1");  // the frames window shows the default kind it activated with
    EXPECT_EQ(lines[24], "Unchecked");
    EXPECT_EQ(lines[38], "True");
    EXPECT_EQ(lines[42], "False");
    EXPECT_TRUE(script.messages().isEmpty());
}

TEST_F(SettingsProgramTest, AMaximisedWindowWritesZeroZeroMinusOneMinusOneAndStartsMaximisedNextTime) {
    start();
    w->showMaximized();
    ASSERT_TRUE(w->writeIniFile());
    EXPECT_EQ(stored().mid(3, 4), (QStringList{"0", "0", "-1", "-1"}));

    // On restart the window is not shown at once: `MaxForm1Timer` is armed, and calling its
    // handler directly shows the window maximised.
    start();
    EXPECT_TRUE(w->MaxForm1Timer.enabled());  // shown maximised 350 ms later, not at once
    EXPECT_FALSE(w->isVisible());
    w->MaxForm1TimerTimer();
    EXPECT_TRUE(w->isMaximized());
}

TEST_F(SettingsProgramTest, APlaceOnAMonitorNoLongerThereOpensTheWindowOnTheDesktop) {
    // A size of 600 x 400 at (-20000, -20000) must end up inside the primary screen's virtual
    // geometry, whatever the desktop of the machine running the test.
    QStringList l = fullFile();
    l[3] = "-20000";
    l[4] = "-20000";
    l[5] = "600";
    l[6] = "400";
    store(l);
    start();
    ASSERT_TRUE(w->isVisible());
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    EXPECT_TRUE(desktop.contains(w->frameGeometry())) << w->frameGeometry().x() << ", " << w->frameGeometry().y();
}

TEST_F(SettingsProgramTest, StoredValuesReachTheWindowsThatKeepThem) {
    // Placed within the 800 x 600 desktop of the offscreen platform.
    QStringList l = with(41, "False");
    l[5] = "780";
    l[6] = "500";
    store(l);
    start();
    EXPECT_EQ(w->SkinNumber, 2);
    EXPECT_EQ(ActiveStyleName(), StyleNameOf(2));
    EXPECT_EQ(w->LanguageName, "Deutsch");
    EXPECT_EQ(w->CustomBrushDir, "/home/u/brushes");
    EXPECT_FALSE(w->CheckForUpdates);
    EXPECT_TRUE(w->SaveParametersInFilename);
    const toolkit::FrameState& f = app->main.Frame;
    EXPECT_EQ(f.FrameKind, 3);
    EXPECT_EQ(frames().ItemIndex, 3);
    EXPECT_EQ((std::array{f.PictureNumber, f.ColourFrameNumber, f.UpDown4}), (std::array{4, 2, 1}));
    EXPECT_EQ((std::array{f.RedOffset, f.GreenOffset, f.BlueOffset}), (std::array{-20, 30, 255}));
    EXPECT_EQ(app->panel.FrameFillColor, (toolkit::Rgb{255, 0, 0}));  // 255 = 0x0000FF: red
    EXPECT_EQ(f.FrameLineColor, toolkit::kWhite);
    EXPECT_EQ(f.Margin, 150);
    EXPECT_EQ(f.Spacing, 75);
    const tools::TextModel& t = textModel();
    EXPECT_EQ(t.Edit1, "Hello");
    EXPECT_EQ((std::array{t.TextPlacement, t.LastTextX, t.LastTextY, t.TextSize, t.TextColor}),
              (std::array{0, 12, 40, 24, 255}));
    EXPECT_EQ(t.DialogFont.family, "DejaVu Serif");
    EXPECT_TRUE(t.DialogFont.bold && t.DialogFont.italic);
    EXPECT_FALSE(t.DialogFont.underline);
    EXPECT_TRUE(t.CanvasFont.bold && t.CanvasFont.italic);
    EXPECT_EQ(t.CanvasFont.size, 24);
    EXPECT_EQ(app->panel.TextureTile, 3);
    EXPECT_EQ(app->panel.TextureStrength, 1);
    EXPECT_FALSE(panelWindow().thumbnailPopup().ShowPreview);
    EXPECT_FALSE(app->panel.CheckBox1);  // the add-frame line never changes the box
    // The placement read is where the window stands.
    EXPECT_EQ((std::array{w->x(), w->y(), w->width(), w->height()}), (std::array{10, 20, 780, 500}));
}

TEST_F(SettingsProgramTest, OutOfRangeValuesAreHeldToTheirControls) {
    QStringList l = fullFile();
    l[13] = "99";        // no such frame kind
    l[14] = "1000";      // realistic frame 1..12
    l[17] = "-999";      // colour offset -255..255
    l[20] = "-5";        // not a colour value
    l[22] = "99999999";  // margin 0..5000
    l[31] = "100000";    // font size
    store(l);
    start();
    const toolkit::FrameState& f = app->main.Frame;
    // Frame kind 99 falls back to the default kind 1.
    EXPECT_EQ(f.FrameKind, 1);
    EXPECT_EQ(frames().ItemIndex, -1);  // not a row of the list: none is selected
    EXPECT_EQ(f.PictureNumber, 12);
    EXPECT_EQ(f.RedOffset, -255);
    EXPECT_EQ(app->panel.FrameFillColor, toolkit::kBlack);
    EXPECT_EQ(f.Margin, 5000);
    EXPECT_EQ(textModel().DialogFont.size, 20);
}

TEST_F(SettingsProgramTest, SettingsSurviveACloseAndARestart) {
    start();
    // The Slate command reads back as skin 2 after the restart.
    w->Slate1Click();
    w->LanguageName = QStringLiteral("Italiano");
    w->LastPictureDir = QStringLiteral("/tmp/pictures");
    frames().ListOfFramesClick(4);
    frames().UpDown5Changing(120);
    frames().Image2Click();  // fill and line colours swapped: white fill, black line
    tools::TextModel& t = textModel();
    t.setEdit1(QStringLiteral("Été à Paris"));
    toolkit::Font font = t.DialogFont;
    font.family = QStringLiteral("DejaVu Sans Mono");
    font.size = 31;
    font.bold = true;
    font.strikeout = true;
    t.fontChosen(font);
    t.colourChosen(toolkit::Rgb{10, 20, 30});
    app->panel.TextureTile = 7;
    app->panel.TextureStrength = 2;
    panelWindow().thumbnailPopup().ShowPreview = false;
    w->SaveParametersInFilename = true;
    w->CheckForUpdates = false;
    w->close();
    // The close wrote the full 43 lines before the restart reads them back.
    ASSERT_EQ(stored().size(), kSettingsLines);

    start();
    EXPECT_EQ(w->SkinNumber, 2);
    EXPECT_EQ(w->commands().Slate1->isChecked(), true);
    EXPECT_EQ(w->LanguageName, "Italiano");
    EXPECT_EQ(w->LastPictureDir, "/tmp/pictures");
    EXPECT_EQ(app->main.Frame.FrameKind, 4);
    EXPECT_EQ(app->main.Frame.Spacing, 120);
    EXPECT_EQ(app->panel.FrameFillColor, toolkit::kWhite);
    EXPECT_EQ(app->main.Frame.FrameLineColor, toolkit::kBlack);
    EXPECT_EQ(textModel().Edit1, QStringLiteral("Été à Paris"));
    EXPECT_EQ(textModel().DialogFont.family, "DejaVu Sans Mono");
    EXPECT_EQ(textModel().TextSize, 31);
    EXPECT_TRUE(textModel().DialogFont.bold && textModel().DialogFont.strikeout);
    EXPECT_FALSE(textModel().DialogFont.italic);
    EXPECT_EQ(textModel().TextColor, tools::ColorValue(toolkit::Rgb{10, 20, 30}));
    EXPECT_EQ(app->panel.TextureTile, 7);
    EXPECT_EQ(app->panel.TextureStrength, 2);
    EXPECT_FALSE(panelWindow().thumbnailPopup().ShowPreview);
    EXPECT_TRUE(w->SaveParametersInFilename);
    EXPECT_FALSE(w->CheckForUpdates);
}

TEST_F(SettingsProgramTest, AWriteThatFailsLeavesTheOldFileWholeAndIsReportedOnce) {
    store(fullFile());
    const QByteArray before = text(fullFile());
    start();
    w->LanguageName = QStringLiteral("Suomi");
    {
        // The folder refuses files only while this object lives; the write after the block expects
        // writes to work again.
        testsupport::ReadOnlyFolder folder(QFileInfo(SettingsFilePath()).absolutePath());
        // Systems where no folder can be made read-only skip the test.
        if (!folder.ok()) GTEST_SKIP() << "no way to make a folder refuse files here";
        // A failed write returns false, and a repeated failure shows no second message.
        EXPECT_FALSE(w->writeIniFile());
        EXPECT_FALSE(w->writeIniFile());  // a second attempt says nothing more
    }
    QFile f(SettingsFilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The failed writes leave the old file byte for byte.
    EXPECT_EQ(f.readAll(), before);
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].startsWith("The settings could not be saved.")) << script.messages()[0].toStdString();
    // Once the folder takes files again, the next write goes through.
    EXPECT_TRUE(w->writeIniFile());
    EXPECT_EQ(stored()[8], "Suomi");
}

TEST_F(SettingsProgramTest, AnUnreadableFileIsReportedAndTheStartGoesOnWithTheDefaults) {
    // A folder at the file's path cannot be read as a file: one message is shown and the defaults
    // stay.
    QDir().mkpath(SettingsFilePath());  // a folder where the file should be
    start();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->SkinNumber, 3);
    EXPECT_EQ(script.messages().size(), 1);
    // `TearDown` removes files only, so the folder is removed here.
    QDir(SettingsFilePath()).removeRecursively();
}

TEST_F(SettingsProgramTest, ASettingsFileThatIsAPipeOrADeviceNeitherHoldsTheStartNorIsReplaced) {
    QTemporaryDir dir;
    QImage photo(30, 20, QImage::Format_RGB32);
    photo.fill(QColor(30, 160, 90));
    ASSERT_TRUE(photo.save(dir.filePath("in.png")));
    // Each hostile node is linked at the settings path in turn. The start must stay under `Took`'s
    // bound of 20000, so reading a pipe or device never stalls it, and one message must name both
    // the reason and the path.
    for (const testsupport::HostileFile& f : testsupport::MakeHostileFiles(dir.path(), ".ini")) {
        SCOPED_TRACE(f.path.toStdString());
        QFile::remove(SettingsFilePath());
        ASSERT_TRUE(testsupport::makeLink(f.path, SettingsFilePath()));
        // Clears the questions recorded in the previous round, so the count covers this start
        // only.
        script.asked.clear();
        EXPECT_LT(testsupport::Took([&] { start(); }), 20000);
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->SkinNumber, 3);
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_TRUE(script.messages()[0].contains(f.says)) << script.messages()[0].toStdString();
        EXPECT_TRUE(script.messages()[0].contains(SettingsFilePath())) << script.messages()[0].toStdString();
        // Nothing is ever written through the link to the system's own device.
        QFile::remove(SettingsFilePath());
        app.reset();
        ASSERT_TRUE(testsupport::makeLink(f.path, SettingsFilePath()));
        // The silent run goes on with the defaults too, and says why.
        QString errorText;
        QTextStream errors(&errorText);
        assets::Repository repo;
        // The silent run still returns 0 and writes the reason to the error stream.
        EXPECT_EQ(RunSilent({"-silent", dir.filePath("in.png"), dir.filePath("out.jpg"), "31"}, repo, errors), 0);
        errors.flush();
        EXPECT_TRUE(errorText.contains(f.says)) << errorText.toStdString();
    }
    // Written at close through a link to a device or a pipe: refused, and the node stays.
    const bool device = testsupport::MakeNullDevice(dir.filePath("null"));
    const QString node = device ? dir.filePath("null") : dir.filePath("pipe.ini");
    QFile::remove(SettingsFilePath());
    // The start happens with no file, and the link is made afterwards, so only the write meets it.
    start();
    ASSERT_TRUE(testsupport::makeLink(node, SettingsFilePath()));
    script.asked.clear();
    EXPECT_FALSE(w->writeIniFile());
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].contains("not a regular file")) << script.messages()[0].toStdString();
    // The refused write leaves the link itself in place, not replaced by a regular file.
    EXPECT_TRUE(QFileInfo(SettingsFilePath()).isSymLink());
    if (!device) GTEST_SKIP() << "a device node cannot be made here (needs root); a pipe was checked";
    EXPECT_TRUE(testsupport::IsCharacterDevice(node));
}

TEST_F(SettingsProgramTest, AParameterFileGivenAsTheFirstArgumentLoadsIntoThePanel) {
    QTemporaryDir dir;
    const QString path = dir.filePath("styles.atq");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Two entries, each a name followed by four values.
    f.write("Pencil one\r\n11\r\n22\r\n33\r\n44\r\nPencil two\r\n55\r\n66\r\n77\r\n88\r\n");
    f.close();
    start({path});
    EXPECT_EQ(app->panel.ListBox1Items.value(0), "Pencil one");
    EXPECT_EQ(app->panel.ListBox1Items.value(1), "Pencil two");
    // The second entry's first and fourth values, 55 and 88.
    EXPECT_EQ((std::array{app->panel.ParamValues[1][0], app->panel.ParamValues[1][3]}), (std::array{55, 88}));
    EXPECT_TRUE(panelWindow().isVisible());
}

TEST_F(SettingsProgramTest, AParameterFileArgumentThatCannotBeReadIsNamedAndTheWindowStillShows) {
    QTemporaryDir dir;
    std::vector<testsupport::HostileFile> files = testsupport::MakeHostileFiles(dir.path(), ".atq");
    // A path that does not exist is added to the hostile nodes, with its own expected reason.
    files.push_back({dir.filePath("missing.atq"), "File not found"});
    for (const testsupport::HostileFile& f : files) {
        SCOPED_TRACE(f.path.toStdString());
        script.asked.clear();
        EXPECT_LT(testsupport::Took([&] { start({f.path}); }), 20000);
        EXPECT_TRUE(w->isVisible());
        ASSERT_FALSE(script.messages().isEmpty());
        EXPECT_TRUE(script.messages()[0].contains(f.says)) << script.messages()[0].toStdString();
        EXPECT_TRUE(script.messages()[0].contains(f.path)) << script.messages()[0].toStdString();
        // When the file cannot be read, the parameter panel stays hidden while the main window
        // shows.
        EXPECT_FALSE(panelWindow().isVisible());
    }
}

TEST_F(SettingsProgramTest, ASilentRunFramesWithTheStoredFrameAndWritesNoSettings) {
    QStringList l = fullFile();
    l[13] = "0";   // the simple frame
    l[22] = "40";  // with a margin of 40
    store(l);
    const QByteArray before = text(l);
    QTemporaryDir dir;
    QImage photo(60, 40, QImage::Format_RGB32);
    photo.fill(QColor(30, 160, 90));
    ASSERT_TRUE(photo.save(dir.filePath("in.png")));
    QString errorText;
    QTextStream errors(&errorText);
    assets::Repository repo;
    const QStringList args = {"-silent", dir.filePath("in.png"), dir.filePath("out.jpg"), "31", "", "", "", "", "",
                              "n", "y"};
    ASSERT_EQ(RunSilent(args, repo, errors), 0) << errorText.toStdString();
    // The 40-pixel margin adds 40 to each dimension: 60 x 40 becomes 100 x 80.
    EXPECT_EQ(QImage(dir.filePath("out.jpg")).size(), QSize(60 + 40, 40 + 40));
    QFile f(SettingsFilePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The silent run leaves the settings file byte for byte as stored.
    EXPECT_EQ(f.readAll(), before);
}
