/*
 * Checks the raw picture format in both directions: encoding then decoding gives the same pixels,
 * and truncated or altered bytes give an empty bitmap. Checks that start pictures stored
 * uncompressed as resources are handed out pointing into the resource bytes, while a writer gets
 * its own copy.
 */
#include <gtest/gtest.h>

#include <QResource>
#include <cstring>
#include <vector>

#include "assets/repository.h"
#include "assets/stored.h"

using toolkit::Bitmap;
using toolkit::PixelFormat;

namespace {

// Each byte is (7y + 3i + 1) mod 256, so neighbouring bytes and rows differ and a shifted or
// swapped byte shows. Row 1, byte 2 is 14.
Bitmap numbered(int w, int h, PixelFormat format) {
    Bitmap b(w, h, format);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = b.scanLine(y);
        for (int i = 0; i < w * b.bytesPerPixel(); ++i) row[i] = uint8_t(7 * y + 3 * i + 1);
    }
    return b;
}

bool samePixels(const Bitmap& a, const Bitmap& b) {
    if (a.width() != b.width() || a.height() != b.height() || a.pixelFormat() != b.pixelFormat()) return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.scanLine(y), b.scanLine(y), size_t(a.width()) * size_t(a.bytesPerPixel())) != 0) return false;
    return true;
}

}  // namespace

// Odd widths exercise the row padding; an unaligned copy of the bytes must still decode (as a copy).
TEST(RawPicture, RoundTripsBothFormatsWithPaddedRowsAlignedOrNot) {
    for (const PixelFormat f : {PixelFormat::pf24bit, PixelFormat::pf32bit})
        for (const int w : {1, 5, 6, 7, 8}) {
            SCOPED_TRACE(w);
            const Bitmap original = numbered(w, 3, f);
            const QByteArray raw = assets::EncodeRawPicture(original);
            const auto* data = reinterpret_cast<const uchar*>(raw.constData());
            // Decoded from the encoder's own buffer, the bitmap points straight into it, 16 bytes
            // past the start.
            const Bitmap inPlace = assets::DecodeRawPicture(data, raw.size());
            EXPECT_TRUE(samePixels(inPlace, original));
            EXPECT_EQ(inPlace.image().constBits(), data + 16);

            // Copying the bytes one past the start of a buffer misaligns them. The decoder must
            // then copy the pixels, and its copy starts on a 4-byte boundary.
            std::vector<uchar> shifted(size_t(raw.size()) + 1);
            std::memcpy(shifted.data() + 1, data, size_t(raw.size()));
            const Bitmap copied = assets::DecodeRawPicture(shifted.data() + 1, raw.size());
            EXPECT_TRUE(samePixels(copied, original));
            EXPECT_EQ(reinterpret_cast<uintptr_t>(copied.image().constBits()) % 4, 0u);
        }
}

TEST(RawPicture, RefusesBytesThatAreNotOne) {
    const QByteArray raw = assets::EncodeRawPicture(numbered(5, 4, PixelFormat::pf24bit));
    const auto* data = reinterpret_cast<const uchar*>(raw.constData());
    // Refused inputs: one byte short of the full length, 10 bytes, and a null pointer with length
    // 0. Each gives an empty bitmap.
    EXPECT_TRUE(assets::DecodeRawPicture(data, raw.size() - 1).isEmpty());
    EXPECT_TRUE(assets::DecodeRawPicture(data, 10).isEmpty());
    EXPECT_TRUE(assets::DecodeRawPicture(nullptr, 0).isEmpty());
    QByteArray wrongMagic = raw;
    // Changing byte 0 is enough to fail the check of the leading bytes.
    wrongMagic[0] = 'X';
    EXPECT_TRUE(assets::DecodeRawPicture(reinterpret_cast<const uchar*>(wrongMagic.constData()), raw.size()).isEmpty());
    QByteArray wrongDepth = raw;
    // Byte 12 holds the depth; a value of 2 is refused.
    wrongDepth[12] = 2;
    EXPECT_TRUE(assets::DecodeRawPicture(reinterpret_cast<const uchar*>(wrongDepth.constData()), raw.size()).isEmpty());
}

// The pictures every run takes at start are the program's own bytes, read in place with nothing
// decoded; a writer gets a copy and the next repository still hands out the built-in picture.
TEST(Repository, StartPicturesAreUsedInPlaceAndWritersGetACopy) {
    for (const char* name :
         {"Form1.Image3", "Form1.PencilImage", "Form1.Watercolor_Texture", "Form1.impasto_texture", "Form4ImageList1"}) {
        SCOPED_TRACE(name);
        const QResource resource(QStringLiteral(":/pictures/%1.raw").arg(QLatin1String(name)));
        ASSERT_TRUE(resource.isValid());
        // The bytes can be used in place only because they are stored uncompressed.
        EXPECT_EQ(resource.compressionAlgorithm(), QResource::NoCompression);
        assets::Repository repo;
        const Bitmap& shown = repo.picture(name);
        // The pixels begin 16 bytes into the resource, which means the bitmap uses the resource's
        // bytes directly.
        EXPECT_EQ(shown.image().constBits(), resource.data() + 16);

        const uint8_t before = shown.scanLine(0)[0];
        // Writing through writable() changes what picture() returns from then on, yet leaves the
        // resource byte and a fresh repository unchanged. So the writer was given a copy.
        repo.writable(name)->scanLine(0)[0] = uint8_t(before ^ 0xFF);
        EXPECT_EQ(repo.picture(name).scanLine(0)[0], uint8_t(before ^ 0xFF));
        EXPECT_EQ(resource.data()[16], before);
        EXPECT_EQ(assets::Repository().picture(name).scanLine(0)[0], before);
    }
}
