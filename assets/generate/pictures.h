// The table of embedded pictures and the drawing of each one.
//
// Every picture is drawn from a fixed seed, so each build draws the same pixels. Grey pictures are
// stored with one channel and handed out as 24-bit bitmaps; pictures with alpha are black or
// coloured with the shape in their alpha channel. Large photographic pictures (the picture frames)
// are stored as JPEG, as photographs are.
#pragma once

#include <QImage>
#include <QString>
#include <utility>
#include <vector>

namespace assets::gen {

enum class Storage { Grey, Rgb, Rgba, Jpeg };

struct PictureInfo {
    const char* name;
    int width, height;
    Storage storage;
};

// Every stored picture, in the order of the contact sheet.
const std::vector<PictureInfo>& PictureTable();
const PictureInfo* FindPicture(const QString& name);

// Draws one picture at its exact size: Format_Grayscale8, Format_RGB888 or Format_ARGB32.
// An unknown name gives a null image.
QImage DrawPicture(const QString& name);

// The bytes a picture is stored as: PNG, or JPEG of quality kJpegQuality for Storage::Jpeg. The
// file name's extension follows: ".png" or ".jpg".
inline constexpr int kJpegQuality = 92;
QByteArray EncodeStored(const QImage& image, Storage storage);
QString StoredFileName(const PictureInfo& info);

// Every picture scaled into a labelled cell, for review. Needs a QGuiApplication (fonts).
QImage ContactSheet(const std::vector<std::pair<QString, QImage>>& pictures, int cell = 300);

// The drawing functions, one per picture family.
QImage DrawHatchingSheet();
QImage DrawPencilStroke(bool arched);
QImage DrawPencilTexture();
QImage DrawPencilStamp();
QImage DrawBrushSheet();
QImage DrawPaperTiles();
QImage DrawOldPaper();
QImage DrawWatercolourTexture();
QImage DrawImpastoTexture();
QImage DrawRoundBrush(int width, int height, uint32_t seed, double density);
QImage DrawStandardBrush(int index);
QImage DrawCustomBrushSheet();
QImage DrawAtlas(int kind);
QImage DrawUserAtlas();
QImage DrawCustomBrush();
QImage DrawSpinnerStrip();
QImage DrawStartPicture();
// The command bars and the window styles (icons.cpp).
QImage DrawIcon(int index, bool greyedTwin);  // 1..17; the twins of 5 and 6 are greyed
QImage DrawIconHighlight();
QImage DrawReflection(int number);            // 1..8: odd the left group, even the right
QImage DrawMenuImageList(bool negativeSet);
QImage DrawPanelArrow(int kind);              // 3, 5 or 9
QImage DrawInnerShadow(int kind);             // 0 dark, 1 lighter, 2 lightest, 3 white
QImage DrawButtonOutline();
// The frames window (frames.cpp).
QImage DrawPictureFrame(int number);      // 1..8 and 10..14
QImage DrawTransparentFrame(int kind);    // 0 portrait, 1 landscape, 2 square
QImage DrawCheckerboard();
QImage DrawFrameButton(int kind);         // 0 the colour swap, 1 the custom-frame button
// The information windows (information.cpp).
QImage DrawSplashPicture();               // 327 x 315
QImage DrawSplashEmblem();                // 124 x 124, faded into the splash picture at (97, 40)
QImage DrawProductLogo();                 // 380 x 105 with alpha
QImage DrawSplashBusyStrip();             // 24 frames of 176 x 22 side by side
QImage DrawVeilBusyStrip();               // 10 frames of 220 x 15 side by side
QImage DrawDonateButton(bool french);     // 136 x 60 with alpha

}  // namespace assets::gen
