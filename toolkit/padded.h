// A white-bordered 24-bit work copy of a picture, for the window filters that read past its edges.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>

#include "toolkit/bitmap.h"

namespace toolkit {

class PaddedPicture {
public:
    // pw x ph white pixels with `source` drawn at each offset in turn (later ones over earlier ones,
    // clipped to the buffer). With `biased`, every byte is stored xor 0x80 (for signed compares).
    // Rows are made on the pool.
    PaddedPicture(const Bitmap& source, int pw, int ph, std::initializer_list<std::pair<int, int>> at,
                  bool biased = false);

    int width() const { return w_; }
    int height() const { return h_; }
    size_t stride() const { return size_t(w_) * 3; }
    uint8_t* data() { return data_.get(); }
    const uint8_t* data() const { return data_.get(); }
    uint8_t* row(int y) { return data_.get() + size_t(y) * stride(); }
    const uint8_t* row(int y) const { return data_.get() + size_t(y) * stride(); }

private:
    int w_, h_;
    std::unique_ptr<uint8_t[]> data_;
};

}  // namespace toolkit
