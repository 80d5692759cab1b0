// The frame renderers: picture frames and coloured frames (kinds 2 and 3), stretched until their light
// opening fits the picture, and custom frames with a transparent hole (kind 6), laid over it.
#pragma once

#include <QString>

#include "pictures/picture_limits.h"
#include "toolkit/context.h"

namespace conversion {

// The frame kinds: simple, lined, realistic, coloured, triptych, brush strokes, custom; and the largest
// margin and spacing the frames window takes.
inline constexpr int kFrameKinds = 7;
inline constexpr int kMaxMargin = 5000;
inline constexpr int kMaxSpacing = 500;

// Light by the frame scan's test: the colour value 0x00BBGGRR of a 24-bit pixel (blue, green, red
// bytes) is at least 13824000 ($D2F000), in effect blue above 210.
inline constexpr int kLightColourValue = 13824000;
inline bool IsLightFramePixel(const uint8_t* bgr) {
    return (int(bgr[0]) << 16 | int(bgr[1]) << 8 | int(bgr[2])) >= kLightColourValue;
}

// The opening of a frame picture, scanned from the quarter points of the middle row and column: L the
// leftmost light column of the light run through x = W div 4 (0 when that pixel is dark), T likewise
// upward; R and B are the frame's right and bottom widths less 2, -1 when the light run reaches the
// picture's own edge.
struct FrameOpening {
    int L = 0, R = 0, T = 0, B = 0;
};
FrameOpening ScanFrameOpening(const toolkit::Bitmap& frame);

// The embedded picture of a realistic frame number (1..12) and of a coloured frame number (1..5);
// any other number gives the first frame.
const char* RealisticFramePicture(int number);
const char* ColouredFramePicture(int number);

struct ColourOffsets {
    int red = 0, green = 0, blue = 0;
};

// The framed picture's geometry: scale factors in units of 1/20000, output size and the picture's
// place, for a W x H picture in a frame picture of fw x fh with that opening. Raises OverflowError
// when a product leaves 32 bits.
struct FrameFit {
    int SX = 0, SY = 0;
    int width = 0, height = 0;
    int left = 0, top = 0;
};
FrameFit FitFrame(int W, int H, int fw, int fh, const FrameOpening& opening);

// Frames the 24-bit picture with a frame picture: the picture keeps its pixels and the frame picture
// is turned for a portrait picture, stretched in width and height until its opening fits, shifted in
// colour by `offsets` when given, and the picture drawn into its opening.
void FrameWithPicture(toolkit::Bitmap& bitmap, const toolkit::Bitmap& framePicture, const ColourOffsets* offsets);

// The hole of a transparent frame, found on its middle row and column (opaque: alpha above 253), or
// the whole frame when "Autofit" is off or the hole is narrower or lower than 50 pixels. R and B are
// exclusive.
struct FrameHole {
    int L = 0, R = 0, T = 0, B = 0;
    int width() const { return R - L; }
    int height() const { return B - T; }
};
FrameHole FindFrameHole(const toolkit::Bitmap& frame, bool autoFit);

// The built-in transparent frame for a source of this aspect (width / height): square strictly
// between 0.9 and 1.1, portrait up to 0.9, landscape from 1.1.
const char* DefaultCustomFramePicture(double aspect);

// The biggest stretched custom frame made: a hole much smaller than the picture would otherwise ask
// for an enormous frame picture.
inline constexpr int kMaxFramedSide = pictures::kMaxPictureSide;
inline constexpr qint64 kMaxFramedPixels = pictures::kMaxPicturePixels;

// What the renderers need of the views around them: the view zoom slider (TrackBar3) and the layout
// of both views after a picture changed size. The defaults suit a run with no window and the tests.
class FrameViews {
public:
    virtual ~FrameViews() = default;
    virtual void setViewZoom(int /*percent*/) {}
    virtual void centerImages() {}
};

// The renderers as the finishing step and the frames window call them, on the shared model: the frame
// state (ctx.main.Frame), the fill colour (ctx.panel.FrameFillColor), the source and result pictures.
class FrameRenderer {
public:
    FrameRenderer(toolkit::StyleContext& ctx, FrameViews& host) : ctx_(ctx), host_(host) {}

    // Frame kinds 2 and 3 around `bitmap`; both set ResultWidth and ResultHeight to the framed size,
    // the view zoom to 100 and re-centre the views.
    void AddFrame(toolkit::Bitmap& bitmap, int number);
    void AddColorFrame(toolkit::Bitmap& bitmap, int number);
    // Frame kind 6 around the result: the built-in frame for the source's aspect unless the user chose
    // one. Sets FramedPictureLeft and FramedPictureTop. A frame that would be too large is refused with
    // a message, the result left as it was; returns whether it framed.
    bool AddCustomFrame();
    // The custom frame around the source and the margin, scaled into the 200 x 200 preview on the
    // checkerboard.
    void PreviewCustomFrame(toolkit::Bitmap& preview);

    // The finishing step's hooks: the edge shade of kinds 2 and 3, and kinds 2, 3, 4 and 6.
    void ShadeEdges(toolkit::Bitmap& result);
    void AddFinishingFrame(toolkit::Bitmap& result, int kind);

    // The current custom frame: the square one until something else is chosen.
    toolkit::Bitmap& TransparentFrame();

private:
    void framed(toolkit::Bitmap& bitmap, const char* picture, const ColourOffsets* offsets);

    toolkit::StyleContext& ctx_;
    FrameViews& host_;
};

}  // namespace conversion
