// The retouch brush window (Form13): the brush size, its strength and the "X 2" doubling, a preview of
// the brush as the strength applies it, and the round cursor that shows the brush on the result view.
//
// The window's state is RetouchSettings, which the main window's retouch brush reads at every stroke;
// the window shows and edits it. The arithmetic (cursor side, wheel steps, strength) is plain
// functions, so it is tested without a window.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include "toolkit/bitmap.h"
#include "toolkit/context.h"

class QCheckBox;
class QPushButton;
class QSlider;

namespace panel {

inline constexpr int kBrushSizeMin = 5, kBrushSizeMax = 199, kBrushSizeStart = 99;
inline constexpr int kStrengthMin = 5, kStrengthMax = 100, kStrengthStart = 100;
inline constexpr int kBrushShapeSide = 200;

// What the retouch window holds and the retouch brush reads.
struct RetouchSettings {
    int TrackBar1 = kBrushSizeStart;  // brush size in picture pixels, 5..199
    int TrackBar2 = kStrengthStart;   // strength in percent, 5..100
    bool CheckBox1 = false;           // "X 2": the brush twice as large
    bool FirstRun = false;            // the window has been placed once
    toolkit::Bitmap Image4;           // the brush shape, 200 x 200 grey
    toolkit::Bitmap Image1{kBrushShapeSide, kBrushShapeSide};  // the brush preview
    // Application cursor 2, the round retouch cursor (null while destroyed), and its hot spot.
    QImage Cursor2;
    QPoint Cursor2HotSpot;

    RetouchSettings();
};

// The brush shape: black within a radius of 38 pixels of the centre, brightening linearly to white at a
// radius of 100 pixels, white beyond.
toolkit::Bitmap MakeBrushShape();

// A mask or preview value v as strength s (percent) applies it: v x s div 100 + (100 - s) x 255 div 100.
// Full strength keeps v; lower strengths pale it toward white.
inline int ApplyStrength(int v, int s) { return v * s / 100 + (100 - s) * 255 / 100; }

// The side of the round cursor for view zoom Z (percent) and brush size P: Z x P div 120 clamped to
// 16..250, plus one, doubled with "X 2".
int RetouchCursorSide(int zoom, int size, bool doubled);
// The cursor picture of that side: a white outer and a black inner ring with a small black cross on the
// hot spot (side div 2, side div 2); see-through elsewhere.
QImage MakeRetouchCursor(int side);
// The brush size after one wheel turn: away from the user (delta > 0) 5 smaller, toward the user 5
// larger, within 5..199; a zero delta changes nothing.
int WheelBrushSize(int size, int delta);

// Builds cursor 2 from the settings' size and "X 2" at that view zoom (CreateCursor).
void CreateCursor(RetouchSettings& settings, int zoom);
void DestroyCursor(RetouchSettings& settings);
// The preview: the brush shape at its real size, paled by the strength, centred on white.
void DrawBrushPreview(RetouchSettings& settings);

// What the retouch window needs of the main window.
class RetouchHost {
public:
    virtual ~RetouchHost() = default;
    // The main window's view zoom in percent.
    virtual int viewZoom() const { return 100; }
    // The result view shows cursor 2 (the round brush, as the settings hold it) or 3 (the hand).
    virtual void setResultCursor(int /*number*/) {}
    // The main window's frame on the screen (the window is placed beside it the first time).
    virtual QRect mainWindowFrame() const { return {}; }
    // Shows the parameter panel.
    virtual void showPanel() {}
};

class RetouchForm : public QWidget {
public:
    RetouchForm(QWidget* parent, toolkit::StyleContext& ctx, RetouchSettings& settings, RetouchHost& host);

    // Handlers, named after the events they stand for.
    void FormMouseWheel(int delta);
    void TrackBar1Change();  // either slider moved
    void CheckBox1Click();
    void TrackBar1Enter();
    void TrackBar2Enter();
    void TBMouseUp();
    // Sets the size slider (the main window's wheel does so while the brush is on).
    void setBrushSize(int size);

    QSlider* trackBar1() const { return trackBar1_; }
    QSlider* trackBar2() const { return trackBar2_; }
    QCheckBox* checkBox1() const { return checkBox1_; }
    QPushButton* button1() const { return button1_; }
    QPushButton* button2() const { return button2_; }
    RetouchSettings& settings() { return settings_; }

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void FormCreate();
    void FormShow();
    void FormClose();
    void showModel();

    toolkit::StyleContext& ctx_;
    RetouchSettings& settings_;
    RetouchHost& host_;
    bool syncing_ = false;

    QWidget* image1_ = nullptr;
    QSlider* trackBar1_ = nullptr;
    QSlider* trackBar2_ = nullptr;
    QCheckBox* checkBox1_ = nullptr;
    QPushButton* button1_ = nullptr;
    QPushButton* button2_ = nullptr;
};

}  // namespace panel
