// The drawing parameter panel: the style catalogue and list, the five parameter sliders with their
// captions and options, the live 220 x 220 preview of the current style, and "Draw!", which hands the
// style to the main window's conversion.
//
// The panel's model is toolkit::PanelState (reached through the StyleContext), plus the few fields
// private to the panel below; the widgets show it. Handlers carry the names of the events they stand
// for and are public, so the main window, the script runner and the tests call them as a user's
// action would.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "panel/main_link.h"
#include "toolkit/context.h"

namespace languages {
class TextTable;
}

class QCheckBox;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QSlider;
class QLabel;
class QToolButton;

namespace panel {

class BusySpinner;
class ClickLabel;
class ClientArea;
class ModelTimer;
class OwnerDrawnList;
class PictureView;
class ReleaseButton;
class StyleThumbnails;
class ThumbnailPopup;

class ParameterPanel : public QWidget {
    Q_OBJECT
public:
    ParameterPanel(QWidget* parent, toolkit::StyleContext& ctx, MainWindowLink& link);
    ~ParameterPanel() override;

    // --- The catalogue --------------------------------------------------------------------------
    // Makes the style of the selected list row current: captions, slider ranges and positions,
    // and (while the panel is shown) re-arms the preview.
    void Edit1Change();
    // Defaults copied into ParamValues, then the selected row's style made current.
    void Resetparameters1Click();
    // The selected row of the style list (-1 = none) and the style box's text. Setting the text
    // makes the selected row's style current when the text changes.
    int ItemIndex() const { return itemIndex_; }
    void setItemIndex(int row);
    QString Edit1Text() const;
    void setEdit1Text(const QString& text);
    // The text of a row of the style list (its caption in the current language).
    QString rowText(int row) const;
    // The load and save dialogs' filter in the current language.
    QString ParameterFileFilter;

    // --- The live preview -----------------------------------------------------------------------
    void Timer1Timer();
    void FormActivate();
    bool FirstActivation() const { return firstActivation_; }
    bool rendering() const { return rendering_; }

    // --- Sliders and options --------------------------------------------------------------------
    void Timer3Timer();
    void TrackBarEnter(toolkit::Slider slider);  // a slider got the focus (or was pressed)
    void TBMouseUp();
    void captionClick(toolkit::Slider slider);
    void captionDoubleClick(toolkit::Slider slider);
    void Label6Click();
    void Label7Click();
    void Image4Click();
    void CheckBox2Click();
    void CheckBox3Click();
    void CheckBox6Click();
    void CheckBox8MouseUp();
    void TextureEditClick();
    void TextureListClick(int row);
    void UpDown1Click(int position);
    void UpDown1MouseUp();
    toolkit::Slider LastTrackBar() const { return lastTrackBar_; }
    int UpDown1Position() const { return upDown1Position_; }

    // --- The window ------------------------------------------------------------------------------
    void SpeedButton1Click();
    void SpeedButton1MouseUp();
    // The panel's key preview; true when the key was handled here.
    bool FormKeyDown(int key);
    void Timer2Timer();
    void Image7Click();       // collapse into the thumbnail at the main window's corner
    void Image8MouseEnter();  // expand again
    void Button2Click();
    void Button3Click();
    void Image10Click();
    void Image12Click();
    void Image13Click();
    void Label3Click();
    void GoButtonClick();
    // "Manual brush": switches the retouch brush on or off (the main window connects onManualBrush).
    void Button4Click();
    bool ClosePending() const { return closePending_; }
    bool shrunk() const;  // collapsed to the thumbnail right now

    // --- Style list and crop navigation ---------------------------------------------------------
    void Edit1Click();
    void ListBox1Click();
    void ListBox1MouseMove(int row);
    void ListBox1MouseLeave();
    void FormMouseMove();
    void Image2MouseDown(QPoint pos, Qt::MouseButton button);
    void Image2MouseMove(QPoint pos);
    void Image2MouseUp(QPoint pos, Qt::MouseButton button);
    void TrackBar6Change(int position);
    void TrackBar6Enter();
    bool listVisible() const;
    bool PreviewPanning() const { return previewPanning_; }
    // Row 34 (merging source and result) is offered only while both pictures have one size.
    bool mergeRowAvailable() const;
    ThumbnailPopup& thumbnailPopup() { return *popup_; }
    StyleThumbnails& thumbnails() { return *thumbnails_; }
    BusySpinner& spinner() { return *spinner_; }

    // --- Texts (panel_texts.cpp) -----------------------------------------------------------------
    // The panel's captions, hints, style rows and slider captions from a text table, as applying a
    // language writes them.
    void applyTexts(const languages::TextTable& table);

    // Shows the model again in every widget (after a caller changed the model directly).
    void refreshFromModel();
    // Shows the preview image again (a render drew its progress and the spinner's frame into it).
    void refreshPreviewImage() { showPreviewImage(); }

    // --- Seams ----------------------------------------------------------------------------------
    // Whether the left mouse button is down (tests replace it).
    std::function<bool()> leftButtonDown;
    // The colour dialog: the chosen colour, or nothing when cancelled.
    std::function<std::optional<toolkit::Rgb>(toolkit::Rgb)> chooseColour;
    // Buttons whose windows other parts of the panel provide: "Load custom brush" and "Reset brush"
    // of the brush-sheet and single-brush styles (also Enter and Go_Button), the HD and SVG icons.
    std::function<void()> onLoadCustomBrush, onResetBrush, onLoadSingleBrush, onResetSingleBrush;
    std::function<void()> onHdIcon, onSvgIcon;
    // "Load parameters" and "Save parameters" of the menu bar (the parameter files).
    std::function<void()> onLoadParameters, onSaveParameters;
    std::function<void()> onManualBrush;

    // The widgets, for the windows that place things beside them and for tests.
    QSlider* trackBar(toolkit::Slider slider) const { return sliders_[size_t(slider)]; }
    QLabel* valueLabel(toolkit::Slider slider) const;
    QLabel* captionLabel(toolkit::Slider slider) const;
    QSlider* trackBar6() const { return trackBar6_; }
    QWidget* controlWidget(unsigned panelControl) const;  // a styles::PanelControl bit
    QWidget* maxMarker() const;
    QWidget* hdIcon() const;   // Image12
    QWidget* svgIcon() const;  // Image13
    QLabel* webLink() const;   // Label3
    QCheckBox* optionBox(int number) const;  // CheckBox1..4
    QCheckBox* eraseBackgroundBox() const { return eraseBk_; }
    QLineEdit* textureEdit() const { return textureEdit_; }
    OwnerDrawnList* textureList() const { return textureList_; }
    OwnerDrawnList* styleList() const { return list_; }
    QWidget* drawButton() const;
    QWidget* goButton() const;
    QPushButton* button4() const { return button4_; }
    QWidget* previewView() const;
    QWidget* clientArea() const;
    QMenuBar* menuBar() const { return menuBar_; }

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildWidgets();
    void FormCreate();
    void FormShow();
    void FormClose();

    // Slider model <-> widgets.
    void sliderMoved(toolkit::Slider slider, int value);
    void sliderChanged(toolkit::Slider slider);
    // The slider widget shows the model's range and position, with this tick spacing.
    void showSliderRange(toolkit::Slider slider, int tick);
    // A slider set by the preview itself: its change is kept but does not stop this render.
    void setSliderWithinRender(toolkit::Slider slider, int value);
    void showValue(toolkit::Slider slider);
    void placeMaxMarker(toolkit::Slider slider);

    // Preview pieces.
    void armPreview(int milliseconds);
    void growPreviewDelay(int add, int atMost);
    void showStyleControls(int style);
    void setClientWidth(int style);
    void showPreviewImage();
    void showSourceAtCrop();
    void panStep(QPoint pos);

    // List pieces.
    bool isHeaderRow(int row) const;
    void showList(bool withPopup);
    void hideList();
    void drawListRow(QPainter& p, int row, const QRect& r);
    void drawTextureRow(QPainter& p, int row, const QRect& r);
    void placePopup();

    void bindTranslations();
    // Makes room for the current texts: option rows, buttons and the style list (panel_texts.cpp).
    void fitTexts();
    // A brush button's caption, on two lines when it is too long for one.
    static void setBrushCaption(QPushButton* button, const QString& text);

    void copyTextureTile();
    QString textureCaptionText() const;
    void handOff();
    void refreshOptions();
    void refreshIcons();

    toolkit::StyleContext& ctx_;
    MainWindowLink& link_;

    // Fields private to the panel.
    int itemIndex_ = -1;
    toolkit::Slider lastTrackBar_ = toolkit::TrackBar1;
    bool firstActivation_ = true;
    bool closePending_ = false;
    bool previewPanning_ = false;
    int upDown1Position_ = 0;
    int savedLeft_ = 0, savedTop_ = 0, savedWidth_ = 0, savedHeight_ = 0;
    Qt::WindowFlags expandedFlags_;  // the window's flags before it collapsed, given back on expanding
    toolkit::Bitmap panelSnapshot_;
    int timer2Interval_ = 0;
    toolkit::Slider maxMarkerRow_ = toolkit::TrackBar2;
    int maxMarkerLeft_ = 469;

    // Bookkeeping of this implementation.
    bool rendering_ = false;       // a render runs further up the call stack
    bool renderRefused_ = false;   // a trigger arrived while it ran
    bool syncingWidgets_ = false;  // widgets are being set from the model
    bool changingFlags_ = false;   // window flags change (Qt hides and shows the window)
    bool forceClose_ = false;
    bool activationQueued_ = false;
    std::function<void(toolkit::Slider)> chainedSliderChanged_;
    std::array<QString, 3> textureRows_;  // the texture strengths, as the list and its box show them

    std::unique_ptr<ModelTimer> timer1_, timer2_, timer3_;
    std::unique_ptr<BusySpinner> spinner_;
    std::unique_ptr<StyleThumbnails> thumbnails_;

    // Widgets (owned by Qt's parent chain).
    QMenuBar* menuBar_ = nullptr;
    ClientArea* client_ = nullptr;
    QLineEdit* edit1_ = nullptr;
    ClickLabel* arrow_ = nullptr;
    OwnerDrawnList* list_ = nullptr;
    // How far the ink of the style list's rows reaches above and below their baseline, in its font.
    int listInkAbove_ = 10, listInkBelow_ = 3;
    ThumbnailPopup* popup_ = nullptr;
    std::array<QSlider*, toolkit::kSliderCount> sliders_{};
    std::array<ClickLabel*, toolkit::kSliderCount> captions_{};
    std::array<ClickLabel*, toolkit::kSliderCount> values_{};
    ClickLabel* image4_ = nullptr;  // the "MAX" marker
    PictureView* image2_ = nullptr;  // the preview
    QSlider* trackBar6_ = nullptr;
    QCheckBox* checkBox1_ = nullptr;
    QCheckBox* checkBox2_ = nullptr;
    QCheckBox* checkBox3_ = nullptr;
    QCheckBox* checkBox4_ = nullptr;
    QCheckBox* checkBox6_ = nullptr;
    QCheckBox* checkBox8_ = nullptr;
    QCheckBox* eraseBk_ = nullptr;
    QToolButton* upDownLeft_ = nullptr;
    QToolButton* upDownRight_ = nullptr;
    QLineEdit* textureEdit_ = nullptr;
    ClickLabel* downArrow_ = nullptr;
    OwnerDrawnList* textureList_ = nullptr;
    QToolButton* button2_ = nullptr;
    QToolButton* button3_ = nullptr;
    QPushButton* button6_ = nullptr;
    QPushButton* button7_ = nullptr;
    QPushButton* spSkinButton1_ = nullptr;
    QPushButton* spSkinButton2_ = nullptr;
    ReleaseButton* speedButton1_ = nullptr;
    QLabel* highlight_ = nullptr;
    QPushButton* goButton_ = nullptr;
    QPushButton* button4_ = nullptr;  // "Manual brush"
    ClickLabel* image6_ = nullptr;   // collapse icon
    ClickLabel* image11_ = nullptr;  // script icon
    ClickLabel* image12_ = nullptr;  // HD icon
    ClickLabel* image13_ = nullptr;  // SVG icon
    ClickLabel* label3_ = nullptr;   // the web address
    PictureView* image8_ = nullptr;  // the panel's picture while collapsed or expanding
};

}  // namespace panel
