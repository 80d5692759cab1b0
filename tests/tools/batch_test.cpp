// The batch run without a window: output names, the run over the list with a stand-in main window
// whose conversion timer converts when the wait pumps, cancel, closing mid-file, damaged files,
// existing outputs and the list's own handlers.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <stdexcept>

#include "tests/styles/graphic_support.h"
#include "toolkit/colour.h"
#include "tools/batch/batch.h"

using namespace tools;
using graphic_test::Context;

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// The main window as the batch sees it. A picture is a flat colour whose red channel names the file;
// a conversion inverts the source into the result, and runs when a wait finds the timer armed with
// the stop request clear, as the dispatcher does.
struct FakeMainWindow : BatchHost {
    explicit FakeMainWindow(Context& c) : c(c) {}

    Context& c;
    std::map<QString, int> pictures;  // path -> red value; a path that is missing cannot be read
    int armed = 0;
    QStringList events;
    QStringList messages;
    int modalShows = 0;
    bool rotateShortcuts = true;
    // Called when a conversion begins (number of the conversion from 1) and at each of its pumps.
    std::function<void(int conversion)> duringConversion;
    std::function<void()> beforeWait;  // at every wait, before the timer is looked at
    int conversions = 0;

    void processMessages() override {}
    void waitForConversion() override {
        if (beforeWait) beforeWait();
        if (armed == 0 || c.flags.AbortRequested || c.panel.PreviewStyle != 0) return;
        armed = 0;
        ++conversions;
        toolkit::Bitmap result;
        result.assign(c.main.Image1);
        if (duringConversion) duringConversion(conversions);
        // A stopped conversion leaves half of its work: the result keeps the source's colour.
        if (!c.flags.AbortRequested) toolkit::InvertBitmap(result);
        c.main.Image2 = result;
        c.main.Busy = false;
    }
    toolkit::Bitmap readPicture(const QString& path, PictureKind) override {
        auto it = pictures.find(path);
        if (it == pictures.end()) throw std::runtime_error("Unrecognized file format!");
        events << QStringLiteral("open ") + QFileInfo(path).fileName();
        return toolkit::Bitmap(40, 30, toolkit::PixelFormat::pf24bit, toolkit::Rgb{uint8_t(it->second), 0, 0});
    }
    void armConversionTimer(int ms) override { armed = ms; }
    QByteArray encode(const toolkit::Bitmap& picture, PictureKind kind) override {
        const char* names[] = {"JPEG", "PNG", "BMP", "OTHER"};
        return QByteArray(names[int(kind)]) + ' ' + QByteArray::number(graphic_test::at(picture, 0, 0).r);
    }
    void writeFileSafely(const QString& path, const QByteArray& bytes) override {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("Cannot create file");
        f.write(bytes);
        events << QStringLiteral("save ") + QFileInfo(path).fileName();
    }
    void showPanelModal() override { ++modalShows; }
    void setRotateShortcuts(bool present) override { rotateShortcuts = present; }
    void showMessage(const QString& text) override { messages << text; }
};

class BatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(in.isValid());
        ASSERT_TRUE(out.isValid());
        model.requestClose = [this] {
            ++closes;
            model.FormClose();
        };
    }
    // Input files named as given (their content is the host's business), red values 10, 20, 30...
    QStringList inputs(const QStringList& names) {
        QStringList paths;
        int red = 10;
        for (const QString& n : names) {
            const QString p = in.filePath(n);
            host.pictures[p] = red;
            red += 10;
            paths << p;
        }
        return paths;
    }
    QByteArray written(const QString& name) {
        QFile f(QDir(out.path()).filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList outputs() { return QDir(out.path()).entryList(QDir::Files, QDir::Name); }

    QTemporaryDir in, out;
    Context c;
    FakeMainWindow host{c};
    BatchModel model{c.ctx, host};
    int closes = 0;
};

}  // namespace

TEST(BatchOutput, NamesKeepTheStemAndExtensionAndFollowTheFolder) {
    struct Case {
        const char* input;
        const char* folder;
        const char* path;
        PictureKind kind;
    };
    const Case cases[] = {
        {"/in/a.jpg", "/out/", "/out/a_Artemor.jpg", PictureKind::Jpeg},
        {"/in/b.png", "/out/", "/out/b_Artemor.png", PictureKind::Png},
        {"/in/c.bmp", "/out/", "/out/c_Artemor.bmp", PictureKind::Bmp},
        {"/in/Photo.JPEG", "/out/", "/out/Photo_Artemor.JPEG", PictureKind::Jpeg},
        {"/in/d.jpeg", "/out", "/out/d_Artemor.jpeg", PictureKind::Jpeg},  // a folder typed without its separator
        {"/in.x/holiday.tar.BMP", "/o", "/o/holiday.tar_Artemor.BMP", PictureKind::Bmp},
        {"/in/anim.gif", "/out/", "/out/anim_Artemor.png", PictureKind::Png},  // no GIF writer: a PNG named so
        {"/in/README", "/out/", "/out/README_Artemor.png", PictureKind::Png},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.input);
        const BatchOutput o = BatchOutputFor(QLatin1String(k.input), QLatin1String(k.folder));
        EXPECT_EQ(o.path, QLatin1String(k.path));
        EXPECT_EQ(o.kind, k.kind);
    }
    EXPECT_EQ(KindOfPath(QStringLiteral("/x/P.PnG")), PictureKind::Png);
    EXPECT_EQ(KindOfPath(QStringLiteral("/x/P.gif")), PictureKind::Other);
}

TEST_F(BatchTest, ConvertsEveryFileInOrderAndSavesEachResultInItsFormat) {
    model.addFiles(inputs({QStringLiteral("a.jpg"), QStringLiteral("b.png"), QStringLiteral("c.bmp")}));
    model.Edit1 = out.path();  // no final separator
    model.Button5Click();

    EXPECT_EQ(host.modalShows, 1);
    EXPECT_EQ(host.conversions, 3);
    EXPECT_EQ(host.events, QStringList({"open a.jpg", "save a_Artemor.jpg", "open b.png", "save b_Artemor.png",
                                        "open c.bmp", "save c_Artemor.bmp"}));
    EXPECT_EQ(written("a_Artemor.jpg"), QByteArray("JPEG 245"));  // the inverted source
    EXPECT_EQ(written("b_Artemor.png"), QByteArray("PNG 235"));
    EXPECT_EQ(written("c_Artemor.bmp"), QByteArray("BMP 225"));
    // After the last file the list is empty and the window closed.
    EXPECT_TRUE(model.ListBox1.isEmpty());
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(model.running());
    EXPECT_EQ(model.AlphaBlendValue, 255);
}

TEST_F(BatchTest, ExistingOutputsAreLeftAloneUnlessOverwriteIsTicked) {
    const QStringList files = inputs({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
    {
        QFile f(QDir(out.path()).filePath(QStringLiteral("a_Artemor.jpg")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    model.addFiles(files);
    model.Edit1 = out.path() + QLatin1Char('/');
    model.Button5Click();
    EXPECT_EQ(written("a_Artemor.jpg"), QByteArray("old"));
    EXPECT_EQ(written("b_Artemor.jpg"), QByteArray("JPEG 235"));  // the batch went on
    EXPECT_TRUE(host.messages.isEmpty());

    // The window is opened again for the second batch.
    model.FormShow();
    model.FormActivate();
    model.addFiles(files);
    model.CheckBox1 = true;
    model.Button5Click();
    EXPECT_EQ(written("a_Artemor.jpg"), QByteArray("JPEG 245"));
}

TEST_F(BatchTest, CancelDuringTheSecondOfFiveSavesNothingMoreAndClosesASecondLater) {
    model.addFiles(inputs({"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg"}));
    model.Edit1 = out.path();
    host.duringConversion = [this](int n) {
        if (n == 2) model.Button4Click();
    };
    model.Button5Click();
    EXPECT_EQ(outputs(), QStringList({"1_Artemor.jpg"}));
    EXPECT_EQ(host.conversions, 2);
    EXPECT_TRUE(model.ListBox1.isEmpty());
    EXPECT_EQ(model.Timer1Interval, 1000);
    EXPECT_EQ(host.armed, 0);  // nothing left armed to convert once the run has stopped
    EXPECT_EQ(closes, 0);
    model.Timer1Timer();
    EXPECT_EQ(model.Timer1Interval, 0);
    EXPECT_EQ(closes, 1);
    // Closing with an empty list leaves the batch cancelled until the window is activated again.
    EXPECT_TRUE(c.flags.BatchCancelled);
    model.FormActivate();
    EXPECT_FALSE(c.flags.BatchCancelled);
}

TEST_F(BatchTest, CancelBeforeAConversionBeginsCallsOffTheArmedTimer) {
    model.addFiles(inputs({"1.jpg", "2.jpg"}));
    model.Edit1 = out.path();
    host.beforeWait = [this] { model.Button4Click(); };
    model.Button5Click();
    EXPECT_EQ(host.conversions, 0);
    EXPECT_EQ(host.armed, 0);
    EXPECT_TRUE(outputs().isEmpty());
}

TEST_F(BatchTest, ClosingTheWindowMidFileStopsTheRunAndSavesNoHalfDrawnPicture) {
    model.addFiles(inputs({"1.jpg", "2.jpg", "3.jpg"}));
    model.Edit1 = out.path();
    host.duringConversion = [this](int n) {
        if (n == 2) model.FormClose();  // the window's close button while file 2 converts
    };
    model.Button5Click();
    EXPECT_EQ(outputs(), QStringList({"1_Artemor.jpg"}));
    EXPECT_EQ(host.conversions, 2);
    EXPECT_TRUE(model.ListBox1.isEmpty());
    EXPECT_TRUE(c.flags.AbortRequested);  // the running conversion was told to stop
    EXPECT_FALSE(model.running());
}

TEST_F(BatchTest, TheMainWindowsCancelStopsOneFileWhichIsSavedAndTheBatchGoesOn) {
    model.addFiles(inputs({"1.jpg", "2.jpg", "3.jpg"}));
    model.Edit1 = out.path();
    host.duringConversion = [this](int n) {
        if (n == 2) c.flags.AbortRequested = true;  // the cancel command stops without a question
    };
    model.Button5Click();
    EXPECT_EQ(outputs(), QStringList({"1_Artemor.jpg", "2_Artemor.jpg", "3_Artemor.jpg"}));
    EXPECT_EQ(written("2_Artemor.jpg"), QByteArray("JPEG 20"));  // the stopped, partly converted picture
    EXPECT_EQ(written("3_Artemor.jpg"), QByteArray("JPEG 225"));
}

TEST_F(BatchTest, ADamagedFileShowsItsErrorAndEndsTheBatchWithTheEarlierFilesWritten) {
    QStringList files = inputs({"1.jpg", "2.jpg", "4.jpg"});
    files.insert(2, in.filePath(QStringLiteral("damaged.jpg")));  // the host cannot read it
    model.addFiles(files);
    model.Edit1 = out.path();
    model.Button5Click();
    EXPECT_EQ(outputs(), QStringList({"1_Artemor.jpg", "2_Artemor.jpg"}));
    EXPECT_EQ(host.messages, QStringList({"Unrecognized file format!"}));
    EXPECT_EQ(model.ListBox1.size(), 4);  // the list and the window stay as they are
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(model.running());
    // A damaged first file ends the batch before the panel is shown.
    BatchModel second(c.ctx, host);
    second.addFiles({in.filePath(QStringLiteral("damaged.jpg"))});
    second.Edit1 = out.path();
    second.Button5Click();
    EXPECT_EQ(host.modalShows, 1);
    EXPECT_EQ(host.messages.size(), 2);
}

TEST_F(BatchTest, StartChecksTheListAndTheOutputFolderFirst) {
    model.Button5Click();  // an empty list only closes the window
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(host.modalShows, 0);

    model.addFiles(inputs({"a.jpg"}));
    for (const QString& folder : {QString(), out.filePath(QStringLiteral("gone"))}) {
        model.Edit1 = folder;
        model.Button5Click();
    }
    EXPECT_EQ(host.messages.size(), 2);
    EXPECT_EQ(host.modalShows, 0);
    EXPECT_EQ(host.conversions, 0);
    EXPECT_EQ(model.ListBox1.size(), 1);
    // Busy main window: nothing.
    model.Edit1 = out.path();
    c.main.Busy = true;
    model.Button5Click();
    EXPECT_EQ(host.modalShows, 0);
}

TEST_F(BatchTest, DroppedFilesAreKeptWholeAndNameTheOutputFolder) {
    const QString longName = QString(300, QLatin1Char('x')) + QStringLiteral(".jpg");
    const QStringList drop = {QStringLiteral("/photos/2024/one.jpg"), QStringLiteral("/photos/other/two.png"),
                              QStringLiteral("/photos/") + longName};
    model.FilesDrop(drop);
    EXPECT_EQ(model.ListBox1, drop);
    EXPECT_EQ(model.Edit1, QStringLiteral("/photos/2024/"));
    model.FilesDrop({QStringLiteral("/elsewhere/three.bmp")});
    EXPECT_EQ(model.Edit1, QStringLiteral("/photos/2024/"));  // a chosen folder stays

    // Delete removes the selected lines, from the last to the first.
    model.Selected = {0, 2};
    model.ListBox1KeyDown(46);
    EXPECT_EQ(model.ListBox1, QStringList({"/photos/other/two.png", "/elsewhere/three.bmp"}));
    model.Selected = {0};
    model.ListBox1KeyDown(45);  // another key
    EXPECT_EQ(model.ListBox1.size(), 2);

    // A typed folder that does not exist is emptied when the box is left; one that exists stays.
    model.Edit1 = out.filePath(QStringLiteral("nowhere"));
    model.Edit1Exit();
    EXPECT_TRUE(model.Edit1.isEmpty());
    model.Edit1 = out.path();
    model.Edit1Exit();
    EXPECT_EQ(model.Edit1, out.path());
    model.folderChosen(in.path());
    EXPECT_EQ(model.Edit1, in.path() + QLatin1Char('/'));
}

TEST_F(BatchTest, ShortcutsAndFlagsFollowTheWindowsEvents) {
    model.FormActivate();
    EXPECT_FALSE(host.rotateShortcuts);
    c.flags.AbortRequested = true;
    model.FormShow();
    EXPECT_FALSE(c.flags.AbortRequested);
    model.addFiles({QStringLiteral("/x/a.jpg")});
    c.main.Busy = true;
    model.FormClose();  // a list that is not empty: no stop request
    EXPECT_FALSE(c.flags.AbortRequested);
    EXPECT_FALSE(c.flags.BatchCancelled);
    EXPECT_FALSE(c.main.Busy);
    EXPECT_TRUE(host.rotateShortcuts);
    model.ListBox1.clear();
    model.FormClose();
    EXPECT_TRUE(c.flags.AbortRequested);
    EXPECT_TRUE(c.flags.BatchCancelled);
}
