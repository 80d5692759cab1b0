// A batch on the live main window: the panel shown modally on the first file, every file converted by
// the conversion timer and saved in its own format; closing the window mid-file; a failed write.
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app_fixture.h"
#include "mainwindow/commands.h"
#include "panel/parameter_panel.h"
#include "pictures/picture_io.h"
#include "platform/placement.h"
#include "tests/support/fixtures.h"
#include "tools/batch/batch_window.h"

namespace {

class BatchRunTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        batch = dynamic_cast<tools::BatchForm*>(app->Form2.get());
        ASSERT_NE(batch, nullptr);
        panelWindow = dynamic_cast<panel::ParameterPanel*>(app->Form4.get());
        ASSERT_NE(panelWindow, nullptr);
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("out")));
        outDir = dir.filePath(QStringLiteral("out"));
        // Every test uses style 12 unless it sets another. The closing test switches to style 0
        // because that style runs long enough to be caught in the middle of a file.
        app->panel.StyleIndex = 12;
    }
    // Writes a w by h picture into the temporary folder and returns its path. The left half is
    // opaque blue and the right half is fully transparent. Every format except PNG gets the image
    // converted to RGB32 first, so only the PNG inputs carry transparency.
    QString picture(const QString& name, const QByteArray& format, int w = 120, int h = 90) {
        QImage img(w, h, QImage::Format_ARGB32);
        img.fill(QColor(40, 120, 200));
        // The right half is transparent, so a PNG shows how it was put on white.
        for (int y = 0; y < h; ++y)
            for (int x = w / 2; x < w; ++x) img.setPixelColor(x, y, QColor(0, 0, 0, 0));
        const QString path = dir.filePath(name);
        fixtures::write(path, fixtures::encode(format == "png" ? img : img.convertToFormat(QImage::Format_RGB32),
                                               format.constData(), 95));
        return path;
    }
    // "Draw!" on the panel once it is shown modally for the first file.
    void drawWhenThePanelIsModal() {
        // The panel only turns modal once Button5Click is running, so a 5 ms timer watches for
        // that. The timer is parented to the batch window. On the first match it stops and deletes
        // itself, and it records the main window's hint and the batch window's frame before
        // pressing Draw!, because the run changes both afterwards.
        auto* t = new QTimer(batch);
        QObject::connect(t, &QTimer::timeout, batch, [this, t] {
            if (panelWindow->isVisible() && panelWindow->windowModality() == Qt::ApplicationModal) {
                t->stop();
                t->deleteLater();
                hintWhileChoosing = w->Label4->text();
                batchWhileChoosing = batch->frameGeometry();
                panelWindow->SpeedButton1Click();
            }
        });
        t->start(5);
    }
    // The tests read the results as soon as this returns, so the whole run, panel included,
    // happens inside Button5Click. The poller is therefore armed before that call and after the
    // files and folder are set.
    void start(const QStringList& files) {
        batch->show();
        batch->model().addFiles(files);
        batch->model().Edit1 = outDir;  // typed without its final separator
        drawWhenThePanelIsModal();
        batch->model().Button5Click();
    }
    QByteArray output(const QString& name) { return fixtures::read(QDir(outDir).filePath(name)); }

    tools::BatchForm* batch = nullptr;
    panel::ParameterPanel* panelWindow = nullptr;
    QString outDir;
    QString hintWhileChoosing;  // the main window's status while the panel waits for Draw!
    QRect batchWhileChoosing;   // where the batch window stepped aside to meanwhile
};

}  // namespace

TEST_F(BatchRunTest, EveryFileIsConvertedAndSavedInItsOwnFormat) {
    start({picture(QStringLiteral("a.jpg"), "jpeg"), picture(QStringLiteral("b.png"), "png"),
           picture(QStringLiteral("c.bmp"), "bmp"), picture(QStringLiteral("Photo.JPEG"), "jpeg")});
    EXPECT_TRUE(script.messages().isEmpty()) << script.messages().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(batch->isVisible());
    EXPECT_TRUE(batch->model().ListBox1.isEmpty());
    EXPECT_FALSE(panelWindow->isVisible());

    // An output name is the input's base name plus _Artemor, with the input's own suffix and its
    // case, so Photo.JPEG gives Photo_Artemor.JPEG.
    const QByteArray jpeg = output(QStringLiteral("a_Artemor.jpg"));
    ASSERT_TRUE(jpeg.startsWith("\xFF\xD8"));
    // "JFIF\0" is followed by two version bytes, which makes offset 7 from the marker the
    // density-units byte. Units 0 sits alongside a density field that JpegDensityFromBytes still
    // reads as 300.
    const int jfif = int(jpeg.indexOf(QByteArray("JFIF\0", 5)));
    ASSERT_GE(jfif, 0);
    EXPECT_EQ(jpeg[jfif + 7], 0);  // no resolution: units 0
    EXPECT_EQ(pictures::JpegDensityFromBytes(jpeg), 300);
    EXPECT_TRUE(output(QStringLiteral("Photo_Artemor.JPEG")).startsWith("\xFF\xD8"));
    EXPECT_TRUE(output(QStringLiteral("c_Artemor.bmp")).startsWith("BM"));

    const QByteArray png = output(QStringLiteral("b_Artemor.png"));
    ASSERT_TRUE(png.startsWith("\x89PNG"));
    const QImage decoded = QImage::fromData(png, "png");
    ASSERT_EQ(decoded.size(), QSize(120, 90));
    EXPECT_TRUE(decoded.hasAlphaChannel());
    // Every pixel must come out opaque even though the file keeps an alpha channel. Pixel (100,
    // 45) lies in the input's transparent half, which runs from x 60 to 119.
    bool opaque = true;
    for (int y = 0; y < decoded.height(); ++y)
        for (int x = 0; x < decoded.width(); ++x) opaque = opaque && decoded.pixelColor(x, y).alpha() == 255;
    EXPECT_TRUE(opaque);
    // The transparent half was put on white before the style saw it: it stays light.
    EXPECT_GT(decoded.pixelColor(100, 45).lightness(), 200);

    // Exactly four files: one output per input and nothing else left in the folder.
    EXPECT_EQ(QDir(outDir).entryList(QDir::Files).size(), 4);
    // The single-letter turn shortcuts are back once the window has closed.
    EXPECT_EQ(w->commands().action(QStringLiteral("RotRight1"))->shortcut(), QKeySequence(Qt::Key_R));
}

TEST_F(BatchRunTest, ClosingTheWindowWhileAFileConvertsSavesNothingHalfDrawn) {
    app->panel.StyleIndex = 0;  // long enough to be caught midway
    QTimer closer;
    // Set when a conversion was seen with ItemIndex other than 1. This proves the closing below
    // lands on the second file after the first had run.
    int seenFirst = 0;
    QObject::connect(&closer, &QTimer::timeout, batch, [&] {
        // Polls every millisecond but acts only while the progress bar shows, that is, while a
        // file is being converted.
        if (!app->main.progress.ProgressBar1Visible) return;
        if (batch->model().ItemIndex == 1) {
            closer.stop();
            batch->close();
        } else {
            seenFirst = 1;
        }
    });
    closer.start(1);
    start({picture(QStringLiteral("1.jpg"), "jpeg", 900, 700), picture(QStringLiteral("2.jpg"), "jpeg", 900, 700),
           picture(QStringLiteral("3.jpg"), "jpeg", 900, 700)});
    EXPECT_EQ(seenFirst, 1);
    // Only the finished first file is saved. The second, closed mid-conversion, and the third,
    // never started, leave nothing behind.
    EXPECT_EQ(QDir(outDir).entryList(QDir::Files), QStringList({"1_Artemor.jpg"}));
    EXPECT_FALSE(batch->isVisible());
    EXPECT_FALSE(batch->model().running());
    // Once closed, the batch is no longer running and the main window's Timer1 is left with
    // interval 0.
    EXPECT_EQ(w->Timer1.interval(), 0);
}

TEST_F(BatchRunTest, AnOutputThatCannotBeWrittenEndsTheBatchWithItsMessage) {
    // A folder in the way of the second output: the write fails and the folder is left as it was.
    ASSERT_TRUE(QDir(outDir).mkdir(QStringLiteral("2_Artemor.png")));
    batch->model().CheckBox1 = true;
    start({picture(QStringLiteral("1.png"), "png"), picture(QStringLiteral("2.png"), "png"),
           picture(QStringLiteral("3.png"), "png")});
    // Exactly one message, naming the blocked output. The first output exists and the third is
    // never written. The batch window stays shown with all three files still listed.
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages().first().contains(QStringLiteral("2_Artemor.png")));
    EXPECT_TRUE(QFileInfo(QDir(outDir).filePath(QStringLiteral("2_Artemor.png"))).isDir());
    EXPECT_TRUE(QFileInfo::exists(QDir(outDir).filePath(QStringLiteral("1_Artemor.png"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(outDir).filePath(QStringLiteral("3_Artemor.png"))));
    EXPECT_TRUE(batch->isVisible());
    EXPECT_EQ(batch->model().ListBox1.size(), 3);
}

TEST_F(BatchRunTest, ThePanelSaysDrawStartsTheRunAndTheStatusNamesThePictureShownAfterIt) {
    // A 50x40 picture named mine.jpg is shown first. The status checked at the end must then name
    // the last batch file, b.png at 70x30, rather than what was on screen before.
    showPictures(toolkit::Bitmap(50, 40), toolkit::Bitmap(50, 40));
    w->PictureName = QStringLiteral("mine.jpg");
    w->Label1->setText(w->statusText(w->PictureName));
    start({picture(QStringLiteral("a.jpg"), "jpeg"), picture(QStringLiteral("b.png"), "png", 70, 30)});
    ASSERT_TRUE(script.messages().isEmpty()) << script.messages().join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(hintWhileChoosing.contains(QStringLiteral("Draw!"))) << hintWhileChoosing.toStdString();
    EXPECT_FALSE(w->Label4->text().contains(QStringLiteral("Draw!")));
    EXPECT_EQ(app->main.Image1.width(), 70);
    // The status reads name - width x height - dpi, and the batch output carries 300 dpi.
    EXPECT_EQ(w->Label1->text(), QStringLiteral("b.png - 70x30 - 300 dpi"));
}

TEST_F(BatchRunTest, AddingFilesKeepsATypedOutputFolder) {
    batch->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(batch));
    const QStringList files = {picture(QStringLiteral("a.jpg"), "jpeg"), picture(QStringLiteral("b.jpg"), "jpeg")};
    // Three typed forms are tried: the folder as is, the folder with a trailing slash, and a
    // folder that does not exist yet. Adding files through Button1 must leave each one unchanged
    // in both the edit box and the model.
    for (const QString& typed : {outDir, outDir + QStringLiteral("/"), dir.filePath(QStringLiteral("new"))}) {
        SCOPED_TRACE(typed.toStdString());
        batch->model().ListBox1.clear();
        batch->Edit1->clear();
        batch->Edit1->setFocus();
        QTest::keyClicks(batch->Edit1, typed);
        // The scripted open-file dialog answers Button1 with these two files.
        script.openFileLists.push_back(files);
        QTest::mouseClick(batch->Button1, Qt::LeftButton);
        EXPECT_EQ(batch->Edit1->text(), typed);
        EXPECT_EQ(batch->model().Edit1, typed);
        EXPECT_EQ(batch->ListBox1->count(), 2);
    }
}

TEST_F(BatchRunTest, StepsAsideForThePanelWithoutLeavingTheScreen) {
    panelWindow->show();
    // Shows the panel near the left edge of the screen area and hides it again. Stepping the batch
    // window aside from that position must still keep it inside the screen area.
    panelWindow->move(platform::ScreenAreaOf(w).left() + 10, 40);
    panelWindow->hide();
    start({picture(QStringLiteral("a.jpg"), "jpeg")});
    ASSERT_FALSE(batchWhileChoosing.isNull());
    EXPECT_TRUE(platform::ScreenAreaOf(w).contains(batchWhileChoosing)) << batchWhileChoosing.x();
}
TEST_F(BatchRunTest, AnInputThatVanishedOrIsDamagedEndsTheBatchNamingIt) {
    const QString damaged = dir.filePath(QStringLiteral("damaged.jpg"));
    // 25 bytes made of a JPEG start marker followed by text, so the file opens like a JPEG but
    // holds no picture.
    fixtures::write(damaged, QByteArray("\xFF\xD8\xFF\xE0 no picture after all", 25));
    const QString vanished = picture(QStringLiteral("vanished.png"), "png");
    for (const QString& failing : {vanished, damaged}) {
        SCOPED_TRACE(failing.toStdString());
        // Each round starts with no recorded questions, so the check for exactly one message
        // counts only this round's.
        script.asked.clear();
        const QString first = picture(QStringLiteral("first.png"), "png");
        batch->show();
        batch->model().addFiles({first, failing});
        batch->model().Edit1 = outDir;
        if (failing == vanished) QFile::remove(vanished);  // gone between its choice and its turn
        drawWhenThePanelIsModal();
        batch->model().Button5Click();
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_TRUE(script.messages().first().contains(failing)) << script.messages().first().toStdString();
        // A failed batch keeps its files listed, so the list is emptied before the next round adds
        // its own pair.
        batch->model().ListBox1.clear();
    }
}
