// The state that style procedures share with the windows, as plain objects.
//
// The application owns one of each; the windows show and edit them, the style procedures read and
// write them through a StyleContext, and tests build them with no window at all. Names follow the
// controls and fields they stand for, so a reader of the windows finds the same names here.
#pragma once

#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "toolkit/bitmap.h"

namespace toolkit {

// One recorded brush stroke of "Painting 4", replayed by the HD re-render.
struct TAngledRect {
    int CenterX = 0, CenterY = 0, Width = 0, Height = 0;
    double Angle = 0;  // degrees
    Rgb Color;
    int Left = 0, Right = 0, Top = 0, Bottom = 0;
    int Scale = 1;
    int BrushIndex = 0;
};

// The five parameter sliders, in the order of P1..P5.
enum Slider : int { TrackBar1 = 0, TrackBar2 = 1, TrackBar5 = 2, TrackBar3 = 3, TrackBar4 = 4 };
inline constexpr int kSliderCount = 5;

struct SliderState {
    int position = 0;
    int min = 0;
    int max = 255;
    QString caption;  // the value label beside the slider ("MAX" or the number)
};

inline constexpr int kParamTable = 37;
using ParamTable = std::array<std::array<int, kParamTable>, kParamTable>;

// The run flags kept by the batch window: the one process-wide stop request.
struct RunFlags {
    bool AbortRequested = false;
    bool BatchCancelled = false;
};

// The parameter panel's state that styles and other windows read or write.
struct PanelState {
    bool Visible = false;  // visible = preview mode
    std::array<SliderState, kSliderCount> sliders = {{{0, 0, 255, {}},
                                                      {0, 0, 255, {}},
                                                      {0, 0, 100, {}},
                                                      {0, 0, 255, {}},
                                                      {0, 0, 255, {}}}};
    int position(Slider s) const { return sliders[s].position; }
    const QString& Label6Caption() const { return sliders[TrackBar2].caption; }
    const QString& Label7Caption() const { return sliders[TrackBar5].caption; }

    ParamTable ParamValues{};
    ParamTable DefaultParamValues{};
    // Slider captions per style (row = style, columns 0..4 = P1..P5) and the 37 style-list rows, in
    // the current language; an empty cell is never filled.
    std::array<std::array<QString, kParamTable>, kParamTable> ParamCaptions{};
    QStringList ListBox1Items;

    bool CheckBox1 = false;  // add a frame
    bool CheckBox2 = false;  // soften edges
    bool CheckBox3 = false;  // paper texture
    bool CheckBox4 = false;  // add text
    bool CheckBox5 = false;  // custom brush (styles 15, 20)
    bool CheckBox6 = false;  // "X 2" of style 15
    bool CheckBox8 = false;  // "X 2" of style 28
    bool EraseBkCheckBox = false;
    int TextureListIndex = 0;  // 0 light, 1 normal, 2 strong, -1 none
    int TextureTile = -1;
    int TextureStrength = -1;

    int StyleIndex = 0;
    int PreviewStyle = 0;
    Rgb ColorDialog1Color = kWhite;
    Rgb FrameFillColor = kBlack;

    Bitmap PreviewBitmap{200, 200};
    Bitmap PreviewImage{220, 220};  // the panel's 220 x 220 preview image
    int PreviewZoom = 100;
    int CropLeft = 0, CropTop = 0, CropWidth = 220, CropHeight = 220;
    int PanMouseX = 0, PanMouseY = 0;  // last pointer position on the preview while the crop is dragged

    bool CustomBrushesLoaded = false;
    bool BrushAtlasLoaded = false;
    int AtlasBrushCount = 0;
    std::vector<Bitmap> CustomBrushes;  // 512 x 256, 32-bit, one per user brush

    bool PanelCollapsed = false;  // the panel is shrunk to its thumbnail
    bool Image12Visible = false;  // HD icon
    bool Image13Visible = false;  // SVG icon
    // Shows or hides both icons; the panel follows at once, shown or hidden, so an icon never
    // offers strokes that are gone or misses a run that just recorded them.
    void setIconsVisible(bool visible) {
        Image12Visible = Image13Visible = visible;
        if (onIconsChanged) onIconsChanged();
    }

    int Timer3Interval = 0;  // slider debounce, 0 = stopped
    int Timer1Interval = 0;  // preview timer, 0 = stopped

    Bitmap SpinnerFrame;  // the busy spinner's current frame, 111 x 111 with alpha (empty: none yet)

    // Told after a slider's position or caption changed, so a window can show it.
    std::function<void(Slider)> onSliderChanged;
    // Told after setIconsVisible.
    std::function<void()> onIconsChanged;
};

// What the status bar shows while a run reports progress.
struct ProgressDisplay {
    int ProgressBar1Position = 0;
    int ProgressBar1Max = 100;
    bool ProgressBar1Visible = false;
    bool Label1Visible = true;
    bool Label3Visible = false;
    QString Label3Caption = QStringLiteral("100%");
    bool Label4Visible = true;
    bool StopCursorVisible = true;
    bool StopPercentEditVisible = true;
    QString StopPercentEditCaption = QStringLiteral("100");
    bool MainMenuAttached = false;
    bool ActionMainMenuBar1Visible = true;
    bool ActionMainMenuBar2Visible = false;
    bool PercentTimerEnabled = false;
    bool TaskbarProgressAvailable = true;
    bool TaskbarProgressNormal = false;  // task-bar button shows progress
    int TaskbarProgressValue = 0;
};

// The frame chosen in the frames window, read by the finishing step and the frame renderers.
struct FrameState {
    int FrameKind = 0;          // the chosen kind, 0..6; -1 = none (acts as 0)
    int Margin = 150;           // margin size (UpDown1), 0..5000
    int PictureNumber = 1;      // realistic frames (UpDown2), 1..12
    int ColourFrameNumber = 1;  // coloured frames (UpDown3), 1..5
    int UpDown4 = 1;            // never shown; kept for the settings file
    // Colour offsets of the coloured frames (TrackBar1..3), -255..255.
    int RedOffset = 0, GreenOffset = 0, BlueOffset = 0;
    int Spacing = 75;           // triptych panel spacing (UpDown5), 0..500
    bool AutoFit = true;        // custom frames: find the hole by alpha
    Rgb FrameLineColor = kWhite;
    // The custom PNG frame: the built-in one for the picture's aspect, or the user's picture.
    bool UseDefaultFrame = true;
    Bitmap TransparentFrame;    // 32-bit with alpha; empty until first used (then the square frame)
    // Where the picture sits inside the last custom-framed result.
    int FramedPictureLeft = 0, FramedPictureTop = 0;
};

// The retouch brush's coverage of the result picture: one cell per pixel, reached by column and row
// ([x][y]); 255 = untouched, lower = more covered, 0 = fully covered. Empty while released.
class CoverageMap {
public:
    void resize(int width, int height) {
        width_ = width > 0 && height > 0 ? width : 0;
        height_ = width_ > 0 ? height : 0;
        cells_.assign(size_t(width_) * size_t(height_), 255);
    }
    void release() {
        width_ = height_ = 0;
        std::vector<uint8_t>().swap(cells_);
    }
    void fill(uint8_t value) { std::fill(cells_.begin(), cells_.end(), value); }
    bool empty() const { return cells_.empty(); }
    int width() const { return width_; }
    int height() const { return height_; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
    uint8_t at(int x, int y) const { return cells_[size_t(y) * size_t(width_) + size_t(x)]; }
    uint8_t& at(int x, int y) { return cells_[size_t(y) * size_t(width_) + size_t(x)]; }
    // The cells of row y, column by column (rows are stored whole, so loops over a row stay plain).
    const uint8_t* row(int y) const { return cells_.data() + size_t(y) * size_t(width_); }
    uint8_t* row(int y) { return cells_.data() + size_t(y) * size_t(width_); }

private:
    int width_ = 0, height_ = 0;
    std::vector<uint8_t> cells_;
};

// The main window's state that styles read or write.
struct MainState {
    bool Busy = false;
    bool DrawingFrame = false;
    bool ManualBrushActive = false;
    bool EraseBackground = false;
    bool PlgBltWorks = false;
    int64_t MeanRed = 116, MeanGreen = 149, MeanBlue = 69;
    int ResultWidth = 0, ResultHeight = 0;
    int SourceWidth = 0, SourceHeight = 0;
    bool ReshowPanel = false;  // show the panel again at the next idle moment
    // A style raised AbortRequested itself to end a finished run (the emergence styles end their
    // search so); the finishing step still frames and letters such a result.
    bool RunEndedByStyle = false;
    FrameState Frame;

    Bitmap Image1;       // source
    Bitmap Image2;       // result
    Bitmap Image3;       // pencil texture of style 0, 512 x 166
    Bitmap Image4{256, 256};  // chosen paper tile
    Bitmap BrushImage;   // the current brush tile of styles 15 and 20, kept between runs
    Bitmap PencilImage;  // 500 x 500 pencil strokes of style 16
    Bitmap WatercolorTexture;  // 1024 x 768 greyscale pictures the texture tables come from
    Bitmap ImpastoTexture;

    QStringList SVGMemo;
    std::vector<TAngledRect> StrokeRecords;  // the strokes of the "Painting 4" runs since the last erase
    ProgressDisplay progress;
    CoverageMap BrushCoverageMap;  // the retouch brush's strokes; released at idle while the brush is off
};

}  // namespace toolkit
