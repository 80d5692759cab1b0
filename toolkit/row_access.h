// Row addresses of a bitmap for loops whose rows run on several threads.
//
// A bitmap shares its pixels until it is first written, and asking for a writable row is what makes
// its copy; that must happen once, on the calling thread, before the rows are handed out. These
// views take the address of the first row up front and compute the others, so the threads only read.
#pragma once

#include <cstdint>

#include "toolkit/bitmap.h"

namespace toolkit {

class WritableRows {
public:
    explicit WritableRows(Bitmap& b)
        : base_(b.isEmpty() ? nullptr : b.scanLine(0)), stride_(b.isEmpty() ? 0 : b.bytesPerLine()) {}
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
