// Region-growing painters: "Painting 5 (watercolor)" and "Painting 6 (oil painting)" (styles 8 and
// 9), and the region pass that "Cartoon 1" shares with them.
//
// Around random seed pixels a region grows in square rings, taking in the unpainted pixels whose
// colour is close to the seed's; the part connected to the seed is painted in its mean colour
// (with jitter and paper grain for the painters, plain for the cartoon). A destination pixel that is
// exactly white counts as unpainted; painted colours never exceed 254.
#pragma once

#include <QString>

#include "styles/registry.h"
#include "toolkit/bitmap.h"
#include "toolkit/context.h"
#include "toolkit/texture.h"

namespace styles {

// Styles 8 ("Watercolor": the watercolour table, lightened by each pixel's brightness) and 9 (any
// other Kind: the impasto table). Reads its five values from the panel. Continues the process-wide
// random sequence. Pictures of fewer than 140 (or 100) pixels use a coverage divisor of 1.
void PaintByRegionGrowing(StyleContext& ctx, const Bitmap& Source, Bitmap& Destination, const QString& Kind);

// How the seed iterations paint their regions.
struct RegionGrowingMode {
    // The painter's grain table (jitter and grain on every painted pixel); nullptr paints the plain
    // mean colour with no jitter draw (the cartoon).
    const toolkit::TextureTable* texture = nullptr;
    int grainStrength = 0;   // P5 of the painters
    bool cartoon = false;    // progress as pass 1 of 3, and only while the panel is hidden
    // The caller has just made Destination and Mark all white: they need not be searched for painted
    // pixels and marks.
    bool startsWhite = false;
};

// The seed iterations on a destination already sized to the source and filled white, with a white
// mark picture of the same size. Returns false when a stop request ended them (the caller returns
// at once, as the styles do).
bool GrowAndPaintRegions(StyleContext& ctx, const Bitmap& Source, Bitmap& Destination, Bitmap& Mark,
                         const RegionGrowingMode& mode);

// Copies the top-left w x h pixels of one 24-bit picture onto the same pixels of another, clipped to
// both (the canvas's CopyRect between pictures of one size).
void CopyPictureRect(Bitmap& dst, const Bitmap& src, int w, int h);

// Makes b a white 24-bit picture of W x H (W, H > 0) with rows whitened on the pool: a picture of
// another size gets new pixels, one of this size is whitened in pixels of its own (what it shares is
// not copied first). Its pen and brush are left as they are.
void MakeWhitePicture(Bitmap& b, int W, int H);

// The painting's two targets at the run's start: the destination, 24-bit with a white pen and brush,
// and the mark picture, both white pictures of W x H. False, with the destination sized, for an empty
// picture, where nothing is painted.
bool PrepareWhiteTargets(Bitmap& Destination, Bitmap& mark, int W, int H);

// Registry rows.
void ProcessRegionGrowing(StyleContext& ctx, RunHost& host);
void FillRegionGrowingRows(StyleRow& row);

}  // namespace styles
