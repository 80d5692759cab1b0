// Custom brushes: the picture steps, the optimiser, the custom-brush window and the panel's brush
// buttons for styles 7, 15, 28 and 30.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstring>
#include <memory>

#include "brush_support.h"
#include "panel/custom_brushes.h"
#include "panel/parameter_panel.h"
#include "panel_fixture.h"
#include "platform/questions.h"
#include "styles/painting/painting11.h"
#include "tests/support/hostile_files.h"
#include "toolkit/random.h"
#include "toolkit/resample.h"

using namespace panel;
using brushtest::AlphaAt;
using brushtest::Solid;
using brushtest::WritePicture;
using toolkit::Bitmap;
using toolkit::PixelFormat;

namespace {

// Builds a w x h 32-bit picture in kBlack; the tests below read its alpha as 255, so it stands for
// a brush whose every pixel is solid.
Bitmap opaque(int w, int h) {
    Bitmap b(w, h, PixelFormat::pf32bit, toolkit::kBlack);
    return b;
}

// A black bar on transparency, 360 x 30 pixels through the centre of a 512 x 256 brush, turned
// clockwise by `degrees`.
Bitmap bar(int degrees) {
    // Clearing all four bytes first leaves every pixel transparent and black, so only the bar's
    // alpha is set below.
    Bitmap b(kBrushWidth, kBrushHeight, PixelFormat::pf32bit);
    b.image().fill(0u);
    // Degrees to radians; 30 gives about 0.5236.
    const double t = degrees * 3.141592653589793 / 180;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            // 255.5 and 127.5 are the midpoint between pixel centres of a 512 x 256 grid, so
            // pixels 0..511 lie at -255.5..255.5 and the bar comes out symmetric.
            const double dx = x - 255.5, dy = y - 127.5;
            // Rotates the offset into the bar's own axes: along runs the bar's length and across
            // its thickness; with y pointing down, a positive angle turns the bar clockwise.
            const double along = dx * std::cos(t) + dy * std::sin(t), across = -dx * std::sin(t) + dy * std::cos(t);
            // Half-length 180 and half-width 15 give the 360 x 30 bar; only byte 3 (alpha) of the
            // pixel is written.
            if (std::abs(along) < 180 && std::abs(across) < 15) b.scanLine(y)[4 * x + 3] = 255;
        }
    return b;
}

// Compares only width times bytes per pixel on each row, so any row padding past the pixels never
// makes two equal pictures differ.
bool sameBytes(const Bitmap& a, const Bitmap& b) {
    if (a.width() != b.width() || a.height() != b.height() || a.pixelFormat() != b.pixelFormat()) return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.scanLine(y), b.scanLine(y), size_t(a.width()) * a.bytesPerPixel()) != 0) return false;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Picture steps

TEST(BrushPictures, AtlasCellsPutTheLongerSideAt256AndCentreThePicture) {
    // The source size, then the opaque rectangle it must fill inside the 256 x 256 cell.
    struct Case {
        int w, h, left, top, width, height;
    };
    // 300 x 100 scales by 256/300 to 256 x 85, centred at top (256 - 85) / 2 = 85; 10 x 5 is
    // scaled up to 256 x 128 with top 64, so small pictures grow as well.
    for (const Case c : {Case{300, 100, 0, 85, 256, 85}, Case{100, 300, 85, 0, 85, 256}, Case{512, 512, 0, 0, 256, 256},
                         Case{10, 5, 0, 64, 256, 128}}) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        const Bitmap cell = AtlasCell(opaque(c.w, c.h));
        ASSERT_EQ(cell.width(), 256);
        ASSERT_EQ(cell.height(), 256);
        // Both corners of the expected rectangle must be opaque.
        EXPECT_EQ(AlphaAt(cell, c.left, c.top), 255);
        EXPECT_EQ(AlphaAt(cell, c.left + c.width - 1, c.top + c.height - 1), 255);
        // Each edge is checked one pixel outside only where the rectangle does not touch the
        // cell's border.
        if (c.top > 0) { EXPECT_EQ(AlphaAt(cell, c.left, c.top - 1), 0); }
        if (c.top + c.height < 256) { EXPECT_EQ(AlphaAt(cell, c.left, c.top + c.height), 0); }
        if (c.left > 0) { EXPECT_EQ(AlphaAt(cell, c.left - 1, c.top), 0); }
        if (c.left + c.width < 256) { EXPECT_EQ(AlphaAt(cell, c.left + c.width, c.top), 0); }
    }
}

TEST(BrushPictures, SheetHeightFollowsTheBrushCountUpToThirtyRows) {
    struct Case {
        int n, height;
    };
    // The sheet is always 2048 wide (eight 256-pixel cells) and has n / 8 + 1 rows in integer
    // division, at most 30: 7 gives 1 row, 8 gives 2, 17 gives 3, and 239 and 300 both give 30
    // rows of 7680.
    for (const Case c : {Case{0, 256}, Case{7, 256}, Case{8, 512}, Case{17, 768}, Case{239, 7680}, Case{300, 7680}}) {
        const Bitmap sheet = EmptyAtlas(c.n);
        EXPECT_EQ(sheet.width(), 2048) << c.n;
        EXPECT_EQ(sheet.height(), c.height) << c.n;
        // The bottom-right pixel is transparent, so an empty sheet starts clear.
        EXPECT_EQ(AlphaAt(sheet, 2047, c.height - 1), 0) << c.n;
    }
}

TEST(BrushPictures, SingleBrushSitsOnAWhiteSquareOneAndAHalfTimesItsSide) {
    // An opaque 24-bit red picture, so the copied area can be told from the white around it.
    Bitmap picture(400, 300, PixelFormat::pf24bit, toolkit::Rgb{200, 10, 10});
    const Bitmap square = WhiteSquareBrush(picture);
    // The picture keeps its size and is centred: (568 - 400) / 2 = 84 on the left and (568 - 300)
    // / 2 = 134 at the top.
    ASSERT_EQ(square.width(), 568);
    ASSERT_EQ(square.height(), 568);
    EXPECT_EQ(square.pixelFormat(), PixelFormat::pf24bit);
    auto at = [&](int x, int y) { return toolkit::pixel24(square.scanLine(y), x); };
    // The picture's first and last pixels keep their colour, and the four pixels just outside its
    // edges are white.
    EXPECT_EQ(at(84, 134), (toolkit::Rgb{200, 10, 10}));
    EXPECT_EQ(at(483, 433), (toolkit::Rgb{200, 10, 10}));
    EXPECT_EQ(at(83, 134), toolkit::kWhite);
    EXPECT_EQ(at(84, 133), toolkit::kWhite);
    EXPECT_EQ(at(484, 433), toolkit::kWhite);
    EXPECT_EQ(at(483, 434), toolkit::kWhite);
}

// ---------------------------------------------------------------------------------------------
// The optimiser

TEST(BrushOptimiser, TheBoxSkipsTheOuterRowsAndNeedsMoreThan2499OfAlpha) {
    Bitmap b(100, 60, PixelFormat::pf32bit);
    b.image().fill(0u);
    auto paint = [&](int x0, int x1, int y0, int y1, uint8_t a) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) b.scanLine(y)[4 * x + 3] = a;
    };
    // With no row over the threshold, the box falls back to the whole bitmap.
    EXPECT_EQ(FindBrushBox(b), (BrushBox{0, 0, 99, 59}));  // nothing painted
    // Each painted row sums 60 x 255 = 15300, well over the threshold, so the box fits the painted
    // block exactly.
    paint(20, 79, 10, 49, 255);
    EXPECT_EQ(FindBrushBox(b), (BrushBox{20, 10, 79, 49}));
    // Row 0 is never a top: the scan starts at row 1. A row of 2500 counts, one of 2499 does not.
    paint(0, 99, 0, 0, 255);
    paint(0, 9, 5, 5, 250);                    // 10 x 250 = 2500
    paint(0, 8, 55, 55, 255);                  // 9 x 255 = 2295 ...
    b.scanLine(55)[4 * 9 + 3] = 204;           // ... + 204 = 2499
    // Row 5 reaches 2500 and becomes the top; row 55 stops at 2499, so the bottom stays at 49.
    const BrushBox box = FindBrushBox(b);
    EXPECT_EQ(box.top, 5);
    EXPECT_EQ(box.bottom, 49);
}

TEST(BrushOptimiser, AnUprightSolidBrushKeepsAngleZeroAndATurnedBarIsTurnedUpright) {
    // Both drawing paths of the optimiser must reach the same answers.
    for (bool plgBlt : {false, true}) {
        SCOPED_TRACE(plgBlt);
        Bitmap preview;
        // 0 and 90 degrees both fill the preview: the tie goes to the smaller angle.
        EXPECT_EQ(BestBrushAngle(opaque(kBrushWidth, kBrushHeight), plgBlt, preview), 0);
        // The cut-out is stretched to the frame, so the bar fills it upright (60) as well as lying
        // (150): the smaller angle wins.
        const int angle = BestBrushAngle(bar(30), plgBlt, preview);
        // A range of 58 to 62 lets the two paths round the turned bar slightly differently.
        EXPECT_GE(angle, 58);
        EXPECT_LE(angle, 62);
    }
    Bitmap preview;
    int trials = 0;
    // The callback runs once for each trial the search makes; a bar yields 90 calls.
    BestBrushAngle(bar(0), false, preview, [&] { ++trials; });
    EXPECT_EQ(trials, 90);
    // 131072 is 512 x 256, so more than 117964 pixels of the turned bar must be solid.
    OptimisedBrush(bar(30), 60, preview);
    EXPECT_GT(CountSolidPixels(preview), 131072 * 9 / 10);
}

// ---------------------------------------------------------------------------------------------
// The window and the panel's buttons

namespace {

// Builds the panel and the window before the commands object that takes both by reference;
// TearDown drops them in reverse order so nothing outlives what it refers to, then restores the
// process's current folder in case a command changed it.
class BrushTest : public ::testing::Test {
protected:
    void SetUp() override {
        cwd = QDir::currentPath();
        ASSERT_TRUE(dir.isValid());
        // A 120 x 90 source picture, with the result image starting as a copy of it.
        rc.main.Image1 = paneltest::MappingPicture(120, 90);
        rc.main.Image2.assign(rc.main.Image1);
        p = std::make_unique<ParameterPanel>(nullptr, rc.ctx, link);
        window = std::make_unique<CustomBrushWindow>(nullptr, rc.ctx, rc.repo);
        commands = std::make_unique<BrushCommands>(rc.ctx, rc.repo, *p, *window,
                                                   MainFolders{lastPictureDir, customBrushDir, dialogFileName});
        // Counts each time the window asks the panel to make its style current again.
        window->panelEdit1Change = [this] { ++edit1Changes; };
    }
    void TearDown() override {
        commands.reset();
        window.reset();
        p.reset();
        QDir::setCurrent(cwd);
    }
    // Writes n opaque black pictures named prefix plus a three-digit index, e.g. a000.png and
    // a001.png, so files sort in order and sets with different prefixes never share a name.
    QStringList pngs(int n, const QString& prefix, int w = 24, int h = 12) {
        QStringList files;
        for (int i = 0; i < n; ++i)
            files << WritePicture(dir, QStringLiteral("%1%2.png").arg(prefix).arg(i, 3, 10, QLatin1Char('0')),
                                  Solid(w, h, qRgba(0, 0, 0, 255)));
        return files;
    }
    // Text under a picture name, so reading fails on the content and not on the extension.
    QString broken(const QString& name) {
        const QString path = dir.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write("this is not a picture");
        return path;
    }
    // Loads a set through the window's own command, answering the optimiser's question.
    void loadSet(const QStringList& files, bool optimise) {
        // The file list and the answer are queued before the click because the dialog script hands
        // them out as the window asks.
        script.openFileLists.push_back(files);
        script.answers.push_back(optimise ? platform::Answer::Ok : platform::Answer::Cancel);
        window->Button1Click();
    }
    // Looked up afresh on each call because style 30's command replaces the sheet in the
    // repository.
    const Bitmap& sheet() { return *rc.repo.find("Painting11Custom_brushes"); }

    QString cwd;
    QTemporaryDir dir;
    brushtest::RepoContext rc;
    paneltest::FakeLink link;
    std::unique_ptr<ParameterPanel> p;
    std::unique_ptr<CustomBrushWindow> window;
    std::unique_ptr<BrushCommands> commands;
    // Passed to the commands through MainFolders; the tests read them afterwards to see which
    // folders and names the commands stored.
    QString lastPictureDir, customBrushDir, dialogFileName;
    int edit1Changes = 0;
    platform::DialogScript script;
};

}  // namespace

TEST_F(BrushTest, LoadingASetAsksTheOptimiserQuestionForOneOrMoreBrushes) {
    struct Case {
        int n;
        const char* question;
    };
    for (const Case c : {Case{1, "                  Optimize brush?"}, Case{2, "                Optimize brushes?"}}) {
        SCOPED_TRACE(c.n);
        // Cleared on each pass so only this load's question is counted.
        script.asked.clear();
        const QStringList files = pngs(c.n, QStringLiteral("set%1_").arg(c.n));
        loadSet(files, false);
        ASSERT_EQ(script.asked.size(), 1u);
        EXPECT_EQ(script.asked[0].caption, QStringLiteral("Artemor"));
        EXPECT_EQ(script.asked[0].text, QString::fromLatin1(c.question));
        EXPECT_TRUE(rc.panel.CustomBrushesLoaded);
        ASSERT_EQ(rc.panel.CustomBrushes.size(), size_t(c.n));
        // Every brush is brought to 512 x 256 in 32 bits whatever the 24 x 12 source was.
        EXPECT_EQ(rc.panel.CustomBrushes[0].width(), 512);
        EXPECT_EQ(rc.panel.CustomBrushes[0].height(), 256);
        EXPECT_EQ(rc.panel.CustomBrushes[0].pixelFormat(), PixelFormat::pf32bit);
        EXPECT_EQ(window->Memo1, files);
        // The label reads loaded/total, e.g. "2/2".
        EXPECT_EQ(window->label1(), QStringLiteral("%1/%1").arg(c.n));
        // The folder of the first file becomes the start folder for the next custom-brush dialog.
        EXPECT_EQ(customBrushDir, QFileInfo(files[0]).absolutePath());
        EXPECT_TRUE(window->closeTimerRunning());
        // 255 means the window is fully shown while its close timer runs.
        EXPECT_EQ(window->blendValue(), 255);
    }
}

TEST_F(BrushTest, CancellingTheDialogLeavesNoUserSet) {
    loadSet(pngs(2, QStringLiteral("a")), false);
    ASSERT_TRUE(rc.panel.CustomBrushesLoaded);
    script.asked.clear();
    // The script has no file list left, so the dialog counts as cancelled: the set is dropped
    // without a question, and the close timer still starts.
    window->Button1Click();  // no file list left: cancelled
    EXPECT_FALSE(rc.panel.CustomBrushesLoaded);
    EXPECT_TRUE(rc.panel.CustomBrushes.empty());
    EXPECT_TRUE(window->Memo1.isEmpty());
    EXPECT_TRUE(script.asked.empty());
    EXPECT_TRUE(window->closeTimerRunning());
}

TEST_F(BrushTest, AnUnreadableBrushClosesTheWindowWithItsNameAndKeepsThePreviousSet) {
    const QStringList first = pngs(2, QStringLiteral("a"));
    loadSet(first, false);
    // A copy of the second brush, to prove later that the old set survives byte for byte.
    const Bitmap kept = rc.panel.CustomBrushes[1];
    script.asked.clear();
    // Zero here, so reading 1000 later shows the window's closing re-armed the panel's preview.
    rc.panel.Timer1Interval = 0;
    const QString bad = broken(QStringLiteral("broken.png"));
    // A PNG header that claims 40000 x 40000, so the size check refuses it before any pixels are
    // decoded.
    const QString huge = brushtest::WritePngHeaderOnly(dir, QStringLiteral("huge.png"), 40000, 40000);
    for (const QString& failing : {bad, huge}) {
        SCOPED_TRACE(failing.toStdString());
        script.asked.clear();
        edit1Changes = 0;
        // A good file comes first: the failing second file still rejects the whole list, so the
        // earlier set is not partly replaced.
        script.openFileLists.push_back({pngs(1, QStringLiteral("b"))[0], failing});
        window->Button1Click();
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_TRUE(script.messages()[0].contains(failing)) << script.messages()[0].toStdString();
        // The error message itself is recorded in asked, which is why the count is 1.
        EXPECT_EQ(script.asked.size(), 1u);  // the message only: no optimiser question
        EXPECT_TRUE(rc.panel.CustomBrushesLoaded);
        ASSERT_EQ(rc.panel.CustomBrushes.size(), 2u);
        EXPECT_TRUE(sameBytes(rc.panel.CustomBrushes[1], kept));
        EXPECT_EQ(window->Memo1, first);
        // The window closed: the panel made its style current again and re-arms its preview.
        EXPECT_EQ(edit1Changes, 1);
        EXPECT_EQ(rc.panel.Timer1Interval, 1000);
        EXPECT_FALSE(window->closeTimerRunning());
        // After closing, the window's blend drops to 1.
        EXPECT_EQ(window->blendValue(), 1);
    }
    // After the loop, the first message is the one from the last pass, the header-only file.
    EXPECT_TRUE(script.messages()[0].contains(QStringLiteral("too large")));
}

TEST_F(BrushTest, APipeADeviceOrAFolderAsABrushIsRefusedAtOnceByEveryBrushCommand) {
    const QStringList good = pngs(1, QStringLiteral("good"));
    // Each hostile file carries its path and the text its message must contain.
    for (const testsupport::HostileFile& f : testsupport::MakeHostileFiles(dir.path(), ".png")) {
        SCOPED_TRACE(f.path.toStdString());
        auto refused = [&](const char* command, const std::function<void()>& run) {
            SCOPED_TRACE(command);
            script.asked.clear();
            // Each command has to return quickly instead of blocking on a pipe or device read.
            EXPECT_LT(testsupport::Took(run), 10000);
            ASSERT_EQ(script.messages().size(), 1);
            EXPECT_TRUE(script.messages()[0].contains(f.says)) << script.messages()[0].toStdString();
            EXPECT_TRUE(script.messages()[0].contains(f.path)) << script.messages()[0].toStdString();
        };
        // Style 7 loads through the window; a good file followed by the hostile one must leave no
        // set loaded.
        refused("set of style 7", [&] {
            script.openFileLists.push_back({good[0], f.path});
            window->Button1Click();
        });
        EXPECT_FALSE(rc.panel.CustomBrushesLoaded);
        // StyleIndex decides what Button6Click loads: one file for style 28, a file list for style
        // 30.
        rc.panel.StyleIndex = 28;
        refused("brush of style 28", [&] {
            script.openFiles.push_back(f.path);
            commands->Button6Click();
        });
        rc.panel.StyleIndex = 30;
        refused("sheet of style 30", [&] {
            script.openFileLists.push_back({f.path});
            commands->Button6Click();
        });
        EXPECT_FALSE(rc.panel.BrushAtlasLoaded);
        rc.panel.StyleIndex = 15;
        // Style 15 loads through its own button and must leave the custom-brush box unticked.
        refused("brush of style 15", [&] {
            script.openFiles.push_back(f.path);
            commands->spSkinButton1Click();
        });
        EXPECT_FALSE(rc.panel.CheckBox5);
    }
}

TEST_F(BrushTest, OptimisingTurnsEachBrushUntilEscStopsAfterTheCurrentOne) {
    // Three identical bars turned 30 degrees, so every brush would change if optimised.
    const QStringList files = {WritePicture(dir, QStringLiteral("bar0.png"), bar(30).toImage()),
                               WritePicture(dir, QStringLiteral("bar1.png"), bar(30).toImage()),
                               WritePicture(dir, QStringLiteral("bar2.png"), bar(30).toImage())};
    loadSet(files, false);
    const Bitmap before = rc.panel.CustomBrushes[1];
    // Setting Cancel before the command lets the first brush finish while the second and third
    // stay as loaded.
    window->Cancel = true;  // Esc before the first brush is done
    window->Button2Click();
    EXPECT_GT(CountSolidPixels(rc.panel.CustomBrushes[0]), 131072 * 9 / 10);
    EXPECT_TRUE(sameBytes(rc.panel.CustomBrushes[1], before));
    EXPECT_TRUE(sameBytes(rc.panel.CustomBrushes[2], before));
    EXPECT_EQ(window->label1(), QStringLiteral("1/3"));
    // The brush that was finished is also placed in the repository as Painting4Brush.
    EXPECT_TRUE(sameBytes(*rc.repo.find("Painting4Brush"), rc.panel.CustomBrushes[0]));
    EXPECT_TRUE(window->closeTimerRunning());

    // Esc sets the same flag the optimiser checks between brushes.
    window->FormKeyDown(Qt::Key_Escape);
    EXPECT_TRUE(window->Cancel);
}

TEST_F(BrushTest, LoadCustomBrushForStyle7ShowsTheWindowModallyUntilItClosesItself) {
    rc.panel.StyleIndex = 7;
    // The stored custom-brush folder becomes the dialog's start folder, checked below.
    customBrushDir = dir.path();
    dialogFileName = QStringLiteral("/somewhere/picture.jpg");
    const QStringList files = pngs(1, QStringLiteral("modal"));
    script.openFileLists.push_back(files);
    script.answers.push_back(platform::Answer::Ok);  // optimise
    // The panel's preview timer takes the interval back to 0 when it fires, which a slow machine can
    // reach before the window's loop returns: the interval is read as the window closes.
    int intervalAtClose = -1;
    // Captured at finished, before the panel's timer can fire and set the interval back to 0.
    QObject::connect(window.get(), &QDialog::finished, [&] { intervalAtClose = rc.panel.Timer1Interval; });
    commands->Button6Click();  // returns when the window closes itself 250 ms after the optimiser
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->blendValue(), 1);
    EXPECT_TRUE(rc.panel.CustomBrushesLoaded);
    ASSERT_EQ(script.openStartDirs.size(), 1);
    EXPECT_EQ(script.openStartDirs[0], dir.path());
    EXPECT_EQ(edit1Changes, 1);
    EXPECT_EQ(intervalAtClose, 1000);
    // The command clears the dialog's file name and stores a folder in lastPictureDir.
    EXPECT_TRUE(dialogFileName.isEmpty());
    EXPECT_FALSE(lastPictureDir.isEmpty());  // it received the dialog's folder
}

TEST_F(BrushTest, Style30LaysUpTo240BrushesOutEightToARow) {
    rc.panel.StyleIndex = 30;
    // 17 files give 3 rows, so the sheet is 2048 x 768.
    script.openFileLists.push_back(pngs(17, QStringLiteral("s")));
    commands->Button6Click();
    ASSERT_EQ(sheet().width(), 2048);
    ASSERT_EQ(sheet().height(), 768);
    EXPECT_EQ(rc.panel.AtlasBrushCount, 17);
    EXPECT_TRUE(rc.panel.BrushAtlasLoaded);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(AlphaAt(sheet(), (i % 8) * 256 + 128, (i / 8) * 256 + 128), i < 17 ? 255 : 0) << i;
    EXPECT_EQ(rc.panel.Timer1Interval, 1000);
    EXPECT_EQ(commands->pictureDialogFilter(), QString::fromLatin1(kBrushImageFilter));
    EXPECT_EQ(customBrushDir, dir.path());

    // 300 tiny files are cut to 240, 30 rows of 8; the last cell, 239, is column 7 of row 29.
    script.openFileLists.push_back(pngs(300, QStringLiteral("t"), 4, 4));
    commands->Button6Click();
    EXPECT_EQ(sheet().height(), 7680);
    EXPECT_EQ(rc.panel.AtlasBrushCount, 240);
    EXPECT_EQ(AlphaAt(sheet(), 7 * 256 + 128, 29 * 256 + 128), 255);
}

TEST_F(BrushTest, Style30CancelOrAnUnreadableFileKeepsTheSheetInUse) {
    rc.panel.StyleIndex = 30;
    script.openFileLists.push_back(pngs(17, QStringLiteral("s")));
    commands->Button6Click();
    ASSERT_EQ(rc.panel.AtlasBrushCount, 17);

    // A good file and a broken one: the message names the broken file and the 17-brush sheet stays
    // in use.
    script.openFileLists.push_back({pngs(1, QStringLiteral("u"))[0], broken(QStringLiteral("bad.png"))});
    commands->Button6Click();
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].contains(QStringLiteral("bad.png")));
    EXPECT_TRUE(rc.panel.BrushAtlasLoaded);
    EXPECT_EQ(rc.panel.AtlasBrushCount, 17);
    EXPECT_EQ(sheet().height(), 768);

    // No file list is queued, so the dialog counts as cancelled.
    commands->Button6Click();  // cancelled: the sheet stays but is no longer drawn with
    EXPECT_FALSE(rc.panel.BrushAtlasLoaded);
    EXPECT_EQ(rc.panel.AtlasBrushCount, 17);
    EXPECT_EQ(sheet().height(), 768);

    // A failing load after the cancel leaves the flag as the command found it, false.
    script.openFileLists.push_back({broken(QStringLiteral("bad2.png"))});
    commands->Button6Click();
    EXPECT_FALSE(rc.panel.BrushAtlasLoaded);  // as it was before the command
}

TEST_F(BrushTest, Style28LoadsOnePngAndResetRestoresTheBuiltInBrushLoadedOrNot) {
    rc.panel.StyleIndex = 28;
    // A copy of the built-in brush, to compare against after each reset.
    const Bitmap standard = *rc.repo.find("StandardPaintBrush3D");
    // Reset restores the built-in brush and re-arms the preview even when nothing was loaded.
    commands->Button7Click();  // nothing loaded yet
    EXPECT_TRUE(sameBytes(*rc.repo.find("PaintBrush3D"), standard));
    EXPECT_EQ(rc.panel.Timer1Interval, 1000);

    // A 30 x 20 half-transparent grey picture; its width 30 shows it is stored unscaled.
    script.openFiles.push_back(WritePicture(dir, QStringLiteral("relief.png"), Solid(30, 20, qRgba(90, 90, 90, 200))));
    rc.panel.Timer1Interval = 0;
    commands->Button6Click();
    EXPECT_EQ(rc.repo.find("PaintBrush3D")->width(), 30);
    EXPECT_EQ(rc.panel.Timer1Interval, 1000);

    // Both flags are set so the reset can be seen clearing them.
    rc.panel.CustomBrushesLoaded = rc.panel.BrushAtlasLoaded = true;
    commands->Button7Click();
    EXPECT_TRUE(sameBytes(*rc.repo.find("PaintBrush3D"), standard));
    EXPECT_FALSE(rc.panel.CustomBrushesLoaded);
    EXPECT_FALSE(rc.panel.BrushAtlasLoaded);
}

TEST_F(BrushTest, Styles15And20TakeAPictureOnWhiteAndTickTheCustomBrushBox) {
    rc.panel.StyleIndex = 15;
    // Shown so the test can check the panel is visible again after each command.
    p->show();
    // A 400 x 300 JPEG comes out as a 568 x 568 square, as WhiteSquareBrush does.
    const QString jpeg = WritePicture(dir, QStringLiteral("brush.jpg"), Solid(400, 300, qRgb(20, 20, 20)), "jpeg");
    script.openFiles.push_back(jpeg);
    commands->spSkinButton1Click();
    const Bitmap& brush = *rc.repo.find("CustomBrush");
    ASSERT_EQ(brush.width(), 568);
    ASSERT_EQ(brush.height(), 568);
    // JPEG is lossy, so the dark picture is only required to stay under 40 in red.
    EXPECT_LT(toolkit::pixel24(brush.scanLine(134), 84).r, 40);
    EXPECT_EQ(toolkit::pixel24(brush.scanLine(134), 83), toolkit::kWhite);
    EXPECT_TRUE(rc.panel.CheckBox5);
    EXPECT_EQ(rc.panel.Timer1Interval, 500);
    EXPECT_EQ(customBrushDir, dir.path());
    EXPECT_TRUE(p->isVisible());
    EXPECT_TRUE(rc.flags.AbortRequested);

    // An unreadable picture changes nothing and brings the panel back.
    script.openFiles.push_back(broken(QStringLiteral("damaged.jpg")));
    commands->spSkinButton1Click();
    EXPECT_EQ(rc.repo.find("CustomBrush")->width(), 568);
    EXPECT_TRUE(script.messages().last().contains(QStringLiteral("damaged.jpg")));
    EXPECT_TRUE(p->isVisible());

    // Unticking always clears the box but re-arms the 500 interval only when it was ticked.
    for (bool ticked : {true, false}) {
        rc.panel.CheckBox5 = ticked;
        rc.panel.Timer1Interval = 0;
        commands->spSkinButton2Click();
        EXPECT_FALSE(rc.panel.CheckBox5);
        EXPECT_EQ(rc.panel.Timer1Interval, ticked ? 500 : 0);
    }
}

// The user's brushes reach the styles: each style paints differently with them.
TEST_F(BrushTest, ACustomBrushChangesTheStylesThatUseIt) {
    // A checkerboard of 8-pixel squares, alternating opaque black and transparent.
    const QString star = WritePicture(dir, QStringLiteral("star.png"), brushtest::MakeImage(64, 64, [](int x, int y) {
        return (x / 8 + y / 8) % 2 ? qRgba(0, 0, 0, 255) : qRgba(0, 0, 0, 0);
    }));
    const Bitmap crop = paneltest::MappingPicture(140, 140);
    // Seed 7 makes Painting11 repeatable, so the built-in and custom renders differ only by the
    // brush.
    auto render = [&](int style) {
        brushtest::SetStyle(rc.panel, style);
        rc.panel.Visible = true;
        rc.main.EraseBackground = true;
        rc.panel.CropWidth = rc.panel.CropHeight = 140;
        rc.flags.AbortRequested = false;
        styles::SetPainting11Seed(7);
        Bitmap src = crop, out;
        styles::FindStyle(style)->preview(rc.ctx, src, out);
        return out;
    };
    // Each style is rendered with its built-in brush, then given the checkerboard and rendered
    // again.
    for (int style : {7, 28, 30, 15}) {
        SCOPED_TRACE(style);
        const Bitmap builtIn = render(style);
        switch (style) {
            case 7:
                rc.panel.CustomBrushes = {SetBrush(ReadBrushPng(star, true))};
                rc.panel.CustomBrushesLoaded = true;
                break;
            case 28: rc.repo.replace("PaintBrush3D", ReadBrushPng(star)); break;
            case 30: {
                Bitmap sheet = EmptyAtlas(1);
                PlaceAtlasCell(sheet, AtlasCell(ReadBrushPng(star)), 0);
                rc.repo.replace("Painting11Custom_brushes", std::move(sheet));
                rc.panel.AtlasBrushCount = 1;
                rc.panel.BrushAtlasLoaded = true;
                break;
            }
            case 15:
                rc.repo.replace("CustomBrush", WhiteSquareBrush(ReadBrushPicture(star)));
                rc.panel.CheckBox5 = true;
                break;
        }
        const Bitmap custom = render(style);
        ASSERT_EQ(custom.width(), builtIn.width());
        EXPECT_FALSE(sameBytes(custom, builtIn));
    }
    // Clearing the seed keeps the fixed value from reaching later tests.
    styles::SetPainting11Seed(std::nullopt);
}
