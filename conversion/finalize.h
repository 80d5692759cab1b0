// The finishing step of every full-size conversion: frame and text around the finished result.
#pragma once

#include "toolkit/context.h"

namespace conversion {

// What the finishing step needs of the windows around it. The defaults do nothing, which is what a
// silent run or a test without those windows wants.
class FinishingHost {
public:
    virtual ~FinishingHost() = default;
    virtual void centerImages() {}
    // Stay-on-top tool windows become normal windows for the step, and back again.
    virtual void normaliseTopmost() {}
    virtual void restoreTopmost() {}
    // The white veil and busy strip over the result view while a brush-stroke frame is painted.
    virtual void showFrameBusy(bool /*shown*/) {}
    virtual bool batchVisible() const { return false; }
    // Frame kinds that the frames window draws: 2 realistic, 3 coloured, 4 triptych, 6 custom PNG.
    // Each replaces the result picture; `shadeEdges` darkens the edges of kinds 2 and 3.
    virtual void shadeEdges(toolkit::Bitmap& /*result*/) {}
    virtual void addFrame(toolkit::Bitmap& /*result*/, int /*kind*/) {}
    // The add-text window writes its text onto the result (and stores a history step).
    virtual void addText() {}
    // The collapsed panel's thumbnail click.
    virtual void panelThumbnailClick() {}
};

// Turns the result (ctx.main.Image2) into the picture the user gets: after a stopped run it only closes
// the progress display; otherwise the margin, ring, line and frame of the chosen frame kind, then the
// text, then back to idle (Busy cleared, the panel to be shown again, views re-centred).
void Finalize(toolkit::StyleContext& ctx, FinishingHost& host);

}  // namespace conversion
