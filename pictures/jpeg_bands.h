// A baseline JPEG coder that works on bands of 64 rows (four rows of 16 x 16 blocks): each band's colour
// conversion, subsampling, transform, quantisation and Huffman coding run on the pool, and the coded
// bits of the bands are joined in order. It follows the one-pass encoder of the JPEG library step for
// step (the same integer arithmetic, edge padding and dummy blocks), so the file is the same byte for
// byte; the tables and the bytes before the coded data are the library's own, handed in.
#pragma once

#include <QByteArray>
#include <QImage>
#include <array>
#include <cstdint>

namespace pictures {

// Natural (row-major) position of each coefficient in zig-zag order, the order of the file's tables
// and of a block's coded coefficients.
inline constexpr int kJpegZigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                        12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                        35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                        58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

struct JpegCodingTables {
    // Everything before the coded data (start, JFIF, tables, frame and scan headers), for this size.
    QByteArray header;
    // Quantisation values in natural (row-major) order: 0 for luma, 1 for chroma.
    std::array<std::array<uint16_t, 64>, 2> quant{};
    // Huffman tables as the file lists them: code counts by length 1..16, then the symbols.
    struct Huffman {
        std::array<uint8_t, 17> counts{};
        std::array<uint8_t, 256> symbols{};
    };
    std::array<Huffman, 2> dc{}, ac{};
};

// The picture (Format_BGR888) coded with 2x2 subsampled chroma, luma table 0 and chroma table 1,
// appended to `tables.header` in `out`. False, with `out` unspecified, when a table cannot code a
// block (the library would fail there too). Without `vectors` the plain code that processors without
// 256-bit vectors take is used.
bool EncodeJpegBands(const QImage& image, const JpegCodingTables& tables, QByteArray& out, bool vectors = true);

}  // namespace pictures
