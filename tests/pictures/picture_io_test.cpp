#include <gtest/gtest.h>

#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <QTemporaryDir>
#include <algorithm>

#include "pictures/picture_formats.h"
#include "pictures/picture_io.h"
#include "tests/support/fixtures.h"
#include "toolkit/parallel.h"

using namespace pictures;

TEST(PictureIo, JpegDensityIsReadWithinItsBounds) {
    struct Case {
        int density, expected;
    };
    for (const Case c : {Case{96, 96}, Case{5000, 2400}, Case{1, 300}, Case{72, 72}, Case{71, 300}})
        EXPECT_EQ(JpegDensityFromBytes(fixtures::jpegWithDensity(c.density)), c.expected) << c.density;
    EXPECT_EQ(JpegDensityFromBytes(fixtures::encode(fixtures::sample(8, 8), "png")), 300);
    // A tag near the end of the 50 bytes looked at: the density beyond them counts as zero.
    QByteArray late(45, 'a');
    late += QByteArray("JFIF\0", 5);
    late += QByteArray("\x01\x01\x00\x01\x2c", 5);
    EXPECT_EQ(JpegDensityFromBytes(late), 300);
    EXPECT_EQ(JpegDensityFromBytes(QByteArray()), 300);
}

TEST(PictureIo, WriteJpegDensityPatchesUnitsAndBothDensities) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.jpg"));
    fixtures::write(path, fixtures::jpegWithDensity(1));
    ASSERT_TRUE(WriteJpegDensity(path, 72));
    const QByteArray j = fixtures::read(path);
    const int at = int(j.indexOf(QByteArray("JFIF\0", 5)));
    EXPECT_EQ(j.mid(at + 7, 5), QByteArray("\x01\x00\x48\x00\x48", 5));
    EXPECT_EQ(ReadJpegDensity(path), 72);
    // Without a JFIF header the file stays as it was.
    const QString png = dir.filePath(QStringLiteral("b.jpg"));
    const QByteArray pngBytes = fixtures::encode(fixtures::sample(8, 8), "png");
    fixtures::write(png, pngBytes);
    EXPECT_FALSE(WriteJpegDensity(png, 72));
    EXPECT_EQ(fixtures::read(png), pngBytes);
}

TEST(PictureIo, SavedFormsHaveTheStatedBytes) {
    toolkit::Bitmap b(5, 3);
    b.fill(toolkit::Rgb{10, 20, 30});
    const QByteArray png = EncodePngRgba(b);
    // IHDR: bit depth 8, colour type 6 (red, green, blue, alpha).
    EXPECT_EQ(uint8_t(png[24]), 8);
    EXPECT_EQ(uint8_t(png[25]), 6);
    // The zlib stream of the first IDAT chunk announces a fast level (levels 2..5; we ask for 3).
    const int idat = int(png.indexOf("IDAT"));
    ASSERT_GT(idat, 0);
    EXPECT_EQ(uint8_t(png[idat + 4]) & 0x0F, 8);  // deflate
    EXPECT_EQ(uint8_t(png[idat + 5]) >> 6, 1);
    const QImage back = QImage::fromData(png, "png");
    EXPECT_EQ(back.pixel(4, 2), qRgba(10, 20, 30, 255));

    const QByteArray bmp = EncodeBmp24(b);
    ASSERT_EQ(bmp.size(), 54 + 16 * 3);  // rows of 15 bytes padded to 16
    EXPECT_EQ(bmp.left(2), QByteArray("BM"));
    EXPECT_EQ(uint8_t(bmp[28]), 24);
    EXPECT_EQ(uint8_t(bmp[30]), 0);
    // Blue, green, red of the bottom row first.
    EXPECT_EQ(bmp.mid(54, 3), QByteArray("\x1e\x14\x0a", 3));

    const QByteArray jpeg = EncodeJpeg(b);
    EXPECT_EQ(uint8_t(jpeg[0]), 0xFF);
    EXPECT_EQ(uint8_t(jpeg[1]), 0xD8);
    EXPECT_GE(jpeg.indexOf(QByteArray("JFIF\0", 5)), 0);
    EXPECT_LT(jpeg.indexOf(QByteArray("JFIF\0", 5)), 45);
    EXPECT_GE(jpeg.indexOf(QByteArray("\xFF\xC0", 2)), 0);  // baseline frame
}

TEST(PictureIo, DamagedOrHugePicturesAreRefusedWithAMessage) {
    const QByteArray goodPng = fixtures::encode(fixtures::sample(64, 64), "png");
    QByteArray damagedJpeg = fixtures::encode(fixtures::sample(64, 64), "jpeg", 90);
    for (int i = 2; i < 200 && i < damagedJpeg.size(); ++i) damagedJpeg[i] = char(0x5A);
    struct Case {
        const char* what;
        QByteArray data;
        QByteArray format;
    };
    const Case cases[] = {
        {"zero bytes", QByteArray(), "png"},
        {"truncated png", goodPng.left(goodPng.size() / 2), "png"},
        {"damaged jpeg", damagedJpeg, "jpeg"},
        {"header claims 100000 x 100000", fixtures::pngHeaderOnly(100000, 100000), "png"},
        {"html page", QByteArray("<html>not found</html>"), QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            DecodePicture(c.data, c.format);
            ADD_FAILURE() << "decoded";
        } catch (const PictureError& e) {
            EXPECT_FALSE(QString::fromUtf8(e.what()).isEmpty());
        }
    }
    try {
        DecodePicture(fixtures::pngHeaderOnly(100000, 100000), "png");
    } catch (const PictureError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("100000 x 100000")));
    }
}

TEST(PictureIo, DownloadTypeComesFromTheFirstBytes) {
    struct Case {
        QByteArray head, type;
    };
    const Case cases[] = {{"BMxxx", "bmp"},
                          {"GIF89", "gif"},
                          {"\x89PNG\r", "png"},
                          {QByteArray("\xFF\xD8\xFF", 3), "jpeg"},
                          {"<html", ""},
                          {"B", ""},
                          {"", ""}};
    for (const Case& c : cases) EXPECT_EQ(PictureTypeFromBytes(c.head), c.type) << c.head.toStdString();
}

TEST(PictureIo, TransparentPartsBecomeWhite) {
    QImage img(4, 4, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    img.setPixel(1, 1, qRgba(0, 0, 255, 255));
    const toolkit::Bitmap b = OnWhite(DecodePicture(fixtures::encode(img, "png"), "png"));
    EXPECT_EQ(b.pixelFormat(), toolkit::PixelFormat::pf24bit);
    EXPECT_EQ(toolkit::pixel24(b.scanLine(0), 0), toolkit::kWhite);
    EXPECT_EQ(toolkit::pixel24(b.scanLine(1), 1), (toolkit::Rgb{0, 0, 255}));
}

namespace {

// A picture with edges, gradients and noise, so that every coefficient of the encoder's blocks and
// every step of the decoder's upsampling matter.
toolkit::Bitmap textured(int w, int h, int dotsPerMeter) {
    toolkit::Bitmap b(w, h);
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int n = int(seed >> 27);
            toolkit::setPixel24(b.scanLine(y), x,
                                toolkit::Rgb{uint8_t((x * 255) / std::max(w - 1, 1)), uint8_t(x < w / 2 ? 40 + n : 220 - n),
                                             uint8_t((y * 7 + n) & 255)});
        }
    b.image().setDotsPerMeterX(dotsPerMeter);
    b.image().setDotsPerMeterY(dotsPerMeter);
    return b;
}

QByteArray qtWriterJpeg(const toolkit::Bitmap& b, int quality) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(b.toImage().convertToFormat(QImage::Format_RGB32)));
    return out;
}

}  // namespace

TEST(PictureIo, DirectJpegPathsGiveTheBytesOfTheGeneralOnes) {
    // Pictures of 1024 rows and more are decoded in stripes when there are threads for them.
    toolkit::SetThreadCount(8);
    struct Case {
        int w, h, dotsPerMeter, quality;
    };
    // Sizes off the 16-pixel blocks, and resolutions that the writer gives in inches or centimetres.
    for (const Case c : {Case{37, 23, 2835, 95}, Case{16, 16, 3780, 95}, Case{1, 1, 2835, 95}, Case{61, 33, 5000, 95},
                         Case{40, 17, 11811, 50}, Case{23, 9, 2835, 100}, Case{18, 5, 2835, 150}, Case{9, 30, 2835, -1},
                         Case{12, 12, 2835, 5}, Case{37, 1041, 2835, 95}, Case{48, 1024, 3780, 80}}) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " at " << c.dotsPerMeter << ", quality " << c.quality);
        const toolkit::Bitmap b = textured(c.w, c.h, c.dotsPerMeter);
        const QByteArray jpeg = EncodeJpeg(b, c.quality);
        EXPECT_EQ(jpeg, qtWriterJpeg(b, c.quality));
        const toolkit::Bitmap direct = DecodePictureBitmap(jpeg, "jpeg");
        const QImage general = toolkit::Bitmap::fromImage(DecodePicture(jpeg, "jpeg")).toImage();
        ASSERT_EQ(direct.image().format(), QImage::Format_BGR888);
        EXPECT_EQ(direct.toImage(), general);
    }
    // A picture that carries a colour space or texts is written by the general writer, with them.
    toolkit::Bitmap tagged = textured(20, 10, 2835);
    tagged.image().setText(QStringLiteral("Author"), QStringLiteral("someone"));
    tagged.image().setColorSpace(QColorSpace::SRgb);
    const QByteArray withTags = EncodeJpeg(tagged, 95);
    EXPECT_EQ(withTags, qtWriterJpeg(tagged, 95));
    EXPECT_GE(withTags.indexOf("Author: someone"), 0);
    toolkit::SetThreadCount(0);
}

namespace {

// Bytes of the library's own encoder, which takes the picture whole on one thread.
QByteArray libraryJpeg(const toolkit::Bitmap& b, int quality) {
    toolkit::SetThreadCount(1);
    QByteArray out;
    QString why;
    EXPECT_TRUE(EncodeJpegBgr888(b.image(), quality, out, why)) << why.toStdString();
    toolkit::SetThreadCount(8);
    return out;
}

// Every channel drawn at random over its whole range: large coefficients, long codes and many 0xFF
// bytes in the coded data.
toolkit::Bitmap noise(int w, int h) {
    toolkit::Bitmap b(w, h);
    uint32_t seed = 777;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            toolkit::setPixel24(b.scanLine(y), x, toolkit::Rgb{uint8_t(seed >> 24), uint8_t(seed >> 16), uint8_t(seed >> 8)});
        }
    return b;
}

}  // namespace

TEST(PictureIo, BandedJpegCoderGivesTheLibrarysBytes) {
    toolkit::SetThreadCount(8);
    enum Content { kTextured, kNoise, kFlat };
    struct Case {
        int w, h, quality;
        Content content;
    };
    // Widths and heights on and off the 8- and 16-pixel blocks (dummy blocks at the right and at the
    // bottom), pictures of several bands of 64 rows (predictions carried from band to band), and
    // qualities from the coarsest tables to the finest.
    for (const Case c : {Case{1, 1, 95, kTextured}, Case{8, 8, 95, kNoise}, Case{9, 9, 95, kTextured},
                         Case{17, 15, 95, kNoise}, Case{16, 16, 100, kNoise}, Case{23, 9, 50, kTextured},
                         Case{37, 23, 95, kTextured}, Case{40, 17, 5, kNoise}, Case{24, 40, 95, kTextured},
                         Case{37, 200, 95, kTextured}, Case{201, 131, 100, kNoise}, Case{130, 257, 75, kTextured},
                         Case{33, 70, 95, kFlat}, Case{64, 66, 30, kNoise}}) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << ", quality " << c.quality << ", content " << c.content);
        toolkit::Bitmap b = c.content == kNoise ? noise(c.w, c.h) : textured(c.w, c.h, 2835);
        if (c.content == kFlat) b.image().fill(QColor(200, 30, 90));
        const QByteArray library = libraryJpeg(b, c.quality);
        for (const bool vectors : {true, false}) {
            QByteArray banded;
            ASSERT_TRUE(EncodeJpegBgr888Banded(b.image(), c.quality, banded, vectors));
            EXPECT_EQ(banded, library) << (vectors ? "with" : "without") << " 256-bit vectors";
        }
    }
    // A picture large enough for the banded coder is written through it with threads, as one thread
    // writes it.
    const toolkit::Bitmap large = textured(1100, 1000, 3780);
    EXPECT_EQ(EncodeJpeg(large, 95), libraryJpeg(large, 95));
    toolkit::SetThreadCount(0);
}
