// The 31 style thumbnails shown beside the style list, one per style row in list order. Each is
// made the first time it is asked for, by running that style's preview at its default parameters on
// the built-in picture (a style not built yet shows the picture itself), and kept for the session.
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

private:
    QImage make(int styleIndex);

    toolkit::StyleContext& ctx_;
    std::array<QImage, kCount> cache_;
    QImage none_;
};

// The picture the thumbnails are made from: the program's built-in picture, else the current source.
const toolkit::Bitmap& ThumbnailPicture(toolkit::StyleContext& ctx);

}  // namespace panel
