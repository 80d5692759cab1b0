// The splash window shown while the program creates its windows. The main window's creation drives
// its progress display; the program entry frees it when every window exists. The About window copies
// its logo and version caption into its banner while it exists.
#pragma once

#include <QImage>
#include <QLabel>
#include <QTimer>
#include <QWidget>
#include <optional>

#include "platform/os_version.h"

namespace toolkit {
class AssetSource;
}

namespace languages {

// Classifies a version record as the splash's shadow rule reads it: 1 95, 2 98, 3 98 SE, 5 Me,
// 4 NT 4 and older, 6 2000, 7 XP, 8 Vista and later; 0 for no record or anything else (NT 5.2 among
// them).
int GetWindowsVersionCode(const std::optional<platform::OsVersionInfo>& version);
// The splash casts a drop shadow on XP and on every NT 6 or later.
bool SplashCastsShadow(int versionCode);

class SplashForm : public QWidget {
public:
    // The pictures come from the embedded assets; without them the window draws plain stand-ins.
    explicit SplashForm(const toolkit::AssetSource* assets = nullptr, QWidget* parent = nullptr);

    QLabel* Label1;  // version caption "Version 3.95 ", hidden at first
    QLabel* Label2;  // percentage
    QImage Image2;   // the splash picture, 327 x 315 at (3, 8)
    QImage Image3;   // 124 x 124, faded into Image2 at start-up
    QImage Image4;   // the product logo, 380 x 105 with alpha; only the About banner shows it

    // Draws Image3 onto Image2 at (x, y) with an opacity of 0..255 and repaints.
    void blendImage3(int x, int y, int opacity);
    void setLabel1Grey(int grey);
    void startAnimation();
    void stopAnimation();
    bool animating() const { return animating_; }
    int frame() const { return frame_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    QImage busy_;  // the busy animation: 24 frames of 176 x 22 side by side
    QTimer animation_;
    int frame_ = 0;
    bool animating_ = false;
};

}  // namespace languages
