// The panel's part of applying a language: its captions, hints, buttons, the style rows and the
// slider captions of every style; then the current style's captions shown again and, while the panel
// is on screen, a repaint.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <tuple>

#include "languages/translation.h"
#include "panel/english.h"
#include "panel/parameter_panel.h"
#include "panel/widgets.h"
#include "styles/registry.h"

using toolkit::TrackBar1;
using toolkit::TrackBar2;
using toolkit::TrackBar3;
using toolkit::TrackBar5;

namespace panel {

void ParameterPanel::setBrushCaption(QPushButton* button, const QString& caption) {
    // Measured in the button's own font, not in one made smaller for an earlier language's caption.
    // A caption too long for one line goes on two, broken at the blank that makes the longer line
    // shortest.
    const QFontMetrics fm(FullFont(button));
    QString text = caption;
    if (fm.horizontalAdvance(text) > button->width() - 8) {
        int best = -1, bestWidth = 0;
        for (int i = text.indexOf(QLatin1Char(' ')); i > 0; i = text.indexOf(QLatin1Char(' '), i + 1)) {
            const int w = std::max(fm.horizontalAdvance(text.left(i)), fm.horizontalAdvance(text.mid(i + 1)));
            if (best < 0 || w < bestWidth) best = i, bestWidth = w;
        }
        if (best > 0) text[best] = QLatin1Char('\n');
    }
    button->setText(text);
    FitTextToWidth(button);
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
    label3_->setText(t.line(40));
    label3_->adjustSize();
    label3_->setToolTip(t.line(41));
    for (const auto& [item, line] : {std::pair{"Loadparameters1", 111}, std::pair{"Saveparameters1", 112},
                                     std::pair{"Resetparameters1", 113}})
        if (QAction* action = menuBar_->findChild<QAction*>(QLatin1String(item))) action->setText(t.line(line));
    FitTextToWidth(menuBar_);
    ParameterFileFilter = t.line(114);
    setBrushCaption(spSkinButton1_, t.line(176));
    setBrushCaption(spSkinButton2_, t.line(177));
    setBrushCaption(button6_, t.line(176));
    setBrushCaption(button7_, t.line(177));
    button4_->setText(t.line(203));
    eraseBk_->setText(t.line(241));
    fitTexts();
    list_->update();
}

namespace {

// A control's width as the panel was built, remembered the first time it is widened.
int designWidth(QWidget* w) {
    const char* const kDesign = "artemorDesignWidth";
    if (!w->property(kDesign).isValid()) w->setProperty(kDesign, w->width());
    return w->property(kDesign).toInt();
}

// A box at least as wide as built, wider up to `room` when its caption needs it, and a smaller font
// when even that is not enough.
void widen(QWidget* box, int room) {
    const int design = designWidth(box);
    box->resize(std::max(design, room), box->height());
    FitTextToWidth(box);
    box->resize(std::clamp(box->sizeHint().width(), design, std::max(design, room)), box->height());
}

}  // namespace

void ParameterPanel::fitTexts() {
    // The left column ends short of the preview.
    const int columnRight = image2_->x() - 4;
    widen(checkBox2_, columnRight - checkBox2_->x());
    FitTextToWidth(checkBox3_);  // its tile arrows follow at once
    // "Add a frame" and "Add text" with their "..." buttons after them, one above the other.
    const char* const kDesignLeft = "artemorDesignLeft";
    if (!button2_->property(kDesignLeft).isValid()) button2_->setProperty(kDesignLeft, button2_->x());
    int buttonsLeft = button2_->property(kDesignLeft).toInt();
    for (auto [box, button] : {std::pair{checkBox1_, button2_}, std::pair{checkBox4_, button3_}}) {
        widen(box, columnRight - button->width() - 4 - box->x());
        buttonsLeft = std::max(buttonsLeft, box->x() + box->width() + 4);
    }
    for (QToolButton* button : {button2_, button3_}) button->move(buttonsLeft, button->y());
    widen(eraseBk_, columnRight - eraseBk_->x());
    FitTextToWidth(textureEdit_, {textureEdit_->text(), textureRows_[0], textureRows_[1], textureRows_[2]});
    FitTextToWidth(speedButton1_);
    FitTextToWidth(button4_);
    FitTextToWidth(edit1_);
    edit1_->setCursorPosition(0);

    // The style list drops down as wide as its longest row needs, within the panel, with a smaller
    // font when the panel is too narrow for it.
    const int design = designWidth(list_);
    const int room = client_->width() - list_->x() - 1;
    QFont f = font();
    const qreal full = f.pointSizeF();
    auto widest = [&] {
        QFont bold = f;
        bold.setBold(true);
        const QFontMetrics plain(f), header(bold);
        int w = 0;
        for (int row = 0; row < styles::kListRows; ++row) {
            // The blanks after the last row's text are not seen.
            const QString text = rowText(row).trimmed();
            w = std::max(w, isHeaderRow(row) ? header.horizontalAdvance(text)
                                             : plain.horizontalAdvance(QStringLiteral("     >  ") + text));
        }
        return w + 6;
    };
    // The rows are only 13 pixels high: the ink of every row (the dots below Arabic letters too) must
    // lie within its own row, or the next row's background paints over it.
    auto ink = [&] {
        QFont bold = f;
        bold.setBold(true);
        const QFontMetrics plain(f), header(bold);
        int above = 0, below = 0;
        for (int row = 0; row < styles::kListRows; ++row) {
            const QRect r = (isHeaderRow(row) ? header : plain).tightBoundingRect(rowText(row).trimmed());
            if (r.isEmpty()) continue;
            above = std::max(above, -r.top());
            below = std::max(below, r.bottom() + 1);
        }
        return std::pair{above, below};
    };
    const int rowHeight = list_->rowRect(0).height();
    auto fits = [&] {
        const auto [above, below] = ink();
        return widest() <= room && above + below <= rowHeight;
    };
    for (int step = 1; step <= 8 && !fits() && full > 0; ++step) f.setPointSizeF(full * (1.0 - 0.05 * step));
    list_->setFont(f);
    list_->resize(std::clamp(widest(), design, std::max(design, room)), list_->height());
    std::tie(listInkAbove_, listInkBelow_) = ink();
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
