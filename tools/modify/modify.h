// Source-image modification: brightness, contrast, saturation, blur or sharpen and a median
// simplification of the main window's source, previewed live on a 150 x 150 window of it that the
// user drags, applied to the whole source with OK; and an automatic colour vibrancy applied at once.
//
// ModifyModel holds the window's state and handlers (Form11); the window shows it, and ModifyHost is
// what the window needs of the main window.
#pragma once

#include <array>
#include <functional>

#include "toolkit/context.h"

namespace tools {

// The five settings in the order they are applied.
struct ModifySettings {
    int brightness = 0;      // TrackBar1, -100..100
    int contrast = 0;        // TrackBar2, -100..100
    int saturation = 0;      // TrackBar3, -100..100
    int blurSharpen = 0;     // TrackBar4, -5..5
    int simplification = 0;  // TrackBar5, 0..9
};

// Applies the settings to B: a median of window simplification + 2, brightness, contrast (toward or
// away from 127 below 0, local contrast of twice the value otherwise), saturation, then n sharpenings
// for n above 0 or, for n below 0, one pass per value from n up to -1: a box blur below -3, a
// softening otherwise. `work` (when given) holds the copy the median filter reads.
void ApplyModifications(toolkit::StyleContext& ctx, toolkit::Bitmap& B, const ModifySettings& s,
                        toolkit::Bitmap* work = nullptr);

class ModifyHost {
public:
    virtual ~ModifyHost() = default;
    virtual void hidePanel() {}
    virtual void showPanel() {}
    virtual void centerImages() {}
    // The source view shows the source picture again.
    virtual void refreshSource() {}
    // The busy overlay over the source view: a cover and the animated picture centred on it.
    virtual void showBusyOverlay(bool) {}
    virtual void saveSourceSnapshot() {}
    // Whether the left mouse button is down.
    virtual bool leftButtonDown() const { return false; }
    virtual void showMessage(const QString&) {}
};

class ModifyModel {
public:
    static constexpr int kPreviewSide = 150;

    ModifyModel(toolkit::StyleContext& ctx, ModifyHost& host);

    // Sliders 1..5 (index 0 unused) and the one nothing reads.
    std::array<int, 6> TrackBar{};
    int TrackBar6 = 127;
    bool CheckBox1 = false;  // full-image mode, only while OK applies the settings
    int Timer1Interval = 0;  // delay before the preview is rendered; 0 = stopped
    int Timer2Interval = 0;  // waits for the mouse button to be released

    // Private fields of the window.
    int ChangedSlider = -1;
    int PreviewLeft = 0, PreviewTop = 0;
    bool Panning = false;
    int PanStartX = 0, PanStartY = 0;
    toolkit::Bitmap WorkBitmap;
    bool OkPressed = false;

    // The 150 x 150 preview picture.
    toolkit::Bitmap Preview{kPreviewSide, kPreviewSide};

    static int minimum(int slider);
    static int maximum(int slider);
    ModifySettings settings() const;

    std::function<void()> onChanged;     // sliders or preview changed
    std::function<void()> requestClose;  // the window is to close (its close handler calls FormClose)

    // The settings applied to the preview, or (full-image mode after a slider change) to the source.
    void Proceed();

    void FormShow();
    void FormActivate();
    void FormClose();
    // A slider moved (by the user or by Reset values) to this value.
    void TrackBarChange(int slider, int value);
    void Timer1Timer();
    void Timer2Timer();
    void Image1MouseDown(int x, int y);
    void Image1MouseMove(int x, int y);
    void Image1MouseUp();
    void Button1Click();  // Cancel
    void Button2Click();  // OK
    void Button3Click();  // Reset values
    void VibranceClick();

    bool proceeding() const { return proceeding_; }

private:
    void changed();
    // The preview shows the source window at PreviewLeft, PreviewTop with its frame.
    void showSourceWindow();
    void drawFrame();
    void clampPreviewCorner();

    toolkit::StyleContext& ctx_;
    ModifyHost& host_;
    bool proceeding_ = false;
};

}  // namespace tools
