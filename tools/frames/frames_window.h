// The frames window (Form5): where the user chooses the frame that the finishing step puts around every
// result. A thin view over FramesModel: the widgets show the model and report each event to the
// model's handler of the same name.
#pragma once

#include <QWidget>
#include <array>
#include <memory>

#include "tools/frames/frames_host.h"
#include "tools/frames/frames_model.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace panel {
class ClickLabel;
class OwnerDrawnList;
class PictureView;
}  // namespace panel

namespace tools {

class PressLabel;
class UpDown;

class FramesWindow : public QWidget {
    Q_OBJECT
public:
    FramesWindow(QWidget* parent, toolkit::StyleContext& ctx, std::unique_ptr<FramesHost> host);
    ~FramesWindow() override;

    FramesModel& model() { return model_; }
    FramesHost& host() { return *host_; }

    // Shows the window modally in front and returns once it is hidden again.
    void showModal();
    // The window style's arrow picture for the kind box (Form4.Image3, Image5 or Image9).
    void applyWindowStyle(int skin);
    // Shows the model again in every widget.
    void refreshFromModel();

    // The widgets, for tests and for placing things.
    QLineEdit* frameTypeEdit() const { return frameTypeEdit_; }
    panel::ClickLabel* downArrow() const { return downArrow_; }
    panel::OwnerDrawnList* listOfFrames() const { return list_; }
    panel::PictureView* preview() const { return image1_; }
    QWidget* control(const char* name) const;  // by the control's name, e.g. "UpDown2", "Shape2"
    QLineEdit* edit1() const { return edit1_; }
    QLineEdit* edit2() const { return edit2_; }
    QSlider* trackBar(int which) const { return trackBars_[size_t(which)]; }
    QCheckBox* autoFit() const { return autoFit_; }
    QPushButton* okButton() const { return button1_; }

signals:
    void hidden();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildWidgets();
    void drawRow(QPainter& p, int row, const QRect& r);
    void placeOverMain();

    toolkit::StyleContext& ctx_;
    std::unique_ptr<FramesHost> host_;
    FramesModel model_;
    bool refreshing_ = false;

    QLabel* label1_ = nullptr;
    QLineEdit* frameTypeEdit_ = nullptr;
    panel::ClickLabel* downArrow_ = nullptr;
    panel::OwnerDrawnList* list_ = nullptr;
    UpDown* upDown1_ = nullptr;
    UpDown* upDown2_ = nullptr;
    UpDown* upDown3_ = nullptr;
    UpDown* upDown5_ = nullptr;
    PressLabel* customFramePicto_ = nullptr;
    panel::PictureView* image1_ = nullptr;
    QLabel* label3_ = nullptr;
    PressLabel* shape1_ = nullptr;
    QLabel* label4_ = nullptr;
    PressLabel* shape2_ = nullptr;
    PressLabel* image2_ = nullptr;
    QLabel* label2_ = nullptr;
    QLineEdit* edit1_ = nullptr;
    QLabel* label5_ = nullptr;
    QLineEdit* edit2_ = nullptr;
    QCheckBox* autoFit_ = nullptr;
    std::array<QSlider*, 3> trackBars_{};
    std::array<QLabel*, 3> markers_{};
    QPushButton* button1_ = nullptr;
};

}  // namespace tools
