// The picture side of the live preview, without the window: taking the crop, running the current
// style on it through its registry row, and putting the rendered crop into the 220 x 220 preview
// image. The panel's preview timer wraps these in its guards and its controls; the benchmark and the
// style thumbnails use them as they stand.
#pragma once

#include "toolkit/bitmap.h"
#include "toolkit/context.h"

namespace panel {

inline constexpr int kPreviewSide = 220;

// The crop side for a zoom in percent: 22000 div zoom (220 at 100 %, 880 at 25 %).
int CropSide(int previewZoom);

// A 24-bit bitmap of CropWidth x CropHeight holding the source's rectangle at (CropLeft, CropTop);
// where the rectangle reaches past the source the crop stays white.
toolkit::Bitmap TakeCrop(const toolkit::PanelState& panel, const toolkit::Bitmap& source);

// The preview image shows a picture stretched to its 220 x 220.
void ShowStretched(toolkit::PanelState& panel, const toolkit::Bitmap& picture);

// Renders ctx.panel.StyleIndex from the crop into ctx.panel.PreviewBitmap (which the caller has made
// crop-sized) through the style's preview slot, then clears Busy and PreviewStyle. A style whose slot
// is empty shows the crop unchanged; style 14 shows it softened and textured as the options say; an
// index outside 0..30 leaves PreviewBitmap white.
void RenderStyle(toolkit::StyleContext& ctx, toolkit::Bitmap& crop);

// The rendered crop into the preview image: at zoom 100 its top-left 220 x 220 pixels, at any
// other zoom resampled to 220 x 220 and sharpened once.
void ShowPreviewBitmap(toolkit::PanelState& panel);

}  // namespace panel
