// The colour model (integer RGB <-> HLS on a 0..240 scale) and the whole-picture point operations.
//
// All operations work on 24-bit bitmaps. Integer divisions truncate toward zero and every channel
// is clamped to 0..255 before it is stored. Where a source and a destination are taken, they may be
// the same bitmap; the destination must be at least as large as the source (RangeError otherwise).
#pragma once

#include <cstdint>

#include "toolkit/bitmap.h"
#include "toolkit/context.h"

namespace toolkit {

// Colours as the settings file keeps them (a colour value 0x00BBGGRR), and back.
inline int ColorValue(Rgb c) { return c.r | (c.g << 8) | (c.b << 16); }
inline Rgb ColorFromValue(int v) { return Rgb{uint8_t(v & 0xFF), uint8_t((v >> 8) & 0xFF), uint8_t((v >> 16) & 0xFF)}; }

// Integer conversion to hue, saturation and lightness, each 0..240 (red 0, green 80, blue 160;
// a grey has hue 160 and saturation 0).
void RGBToHLS(int red, int green, int blue, int& hue, int& saturation, int& lightness);
// Integer conversion back to red, green and blue.
void HLSToRGB(int hue, int saturation, int lightness, int& red, int& green, int& blue);
// One channel of HLSToRGB from the two magic values and a hue, already scaled to 0..255.
int HueToRGB(int m1, int m2, int hue);

// The double-precision HLS pair of the windowing framework (hue, luminance, saturation on 0..240),
// which BoostColoursHLS goes through. Its rounding differs from the integer pair above.
void ColorRGBToHLS(Rgb colour, uint16_t& hue, uint16_t& luminance, uint16_t& saturation);
Rgb ColorHLSToRGB(uint16_t hue, uint16_t luminance, uint16_t saturation);

// Negative in place.
void InvertBitmap(Bitmap& bitmap);
// Moves each channel away from (percent > 0) or toward (percent < 0) the pixel's grey. Pumps events
// after each row unless the panel is visible and stops on AbortRequested with whole rows changed.
void AdjustSaturation(StyleContext& ctx, Bitmap& bitmap, int percent);
// One row of AdjustSaturation: the w pixels of p, with `grey` as work space for 3 w values.
void SaturateRow(uint8_t* p, int16_t* grey, int w, int percent);
// c + ((c - pivot) x percent) div 100 per channel. No pumping, no stop test.
void AdjustContrast(Bitmap& bitmap, int pivot, int percent);
// Toward black for percent <= 0, toward white for percent > 0. Makes the bitmap 24-bit.
void AdjustBrightness(Bitmap& bitmap, int percent);
// Sets ctx.main.MeanRed, MeanGreen and MeanBlue to the channel means of the bitmap.
void ComputeMeanColour(StyleContext& ctx, const Bitmap& bitmap);

// Saturation and luminance boost through the framework's HLS pair.
void BoostColoursHLS(const Bitmap& source, Bitmap& destination);
// Saturation boost weighted toward middle saturations, damped on hues 81..139, with a small
// lightness lift.
void ApplyVibrance(const Bitmap& source, Bitmap& destination, int amount);
// The same for one pixel (blue, green, red bytes), with the damped amount given: in and out may be
// the same pixel.
void VibrancePixel(const uint8_t* in, uint8_t* out, int amount, int damped);

}  // namespace toolkit
