// The main window driven offscreen: start-up, zoom, opening, the history, saving.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QTemporaryDir>

#include "languages/text_table.h"
#include "mainwindow/application.h"
#include "pictures/picture_io.h"
#include "platform/questions.h"
#include "tests/support/fixtures.h"

using namespace mainwindow;
using namespace pictures;
using namespace conversion;

namespace {

// Reads the middle pixel of a 24-bit bitmap, so a 300x200 picture gives row 100, column 150, which
// is inside the uniform colour the fixtures paint.
toolkit::Rgb centre(const toolkit::Bitmap& b) { return toolkit::pixel24(b.scanLine(b.height() / 2), b.width() / 2); }

// Allows up to 8 levels of difference in each channel, so JPEG compression loss does not fail a
// colour check.
bool near(toolkit::Rgb a, QColor b) {
    return std::abs(a.r - b.red()) <= 8 && std::abs(a.g - b.green()) <= 8 && std::abs(a.b - b.blue()) <= 8;
}

// Compares only width times 3 bytes of each row, one byte per channel of a 24-bit pixel, so any
// padding at the end of a scan line is not compared.
bool same(const toolkit::Bitmap& a, const toolkit::Bitmap& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.scanLine(y), b.scanLine(y), size_t(a.width()) * 3) != 0) return false;
    return true;
}

class MainWindowTest : public ::testing::Test {
protected:
    // Builds the application with no splash and no real delays, creates its windows and runs one
    // idle moment; AppIdle is what finishes start-up and handles any command-line picture, so
    // tests read state only after it.
    void start(QStringList arguments = {}) {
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
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    // Destroys the application first, while the dialog script and the temporary folder still
    // exist.
    void TearDown() override { app.reset(); }

    // Chooses the encoder from the extension: png, bmp, and anything else as JPEG at quality 95;
    // for example "wide.jpg" is written as JPEG.
    QString picture(const QString& name, QColor colour, int width = 300, int height = 200) {
        const QString path = dir.filePath(name);
        const QByteArray format = name.endsWith(QLatin1String(".png")) ? "png" : name.endsWith(QLatin1String(".bmp")) ? "bmp" : "jpeg";
        fixtures::write(path, fixtures::encode(fixtures::sample(width, height, colour), format.constData(), 95));
        return path;
    }
    // Queues the path so the next open dialog returns it; an empty path makes the dialog act as if
    // it were cancelled.
    void open(const QString& path) {
        script.openFiles.push_back(path);
        w->Openpicture1Click();
    }

    QTemporaryDir dir;
    // Holds the scripted answers for file dialogs and questions and records every message shown
    // while the fixture lives.
    platform::DialogScript script;
    std::unique_ptr<Application> app;
    MainWindow* w = nullptr;
};

}  // namespace

TEST_F(MainWindowTest, StartsShownWithTheBuiltInPictureInBothViewsAndTwoSnapshots) {
    start();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("64bit - Artemor 3.95"));
    const toolkit::MainState& m = app->main;
    ASSERT_FALSE(m.Image1.isEmpty());
    EXPECT_TRUE(same(m.Image1, m.Image2));
    EXPECT_EQ(m.SourceWidth, m.Image1.width());
    EXPECT_EQ(m.ResultHeight, m.Image2.height());
    // Start-up stores two snapshots, one for each view, and undo stays off because there is
    // nothing before them.
    EXPECT_EQ(w->history().HistoryPos, 2);
    EXPECT_EQ(w->history().SourceSnapshotTop, 0);
    EXPECT_EQ(w->history().ResultSnapshotTop, 0);
    EXPECT_FALSE(w->Annuler1->isEnabled());
    EXPECT_FALSE(w->Rtablir1->isEnabled());
    EXPECT_EQ(w->Image1->size(), QSize(m.Image1.width(), m.Image1.height()));
    EXPECT_TRUE(w->Image1->isVisible());
    EXPECT_EQ(w->zoom(), 100);
    // The shared texts come from the English table.
    EXPECT_EQ(languages::Texts().MsgStopProcess, QStringLiteral("Do you really wish to stop the process?"));
    // Later idle moments clear the run flags while the window is shown.
    app->flags.AbortRequested = true;
    app->main.Busy = true;
    app->panel.PreviewStyle = 7;
    // The flags were set by hand above, so this second idle moment shows they are cleared each
    // time the window is shown, not only at start-up.
    w->AppIdle();
    EXPECT_FALSE(app->flags.AbortRequested);
    EXPECT_FALSE(app->main.Busy);
    EXPECT_EQ(app->panel.PreviewStyle, 0);
}

TEST_F(MainWindowTest, AnIdleMomentWhileHiddenClearsNoFlag) {
    start();
    w->hide();
    app->flags.AbortRequested = true;
    app->main.Busy = true;
    w->AppIdle();
    EXPECT_TRUE(app->flags.AbortRequested);
    EXPECT_TRUE(app->main.Busy);
}

TEST_F(MainWindowTest, ACommandLinePictureOpensAsFileOpenOpensIt) {
    const QString path = picture(QStringLiteral("wide.jpg"), QColor(200, 60, 40), 2400, 1600);
    start();
    open(path);
    // Opening this 2400x1600 picture in the normal way gives the zoom that fits it, which must be
    // below 100; the command-line start must reach the same value.
    const int fitted = w->zoom();
    const QString status = w->Label1->text();
    ASSERT_LT(fitted, 100);
    app.reset();

    start({path});
    EXPECT_EQ(w->zoom(), fitted);
    EXPECT_EQ(w->Label2->text(), QString::number(fitted) + QStringLiteral(" %"));
    EXPECT_EQ(w->PictureName, QStringLiteral("wide.jpg"));
    EXPECT_EQ(w->Label1->text(), status);
    EXPECT_TRUE(app->Form4->isVisible());
    // The view's width follows the zoom; with a fitted zoom of 40 it would be 2400 * 40 / 100 =
    // 960.
    EXPECT_EQ(w->Image1->width(), 2400 * fitted / 100);
}

TEST_F(MainWindowTest, ACommandLinePictureOpensAndABadOneStillEndsWithTheWindowShown) {
    const QString path = picture(QStringLiteral("cat.png"), QColor(20, 200, 40), 120, 80);
    start({path});
    EXPECT_EQ(app->main.Image1.width(), 120);
    EXPECT_TRUE(near(centre(app->main.Image2), QColor(20, 200, 40)));
    // Opening stores two steps on top of the two start-up snapshots, 2 + 2 = 4.
    EXPECT_EQ(w->history().HistoryPos, 4);
    app.reset();
    start({dir.filePath(QStringLiteral("missing.jpg"))});
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(script.messages().value(0), "File not found: \"" + dir.filePath(QStringLiteral("missing.jpg")) + "\"");
    // A missing file adds no step, so the position stays at the two start-up snapshots.
    EXPECT_EQ(w->history().HistoryPos, 2);
}

TEST_F(MainWindowTest, RepeatingZoomTakesItsExactSteps) {
    start();
    // Resets to 100 percent before each run and records the zoom after every timer tick; direction
    // 3 zooms in and direction 1 zooms out.
    auto ticks = [&](int direction, int n) {
        w->setZoom(100);
        w->ZoomDirection = direction;
        w->ZoomRepeatCount = 1;
        std::vector<int> out;
        for (int i = 0; i < n; ++i) {
            w->Timer3Timer();
            out.push_back(w->zoom());
        }
        return out;
    };
    const std::vector<int> in = ticks(3, 50);
    EXPECT_EQ(std::vector<int>(in.begin(), in.begin() + 8), (std::vector<int>{103, 106, 109, 113, 117, 121, 126, 132}));
    // Zooming in reaches the ceiling of 1000 on the 50th tick exactly, never earlier.
    EXPECT_LT(in[48], 1000);
    EXPECT_EQ(in[49], 1000);
    const std::vector<int> out = ticks(1, 27);
    EXPECT_EQ(std::vector<int>(out.begin(), out.begin() + 6), (std::vector<int>{98, 96, 94, 92, 89, 86}));
    // Zooming out reaches the floor of 5 on the 27th tick exactly.
    EXPECT_GT(out[25], 5);
    EXPECT_EQ(out[26], 5);
    // A tick does nothing while a conversion runs.
    w->setZoom(100);
    w->ZoomDirection = 3;
    // With Busy set, the tick must change neither the zoom nor the repeat count.
    app->main.Busy = true;
    const int count = w->ZoomRepeatCount;
    w->Timer3Timer();
    EXPECT_EQ(w->zoom(), 100);
    EXPECT_EQ(w->ZoomRepeatCount, count);
}

TEST_F(MainWindowTest, ZoomResizesAboutTheCentreAndTypedValuesOutsideTheRangeAreIgnored) {
    start();
    const QSize before = w->Image1->size();
    const QPoint middle = w->Image1->geometry().center();
    w->setZoom(50);
    // Each side is the source size times the zoom over 100, in integer division.
    EXPECT_EQ(w->Image1->size(), QSize(app->main.SourceWidth * 50 / 100, app->main.SourceHeight * 50 / 100));
    EXPECT_NE(w->Image1->size(), before);
    // Resizing keeps the picture's centre within two pixels of where it was.
    EXPECT_LE((w->Image1->geometry().center() - middle).manhattanLength(), 2);
    EXPECT_EQ(w->Label2->text(), QStringLiteral("50 %"));

    w->Label2Click();
    // 4 is below the floor of 5 and 1001 above the ceiling of 1000, so Return leaves the zoom at
    // 50 and keeps the editor open for a new value.
    for (const char* typed : {"4", "1001"}) {
        w->SkinEdit1->setText(QString::fromLatin1(typed));
        w->SkinEdit1KeyPress(Qt::Key_Return);
        EXPECT_EQ(w->zoom(), 50) << typed;
        EXPECT_TRUE(w->SkinEdit1->isVisible()) << typed;
    }
    w->SkinEdit1->setText(QStringLiteral("250"));
    w->SkinEdit1KeyPress(Qt::Key_Return);
    EXPECT_EQ(w->zoom(), 250);
    EXPECT_FALSE(w->SkinEdit1->isVisible());
    w->Label2Click();
    // Escape closes the editor without applying anything.
    w->SkinEdit1KeyPress(Qt::Key_Escape);
    EXPECT_FALSE(w->SkinEdit1->isVisible());
    // A picture larger than its view always covers it after bounding.
    w->Image1->move(50, 50);
    // At 250 percent the picture is wider than its view, so bounding moves the left edge to 0 or
    // less and the right edge out to at least the view's width.
    w->BoundImages();
    EXPECT_LE(w->Image1->x(), 0);
    EXPECT_GE(w->Image1->x() + w->Image1->width(), w->ScrollBox1->width());
}

TEST_F(MainWindowTest, TheDividerIsClampedAndADoubleClickCentresIt) {
    start();
    // An odd width of 1001 makes the two halves unequal, which is why the second view's clamped
    // width is 2 + 1001 % 2 = 3.
    w->resize(1001, 600);
    w->SplitterOffset = 100000;
    w->FormResize();
    EXPECT_EQ(w->ScrollBox1->width(), 3);
    w->SplitterOffset = -100000;
    w->FormResize();
    EXPECT_EQ(w->ScrollBox2->width(), 2 + 1001 % 2);
    w->SplitterOffset = 10000;
    w->divider(37);
    EXPECT_EQ(w->SplitterOffset, 0);
}

TEST_F(MainWindowTest, OpenUndoAndRedoSequences) {
    start();
    const QString a = picture(QStringLiteral("a.png"), QColor(220, 30, 30));
    const QString b = picture(QStringLiteral("b.png"), QColor(30, 30, 220), 200, 100);
    const QColor converted(30, 200, 30);
    // Each step names an action and the state expected after it: history position, centre colours
    // of the two views, whether undo and redo are enabled, and the picture name.
    struct Step {
        const char* action;  // "openA", "openB", "cancel", "convert", "undo", "redo"
        int pos;
        QColor source, result;
        bool undo, redo;
        QString name;
    };
    const QColor red(220, 30, 30), blue(30, 30, 220);
    const Step steps[] = {
        {"openA", 4, red, red, true, false, QStringLiteral("a.png")},
        {"convert", 5, red, converted, true, false, QStringLiteral("a.png")},
        // Undo of the conversion brings back the copy made at opening, with no style name.
        {"undo", 4, red, red, true, true, QStringLiteral("a.png")},
        {"redo", 5, red, converted, true, false, QStringLiteral("a.png")},
        {"undo", 4, red, red, true, true, QStringLiteral("a.png")},
        // A new picture discards the step redo would have restored.
        {"openB", 6, blue, blue, true, false, QStringLiteral("b.png")},
        // Undo of a source step restores the picture and the name it had.
        {"undo", 5, blue, red, true, true, QStringLiteral("b.png")},
        {"undo", 4, red, red, true, true, QStringLiteral("a.png")},
        // Cancelling the dialog still stores two steps that show the pictures already there.
        {"cancel", 6, red, red, true, false, QStringLiteral("a.png")},
    };
    for (const Step& s : steps) {
        const std::string what = s.action;
        if (what == "openA") open(a);
        if (what == "openB") open(b);
        if (what == "cancel") open(QString());
        if (what == "convert") {
            // Stands in for a conversion by painting the result green by hand and storing it as
            // one history step, which moves the position from 4 to 5.
            app->main.Image2.fill(toolkit::Rgb{30, 200, 30});
            w->NewPictureLoaded = false;
            w->SaveToHistory(2);
        }
        if (what == "undo") w->Annuler1Click();
        if (what == "redo") w->Rtablir1Click();
        // Labels any failure with the action and the position it should reach.
        SCOPED_TRACE(what + " to position " + std::to_string(s.pos));
        EXPECT_EQ(w->history().HistoryPos, s.pos);
        EXPECT_TRUE(near(centre(app->main.Image1), s.source));
        EXPECT_TRUE(near(centre(app->main.Image2), s.result));
        EXPECT_EQ(w->Annuler1->isEnabled(), s.undo);
        EXPECT_EQ(w->Rtablir1->isEnabled(), s.redo);
        EXPECT_EQ(w->PictureName, s.name);
    }
    // After the whole sequence the status line names the picture, its size and its resolution, and
    // the other label is blank.
    EXPECT_TRUE(w->Label4->text().trimmed().isEmpty());
    EXPECT_EQ(w->Label1->text(), QStringLiteral("a.png - 300x200 - 300 dpi"));
    EXPECT_LE(w->zoom(), 100);
    EXPECT_TRUE(script.messages().isEmpty());
}

TEST_F(MainWindowTest, UndoKeepsTheZoomSetBeforeIt) {
    start();
    open(picture(QStringLiteral("a.png"), QColor(220, 30, 30)));
    w->setZoom(40);
    w->Annuler1Click();
    // Undo restores the pictures but the zoom set after opening stays at 40, and the view keeps
    // the matching width.
    EXPECT_EQ(w->zoom(), 40);
    EXPECT_EQ(w->Image1->width(), app->main.SourceWidth * 40 / 100);
}

TEST_F(MainWindowTest, AFileNameThatLooksLikeMarkupIsShownAsItStands) {
    start();
    open(picture(QStringLiteral("<h1>BIG<i>name.png"), QColor(220, 30, 30)));
    // Plain text format stops the label from reading the name as markup, so the tags show as
    // written.
    EXPECT_EQ(w->Label1->textFormat(), Qt::PlainText);
    EXPECT_TRUE(w->Label1->text().startsWith(QStringLiteral("<h1>BIG<i>name.png - "))) << w->Label1->text().toStdString();
    EXPECT_EQ(w->Label4->textFormat(), Qt::PlainText);
}

TEST_F(MainWindowTest, OpeningAJpegReadsItsResolution) {
    start();
    const QString path = dir.filePath(QStringLiteral("d.jpg"));
    fixtures::write(path, fixtures::jpegWithDensity(96));
    open(path);
    // The density stored in the JPEG header becomes the resolution shown at the end of the status
    // line.
    EXPECT_EQ(w->Resolution, 96);
    EXPECT_TRUE(w->Label1->text().endsWith(QStringLiteral(" - 96 dpi")));
    // Cancelling the dialog puts the resolution back to its default of 300.
    open(QString());
    EXPECT_EQ(w->Resolution, 300);
}

TEST_F(MainWindowTest, DamagedFilesGiveAMessageAndLeaveThePicturesAsTheyWere) {
    start();
    open(picture(QStringLiteral("good.png"), QColor(90, 90, 200)));
    QByteArray damaged = fixtures::encode(fixtures::sample(64, 64), "jpeg", 90);
    // Keeps the first two bytes, the JPEG start marker, so the file still looks like a JPEG, and
    // overwrites the data behind them.
    for (int i = 2; i < 200; ++i) damaged[i] = char(0x5A);
    const QByteArray goodPng = fixtures::encode(fixtures::sample(64, 64), "png");
    // Four kinds of failure: overwritten data, a PNG cut in half, an empty file, and a PNG header
    // that claims 100000 x 100000 pixels.
    const std::pair<const char*, QByteArray> files[] = {
        {"damaged.jpg", damaged},
        {"truncated.png", goodPng.left(goodPng.size() / 2)},
        {"empty.png", QByteArray()},
        {"huge.png", fixtures::pngHeaderOnly(100000, 100000)},
    };
    for (const auto& [name, bytes] : files) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        fixtures::write(path, bytes);
        // Each file goes through the open dialog and through loading by name; both must show
        // exactly one message and leave the pictures, history position and zoom as they were.
        for (int how = 0; how < 2; ++how) {
            SCOPED_TRACE(std::string(name) + (how ? " loaded by name" : " opened"));
            toolkit::Bitmap source, result;
            source.assign(app->main.Image1);
            result.assign(app->main.Image2);
            const int pos = w->history().HistoryPos;
            const int zoom = w->zoom();
            script.asked.clear();
            if (how == 0)
                open(path);
            else
                w->LoadImageFile(path);
            EXPECT_EQ(script.messages().size(), 1);
            EXPECT_TRUE(same(app->main.Image1, source));
            EXPECT_TRUE(same(app->main.Image2, result));
            EXPECT_EQ(w->history().HistoryPos, pos);
            EXPECT_EQ(w->zoom(), zoom);
        }
    }
}

TEST_F(MainWindowTest, ADropLoadsTheFirstFileUnderTheNeutralName) {
    start();
    const QString a = picture(QStringLiteral("a.png"), QColor(220, 30, 30));
    const QString b = picture(QStringLiteral("b.png"), QColor(30, 30, 220));
    // Of the two dropped files only the first is loaded, and it takes the neutral name instead of
    // its file name.
    w->WMDropFiles({a, b});
    EXPECT_EQ(w->history().HistoryPos, 5);
    EXPECT_TRUE(near(centre(app->main.Image1), QColor(220, 30, 30)));
    EXPECT_EQ(w->PictureName, QStringLiteral("Artemor image"));
    EXPECT_TRUE(w->Label1->text().startsWith(QStringLiteral("Artemor image - 300x200")));
    // While a conversion runs a drop does nothing; an unsupported file stores only the first step.
    app->main.Busy = true;
    // While Busy is set a drop is ignored and the history position stays at 5.
    w->WMDropFiles({b});
    EXPECT_EQ(w->history().HistoryPos, 5);
    app->main.Busy = false;
    // A text file is not loaded, but one step is still stored, 5 to 6, and the source picture
    // stays red.
    w->WMDropFiles({dir.filePath(QStringLiteral("notes.txt"))});
    EXPECT_EQ(w->history().HistoryPos, 6);
    EXPECT_TRUE(near(centre(app->main.Image1), QColor(220, 30, 30)));
}

TEST_F(MainWindowTest, PasteKeepsAResultOfTheSameSize) {
    start();
    open(picture(QStringLiteral("a.png"), QColor(220, 30, 30), 100, 80));
    // Blackens the result so the check below can see whether pasting replaced it.
    app->main.Image2.fill(toolkit::Rgb{0, 0, 0});
    QApplication::clipboard()->setImage(fixtures::sample(100, 80, QColor(30, 200, 30)));
    // The pasted picture has the same 100x80 size as the result, so the result keeps its black
    // pixels.
    w->Colleruneimagedepuislepressepapier1Click();
    EXPECT_TRUE(near(centre(app->main.Image1), QColor(30, 200, 30)));
    EXPECT_TRUE(near(centre(app->main.Image2), QColor(0, 0, 0)));
    EXPECT_EQ(w->PictureName, QStringLiteral("Artemor image"));
    QApplication::clipboard()->setImage(fixtures::sample(50, 40, QColor(30, 30, 200)));
    // A 50x40 paste no longer matches the result's size, so the result is replaced by the pasted
    // picture.
    w->Colleruneimagedepuislepressepapier1Click();
    EXPECT_EQ(app->main.Image2.width(), 50);
    EXPECT_TRUE(near(centre(app->main.Image2), QColor(30, 30, 200)));
    const int pos = w->history().HistoryPos;
    QApplication::clipboard()->clear();
    // With the clipboard empty, two steps are still stored and the source keeps the 50-pixel width
    // of the last paste.
    w->Colleruneimagedepuislepressepapier1Click();
    EXPECT_EQ(w->history().HistoryPos, pos + 2);
    EXPECT_EQ(app->main.Image1.width(), 50);
}

TEST_F(MainWindowTest, SaveWritesTheStatedFormsAndAsksBeforeOverwriting) {
    start();
    const QString source = dir.filePath(QStringLiteral("photo.jpg"));
    fixtures::write(source, fixtures::jpegWithDensity(72));
    open(source);
    ASSERT_EQ(w->Resolution, 72);
    app->main.Image2.fill(toolkit::Rgb{40, 80, 160});

    const QString base = dir.filePath(QStringLiteral("out.jpg"));
    // The scripted answer accepts the dialog with this path and file type 1, which writes a JPEG.
    script.saveFiles.push_back({true, base, 1});
    w->Savepicture1Click();
    EXPECT_EQ(script.saveProposals.last(), QStringLiteral("photo_Artemor.jpg"));
    const QByteArray jpeg = fixtures::read(base);
    const int at = int(jpeg.indexOf(QByteArray("JFIF\0", 5)));
    ASSERT_GE(at, 0);
    // In JFIF, the byte seven past the identifier is the density unit (1 means dots per inch),
    // followed by the horizontal and vertical densities as 16-bit values; 0x0048 is 72, the
    // source's resolution.
    EXPECT_EQ(jpeg.mid(at + 7, 5), QByteArray("\x01\x00\x48\x00\x48", 5));
    EXPECT_EQ(w->LastSaveDir, dir.path());
    EXPECT_EQ(w->SavedPath, base);

    script.saveFiles.push_back({true, base, 2});
    w->Savepicture1Click();
    // Type 2 writes PNG; the name ending in .jpg gets ".png" added.
    const QByteArray png = fixtures::read(base + QStringLiteral(".png"));
    ASSERT_GT(png.size(), 26);
    // Byte 25 of a PNG is the colour type in its IHDR chunk, after the 8-byte signature and the
    // chunk's length, type, width, height and bit depth; 6 means RGB with alpha.
    EXPECT_EQ(uint8_t(png[25]), 6);
    script.saveFiles.push_back({true, base, 3});
    w->Savepicture1Click();
    const QByteArray bmp = fixtures::read(base + QStringLiteral(".bmp"));
    ASSERT_GT(bmp.size(), 54);
    // Byte 28 of a BMP is the bit count in the 40-byte info header that follows the 14-byte file
    // header, so 24 means 24-bit pixels.
    EXPECT_EQ(uint8_t(bmp[28]), 24);
    // Pixel data starts at 14 + 40 = 54, stored blue first, so the fill of red 40, green 80, blue
    // 160 appears as A0 50 28.
    EXPECT_EQ(bmp.mid(54, 3), QByteArray("\xa0\x50\x28", 3));
    // Each of the three saves wrote a new file, so no overwrite question was asked.
    EXPECT_TRUE(script.asked.empty());

    // Declining the overwrite question leaves the old file byte for byte.
    app->main.Image2.fill(toolkit::Rgb{250, 250, 0});
    for (int type = 1; type <= 3; ++type) {
        // Type 1 writes to the name as given; types 2 and 3 add .png and .bmp.
        const QString name = type == 1 ? base : base + (type == 2 ? QStringLiteral(".png") : QStringLiteral(".bmp"));
        const QByteArray before = fixtures::read(name);
        script.saveFiles.push_back({true, base, type});
        // Answers Cancel to the overwrite question, so the file must keep its old bytes.
        script.answers.push_back(platform::Answer::Cancel);
        w->Savepicture1Click();
        EXPECT_EQ(fixtures::read(name), before) << type;
    }
    ASSERT_EQ(script.asked.size(), 3u);
    EXPECT_EQ(script.asked[0].caption, QStringLiteral("?"));
    EXPECT_EQ(script.asked[0].text, languages::EnglishText().line(166));
    EXPECT_EQ(script.asked[0].icon, platform::QuestionIcon::Warning);
    // Confirming rewrites it, with the source's resolution.
    script.saveFiles.push_back({true, base, 1});
    script.answers.push_back(platform::Answer::Ok);
    w->Savepicture1Click();
    // Decodes the rewritten file to check that it holds the new yellow fill and that the density
    // still comes from the 72 dpi source.
    const toolkit::Bitmap back = DecodeJpegBitmap(fixtures::read(base));
    EXPECT_TRUE(near(centre(back), QColor(250, 250, 0)));
    EXPECT_EQ(ReadJpegDensity(base), 72);
    // Cancelling the dialog empties the folder the next dialog starts in.
    w->Savepicture1Click();
    EXPECT_TRUE(w->LastSaveDir.isEmpty());
}

TEST(MainWindowStartUp, AFailedWindowCreationShowsThreeMessages) {
    platform::DialogScript script;
    // Reports a creation failure as three messages: the form's name, the exception's class and its
    // text.
    ReportCreationError(QStringLiteral("Form9"), std::runtime_error("boom"));
    EXPECT_EQ(script.messages(), (QStringList{QStringLiteral("Error creating Form9"),
                                              QStringLiteral("Exception class name = std::runtime_error"),
                                              QStringLiteral("Exception message = boom")}));
}

TEST(ViewPainting, ShadowFollowsThePictureAndDisappearsWhenItFillsTheView) {
    // Composes a 200x150 view with skin 3 in a window 400 wide, drawing the given picture
    // rectangle.
    auto compose = [](QRect picture) {
        toolkit::Bitmap out(200, 150);
        ViewPaintParams p;
        p.skinNumber = 3;
        p.mainWindowWidth = 400;
        p.picture = picture;
        ComposeViewPicture(out, p);
        return out;
    };
    // A picture 34 pixels high: one row and one column of shadow, 35 percent darker.
    const toolkit::Bitmap small = compose(QRect(20, 20, 50, 34));
    // This rectangle lies entirely outside the view, so the result is the bare background to
    // compare the shadow against.
    const toolkit::Bitmap empty = compose(QRect(-10, -10, 5, 5));
    // The picture covers rows 20 to 53, so row 54 is the shadow row just below it, and column 60
    // lies under the picture, which spans columns 20 to 69.
    const toolkit::Rgb shadowed = toolkit::pixel24(small.scanLine(54), 60);
    const toolkit::Rgb plain = toolkit::pixel24(empty.scanLine(54), 60);
    EXPECT_LT(shadowed.r, plain.r);
    EXPECT_EQ(toolkit::pixel24(small.scanLine(55), 60), plain);
    // A picture reaching past the right and bottom edges casts none.
    const toolkit::Bitmap full = compose(QRect(-5, -5, 210, 160));
    toolkit::Bitmap bare(200, 150);
    ViewPaintParams p;
    p.skinNumber = 3;
    p.mainWindowWidth = 400;
    // Draws the view with no picture, which a picture reaching past every edge must match exactly.
    p.pictureVisible = false;
    ComposeViewPicture(bare, p);
    EXPECT_TRUE(same(full, bare));
}
