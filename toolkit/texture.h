// The soften-and-texture step that finishes most styles, and the watercolour and impasto tables.
#pragma once

#include <array>
#include <cstdint>

#include "toolkit/bitmap.h"
#include "toolkit/context.h"

namespace toolkit {

// dst becomes a copy of work (size, format, pixels), softened when "Soften edges" is ticked and
// pressed with the paper tile when "Texture" is ticked. work is not changed; work and dst may be one
// bitmap. No progress, no stop test.
void ApplySoftenAndTexture(StyleContext& ctx, const Bitmap& work, Bitmap& dst);

// Fills WatercolorTexture and ImpastoTexture (and their means) from the main window's two texture
// pictures.
void LoadTextureTables(StyleContext& ctx);

}  // namespace toolkit
