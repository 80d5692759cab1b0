// The panel's part of applying a language: its captions, hints, buttons, the style rows and the
// slider captions of every style; then the current style's captions shown again and, while the panel
// is on screen, a repaint.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>

#include "languages/translation.h"
#include "panel/english.h"
#include "panel/parameter_panel.h"
#include "panel/widgets.h"

using toolkit::TrackBar1;
using toolkit::TrackBar2;
using toolkit::TrackBar3;
using toolkit::TrackBar5;

namespace panel {

void ParameterPanel::setBrushCaption(QPushButton* button, const QString& caption) {
    QString text = caption;
    const int space = text.lastIndexOf(QLatin1Char(' '));
    if (QFontMetrics(button->font()).horizontalAdvance(text) > button->width() - 8 && space > 0)
        text[space] = QLatin1Char('\n');
    button->setText(text);
}

void ParameterPanel::applyTexts(const languages::TextTable& t) {
    setWindowTitle(t.line(42));
    FillCaptions(ctx_.panel, t);
    // The caption labels of P1..P4 until the current style's captions are shown again.
    captions_[TrackBar1]->setText(t.line(49));
    captions_[TrackBar2]->setText(t.line(51));
    captions_[TrackBar5]->setText(t.line(50));
    captions_[TrackBar3]->setText(t.line(46));
    checkBox2_->setText(t.line(76));
    checkBox3_->setText(t.line(77));
    checkBox1_->setText(t.line(78));
    checkBox4_->setText(t.line(79));
    speedButton1_->setText(QString(7, QLatin1Char(' ')) + t.line(80));
    textureEdit_->setText(t.line(107));
    for (int row = 0; row < int(textureRows_.size()); ++row) textureRows_[size_t(row)] = t.line(108 + row);
    textureList_->update();
    image11_->setToolTip(t.line(208));
    label3_->setToolTip(t.line(41));
    if (QAction* reset = menuBar_->findChild<QAction*>(QStringLiteral("Resetparameters1"))) reset->setText(t.line(113));
    setBrushCaption(spSkinButton1_, t.line(176));
    setBrushCaption(spSkinButton2_, t.line(177));
    setBrushCaption(button6_, t.line(176));
    setBrushCaption(button7_, t.line(177));
    button4_->setText(t.line(203));
    eraseBk_->setText(t.line(241));
    list_->update();
}

void ParameterPanel::bindTranslations() {
    using languages::TranslationStep;
    languages::Translator& tr = languages::Translations();
    tr.bind(this, TranslationStep::Panel, [this](const languages::TextTable& t, const QString&) { applyTexts(t); });
    // The caption labels show the current style's new captions; a selected row's new text goes into
    // the style box.
    tr.bind(this, TranslationStep::PanelRefresh, [this](const languages::TextTable&, const QString&) {
        Edit1Change();
        if (itemIndex_ >= 0) setEdit1Text(rowText(itemIndex_));
    });
    tr.bind(this, TranslationStep::PanelRepaint, [this](const languages::TextTable&, const QString&) {
        if (!isVisible()) return;
        hide();
        show();
    });
}

}  // namespace panel
