// Damaged and hostile picture files: cut short, claiming more pixels than they hold, or no files at all
// (a device, a pipe, a folder). Each is refused with a message by the reader, by the main window
// (which keeps its pictures, history and zoom) and by a silent run (which writes nothing). Also the
// BMP forms our own decoder reads, and writes that fail.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "assets/repository.h"
#include "conversion/silent.h"
#include "mainwindow/application.h"
#include "pictures/picture_formats.h"
#include "pictures/picture_io.h"
#include "platform/files.h"
#include "platform/questions.h"
#include "tests/support/hostile_files.h"
#include "tests/support/picture_fixtures.h"
#include "tests/support/small_disk.h"

using namespace mainwindow;
using namespace pictures;
using namespace conversion;

namespace {

struct Good {
    QString name;
    QByteArray format;
    QByteArray bytes;
};

// One small good file of each kind that comes from outside.
std::vector<Good> goodFiles() {
    const QImage img = fixtures::pattern(64, 48);
    return {{"picture.bmp", "bmp", fixtures::encode(img, "bmp")},
            {"picture.jpg", "jpeg", fixtures::encode(img, "jpeg", 90)},
            {"picture.png", "png", fixtures::encode(img, "png")},
            {"picture.gif", "gif", fixtures::gif(img)}};
}

// A picture of pseudo-random pixels: its encoded forms stay near their raw size.
QImage noise(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    uint32_t seed = 1969;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 134775813u + 1;
            img.setPixel(x, y, qRgb(int(seed >> 24), int((seed >> 16) & 0xFF), int((seed >> 8) & 0xFF)));
        }
    return img;
}

struct Bad {
    QString name;  // its extension tells the format, as a user's file would
    QByteArray bytes;
    QString says;  // part of the message
    bool wholeFile = false;  // the data stops short inside a file that is whole: found by decoding
};

// Every good file cut at its header, a third of the way, and eight and one bytes before its end; a
// run-length BMP whose stream stops early; and headers that claim 12000 x 10000 pixels in about 40 KB.
std::vector<Bad> badFiles() {
    std::vector<Bad> out;
    const QString incomplete = QStringLiteral("damaged or incomplete");
    for (const Good& g : goodFiles()) {
        const qsizetype n = g.bytes.size();
        const std::pair<const char*, qsizetype> cuts[] = {
            {"header", fixtures::headerLength(g.bytes, g.format)}, {"third", n / 3}, {"less8", n - 8}, {"less1", n - 1}};
        for (const auto& [what, at] : cuts)
            out.push_back({QStringLiteral("%1-%2").arg(QLatin1String(what), g.name), g.bytes.left(at), incomplete});
    }
    fixtures::BmpSpec rle;
    rle.width = 5;
    rle.height = 3;
    rle.bpp = 8;
    rle.compression = 1;
    rle.palette = {qRgb(0, 0, 0), qRgb(255, 0, 0)};
    rle.pixels = QByteArray("\x05\x01\x00\x00\x05\x01", 6);  // two of three rows, then nothing
    out.push_back({"stream-stops.bmp", fixtures::bmpFile(rle), incomplete});

    // Whole files around data that stops short: the decoder, not the file's end, finds the gap.
    const QImage img = fixtures::pattern(64, 48);
    const QByteArray jpeg = fixtures::encode(img, "jpeg", 90);
    const qsizetype scan = fixtures::headerLength(jpeg, "jpeg");
    out.push_back({"data-stops.jpg", jpeg.left(scan + (jpeg.size() - scan) / 3) + "\xFF\xD9", incomplete, true});
    out.push_back({"data-stops.png", fixtures::pngDataCut(fixtures::encode(img, "png")), incomplete, true});
    out.push_back({"data-stops.gif", fixtures::gif(img, fixtures::gif(img).size() / 6), incomplete});

    const QString claim = QStringLiteral("cannot hold 12000 x 10000 pixels");
    out.push_back({"claims.bmp", fixtures::bmpClaiming(12000, 10000, 40 * 1024), claim});
    out.push_back({"claims.jpg", fixtures::jpegClaiming(fixtures::encode(noise(120, 120), "jpeg", 95), 12000, 10000), claim});
    out.push_back({"claims.png", fixtures::pngClaiming(fixtures::encode(noise(110, 110), "png"), 12000, 10000), claim});
    return out;
}

bool same(const toolkit::Bitmap& a, const toolkit::Bitmap& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.scanLine(y), b.scanLine(y), size_t(a.width()) * 3) != 0) return false;
    return true;
}

QString messageOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const PictureError& e) {
        return QString::fromUtf8(e.what());
    } catch (const platform::FileError& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

class PictureFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    void TearDown() override { app.reset(); }

    // Writes the bad files, and makes a device, two pipes and a folder behind picture names.
    std::vector<Bad> hostileFiles() {
        std::vector<Bad> files = badFiles();
        for (const Bad& b : files) fixtures::write(dir.filePath(b.name), b.bytes);
        const QString notAFile = QStringLiteral("not a regular file");
        EXPECT_EQ(::symlink("/dev/zero", QFile::encodeName(dir.filePath("zero.jpg")).constData()), 0);
        EXPECT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe.jpg")).constData(), 0600), 0);
        EXPECT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe.bmp")).constData(), 0600), 0);
        EXPECT_TRUE(QDir(dir.path()).mkdir("folder.png"));
        for (const char* name : {"zero.jpg", "pipe.jpg", "pipe.bmp", "folder.png"})
            files.push_back({QLatin1String(name), QByteArray(), notAFile});
        return files;
    }

    void startWindow() {
        Application::Options o;
        o.splash = false;
        o.realDelays = false;
        app = std::make_unique<Application>(o);
        app->createWindows();
        ASSERT_TRUE(app->Form1);
        w = app->Form1.get();
        w->AppIdle();
    }

    int silent(QStringList args, QString& errorText) {
        args.prepend("-silent");
        QTextStream errors(&errorText);
        const int code = RunSilent(args, repo, errors);
        errors.flush();
        return code;
    }

    QTemporaryDir dir;
    platform::DialogScript script;
    assets::Repository repo;
    std::unique_ptr<Application> app;
    MainWindow* w = nullptr;
};

}  // namespace

TEST_F(PictureFiles, GoodFilesOfEachKindDecodeToTheirPicture) {
    const QImage img = fixtures::pattern(64, 48);
    for (const Good& g : goodFiles()) {
        SCOPED_TRACE(g.name.toStdString());
        const PictureHeader h = InspectPicture(g.bytes, QByteArray());
        EXPECT_EQ(h.format, g.format);
        EXPECT_EQ(QSize(h.width, h.height), QSize(64, 48));
        const QImage back = DecodePicture(g.bytes, g.format);
        ASSERT_EQ(back.size(), QSize(64, 48));
        if (g.format == "jpeg") continue;  // lossy: its size is what counts here
        for (const QPoint p : {QPoint(0, 0), QPoint(63, 0), QPoint(17, 29), QPoint(0, 47), QPoint(63, 47)})
            EXPECT_EQ(back.pixel(p), img.pixel(p)) << p.x() << "," << p.y();
    }
    // A GIF large enough that its LZW table fills up and starts again still counts every pixel.
    const QImage big = fixtures::pattern(300, 200);
    EXPECT_EQ(DecodePicture(fixtures::gif(big), "gif").pixel(299, 199), big.pixel(299, 199));
}

TEST_F(PictureFiles, CutAndOverclaimingFilesAreRefusedAndMostBeforeAnyPixelExists) {
    for (const Bad& b : badFiles()) {
        SCOPED_TRACE(b.name.toStdString());
        const QString decoded = messageOf([&] { DecodePicture(b.bytes, QByteArray()); });
        EXPECT_TRUE(decoded.contains(b.says)) << decoded.toStdString();
        // Unless the file is whole, the check of the bytes alone refuses it, before any decoder runs
        // and before any picture memory is allocated.
        const QString inspected = messageOf([&] { InspectPicture(b.bytes, QByteArray()); });
        if (b.wholeFile)
            EXPECT_TRUE(inspected.isEmpty()) << inspected.toStdString();
        else
            EXPECT_EQ(inspected, decoded);
    }
}

TEST_F(PictureFiles, TheWindowRefusesThemWithAMessageAndKeepsWhatItShows) {
    const std::vector<Bad> files = hostileFiles();
    startWindow();
    fixtures::write(dir.filePath("good.png"), fixtures::encode(fixtures::pattern(90, 70), "png"));
    script.openFiles.push_back(dir.filePath("good.png"));
    w->Openpicture1Click();
    w->setZoom(40);
    for (const Bad& b : files) {
        const QString path = dir.filePath(b.name);
        // GIF files come in by download only, which the named-file loader does not read.
        const bool loadable = !b.name.endsWith(QLatin1String(".gif"));
        for (int how = loadable ? 0 : 1; how < 2; ++how) {
            SCOPED_TRACE((b.name + (how ? " opened" : " loaded by name")).toStdString());
            toolkit::Bitmap source, result;
            source.assign(app->main.Image1);
            result.assign(app->main.Image2);
            const int pos = w->history().HistoryPos;
            script.asked.clear();
            QElapsedTimer clock;
            clock.start();
            if (how == 0) {
                w->LoadImageFile(path);
            } else {
                script.openFiles.push_back(path);
                w->Openpicture1Click();
            }
            EXPECT_LT(clock.elapsed(), 5000);
            ASSERT_EQ(script.messages().size(), 1);
            EXPECT_TRUE(script.messages().first().contains(b.says)) << script.messages().first().toStdString();
            EXPECT_TRUE(same(app->main.Image1, source));
            EXPECT_TRUE(same(app->main.Image2, result));
            EXPECT_EQ(w->history().HistoryPos, pos);
            EXPECT_EQ(w->zoom(), 40);
        }
    }
}

TEST_F(PictureFiles, ASilentRunRefusesThemAndWritesNothing) {
    for (const Bad& b : hostileFiles()) {
        SCOPED_TRACE(b.name.toStdString());
        const QString out = dir.filePath("out-" + QString(b.name).replace('.', '-') + ".jpg");
        QString errors;
        EXPECT_EQ(silent({dir.filePath(b.name), out, "31"}, errors), 3);
        EXPECT_TRUE(errors.contains(b.says)) << errors.toStdString();
        EXPECT_FALSE(QFileInfo::exists(out));
    }
}

TEST_F(PictureFiles, ReadingStopsOneBytePastTheLimit) {
    const QString path = dir.filePath("bytes.bin");
    fixtures::write(path, QByteArray(100, 'x'));
    EXPECT_EQ(ReadFileBounded(path, 100).size(), 100);
    EXPECT_TRUE(messageOf([&] { ReadFileBounded(path, 99); }).contains(QStringLiteral("too large")));
    // A file that tells no size (as those of /proc) is read only up to one byte past the limit.
    EXPECT_TRUE(messageOf([] { ReadFileBounded("/proc/self/status", 16); }).contains(QStringLiteral("too large")));
    EXPECT_FALSE(ReadFileBounded("/proc/self/status", 1 << 20).isEmpty());
    EXPECT_EQ(messageOf([&] { ReadFileBounded(dir.filePath("missing.jpg"), 100); }),
              QStringLiteral("File not found: \"%1\"").arg(dir.filePath("missing.jpg")));
}

TEST_F(PictureFiles, TheResolutionOfAPipeOrDeviceIsTheDefaultAndReadAtOnce) {
    hostileFiles();
    QElapsedTimer clock;
    clock.start();
    for (const char* name : {"zero.jpg", "pipe.jpg", "folder.png"}) EXPECT_EQ(ReadJpegDensity(dir.filePath(name)), 300) << name;
    EXPECT_LT(clock.elapsed(), 2000);
}

TEST_F(PictureFiles, BmpFormsDecodeToTheirPixels) {
    const QRgb K = qRgb(0, 0, 0), R = qRgb(255, 0, 0), G = qRgb(0, 255, 0), B = qRgb(0, 0, 255), W = qRgb(255, 255, 255);
    const QList<QRgb> palette = {K, R, G, B, W};
    struct Case {
        const char* what;
        fixtures::BmpSpec spec;
        std::vector<QRgb> top_down;  // the pixels, top row first
        int width;
    };
    auto spec = [&](uint32_t infoSize, int w, int h, uint32_t bpp, uint32_t compression, QByteArray pixels,
                    std::vector<uint32_t> masks = {}, QList<QRgb> colours = {}) {
        fixtures::BmpSpec s;
        s.infoSize = infoSize;
        s.width = w;
        s.height = h;
        s.bpp = bpp;
        s.compression = compression;
        s.pixels = std::move(pixels);
        s.masks = std::move(masks);
        s.palette = std::move(colours);
        return s;
    };
    auto bytes = [](std::initializer_list<int> v) {
        QByteArray b;
        for (int x : v) b.append(char(x));
        return b;
    };
    const Case cases[] = {
        // Rows bottom-up, each padded to four bytes.
        {"8 bits", spec(40, 3, 2, 8, 0, bytes({1, 2, 3, 0, 4, 0, 1, 0}), {}, palette), {W, K, R, R, G, B}, 3},
        {"8 bits top-down", spec(40, 3, -2, 8, 0, bytes({1, 2, 3, 0, 4, 0, 1, 0}), {}, palette), {R, G, B, W, K, R}, 3},
        {"4 bits", spec(40, 3, 2, 4, 0, bytes({0x12, 0x30, 0, 0, 0x40, 0x10, 0, 0}), {}, palette), {W, K, R, R, G, B}, 3},
        {"1 bit", spec(40, 3, 2, 1, 0, bytes({0xA0, 0, 0, 0, 0x40, 0, 0, 0}), {}, {K, W}), {K, W, K, W, K, W}, 3},
        {"24 bits", spec(40, 2, 1, 24, 0, bytes({255, 0, 0, 0, 0, 255, 0, 0})), {B, R}, 2},
        {"24 bits, oldest header", spec(12, 2, 1, 24, 0, bytes({0, 255, 0, 255, 255, 255, 0, 0})), {G, W}, 2},
        {"16 bits 5-5-5", spec(40, 2, 1, 16, 0, bytes({0x1F, 0x00, 0x00, 0x7C})), {B, R}, 2},
        {"16 bits 5-6-5", spec(40, 2, 1, 16, 3, bytes({0xE0, 0x07, 0xFF, 0xFF}), {0xF800, 0x07E0, 0x001F}), {G, W}, 2},
        {"32 bits", spec(40, 2, 1, 32, 0, bytes({0, 0, 255, 0, 255, 255, 255, 0})), {R, W}, 2},
        {"32 bits with alpha", spec(108, 2, 1, 32, 3, bytes({255, 0, 0, 0x80, 0, 255, 0, 0xFF}),
                                    {0xFF0000, 0xFF00, 0xFF, 0xFF000000}),
         {qRgba(0, 0, 255, 0x80), G}, 2},
        {"32 bits, alpha zero everywhere", spec(108, 1, 1, 32, 3, bytes({0, 0, 255, 0}), {0xFF0000, 0xFF00, 0xFF, 0xFF000000}), {R}, 1},
        // Run lengths: three red at the bottom, then stored indexes, a jump, one green, the end mark.
        // Pixels the stream skips take the first colour.
        {"run-length 8 bits",
         spec(40, 5, 3, 8, 1, bytes({3, 1, 0, 0, 0, 3, 2, 3, 1, 0, 0, 2, 1, 1, 1, 2, 0, 1}), {}, palette),
         {K, K, K, K, G, G, B, R, K, K, R, R, R, K, K}, 5},
        {"run-length 4 bits", spec(40, 5, 1, 4, 2, bytes({5, 0x12, 0, 0}), {}, palette), {R, G, R, G, R}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray file = fixtures::bmpFile(c.spec);
        QImage img;
        ASSERT_NO_THROW(img = DecodePicture(file, "bmp"));
        const int h = int(c.top_down.size()) / c.width;
        ASSERT_EQ(img.size(), QSize(c.width, h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < c.width; ++x)
                EXPECT_EQ(img.pixel(x, y), c.top_down[size_t(y * c.width + x)]) << x << "," << y;
    }
}

namespace {

// Lowers the largest file this process may write for the life of the object.
struct FileSizeLimit {
    rlimit old{};
    explicit FileSizeLimit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);  // the write fails with an error instead of ending the process
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit r = old;
        r.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old); }
};

}  // namespace

TEST_F(PictureFiles, AFailedWriteGivesTheSystemsReasonAndKeepsTheOldFile) {
    const QString path = dir.filePath("out.png");
    fixtures::write(path, "old");
    const QString tooLarge = QString::fromLocal8Bit(std::strerror(EFBIG));
    // A large write is first taken in part; a small one would sit in a buffer until the commit.
    for (const int size : {200000, 1000}) {
        SCOPED_TRACE(size);
        QString message;
        {
            FileSizeLimit limit(100);
            message = messageOf([&] { platform::WriteFileAtomically(path, QByteArray(size, 'x')); });
        }
        EXPECT_TRUE(message.contains(tooLarge)) << message.toStdString();
        EXPECT_FALSE(message.contains(QStringLiteral("Unknown error")));
        EXPECT_EQ(fixtures::read(path), QByteArray("old"));
    }
    platform::WriteFileAtomically(path, QByteArray(1000, 'y'));
    EXPECT_EQ(fixtures::read(path), QByteArray(1000, 'y'));
}

TEST_F(PictureFiles, AFullDiskSaysNoSpaceLeftOnDevice) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("small"));
    testsupport::SmallDisk disk(dir.filePath("small"));
    if (!disk.mounted()) GTEST_SKIP() << "a small file system cannot be mounted here: " << disk.error();
    const QString path = dir.filePath("small/out.jpg");
    const QString message = messageOf([&] { platform::WriteFileAtomically(path, QByteArray(200000, 'x')); });
    EXPECT_TRUE(message.contains(QStringLiteral("No space left on device"))) << message.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST_F(PictureFiles, SavingThroughALinkToADeviceOrAPipeIsRefusedAndLeavesItAlone) {
    startWindow();
    const bool device = testsupport::MakeNullDevice(dir.filePath("null"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600), 0);
    QStringList nodes = {"pipe"};
    if (device) nodes << "null";
    for (const QString& node : nodes) {
        SCOPED_TRACE(node.toStdString());
        const QString out = dir.filePath("drawing-" + node + ".jpg");
        ASSERT_TRUE(testsupport::makeLink(dir.filePath(node), out));
        script.asked.clear();
        script.saveFiles.push_back({true, out, 1});
        script.answers.push_back(platform::Answer::Ok);  // yes, replace it
        w->Savepicture1Click();
        ASSERT_EQ(script.messages().size(), 1);
        EXPECT_TRUE(script.messages()[0].contains(out)) << script.messages()[0].toStdString();
        EXPECT_TRUE(script.messages()[0].contains("not a regular file")) << script.messages()[0].toStdString();
    }
    EXPECT_FALSE(QFileInfo(dir.filePath("pipe")).isFile());
    if (!device) GTEST_SKIP() << "a device node cannot be made here (needs root); the pipe was checked";
    EXPECT_TRUE(testsupport::IsCharacterDevice(dir.filePath("null")));
}

TEST_F(PictureFiles, AResolutionPatchThatCannotBeWrittenRaisesLikeAWrite) {
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.jpg"));
    const QString folder = messageOf([&] { WriteJpegDensity(dir.filePath("folder.jpg"), 72); });
    EXPECT_TRUE(folder.contains(QStringLiteral("it is a folder, not a regular file"))) << folder.toStdString();
    const QString missing = messageOf([&] { WriteJpegDensity(dir.filePath("missing.jpg"), 72); });
    EXPECT_TRUE(missing.contains(QString::fromLocal8Bit(std::strerror(ENOENT)))) << missing.toStdString();
}
