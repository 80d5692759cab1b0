// The HD re-render window (TForm17, instance Form17): a small modal window in which the user picks
// an enlargement of 100 to 1000 percent for the last "Painting 4" strokes; OK replays them at that
// scale into a new, larger result (RenderStrokesHD). The enlargement is capped so that neither side
// of the new result exceeds 20000 pixels. The base size is the source picture's.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

#include "toolkit/context.h"

class QLabel;
class QPushButton;
class QSlider;

namespace panel {

inline constexpr int kHdMaxSide = 20000;

// The slider position after the cap: when P x W div 100 exceeds 20000 it becomes
// Floor(20000 / W x 100), then the same for the height; the slider's range keeps it in 100..1000.
int CapHdPercent(int percent, int width, int height);

// What the HD window calls of the main window.
struct HdHost {
    std::function<void()> zoomTo100;                  // the view zoom to 100 and the views laid out
    std::function<void(const QString&)> setStatus;    // the source status label Label1
    std::function<void()> saveResultToHistory;        // SaveToHistory, result kind
    std::function<QString()> pictureName;             // PictureName
    std::function<QWidget*()> panelWindow;            // the parameter panel (its blend value)
    std::function<QString()> okCaption, cancelCaption;  // the resize window's OK and Cancel captions
};

class HdWindow : public QDialog {
public:
    HdWindow(QWidget* owner, toolkit::StyleContext& ctx, HdHost host);

    // The model the widgets show.
    int position() const;
    void setPosition(int percent);  // as the slider moves: the change handler runs
    QString label1() const;
    QString label2() const;
    QString label3() const;
    bool rendering() const { return rendering_; }

    // Handlers.
    void FormShow();
    void FormClose();
    bool FormKeyDown(int key);  // true when the key was used
    void TrackBar1Change();
    void TrackBar1Enter();
    void Button1Click();  // OK
    void Button2Click();  // Cancel, also Esc

    void done(int result) override;

    QSlider* trackBar1() const { return trackBar1_; }
    QPushButton* okButton() const { return button1_; }
    QPushButton* cancelButton() const { return button2_; }

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void setPanelBlend(int value);

    toolkit::StyleContext& ctx_;
    HdHost host_;
    bool rendering_ = false;
    bool closed_ = true;
    bool changing_ = false;
    QSlider* trackBar1_ = nullptr;
    QLabel* label1_ = nullptr;
    QLabel* label2_ = nullptr;
    QLabel* label3_ = nullptr;
    QLabel* image1_ = nullptr;
    QPushButton* button1_ = nullptr;
    QPushButton* button2_ = nullptr;
};

}  // namespace panel
