// Row addresses of a bitmap for loops whose rows run on several threads.
//
// A bitmap shares its pixels until it is first written, and asking for a writable row is what makes
// its copy; that must happen once, on the calling thread, before the rows are handed out. These
// views take the address of the first row up front and compute the others, so the threads only read.
#pragma once

#include <algorithm>
#include <cstdint>

#include "toolkit/bitmap.h"
#include "toolkit/parallel.h"

namespace toolkit {

// Gives a bitmap that shares its pixels a copy of its own, made by rows on the pool for a large
// picture (with everything else the image carries: resolution, offset, colour space, texts), so that
// the first written row does not copy the whole picture on one thread.
// With `keep` false the pixels of the new copy are left as they come (for a caller about to write
// every row whole).
void OwnPixels(Bitmap& b, bool keep = true);

class WritableRows {
public:
    explicit WritableRows(Bitmap& b)
        : base_((OwnPixels(b), b.isEmpty()) ? nullptr : b.scanLine(0)), stride_(b.isEmpty() ? 0 : b.bytesPerLine()) {}
    uint8_t* operator[](int y) const { return base_ + stride_ * y; }

private:
    uint8_t* base_;
    qsizetype stride_;
};

class ReadRows {
public:
    explicit ReadRows(const Bitmap& b)
        : base_(b.isEmpty() ? nullptr : b.scanLine(0)), stride_(b.isEmpty() ? 0 : b.bytesPerLine()) {}
    const uint8_t* operator[](int y) const { return base_ + stride_ * y; }

private:
    const uint8_t* base_;
    qsizetype stride_;
};

}  // namespace toolkit

namespace toolkit {

// Rows per chunk for a loop over the rows of a picture `width` pixels wide: a few chunks per thread, and
// none so small that waking a thread costs more than its rows (about 64 000 pixels at least). Depends
// only on the picture, so the chunks are the same for every thread count.
inline int RowGrain(int rows, int width, int minimumRows = 16) {
    if (FineGrain()) return FineGrainFor(rows);
    const int byWork = width > 0 ? (65536 + width - 1) / width : rows;
    const int g = (rows + 63) / 64;
    return std::max({1, minimumRows, byWork, g});
}

}  // namespace toolkit
