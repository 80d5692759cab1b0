#include "pictures/picture_formats.h"

#include <QString>
#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include "pictures/jpeg_bands.h"
#include "pictures/jpeg_split.h"
#include "pictures/picture_io.h"
#include "platform/translated.h"
#include "toolkit/parallel.h"

namespace pictures {

namespace {

// ---------------------------------------------------------------------------------------------
// Reading and refusing

// Bounds-checked reads of the picture bytes. Every read is preceded by has().
class Bytes {
public:
    explicit Bytes(const QByteArray& d) : p_(reinterpret_cast<const uint8_t*>(d.constData())), n_(d.size()) {}
    qint64 size() const { return n_; }
    bool has(qint64 at, qint64 count) const { return at >= 0 && count >= 0 && at <= n_ && count <= n_ - at; }
    const uint8_t* at(qint64 i) const { return p_ + i; }
    uint32_t u8(qint64 i) const { return p_[i]; }
    uint32_t le16(qint64 i) const { return p_[i] | (uint32_t(p_[i + 1]) << 8); }
    uint32_t le32(qint64 i) const { return le16(i) | (le16(i + 2) << 16); }
    uint32_t be16(qint64 i) const { return (uint32_t(p_[i]) << 8) | p_[i + 1]; }
    uint32_t be32(qint64 i) const { return (be16(i) << 16) | be16(i + 2); }

private:
    const uint8_t* p_;
    qint64 n_;
};

[[noreturn]] void unrecognized() { throw PictureError(QString::fromLatin1(kUnrecognizedFormat)); }

[[noreturn]] void damaged(const QString& reason) {
    throw PictureError(platform::Translated("The picture is damaged or incomplete: %1.").arg(reason));
}

[[noreturn]] void endsBeforeLastRow() { damaged(platform::Translated("the file ends before its last row")); }

[[noreturn]] void endsEarly() { damaged(platform::Translated("the file ends before the end of the picture")); }

[[noreturn]] void tooSmall(qint64 bytes, qint64 w, qint64 h) {
    damaged(platform::Translated("%1 bytes cannot hold %2 x %3 pixels").arg(bytes).arg(w).arg(h));
}

// ---------------------------------------------------------------------------------------------
// BMP

constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiAlphaBitfields = 6;

struct BmpLayout {
    int width = 0, height = 0;  // height without its sign
    bool topDown = false;
    uint32_t bpp = 0, compression = kBiRgb;
    qint64 paletteAt = 0;
    int paletteEntry = 4;  // bytes per colour: 3 in the oldest header
    int paletteCount = 0;
    qint64 dataAt = 0;
    qint64 stride = 0;                 // bytes per stored row, uncompressed forms
    std::array<uint32_t, 4> masks{};   // red, green, blue, alpha (alpha only with bit fields)
    bool rle() const { return compression == kBiRle8 || compression == kBiRle4; }
};

BmpLayout bmpLayout(const Bytes& b) {
    if (!b.has(0, 2) || b.u8(0) != 'B' || b.u8(1) != 'M') unrecognized();
    if (!b.has(0, 18)) endsEarly();
    const uint32_t infoSize = b.le32(14);
    static constexpr uint32_t kSizes[] = {12, 40, 52, 56, 64, 108, 124};
    if (std::find(std::begin(kSizes), std::end(kSizes), infoSize) == std::end(kSizes)) unrecognized();
    if (!b.has(14, infoSize)) endsEarly();

    BmpLayout l;
    qint64 w, h;
    uint32_t planes, colorsUsed = 0;
    if (infoSize == 12) {
        w = b.le16(18);
        h = b.le16(20);
        planes = b.le16(22);
        l.bpp = b.le16(24);
        l.paletteEntry = 3;
    } else {
        w = int32_t(b.le32(18));
        h = int32_t(b.le32(22));
        planes = b.le16(26);
        l.bpp = b.le16(28);
        l.compression = b.le32(30);
        colorsUsed = b.le32(46);
    }
    // The OS/2 header numbers its compressions otherwise beyond the two run-length forms.
    if (planes != 1 || (infoSize == 64 && l.compression > kBiRle4)) unrecognized();
    const uint32_t bpp = l.bpp, c = l.compression;
    const bool known = (c == kBiRgb && (bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32)) ||
                       (c == kBiRle8 && bpp == 8) || (c == kBiRle4 && bpp == 4) ||
                       ((c == kBiBitfields || c == kBiAlphaBitfields) && (bpp == 16 || bpp == 32));
    if (!known) unrecognized();
    if (w <= 0 || h == 0 || h == INT_MIN) unrecognized();
    if (h < 0) {
        if (l.rle()) unrecognized();  // run-length pictures are stored bottom-up only
        l.topDown = true;
        h = -h;
    }
    CheckPictureSize(int(w), int(h));
    l.width = int(w);
    l.height = int(h);

    l.paletteAt = 14 + qint64(infoSize);
    if (c == kBiBitfields || c == kBiAlphaBitfields) {
        const int count = (c == kBiAlphaBitfields || infoSize >= 56) ? 4 : 3;
        // After the 40-byte header the masks follow it; the later headers hold them in the same place.
        if (!b.has(54, 4 * count)) endsEarly();
        for (int k = 0; k < count; ++k) l.masks[size_t(k)] = b.le32(54 + 4 * k);
        if (infoSize == 40) l.paletteAt += 4 * count;
    } else if (bpp == 16) {
        l.masks = {0x7C00, 0x03E0, 0x001F, 0};
    } else if (bpp > 8) {
        l.masks = {0xFF0000, 0xFF00, 0xFF, 0};
    }
    if (bpp <= 8) l.paletteCount = (colorsUsed == 0 || colorsUsed > (1u << bpp)) ? int(1u << bpp) : int(colorsUsed);

    // The data offset is trusted when it lies past the headers; many writers leave it 0 otherwise.
    const qint64 offBits = b.le32(10);
    if (offBits >= l.paletteAt) {
        l.dataAt = offBits;
        l.paletteCount = int(std::min<qint64>(l.paletteCount, (offBits - l.paletteAt) / l.paletteEntry));
    } else {
        l.dataAt = l.paletteAt + qint64(l.paletteCount) * l.paletteEntry;
    }
    if (!b.has(l.paletteAt, qint64(l.paletteCount) * l.paletteEntry)) endsEarly();
    l.stride = (qint64(l.width) * bpp + 31) / 32 * 4;
    return l;
}

// Walks a run-length stream, handing each pixel it sets to put(x, rowFromBottom, index). A stream
// ends with its end mark or once its rows are all given; data that stops before either is incomplete.
template <typename Put>
void walkRle(const Bytes& b, const BmpLayout& l, Put&& put) {
    const bool four = l.compression == kBiRle4;
    qint64 pos = l.dataAt, x = 0, y = 0;
    while (y < l.height) {
        if (!b.has(pos, 2)) endsBeforeLastRow();
        const uint32_t count = b.u8(pos), value = b.u8(pos + 1);
        pos += 2;
        if (count > 0) {  // a run of one index, or of two alternating ones in the 4-bit form
            for (qint64 i = 0; i < count && x + i < l.width; ++i)
                put(x + i, y, four ? ((i & 1) ? value & 15 : value >> 4) : value);
            x += count;
        } else if (value == 0) {  // end of the row
            x = 0;
            ++y;
        } else if (value == 1) {  // end of the picture
            return;
        } else if (value == 2) {  // a jump right and up
            if (!b.has(pos, 2)) endsBeforeLastRow();
            x += b.u8(pos);
            y += b.u8(pos + 1);
            pos += 2;
        } else {  // `value` indexes stored as they are, padded to an even number of bytes
            qint64 bytes = four ? (value + 1) / 2 : value;
            bytes += bytes & 1;
            if (!b.has(pos, bytes)) endsBeforeLastRow();
            for (qint64 i = 0; i < value && x + i < l.width; ++i)
                put(x + i, y, four ? ((i & 1) ? b.u8(pos + i / 2) & 15 : b.u8(pos + i / 2) >> 4) : b.u8(pos + i));
            x += value;
            pos += bytes;
        }
    }
}

void checkBmpData(const Bytes& b, const BmpLayout& l) {
    if (l.rle()) {
        walkRle(b, l, [](qint64, qint64, uint32_t) {});
        return;
    }
    const qint64 needed = l.stride * l.height;
    const qint64 held = std::max<qint64>(0, b.size() - l.dataAt);
    if (held >= needed) return;
    if (held * 2 < needed) tooSmall(b.size(), l.width, l.height);
    endsBeforeLastRow();
}

// One colour channel of a bit-field pixel, scaled to 0..255.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint64_t max = 0;
    explicit Channel(uint32_t m) : mask(m) {
        if (!m) return;
        shift = std::countr_zero(m);
        max = (uint64_t(1) << (32 - std::countl_zero(m >> shift))) - 1;
    }
    uint32_t operator()(uint32_t px) const { return max ? uint32_t(uint64_t((px & mask) >> shift) * 255 / max) : 0; }
};

PictureHeader inspectBmp(const Bytes& b) {
    const BmpLayout l = bmpLayout(b);
    checkBmpData(b, l);
    return {"bmp", l.width, l.height};
}

// ---------------------------------------------------------------------------------------------
// JPEG

bool isFrameMarker(uint32_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

PictureHeader inspectJpeg(const Bytes& b) {
    if (!b.has(0, 2) || b.u8(0) != 0xFF || b.u8(1) != 0xD8) unrecognized();
    struct Component {
        uint32_t h, v;
    };
    std::vector<Component> components;
    uint32_t w = 0, h = 0, frame = 0;
    qint64 entropyBytes = 0;
    bool scan = false;
    qint64 pos = 2;
    for (;;) {
        // Bytes before a marker are skipped, as the decoder does with a warning; so are fill bytes.
        while (b.has(pos, 1) && b.u8(pos) != 0xFF) ++pos;
        while (b.has(pos, 1) && b.u8(pos) == 0xFF) ++pos;
        if (!b.has(pos, 1)) endsEarly();
        const uint32_t m = b.u8(pos++);
        if (m == 0xD9) break;                                  // end of the picture
        if (m == 0x00 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue;  // no segment follows
        if (m == 0xD8) unrecognized();
        if (!b.has(pos, 2)) endsEarly();
        const qint64 length = b.be16(pos);
        if (length < 2) unrecognized();
        if (!b.has(pos, length)) endsEarly();
        const qint64 seg = pos + 2, segLength = length - 2;
        pos += length;
        if (isFrameMarker(m)) {
            if (frame || segLength < 6) unrecognized();
            frame = m;
            h = b.be16(seg + 1);
            w = b.be16(seg + 3);
            const uint32_t n = b.u8(seg + 5);
            if (n < 1 || n > 10 || segLength < 6 + 3 * qint64(n)) unrecognized();
            for (uint32_t k = 0; k < n; ++k) {
                const uint32_t s = b.u8(seg + 6 + 3 * k + 1);
                const Component comp{s >> 4, s & 15};
                if (comp.h < 1 || comp.h > 4 || comp.v < 1 || comp.v > 4) unrecognized();
                components.push_back(comp);
            }
            if (w == 0 || h == 0) unrecognized();  // a height given later by a DNL marker is not supported
            CheckPictureSize(int(w), int(h));
        } else if (m == 0xDA) {
            if (!frame) unrecognized();
            // The coded data runs to the next marker that is neither a stuffed zero nor a restart.
            const qint64 start = pos;
            for (;;) {
                const void* ff = b.has(pos, 1) ? std::memchr(b.at(pos), 0xFF, size_t(b.size() - pos)) : nullptr;
                if (!ff) endsEarly();
                pos = static_cast<const uint8_t*>(ff) - b.at(0);
                qint64 q = pos + 1;
                while (b.has(q, 1) && b.u8(q) == 0xFF) ++q;
                if (!b.has(q, 1)) endsEarly();
                const uint32_t next = b.u8(q);
                if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
                    pos = q + 1;
                    continue;
                }
                break;
            }
            entropyBytes += pos - start;
            scan = true;
        }
    }
    if (!frame || !scan) unrecognized();
    // Huffman coding spends at least one code on a block's first coefficient and, in sequential
    // pictures, one more to end it: a file with fewer bits than that for its blocks is far too small.
    // Arithmetic and lossless coding give no such floor.
    const bool arithmetic = frame >= 0xC9, lossless = frame == 0xC3 || frame == 0xC7 || frame == 0xCB || frame == 0xCF;
    if (!arithmetic && !lossless) {
        const bool progressive = frame == 0xC2 || frame == 0xC6;
        uint32_t hmax = 1, vmax = 1;
        for (const Component& c : components) {
            hmax = std::max(hmax, c.h);
            vmax = std::max(vmax, c.v);
        }
        qint64 blocks = 0;
        for (const Component& c : components) {
            const qint64 cw = (qint64(w) * c.h + hmax - 1) / hmax, ch = (qint64(h) * c.v + vmax - 1) / vmax;
            blocks += ((cw + 7) / 8) * ((ch + 7) / 8);
        }
        if (entropyBytes * 8 < blocks * (progressive ? 1 : 2)) tooSmall(b.size(), w, h);
    }
    return {"jpeg", int(w), int(h)};
}

// ---------------------------------------------------------------------------------------------
// PNG

PictureHeader inspectPng(const Bytes& b) {
    static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (!b.has(0, 8) || std::memcmp(b.at(0), kSignature, 8) != 0) unrecognized();
    if (!b.has(8, 25)) endsEarly();
    if (b.be32(8) != 13 || std::memcmp(b.at(12), "IHDR", 4) != 0) unrecognized();
    const uint32_t w = b.be32(16), h = b.be32(20), depth = b.u8(24), type = b.u8(25);
    if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu) unrecognized();
    int channels = 0;
    switch (type) {
        case 0: channels = (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16) ? 1 : 0; break;
        case 3: channels = (depth == 1 || depth == 2 || depth == 4 || depth == 8) ? 1 : 0; break;
        case 2: channels = (depth == 8 || depth == 16) ? 3 : 0; break;
        case 4: channels = (depth == 8 || depth == 16) ? 2 : 0; break;
        case 6: channels = (depth == 8 || depth == 16) ? 4 : 0; break;
        default: break;
    }
    if (!channels) unrecognized();
    CheckPictureSize(int(w), int(h));
    qint64 pos = 33, idat = 0;
    for (bool end = false; !end;) {
        if (!b.has(pos, 8)) endsEarly();
        const qint64 length = b.be32(pos);
        if (length > 0x7FFFFFFF) unrecognized();
        if (!b.has(pos, 12 + length)) endsEarly();
        if (std::memcmp(b.at(pos + 4), "IDAT", 4) == 0) idat += length;
        end = std::memcmp(b.at(pos + 4), "IEND", 4) == 0;
        pos += 12 + length;
    }
    if (idat == 0) unrecognized();
    // Deflate writes at most 258 bytes for two bits, so the rows cannot shrink beyond 1/1032.
    const qint64 rows = qint64(h) * (1 + (qint64(w) * channels * depth + 7) / 8);
    if (idat * 1032 < rows) tooSmall(b.size(), w, h);
    return {"png", int(w), int(h)};
}

// ---------------------------------------------------------------------------------------------
// GIF

qint64 skipSubBlocks(const Bytes& b, qint64 pos) {
    for (;;) {
        if (!b.has(pos, 1)) endsEarly();
        const qint64 size = b.u8(pos++);
        if (size == 0) return pos;
        if (!b.has(pos, size)) endsEarly();
        pos += size;
    }
}

// Follows the LZW codes of one frame, keeping only the length of each table entry, and checks that they
// give every pixel of the frame. Returns the position after the frame's data.
qint64 checkLzwPixels(const Bytes& b, qint64 pos, uint32_t minCodeSize, qint64 pixelsNeeded) {
    if (minCodeSize < 1 || minCodeSize > 11) unrecognized();
    const uint32_t clear = 1u << minCodeSize, stop = clear + 1;
    std::array<uint16_t, 4096> length{};
    auto lengthOf = [&](uint32_t code) -> uint32_t { return code < clear ? 1 : length[code]; };
    uint32_t codeSize = minCodeSize + 1, next = clear + 2, bitCount = 0;
    int64_t prev = -1;
    uint64_t bits = 0;
    qint64 pixels = 0;
    bool done = pixelsNeeded == 0;
    for (;;) {
        if (!b.has(pos, 1)) endsEarly();
        const qint64 size = b.u8(pos++);
        if (size == 0) break;
        if (!b.has(pos, size)) endsEarly();
        for (qint64 i = 0; i < size && !done; ++i) {
            bits |= uint64_t(b.u8(pos + i)) << bitCount;
            bitCount += 8;
            while (!done && bitCount >= codeSize) {
                const uint32_t code = uint32_t(bits & ((1u << codeSize) - 1));
                bits >>= codeSize;
                bitCount -= codeSize;
                if (code == clear) {
                    codeSize = minCodeSize + 1;
                    next = clear + 2;
                    prev = -1;
                    continue;
                }
                if (code == stop) {
                    done = true;
                    break;
                }
                uint32_t n;
                if (code < clear || (code > stop && code < next))
                    n = lengthOf(code);
                else if (code == next && prev >= 0)
                    n = lengthOf(uint32_t(prev)) + 1;
                else
                    damaged(platform::Translated("its pixel data is broken"));
                if (prev >= 0 && next < 4096) {
                    length[next] = uint16_t(lengthOf(uint32_t(prev)) + 1);
                    if (++next == (1u << codeSize) && codeSize < 12) ++codeSize;
                }
                prev = code;
                pixels += n;
                if (pixels >= pixelsNeeded) done = true;
            }
        }
        pos += size;
    }
    if (pixels < pixelsNeeded) endsBeforeLastRow();
    return pos;
}

PictureHeader inspectGif(const Bytes& b) {
    if (!b.has(0, 6) || (std::memcmp(b.at(0), "GIF87a", 6) != 0 && std::memcmp(b.at(0), "GIF89a", 6) != 0))
        unrecognized();
    if (!b.has(6, 7)) endsEarly();
    const uint32_t w = b.le16(6), h = b.le16(8), flags = b.u8(10);
    if (w == 0 || h == 0) unrecognized();
    CheckPictureSize(int(w), int(h));
    qint64 pos = 13;
    if (flags & 0x80) pos += 3 << ((flags & 7) + 1);
    bool frame = false;
    for (;;) {
        if (!b.has(pos, 1)) endsEarly();
        const uint32_t kind = b.u8(pos++);
        if (kind == 0x3B) break;  // the trailer
        if (kind == 0x21) {       // an extension: its label, then sub-blocks
            if (!b.has(pos, 1)) endsEarly();
            pos = skipSubBlocks(b, pos + 1);
        } else if (kind == 0x2C) {  // a frame
            if (!b.has(pos, 9)) endsEarly();
            const uint32_t fw = b.le16(pos + 4), fh = b.le16(pos + 6), fflags = b.u8(pos + 8);
            pos += 9;
            if (fflags & 0x80) pos += 3 << ((fflags & 7) + 1);
            if (!b.has(pos, 1)) endsEarly();
            const uint32_t minCodeSize = b.u8(pos++);
            if (!frame) {  // only the first frame is shown
                if (fw && fh) CheckPictureSize(int(fw), int(fh));
                pos = checkLzwPixels(b, pos, minCodeSize, qint64(fw) * fh);
                frame = true;
            } else {
                pos = skipSubBlocks(b, pos);
            }
        } else if (frame) {
            break;  // bytes after the first frame that are no block: the frame itself is whole
        } else {
            unrecognized();
        }
    }
    if (!frame) unrecognized();
    return {"gif", int(w), int(h)};
}

// ---------------------------------------------------------------------------------------------
// JPEG decoding

struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    bool shortData = false;
    char message[JMSG_LENGTH_MAX] = {};
};

void jpegError(j_common_ptr info) {
    auto* e = reinterpret_cast<JpegErrors*>(info->err);
    (*info->err->format_message)(info, e->message);
    std::longjmp(e->jump, 1);
}

// Warnings are the decoder's way of saying that it made up data: the two that mean the data stopped
// before the last row end the decoding; the others (stray bytes between segments) are let pass.
void jpegMessage(j_common_ptr info, int level) {
    auto* e = reinterpret_cast<JpegErrors*>(info->err);
    if (level >= 0) return;
    if (info->err->msg_code == JWRN_HIT_MARKER || info->err->msg_code == JWRN_JPEG_EOF) {
        e->shortData = true;
        std::longjmp(e->jump, 1);
    }
    ++info->err->num_warnings;
}

// Sends the decoder's errors and warnings to `errors`; the caller's setjmp on its jump catches them.
void armDecoder(jpeg_decompress_struct* info, JpegErrors* errors) {
    info->err = jpeg_std_error(&errors->manager);
    errors->manager.error_exit = jpegError;
    errors->manager.emit_message = jpegMessage;
}

// Creates the decoder over the bytes and reads their header. An error jumps to the caller's setjmp, so
// this frame holds nothing with a destructor.
void openDecoder(jpeg_decompress_struct* info, const QByteArray* data) {
    jpeg_create_decompress(info);
    jpeg_mem_src(info, reinterpret_cast<const unsigned char*>(data->constData()), static_cast<unsigned long>(data->size()));
    jpeg_read_header(info, TRUE);
}

// libjpeg reports errors by a long jump, so this frame holds nothing with a destructor: the picture
// lives in the caller, and is given its size before the first row is decoded.
bool runJpeg(jpeg_decompress_struct* info, JpegErrors* errors, const QByteArray* data, QImage* image, bool bgr24) {
    armDecoder(info, errors);
    if (setjmp(errors->jump)) {
        jpeg_destroy_decompress(info);
        return false;
    }
    openDecoder(info, data);
    const bool cmyk = info->jpeg_color_space == JCS_CMYK || info->jpeg_color_space == JCS_YCCK;
    // BGRX is the byte order of QImage's RGB32, BGR that of BGR888; the decoder's colour conversion gives
    // the same values in either.
    const bool to24 = bgr24 && !cmyk;
    info->out_color_space = cmyk ? JCS_CMYK : to24 ? JCS_EXT_BGR : JCS_EXT_BGRX;
    jpeg_start_decompress(info);
    *image = QImage(int(info->output_width), int(info->output_height), to24 ? QImage::Format_BGR888 : QImage::Format_RGB32);
    if (image->isNull()) {
        jpeg_destroy_decompress(info);
        return false;
    }
    JSAMPARRAY buffer = cmyk ? (*info->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(info), JPOOL_IMAGE,
                                                           info->output_width * 4, 1)
                             : nullptr;
    while (info->output_scanline < info->output_height) {
        const int y = int(info->output_scanline);
        if (!cmyk) {
            JSAMPROW row = image->scanLine(y);
            jpeg_read_scanlines(info, &row, 1);
            continue;
        }
        jpeg_read_scanlines(info, buffer, 1);
        // Stored inverted, as the common writers of CMYK pictures do.
        const JSAMPLE* in = buffer[0];
        QRgb* out = reinterpret_cast<QRgb*>(image->scanLine(y));
        for (JDIMENSION x = 0; x < info->output_width; ++x, in += 4)
            out[x] = qRgb(in[3] * in[0] / 255, in[3] * in[1] / 255, in[3] * in[2] / 255);
    }
    jpeg_finish_decompress(info);
    jpeg_destroy_decompress(info);
    return true;
}

// ---------------------------------------------------------------------------------------------
// JPEG encoding


// The encoder's output grows in one byte array; a failed allocation ends the encoding by the error
// handler's long jump, never by an exception through the library.
struct JpegSink {
    jpeg_destination_mgr manager;
    QByteArray* out;
};

bool growSink(j_compress_ptr info, qsizetype used, qsizetype wanted) {
    auto* sink = reinterpret_cast<JpegSink*>(info->dest);
    try {
        sink->out->resize(wanted);
    } catch (...) {
        return false;
    }
    sink->manager.next_output_byte = reinterpret_cast<JOCTET*>(sink->out->data()) + used;
    sink->manager.free_in_buffer = size_t(wanted - used);
    return true;
}

void sinkInit(j_compress_ptr info) {
    const qsizetype guess = qsizetype(info->image_width) * info->image_height / 4 + 65536;
    if (!growSink(info, 0, guess)) ERREXIT(info, JERR_OUT_OF_MEMORY);
}

boolean sinkFull(j_compress_ptr info) {
    const qsizetype used = reinterpret_cast<JpegSink*>(info->dest)->out->size();
    if (!growSink(info, used, used * 2)) ERREXIT(info, JERR_OUT_OF_MEMORY);
    return TRUE;
}

void sinkTerm(j_compress_ptr info) {
    auto* sink = reinterpret_cast<JpegSink*>(info->dest);
    sink->out->resize(sink->out->size() - qsizetype(sink->manager.free_in_buffer));
}

struct JpegDensity {
    UINT8 unit = 1;
    UINT16 x = 72, y = 72;
};

// The JFIF resolution fields of an image as Qt's own JPEG writer fills them: dots per inch when the
// image's dots per metre come closer to whole inches than to whole centimetres, else dots per cm.
JpegDensity jfifDensity(const QImage& image) {
    const int mx = image.dotsPerMeterX(), my = image.dotsPerMeterY();
    const qreal diffInch = qAbs(mx * 2.54 / 100. - qRound(mx * 2.54 / 100.)) + qAbs(my * 2.54 / 100. - qRound(my * 2.54 / 100.));
    const qreal diffCm = (qAbs(mx / 100. - qRound(mx / 100.)) + qAbs(my / 100. - qRound(my / 100.))) * 2.54;
    JpegDensity d;
    if (diffInch < diffCm) {
        d.unit = 1;
        d.x = UINT16(qRound(mx * 2.54 / 100.));
        d.y = UINT16(qRound(my * 2.54 / 100.));
    } else {
        d.unit = 2;
        d.x = UINT16((mx + 50) / 100);
        d.y = UINT16((my + 50) / 100);
    }
    return d;
}

// libjpeg reports errors by a long jump, so this frame holds nothing with a destructor. The rows go to
// the encoder as they are, several at a time.
bool runJpegEncoder(jpeg_compress_struct* info, JpegErrors* errors, JpegSink* sink, const QImage* image,
                    int quality, JpegDensity density) {
    info->err = jpeg_std_error(&errors->manager);
    errors->manager.error_exit = jpegError;
    if (setjmp(errors->jump)) {
        jpeg_destroy_compress(info);
        return false;
    }
    jpeg_create_compress(info);
    sink->manager.init_destination = sinkInit;
    sink->manager.empty_output_buffer = sinkFull;
    sink->manager.term_destination = sinkTerm;
    info->dest = &sink->manager;
    info->image_width = JDIMENSION(image->width());
    info->image_height = JDIMENSION(image->height());
    info->input_components = 3;
    info->in_color_space = JCS_RGB;
    jpeg_set_defaults(info);
    info->in_color_space = JCS_EXT_BGR;  // after the defaults, which are those of RGB input
    info->density_unit = density.unit;
    info->X_density = density.x;
    info->Y_density = density.y;
    jpeg_set_quality(info, quality, TRUE);
    jpeg_start_compress(info, TRUE);
    constexpr int kBatch = 16;
    JSAMPROW rows[kBatch];
    while (info->next_scanline < info->image_height) {
        const int y = int(info->next_scanline);
        const int n = std::min(kBatch, int(info->image_height) - y);
        for (int k = 0; k < n; ++k) rows[k] = const_cast<JSAMPROW>(image->constScanLine(y + k));
        jpeg_write_scanlines(info, rows, JDIMENSION(n));
    }
    jpeg_finish_compress(info);
    jpeg_destroy_compress(info);
    return true;
}

// Whether the picture is a baseline YCbCr JPEG with three components. Like runJpeg, this frame holds
// nothing with a destructor.
bool probeJpeg(jpeg_decompress_struct* info, JpegErrors* errors, const QByteArray* data, bool* suitable) {
    armDecoder(info, errors);
    if (setjmp(errors->jump)) {
        jpeg_destroy_decompress(info);
        return false;
    }
    openDecoder(info, data);
    *suitable = !info->progressive_mode && !info->arith_code && info->jpeg_color_space == JCS_YCbCr &&
                info->num_components == 3;
    jpeg_destroy_decompress(info);
    return true;
}

// Rows [first, last) of a baseline JPEG straight into 24-bit rows: the rows above are skipped, which
// still reads their coded data but leaves out the transform and colour steps. Like runJpeg, this frame
// holds nothing with a destructor; false on any error or warning that ends the decoding.
bool runJpegStripe(jpeg_decompress_struct* info, JpegErrors* errors, const QByteArray* data, uchar* base,
                   qsizetype stride, int first, int last) {
    armDecoder(info, errors);
    if (setjmp(errors->jump)) {
        jpeg_destroy_decompress(info);
        return false;
    }
    openDecoder(info, data);
    info->out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(info);
    if (first > 0 && jpeg_skip_scanlines(info, JDIMENSION(first)) != JDIMENSION(first)) {
        jpeg_destroy_decompress(info);
        return false;
    }
    while (int(info->output_scanline) < last) {
        JSAMPROW row = base + stride * qsizetype(info->output_scanline);
        jpeg_read_scanlines(info, &row, 1);
    }
    // The last stripe reads to the end of the data, as the decoding of the whole picture does.
    if (last == int(info->output_height)) jpeg_finish_decompress(info);
    jpeg_destroy_decompress(info);
    return true;
}

// A large baseline colour JPEG in stripes of rows on the pool, each decoded by a decoder of its own.
// Null when the picture is not of that kind or a stripe fails: the caller then decodes it whole, which
// reports a failure as it should.
QImage decodeJpegStripes(const QByteArray& data, const PictureHeader& header) {
    // Best, each stripe reads only its own coded data (see jpeg_split.h).
    if (toolkit::ThreadCount() >= 2 && qint64(header.width) * header.height >= (1 << 19)) {
        try {
            QImage split = DecodeJpegSplit(data, std::min(toolkit::ThreadCount(), 16));
            if (!split.isNull()) return split;
        } catch (const std::bad_alloc&) {
            // Its tables of units and the stripes' files did not fit: the stripes below need less.
        }
    }
    constexpr int kStripes = 4;  // every stripe re-reads the coded data above it: more gain little
    constexpr int kMinStripeRows = 256;
    if (header.height < kStripes * kMinStripeRows || toolkit::ThreadCount() < 2) return QImage();
    {
        jpeg_decompress_struct info{};
        JpegErrors errors;
        bool suitable = false;
        if (!probeJpeg(&info, &errors, &data, &suitable) || !suitable) return QImage();
    }
    QImage image(header.width, header.height, QImage::Format_BGR888);
    if (image.isNull()) return QImage();
    uchar* base = image.bits();
    const qsizetype stride = image.bytesPerLine();
    // Stripes start on whole rows of 16, the tallest row of blocks.
    const int step = (header.height / kStripes + 15) / 16 * 16;
    std::array<bool, kStripes> ok{};
    toolkit::ParallelFor(0, kStripes, 1, [&](int k0, int k1) {
        for (int k = k0; k < k1; ++k) {
            const int first = std::min(k * step, header.height);
            const int last = k + 1 == kStripes ? header.height : std::min((k + 1) * step, header.height);
            jpeg_decompress_struct info{};
            JpegErrors errors;
            ok[size_t(k)] = first >= last || runJpegStripe(&info, &errors, &data, base, stride, first, last);
        }
    });
    for (const bool b : ok)
        if (!b) return QImage();
    return image;
}

// The tables and the bytes before the coded data that the encoder writes for a picture of this size,
// taken from its file of a small picture with the same settings: only the frame header's size differs.
// False unless that file is a baseline one of the layout the banded coder follows.
bool codingTables(int width, int height, int quality, JpegDensity density, JpegCodingTables& t) {
    QImage small(16, 16, QImage::Format_BGR888);
    small.fill(0);
    QByteArray file;
    {
        jpeg_compress_struct info{};
        JpegErrors errors;
        JpegSink sink{};
        sink.out = &file;
        if (!runJpegEncoder(&info, &errors, &sink, &small, quality, density)) return false;
    }
    const Bytes b(file);
    bool frame = false, luma[2] = {}, chroma[2] = {}, quant[2] = {};
    qint64 pos = 2;
    for (;;) {
        if (!b.has(pos, 4) || b.u8(pos) != 0xFF) return false;
        const uint32_t m = b.u8(pos + 1);
        const qint64 length = b.be16(pos + 2), seg = pos + 4, end = pos + 2 + length;
        if (length < 2 || !b.has(pos + 2, length)) return false;
        if (m == 0xDB) {  // quantisation tables, 8-bit, in zig-zag order
            for (qint64 q = seg; q < end; q += 65) {
                const uint32_t id = b.u8(q);
                if (id > 1 || q + 65 > end) return false;
                for (int k = 0; k < 64; ++k) t.quant[id][size_t(kJpegZigzag[k])] = uint16_t(b.u8(q + 1 + k));
                quant[id] = true;
            }
        } else if (m == 0xC4) {
            for (qint64 q = seg; q < end;) {
                const uint32_t id = b.u8(q);
                if ((id & 0x0F) > 1 || (id >> 4) > 1 || q + 17 > end) return false;
                JpegCodingTables::Huffman& h = (id >> 4) ? t.ac[id & 15] : t.dc[id & 15];
                int count = 0;
                for (int l = 1; l <= 16; ++l) count += int(h.counts[size_t(l)] = uint8_t(b.u8(q + l)));
                if (count > 256 || q + 17 + count > end) return false;
                for (int k = 0; k < count; ++k) h.symbols[size_t(k)] = uint8_t(b.u8(q + 17 + k));
                ((id >> 4) ? chroma : luma)[id & 15] = true;
                q += 17 + count;
            }
        } else if (m == 0xC0) {
            static const uint8_t kFrame[] = {8, 0, 16, 0, 16, 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
            if (length != 2 + sizeof kFrame || std::memcmp(b.at(seg), kFrame, sizeof kFrame) != 0) return false;
            frame = true;
            file[seg + 1] = char(height >> 8);
            file[seg + 2] = char(height & 0xFF);
            file[seg + 3] = char(width >> 8);
            file[seg + 4] = char(width & 0xFF);
        } else if (m == 0xDA) {
            static const uint8_t kScan[] = {3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0};
            if (length != 2 + sizeof kScan || std::memcmp(b.at(seg), kScan, sizeof kScan) != 0) return false;
            if (!frame || !quant[0] || !quant[1] || !luma[0] || !luma[1] || !chroma[0] || !chroma[1]) return false;
            t.header = file.left(end);
            return true;
        } else if (m != 0xE0) {
            return false;  // restart intervals or anything else this coder does not write
        }
        pos = end;
    }
}

bool encodeBanded(const QImage& image, int quality, QByteArray& out, bool vectors = true) {
    JpegCodingTables tables;
    return codingTables(image.width(), image.height(), quality, jfifDensity(image), tables) &&
           EncodeJpegBands(image, tables, out, vectors);
}

}  // namespace

bool EncodeJpegBgr888Banded(const QImage& image, int quality, QByteArray& out, bool vectors) {
    if (image.format() != QImage::Format_BGR888 || image.isNull()) return false;
    return encodeBanded(image, quality >= 0 ? std::min(quality, 100) : 75, out, vectors);
}

bool EncodeJpegBgr888(const QImage& image, int quality, QByteArray& out, QString& why) {
    if (image.format() != QImage::Format_BGR888 || image.isNull()) return false;
    const int q = quality >= 0 ? std::min(quality, 100) : 75;
    // Large pictures are coded in bands on the pool when there are threads for them.
    if (toolkit::ThreadCount() >= 2 && image.height() >= 256 && qint64(image.width()) * image.height() >= (1 << 20)) {
        try {
            if (encodeBanded(image, q, out)) return true;
        } catch (const std::bad_alloc&) {
            // The bands' bits are held until they are joined; the library's encoder needs less.
        }
        out.clear();
    }
    jpeg_compress_struct info{};
    JpegErrors errors;
    JpegSink sink{};
    sink.out = &out;
    if (runJpegEncoder(&info, &errors, &sink, &image, q, jfifDensity(image))) return true;
    out.clear();
    why = QString::fromLocal8Bit(errors.message);
    return false;
}

PictureHeader InspectPicture(const QByteArray& data, const QByteArray& format) {
    if (data.isEmpty()) unrecognized();
    const QByteArray type = format.isEmpty() ? PictureTypeFromBytes(data) : format;
    const Bytes b(data);
    if (type == "bmp") return inspectBmp(b);
    if (type == "jpeg") return inspectJpeg(b);
    if (type == "png") return inspectPng(b);
    if (type == "gif") return inspectGif(b);
    unrecognized();
}

QImage DecodeJpeg(const QByteArray& data, bool bgr24) {
    const PictureHeader header = inspectJpeg(Bytes(data));
    if (bgr24) {
        QImage striped = decodeJpegStripes(data, header);
        if (!striped.isNull()) return striped;
    }
    jpeg_decompress_struct info{};
    JpegErrors errors;
    QImage image;
    if (!runJpeg(&info, &errors, &data, &image, bgr24)) {
        if (errors.shortData) endsBeforeLastRow();
        if (image.isNull() && errors.message[0] == '\0')
            throw PictureError(platform::Translated("There is not enough memory to open the picture."));
        damaged(QString::fromLocal8Bit(errors.message));
    }
    if (image.size() != QSize(header.width, header.height)) unrecognized();
    return image;
}

QImage DecodeBmp(const QByteArray& data) {
    const Bytes b(data);
    const BmpLayout l = bmpLayout(b);
    checkBmpData(b, l);

    std::array<QRgb, 256> palette;
    palette.fill(qRgb(0, 0, 0));  // indexes past a short colour table are black
    for (int i = 0; i < l.paletteCount; ++i) {
        const qint64 at = l.paletteAt + qint64(i) * l.paletteEntry;
        palette[size_t(i)] = qRgb(int(b.u8(at + 2)), int(b.u8(at + 1)), int(b.u8(at)));
    }
    const bool alpha = l.masks[3] != 0;
    QImage image(l.width, l.height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull()) throw PictureError(platform::Translated("There is not enough memory to open the picture."));
    auto row = [&](qint64 fromBottom) { return reinterpret_cast<QRgb*>(image.scanLine(int(l.height - 1 - fromBottom))); };

    if (l.rle()) {
        image.fill(palette[0]);
        walkRle(b, l, [&](qint64 x, qint64 y, uint32_t index) { row(y)[x] = palette[index]; });
        return image;
    }

    const Channel red(l.masks[0]), green(l.masks[1]), blue(l.masks[2]), alphaOf(l.masks[3]);
    bool anyAlpha = false;
    for (qint64 r = 0; r < l.height; ++r) {
        const uint8_t* src = b.at(l.dataAt + r * l.stride);
        QRgb* dst = l.topDown ? reinterpret_cast<QRgb*>(image.scanLine(int(r))) : row(r);
        for (qint64 x = 0; x < l.width; ++x) {
            switch (l.bpp) {
                case 1: dst[x] = palette[(src[x / 8] >> (7 - x % 8)) & 1]; break;
                case 4: dst[x] = palette[(x & 1) ? src[x / 2] & 15 : src[x / 2] >> 4]; break;
                case 8: dst[x] = palette[src[x]]; break;
                case 24: dst[x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]); break;
                default: {
                    const uint8_t* p = src + x * (l.bpp / 8);
                    const uint32_t px = l.bpp == 16 ? uint32_t(p[0] | (p[1] << 8))
                                                    : uint32_t(p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24));
                    const uint32_t a = alpha ? alphaOf(px) : 255;
                    anyAlpha = anyAlpha || a != 0;
                    dst[x] = qRgba(int(red(px)), int(green(px)), int(blue(px)), int(a));
                }
            }
        }
    }
    // A picture whose alpha is zero everywhere was written by a program that does not fill it in.
    if (alpha && !anyAlpha) {
        for (int y = 0; y < l.height; ++y) {
            QRgb* p = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < l.width; ++x) p[x] |= 0xFF000000u;
        }
        image.reinterpretAsFormat(QImage::Format_RGB32);
    }
    return image;
}

}  // namespace pictures
