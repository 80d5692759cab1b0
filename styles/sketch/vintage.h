// Style 19 "Vintage photo": a vignette, repeated blur passes, an old-paper texture and sepia toning.
#pragma once

#include "styles/registry.h"
#include "toolkit/bitmap.h"
#include "toolkit/context.h"

namespace styles {

// The repository's old-paper picture (greyscale, 1452 x 1032; only its red channel is read).
inline constexpr const char* kOldPaperPicture = "Image1";

// Draws the vintage look of `source` into `destination`, which is resized to the source and
// overwritten. The source is changed in place: it ends blurred, and vignetted outside the preview
// (the preview shows no vignette). Reads P1..P5 from the panel: P1 share of the toned picture, P2 blur
// strength, P3 paper defects, P4 sepia share, P5 brightness shift P5 - 127. Sets Busy on entry and
// clears it on return in every mode. Draws no random numbers and never stops early; pumps events once
// per blur pass and once per column of the toning. Without the paper picture (a context with no
// repository) the paper step is left out.
void DrawVintagePhoto(toolkit::StyleContext& ctx, toolkit::Bitmap& source, toolkit::Bitmap& destination);

// Darkens a 24-bit bitmap in place toward its corners: everything inside the inscribed ellipse keeps
// 255/256 of its value, and rings outside it darken to black. A 1 x 1 bitmap has no rings.
void ApplyVignette(toolkit::Bitmap& bitmap);

// Registry slots of style 19.
void RunVintagePhoto(StyleContext& ctx, RunHost& host);
void PreviewVintagePhoto(StyleContext& ctx, Bitmap& crop, Bitmap& dst);
void RetouchVintagePhoto(StyleContext& ctx, Bitmap& region, Bitmap& target);

}  // namespace styles
