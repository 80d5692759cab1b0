#include <gtest/gtest.h>

#include <QImage>
#include <cmath>
#include <cstdlib>
#include <jpeglib.h>

#include "pictures/jpeg_split.h"
#include "pictures/picture_formats.h"
#include "toolkit/parallel.h"

using namespace pictures;

namespace {

// Gradients, a fine pattern, hard edges, and a patch of every channel drawn at random (large
// coefficients, long codes and 0xFF bytes in the coded data).
QImage picture(int w, int h) {
    QImage im(w, h, QImage::Format_RGB888);
    uint32_t seed = 4321;
    for (int y = 0; y < h; ++y) {
        uchar* row = im.scanLine(y);
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            const bool patch = x > w / 2 && y > h / 3 && y < h / 2;
            const int v = int(127 + 100 * std::sin(x * 0.7) * std::cos(y * 0.23));
            row[3 * x] = patch ? uint8_t(seed >> 24) : uint8_t((x * 255) / std::max(1, w - 1));
            row[3 * x + 1] = patch ? uint8_t(seed >> 16) : uint8_t(std::clamp(v, 0, 255));
            row[3 * x + 2] = patch ? uint8_t(seed >> 8) : uint8_t(((x / 13 + y / 7) % 2) ? 230 : 20);
        }
    }
    return im;
}

struct Coding {
    int quality = 95;
    int lumaH = 2, lumaV = 2;  // the luma's sampling factors; the chroma's are 1
    bool optimize = false, progressive = false;
    int restartRows = 0;
};

QByteArray encode(const QImage& im, const Coding& k) {
    jpeg_compress_struct c{};
    jpeg_error_mgr e{};
    c.err = jpeg_std_error(&e);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = JDIMENSION(im.width());
    c.image_height = JDIMENSION(im.height());
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, k.quality, TRUE);
    c.comp_info[0].h_samp_factor = k.lumaH;
    c.comp_info[0].v_samp_factor = k.lumaV;
    c.optimize_coding = k.optimize ? TRUE : FALSE;
    c.restart_in_rows = k.restartRows;
    if (k.progressive) jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(im.constScanLine(int(c.next_scanline)));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    QByteArray out(reinterpret_cast<const char*>(buffer), qsizetype(size));
    jpeg_destroy_compress(&c);
    std::free(buffer);
    return out;
}

// The library's decoding of the whole picture on one thread.
QImage whole(const QByteArray& jpeg) {
    toolkit::SetThreadCount(1);
    QImage im = DecodeJpeg(jpeg, true);
    toolkit::SetThreadCount(0);
    return im;
}

}  // namespace

TEST(JpegSplit, StripesGiveTheRowsOfTheWholeDecoding) {
    struct Case {
        int w, h;
        Coding coding;
    };
    // Sampling of 4:2:0, 4:4:4, 4:2:2 and 4:4:0 (the chroma smoothed across the stripes' edges, or not
    // at all), sizes off the units (dummy blocks at the right, a short last row of units), and the
    // finest and a coarse quality.
    for (const Case c : {Case{61, 203, {}}, Case{64, 160, {}}, Case{130, 75, {95, 1, 1}}, Case{47, 121, {100, 2, 1}},
                         Case{33, 170, {90, 1, 2}}, Case{200, 140, {30, 2, 2}}, Case{9, 300, {100, 2, 2}}}) {
        const QByteArray jpeg = encode(picture(c.w, c.h), c.coding);
        const QImage expected = whole(jpeg);
        ASSERT_FALSE(expected.isNull());
        for (const int stripes : {2, 3, 4}) {
            SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << ", quality " << c.coding.quality << ", luma "
                                            << c.coding.lumaH << " x " << c.coding.lumaV << ", " << stripes << " stripes");
            const QImage split = DecodeJpegSplit(jpeg, stripes);
            ASSERT_FALSE(split.isNull());
            EXPECT_EQ(split.format(), QImage::Format_BGR888);
            EXPECT_EQ(split, expected);
        }
    }
}

TEST(JpegSplit, FilesOfOtherKindsAreLeftToTheWholeDecoding) {
    const QImage im = picture(80, 160);
    Coding progressive, restarts;
    progressive.progressive = true;
    restarts.restartRows = 1;
    const QByteArray good = encode(im, Coding{});
    // The coded data cut short, a code that no table has, and too few rows of units for the stripes.
    QByteArray cut = good.left(good.size() / 2);
    cut += "\xFF\xD9";
    QByteArray badCode = good;
    const qsizetype scan = badCode.indexOf("\xFF\xDA");
    ASSERT_GT(scan, 0);
    // Ones longer than any code, as stuffed 0xFF bytes, near the start (where the first stripe's
    // reading begins) and in the middle of the coded data (where another's does).
    QByteArray badLater = good;
    for (const qsizetype at : {scan + 200, (scan + good.size()) / 2}) {
        QByteArray& bad = at == scan + 200 ? badCode : badLater;
        ASSERT_NE(uint8_t(bad[at - 1]), 0xFF);
        for (qsizetype i = at; i < at + 16; i += 2) bad[i] = char(0xFF), bad[i + 1] = 0;
    }
    // A scan header naming tables past the library's four (it checks them only when decoding starts),
    // and a fill byte of 0xFF inside the coded data, which the library's readers take apart.
    QByteArray badTable = good;
    badTable[scan + 6] = char(0xA9);
    QByteArray filled = good;
    filled.insert((scan + good.size()) / 2, "\xFF\xFF\x00", 3);
    for (const QByteArray& jpeg :
         {encode(im, progressive), encode(im, restarts), cut, badCode, badLater, badTable, filled})
        EXPECT_TRUE(DecodeJpegSplit(jpeg, 3).isNull());
    EXPECT_TRUE(DecodeJpegSplit(good, 6).isNull());  // 10 rows of units
    EXPECT_FALSE(DecodeJpegSplit(good, 5).isNull());
    // With tables made for the picture, a stripe's first DC values may need a size its table lacks:
    // then nothing, never other rows.
    Coding optimized;
    optimized.optimize = true;
    const QByteArray own = encode(im, optimized);
    const QImage split = DecodeJpegSplit(own, 3);
    if (!split.isNull()) {
        EXPECT_EQ(split, whole(own));
    }
}
