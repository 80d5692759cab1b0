// The style list: opening and closing it, choosing and hovering rows, drawing them with the
// style thumbnail beside the list, and the texture strength list drawn the same way.
#include <QCursor>
#include <QLineEdit>
#include <QPainter>

#include "panel/english.h"
#include "panel/parameter_panel.h"
#include "panel/spinner.h"
#include "panel/thumbnails.h"
#include "panel/widgets.h"
#include "styles/registry.h"

namespace panel {

namespace {

constexpr int kMergeRow = 34;
constexpr int kNoEffectRow = 36;

// The thumbnail of a row: its place among the style rows (the headers above it not counted).
int thumbnailIndex(int row) {
    int headers = 0;
    for (int h : {7, 10, 22, 31, 35})
        if (row > h) ++headers;
    return row - 1 - headers;
}

}  // namespace

bool ParameterPanel::isHeaderRow(int row) const {
    return row >= 0 && row < styles::kListRows && styles::ListRowStyles()[size_t(row)] < 0;
}

QString ParameterPanel::rowText(int row) const {
    const QStringList& items = ctx_.panel.ListBox1Items;
    if (row >= 0 && row < items.size()) return items[row];
    if (row >= 0 && row < styles::kListRows) return QString::fromUtf8(styles::ListRowTexts()[size_t(row)]);
    return {};
}

bool ParameterPanel::mergeRowAvailable() const {
    return ctx_.main.Image1.width() == ctx_.main.Image2.width() &&
           ctx_.main.Image1.height() == ctx_.main.Image2.height();
}

bool ParameterPanel::listVisible() const { return !list_->isHidden(); }

void ParameterPanel::showList(bool withPopup) {
    list_->show();
    list_->raise();
    spinner_->stop();
    if (withPopup && popup_->ShowPreview) {
        placePopup();
        popup_->show();
    }
}

void ParameterPanel::hideList() {
    list_->hide();
    popup_->hide();
    thumbnails_->abort();
}

void ParameterPanel::Edit1Click() {
    if (itemIndex_ < 0) return;
    if (listVisible()) {
        hideList();
        return;
    }
    if (itemIndex_ == kMergeRow && !mergeRowAvailable()) itemIndex_ = kNoEffectRow;
    setEdit1Text(rowText(itemIndex_));
    showList(true);
}

void ParameterPanel::ListBox1Click() {
    if (itemIndex_ < 0 || isHeaderRow(itemIndex_)) return;
    if (itemIndex_ == kMergeRow && !mergeRowAvailable()) itemIndex_ = kNoEffectRow;
    setEdit1Text(rowText(itemIndex_));
    hideList();
}

void ParameterPanel::ListBox1MouseMove(int row) {
    if (itemIndex_ < 0 || row < 0 || row >= styles::kListRows) return;
    if (isHeaderRow(row) || (row == kMergeRow && !mergeRowAvailable())) return;
    if (row == itemIndex_) return;
    itemIndex_ = row;
    list_->update();
    placePopup();
}

void ParameterPanel::ListBox1MouseLeave() { hideList(); }

void ParameterPanel::FormMouseMove() {
    highlight_->hide();
    if (listVisible()) hideList();
}

// The pop-up stands right of the list with its centre at the pointer's height, showing the
// selected row's thumbnail.
void ParameterPanel::placePopup() {
    if (!listVisible() || !popup_->ShowPreview) return;
    const QPoint listRight = list_->mapToGlobal(QPoint(list_->width() + 10, 0));
    popup_->move(listRight.x(), QCursor::pos().y() - popup_->height() / 2);
    const int row = itemIndex_;
    if (row < 0) return;
    const QImage& thumb = thumbnails_->image(thumbnailIndex(row));
    // Making it pumps events: the pointer may have moved on to another row meanwhile.
    if (row == itemIndex_)
        popup_->setThumbnail(thumb);
    else
        placePopup();
}

void ParameterPanel::drawListRow(QPainter& p, int row, const QRect& r) {
    if (itemIndex_ < 0) return;
    const int skin = link_.skinNumber();
    RowColours colours = ListRowColours(skin, row == itemIndex_);
    if (row == kMergeRow && !mergeRowAvailable()) colours.text = QColor(128, 128, 128);
    p.fillRect(r, colours.background);
    QFont f = list_->font();  // smaller than the panel's when a language's rows are long
    f.setBold(isHeaderRow(row));
    p.setFont(f);
    p.setPen(colours.text);
    const QString text = isHeaderRow(row) ? rowText(row) : QStringLiteral("     >  ") + rowText(row);
    // The ink of the rows centred in the row's height, on one baseline for all rows.
    const int ink = listInkAbove_ + listInkBelow_;
    const int baseline = r.top() + std::max(0, r.height() - ink) / 2 + listInkAbove_;
    const QFontMetrics fm(f);
    p.drawText(QRect(r.left(), baseline - fm.ascent(), r.width(), fm.height()),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, text);
}

void ParameterPanel::drawTextureRow(QPainter& p, int row, const QRect& r) {
    const RowColours colours = ListRowColours(link_.skinNumber(), row == ctx_.panel.TextureListIndex);
    p.fillRect(r, colours.background);
    p.setPen(colours.text);
    p.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, textureRows_[size_t(row)]);
}

}  // namespace panel
