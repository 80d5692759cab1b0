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
    static constexpr int kCount = 31;           // one per style row of the list
    static constexpr int kImageListCount = 33;  // the pop-up's image list; the last two are spare
    static constexpr int kSide = 195;

    explicit StyleThumbnails(toolkit::StyleContext& ctx) : ctx_(ctx) {}

    // Thumbnail k (the style of the k-th non-header list row), 195 x 195; images 31 and 32, which no
    // row shows, are the plain picture; a null image for any other k.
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

// The pop-up's fade-in, as its Timer1 and blend value run it: shown, it stays transparent for 750 ms,
// then its blend value rises by 5 every 30 ms until it is above 224 (225, after 45 steps) and the timer
// stops. Hidden, it goes back to transparent with the 750 ms delay.
struct PopupFade {
    static constexpr int kDelay = 750;
    static constexpr int kStep = 30;
    int blend = 0;
    int interval = kDelay;
    bool running = false;

    void FormShow() { running = true; }
    void Timer1Timer() {
        if (blend <= 224) {
            interval = kStep;
            blend += 5;
        } else {
            interval = kDelay;
            running = false;
        }
    }
    void FormHide() {
        running = false;
        interval = kDelay;
        blend = 0;
    }
};

// The picture the thumbnails are made from: the program's built-in picture, else the current source.
const toolkit::Bitmap& ThumbnailPicture(toolkit::StyleContext& ctx);

}  // namespace panel
