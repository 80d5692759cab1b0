/*
 * Tests the silent command-line conversion: how style numbers and output names are mapped, which
 * exit code and message each failure gives, runs that write no output, reading of parameter files,
 * and refusal of outputs that lead to pipes or devices. The fixture writes a 60 by 40 gradient PNG
 * into a temporary directory before each test. Its run helper prepends the -silent flag and
 * gathers everything RunSilent writes to its error stream into errorText, which it clears first,
 * so each check sees only the latest run's messages.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "assets/repository.h"
#include "conversion/silent.h"
#include "platform/files.h"
#include "tests/support/hostile_files.h"

using namespace conversion;

TEST(SilentRun, StyleNumbersFollowTheStyleListAndOutputNamesEndInJpg) {
    // Each pair is a silent style number and the style list index it must give; 0 and 32, just
    // outside the 1 to 31 the other cases cover, give -1.
    const std::pair<int, int> order[] = {{1, 0}, {4, 16}, {12, 7}, {20, 10}, {30, 13}, {31, 14}, {0, -1}, {32, -1}};
    for (auto [number, style] : order) EXPECT_EQ(SilentStyleOrder(number), style) << number;
    EXPECT_EQ(SilentOutputName("out.jpg"), "out.jpg");
    // The extension check is case-sensitive: "out.JPG" does not count as ending in .jpg, so .jpg
    // is appended.
    EXPECT_EQ(SilentOutputName("out.JPG"), "out.JPG.jpg");
    EXPECT_EQ(SilentOutputName("out"), "out.jpg");
}

namespace {

struct SilentFixture : ::testing::Test {
    QTemporaryDir dir;
    assets::Repository repo;
    QString errorText;
    QString input() const { return dir.filePath("photo.png"); }
    void SetUp() override {
        QImage img(60, 40, QImage::Format_RGB32);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 60; ++x) img.setPixel(x, y, qRgb(4 * x, 6 * y, 128));
        ASSERT_TRUE(img.save(input()));
    }
    int run(QStringList args) {
        args.prepend("-silent");
        errorText.clear();
        QTextStream errors(&errorText);
        const int code = RunSilent(args, repo, errors);
        errors.flush();
        return code;
    }
};

}  // namespace

TEST_F(SilentFixture, ConvertsAndWritesTheOutput) {
    const QString out = dir.filePath("out.jpg");
    // The values after style number 12 are passed through unchanged; the written JPEG keeps the
    // input's 60 by 40 size.
    EXPECT_EQ(run({input(), out, "12", "128", "128", "50", "128", "128", "y", "n", "y", "3"}), 0) << errorText.toStdString();
    QImage written(out);
    EXPECT_EQ(written.size(), QSize(60, 40));
    // Because of the case-sensitive rule the file actually written is second.JPG.jpg.
    EXPECT_EQ(run({input(), dir.filePath("second.JPG"), "1"}), 0);
    EXPECT_TRUE(QFile::exists(dir.filePath("second.JPG.jpg")));
}

TEST_F(SilentFixture, EveryFailureEndsNonZeroWithAMessage) {
    QFile damaged(dir.filePath("damaged.jpg"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // The file starts with JPEG marker bytes but holds no picture, so loading it fails.
    damaged.write("\xff\xd8\xff\xe0 this is no picture");
    damaged.close();
    struct Case { QStringList args; int code; };
    // Codes shown: 3 when the input cannot be read, 2 for a style number out of range or no
    // arguments, 5 when the output cannot be written.
    const Case cases[] = {
        {{dir.filePath("missing.png"), dir.filePath("a.jpg"), "1"}, 3},
        {{dir.filePath("damaged.jpg"), dir.filePath("b.jpg"), "1"}, 3},
        {{input(), dir.filePath("c.jpg"), "0"}, 2},
        {{input(), dir.filePath("d.jpg"), "32"}, 2},
        {{}, 2},
        {{input(), dir.filePath("no/such/folder/e.jpg"), "31"}, 5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.args), c.code) << c.args.join(' ').toStdString();
        EXPECT_FALSE(errorText.isEmpty());
    }
    // Failed runs leave no output file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath("a.jpg")));
    EXPECT_FALSE(QFile::exists(dir.filePath("c.jpg")));
}

TEST_F(SilentFixture, WithoutAnOutputTheConversionRunsAndNothingIsWritten) {
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    EXPECT_EQ(run({input()}), 0) << errorText.toStdString();
    // An empty output argument, as well as a missing one, means convert without writing.
    EXPECT_EQ(run({input(), "", "23"}), 0) << errorText.toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);
    // A missing input stays an error.
    EXPECT_EQ(run({dir.filePath("missing.png")}), 3);
    EXPECT_FALSE(errorText.isEmpty());
}

#include "conversion/command_line.h"

TEST(CommandLineParameters, GroupsOfFiveLinesFillRowsAndValuesAndStopAt37) {
    QTemporaryDir dir;
    const QString path = dir.filePath("p.atq");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Each group is a name line and four value lines, the third being "x"; of the 40 groups only
    // the first 37 are read, so group 36 overwrites the preset 99 with 3 * 36 = 108.
    for (int g = 0; g < 40; ++g) f.write(QStringLiteral("Row %1\n%2\n%3\nx\n%4\n").arg(g).arg(g).arg(2 * g).arg(3 * g).toUtf8());
    f.write("Cut\n7\n");  // a group cut short
    f.close();
    toolkit::PanelState panel;
    panel.ParamValues[36][3] = 99;
    ReadCommandLineParameters(path, panel);
    EXPECT_EQ(panel.ListBox1Items.size(), 37);
    EXPECT_EQ(panel.ListBox1Items[5], "Row 5");
    EXPECT_EQ(panel.ParamValues[5][0], 5);
    EXPECT_EQ(panel.ParamValues[5][1], 10);
    EXPECT_EQ(panel.ParamValues[5][2], 0);  // not a number
    EXPECT_EQ(panel.ParamValues[5][3], 15);
    EXPECT_EQ(panel.ParamValues[36][3], 108);

    QFile s(dir.filePath("short.atq"));
    ASSERT_TRUE(s.open(QIODevice::WriteOnly));
    s.write("Only\n4\n");
    s.close();
    // The same panel is reused: row 0 takes 4, its missing values become 0, and later rows keep
    // the first file's text.
    ReadCommandLineParameters(dir.filePath("short.atq"), panel);
    EXPECT_EQ(panel.ParamValues[0][0], 4);
    EXPECT_EQ(panel.ParamValues[0][1], 0);
    EXPECT_EQ(panel.ListBox1Items[1], "Row 1");  // rows beyond the file keep their text
}

TEST(CommandLineParameters, AFileThatCannotBeReadSaysWhichAndWhyAndChangesNothing) {
    QTemporaryDir dir;
    // Each hostile file carries the text its error must contain; the time bound checks that
    // reading one does not hang.
    std::vector<testsupport::HostileFile> files = testsupport::MakeHostileFiles(dir.path(), ".atq");
    files.push_back({dir.filePath("none.atq"), "File not found"});
    // A name that was not valid UTF-8 arrives with replacement characters in it.
    files.push_back({dir.filePath(QStringLiteral("caf\uFFFD.atq")), "not valid UTF-8"});
    for (const testsupport::HostileFile& f : files) {
        SCOPED_TRACE(f.path.toStdString());
        toolkit::PanelState panel;
        panel.ParamValues[0][0] = 7;
        QString message;
        const qint64 ms = testsupport::Took([&] {
            try {
                ReadCommandLineParameters(f.path, panel);
            } catch (const platform::FileError& e) {
                message = QString::fromUtf8(e.what());
            }
        });
        EXPECT_LT(ms, 10000);
        EXPECT_TRUE(message.contains(f.says)) << message.toStdString();
        EXPECT_TRUE(message.contains(f.path)) << message.toStdString();
        // A failed read must leave both the values and the row list untouched.
        EXPECT_EQ(panel.ParamValues[0][0], 7);
        EXPECT_TRUE(panel.ListBox1Items.isEmpty());
    }
}

TEST_F(SilentFixture, AnOutputThatLeadsToADeviceOrAPipeIsRefusedAndLeftAlone) {
    const QString device = dir.filePath("null");
    const bool haveDevice = testsupport::MakeNullDevice(device);
    // A named pipe can always be made; a device node may not be, so that target is optional.
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600), 0);
    QStringList targets = {"pipe"};
    if (haveDevice) targets << "null";
    for (const QString& target : targets) {
        SCOPED_TRACE(target.toStdString());
        const QString out = dir.filePath("out-" + target + ".jpg");
        // The output path is a symbolic link to the pipe or device; the run must fail with code 5,
        // name the path and leave the link in place.
        ASSERT_TRUE(testsupport::makeLink(dir.filePath(target), out));
        EXPECT_EQ(run({input(), out, "31"}), 5);
        EXPECT_TRUE(errorText.contains(out)) << errorText.toStdString();
        EXPECT_TRUE(errorText.contains("not a regular file")) << errorText.toStdString();
        EXPECT_TRUE(QFileInfo(out).isSymLink());
    }
    if (haveDevice) EXPECT_TRUE(testsupport::IsCharacterDevice(device));
    EXPECT_TRUE(QFileInfo(dir.filePath("pipe")).isReadable());
    EXPECT_FALSE(QFileInfo(dir.filePath("pipe")).isFile());
    // Through a link to a regular file, the file gets the picture and the link stays.
    ASSERT_TRUE(testsupport::makeLink("photo-out.jpg", dir.filePath("linked.jpg")));
    EXPECT_EQ(run({input(), dir.filePath("linked.jpg"), "31"}), 0) << errorText.toStdString();
    EXPECT_TRUE(QFileInfo(dir.filePath("linked.jpg")).isSymLink());
    EXPECT_EQ(QImage(dir.filePath("photo-out.jpg")).size(), QSize(60, 40));
    // Skipping only at the end keeps the pipe checks counted when no device could be made.
    if (!haveDevice) GTEST_SKIP() << "a device node cannot be made here (needs root); the pipe was checked";
}
