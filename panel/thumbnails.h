// The 31 style thumbnails shown beside the style list, one per style row in list order. Each is
// made the first time it is asked for, by running that style's preview at its default parameters on
// the built-in picture (a style not built yet shows the picture itself), and kept for the session.
//
// Making one pumps events as a preview does, so the window stays live; meanwhile a request for
// another thumbnail gets the plain picture (not kept), and abort() drops the one being made. The
// process-wide random generator is left as it was found, so a thumbnail made while a seeded style
// runs (a preview or a conversion pumping events) does not change that style's strokes.
#pragma once

#include <QImage>
#include <array>

#include "toolkit/context.h"

namespace panel {

class StyleThumbnails {
public:
    static constexpr int kCount = 31;
    static constexpr int kSide = 195;

    explicit StyleThumbnails(toolkit::StyleContext& ctx) : ctx_(ctx) {}

    // Thumbnail k (the style of the k-th non-header list row), 195 x 195; a null image for k
    // outside 0..30.
    const QImage& image(int k);
    bool made(int k) const { return k >= 0 && k < kCount && !cache_[size_t(k)].isNull(); }
    // A thumbnail is being made further up the call stack.
    bool making() const { return running_ != nullptr; }
    // Stops the thumbnail being made; it is made again at its next request.
    void abort();

private:
    QImage make(int styleIndex);
    const QImage& placeholder();

    toolkit::StyleContext& ctx_;
    std::array<QImage, kCount> cache_;
    QImage none_, placeholder_;
    toolkit::RunFlags* running_ = nullptr;
};

// The picture the thumbnails are made from: the program's built-in picture, else the current source.
const toolkit::Bitmap& ThumbnailPicture(toolkit::StyleContext& ctx);

}  // namespace panel
