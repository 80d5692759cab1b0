/*
 * Builds the script window as a view over ScriptModel: menus, buttons and pop-up items call model
 * methods, and the model's onChanged runs refreshFromModel, which pushes the grid, the current
 * cell and the opacity back to the widgets. ScriptGridModel shows grid row 0 as the horizontal
 * header and grid rows 1 on as the table's rows, so view row equals grid row minus 1 everywhere
 * below. The syncing_ flag keeps the view's own current-cell changes from echoing back into the
 * model. Mouse presses on the table and every key press are filtered so that cell selection and
 * key handling go through the model first.
 */
#include "tools/script/script_window.h"

#include <QAction>
#include <QCursor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "languages/text_table.h"
#include "languages/translation.h"
#include "panel/model_timer.h"
#include "panel/widgets.h"

namespace tools {

// ---------------------------------------------------------------------------------------------
// The grid's table model

int ScriptGridModel::rowCount(const QModelIndex& parent) const {
    // Grid row 0 is the header, so a 50-row grid shows 49 rows; std::max keeps a 1-row grid at 0.
    return parent.isValid() ? 0 : std::max(0, grid_.RowCount() - 1);
}

int ScriptGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : grid_.ColCount(); }

QVariant ScriptGridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    // View row 0 reads grid row 1, the first step.
    if (role == Qt::DisplayRole) return grid_.cell(index.column(), index.row() + 1);
    // Column 0, the label, keeps the default alignment; the parameter and code columns are
    // centred.
    if (role == Qt::TextAlignmentRole && index.column() > 0) return int(Qt::AlignCenter);
    return {};
}

QVariant ScriptGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The vertical header is hidden, so only horizontal sections get texts.
    if (orientation != Qt::Horizontal) return {};
    if (role == Qt::DisplayRole) return grid_.cell(section, 0);
    if (role == Qt::TextAlignmentRole) return int(section == 0 ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
    return {};
}

Qt::ItemFlags ScriptGridModel::flags(const QModelIndex& index) const {
    // Cells are never edited in place: the "# = " box edits them.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void ScriptGridModel::refresh() {
    // rows_ and cols_ start at -1, so the first refresh always resets; a size change needs a reset
    // because the row or column count changed.
    if (rows_ != grid_.RowCount() || cols_ != grid_.ColCount()) {
        beginResetModel();
        rows_ = grid_.RowCount();
        cols_ = grid_.ColCount();
        endResetModel();
        return;
    }
    // The last view row is rows_ - 2 because of the header offset: for 50 grid rows, view rows 0
    // to 48. A 1-row grid has no view rows, so only the header is signalled.
    if (rows_ > 1) emit dataChanged(index(0, 0), index(rows_ - 2, cols_ - 1));
    emit headerDataChanged(Qt::Horizontal, 0, cols_ - 1);
}

// ---------------------------------------------------------------------------------------------
// The window

namespace {

// The clear button's picture: a sheet with a red cross.
QIcon clearIcon() {
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(120, 120, 120), 1));
    p.setBrush(QColor(245, 245, 245));
    // Half-pixel coordinates put the 1-pixel outline on whole pixels under antialiasing.
    p.drawRect(QRectF(3.5, 1.5, 11, 15));
    p.setPen(QPen(QColor(200, 40, 40), 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9, 10), QPointF(17, 18));
    p.drawLine(QPointF(17, 10), QPointF(9, 18));
    return QIcon(pm);
}

}  // namespace

ScriptWindow::ScriptWindow(toolkit::StyleContext& ctx, std::unique_ptr<ScriptHost> host)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint),
      host_(std::move(host)),
      model_(ctx, *host_) {
    setObjectName(QStringLiteral("Form14"));
    // The tool window appears without taking focus from the window that opened it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    buildWidgets();
    timer1_ = std::make_unique<panel::ModelTimer>(model_.Timer1Interval, [this] { model_.Timer1Timer(); }, this);
    timer2_ = std::make_unique<panel::ModelTimer>(model_.Timer2Interval, [this] { model_.Timer2Timer(); }, this);
    // The callbacks are set only after the widgets and timers exist, because refreshFromModel uses
    // them.
    model_.onChanged = [this] { refreshFromModel(); };
    model_.requestPopup = [this] { PopupMenu1->popup(QCursor::pos()); };
    applyTexts(languages::EnglishText());
    refreshFromModel();
    languages::Translations().bind(this, languages::TranslationStep::Script,
                                   [this](const languages::TextTable& t, const QString&) { applyTexts(t); });
}

ScriptWindow::~ScriptWindow() {
    // The model may outlive this point, so its callbacks are cleared before the widgets they touch
    // go away.
    model_.onChanged = nullptr;
    model_.requestPopup = nullptr;
    // The grid's view asks the grid for its header as the window closes: it lets go of it first,
    // before the model goes.
    hide();
    StringGrid1->setModel(nullptr);
}

QAction* ScriptWindow::action(const QString& name) const {
    // A linear search by object name over the menu actions; an unknown name gives nullptr.
    for (QAction* a : actions_)
        if (a->objectName() == name) return a;
    return nullptr;
}

void ScriptWindow::buildWidgets() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 8);
    outer->setSpacing(6);

    MainMenu1 = new QMenuBar(this);
    // Keeps the menu inside this tool window rather than in a platform-wide menu bar.
    MainMenu1->setNativeMenuBar(false);
    // Every action is kept in actions_, which lets applyTexts retitle it by object name and lets
    // action() find it.
    auto menuItem = [this](QWidget* menu, const char* name, std::function<void()> fn) {
        auto* a = new QAction(this);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [fn] { fn(); });
        menu->addAction(a);
        actions_.push_back(a);
        return a;
    };
    menuItem(MainMenu1, "Newscript1", [this] { model_.Newscript1Click(); });
    menuItem(MainMenu1, "Loadscript1", [this] { model_.Loadscript1Click(); });
    menuItem(MainMenu1, "Savescript1", [this] { model_.Savescript1Click(); });
    menuItem(MainMenu1, "Clearscript1", [this] { model_.Clearscript1Click(); });
    outer->setMenuBar(MainMenu1);

    StringGrid1 = new QTableView(this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    // The table model holds a reference to the model's live grid; the view learns of changes only
    // through refresh().
    gridModel_ = new ScriptGridModel(model_.StringGrid1, this);
    StringGrid1->setModel(gridModel_);
    StringGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Cells are never edited in the view; changes come through the model and refreshFromModel.
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    StringGrid1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    StringGrid1->setWordWrap(false);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    StringGrid1->verticalHeader()->setDefaultSectionSize(19);
    StringGrid1->verticalHeader()->setMinimumSectionSize(19);
    StringGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    StringGrid1->horizontalHeader()->setHighlightSections(false);
    StringGrid1->horizontalHeader()->setSectionsClickable(false);
    StringGrid1->setTabKeyNavigation(false);
    // The viewport is filtered for mouse events and the view itself for key presses.
    StringGrid1->viewport()->installEventFilter(this);
    StringGrid1->installEventFilter(this);
    connect(StringGrid1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                // The view row is turned back into a grid row; during refreshFromModel, syncing_
                // stops this echo.
                if (!syncing_ && current.isValid()) model_.selectCell(current.column(), current.row() + 1);
            });
    outer->addWidget(StringGrid1, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 0, 8, 0);
    ClearButton = new QToolButton(this);
    ClearButton->setObjectName(QStringLiteral("ClearButton"));
    ClearButton->setIcon(clearIcon());
    ClearButton->setIconSize(QSize(20, 20));
    ClearButton->setFixedSize(34, 34);
    ClearButton->installEventFilter(this);
    connect(ClearButton, &QToolButton::clicked, this, [this] { model_.Clearscript1Click(); });
    SpeedButton1 = new QPushButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    QFont bold = SpeedButton1->font();
    bold.setBold(true);
    SpeedButton1->setFont(bold);
    SpeedButton1->setMinimumSize(150, 34);
    SpeedButton1->setAutoDefault(false);
    SpeedButton1->installEventFilter(this);
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { model_.SpeedButton1Click(); });
    buttons->addWidget(ClearButton);
    buttons->addStretch(1);
    buttons->addWidget(SpeedButton1);
    buttons->addStretch(1);
    // Spacing equal to the clear button's 34 pixels balances it, so the Run button stays centred.
    buttons->addSpacing(34);
    outer->addLayout(buttons);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    menuItem(PopupMenu1, "Addcurrenteffect1", [this] { model_.Addcurrenteffect1Click(); });
    PopupMenu1->addSeparator();
    menuItem(PopupMenu1, "Storeleftpanelimage1", [this] { model_.Storeleftpanelimage1Click(); });
    menuItem(PopupMenu1, "Storerightpanelimage1", [this] { model_.Storerightpanelimage1Click(); });
    menuItem(PopupMenu1, "Retrievestoredimagetoleftpanel1", [this] { model_.Retrievestoredimagetoleftpanel1Click(); });
    menuItem(PopupMenu1, "Retrievestoredimagetorightpanel1", [this] { model_.Retrievestoredimagetorightpanel1Click(); });
    menuItem(PopupMenu1, "Swapleftandrightimages1", [this] { model_.Swapleftandrightimages1Click(); });
    menuItem(PopupMenu1, "Restoresourceimage1", [this] { model_.Restoresourceimage1Click(); });
    menuItem(PopupMenu1, "Resizesourceimage1", [this] { model_.Resizesourceimage1Click(); });
    menuItem(PopupMenu1, "Resizerightpanelimage1", [this] { model_.Resizerightpanelimage1Click(); });
    menuItem(PopupMenu1, "Automaticcontrast1", [this] { model_.Automaticcontrast1Click(); });
    menuItem(PopupMenu1, "Invertcolors1", [this] { model_.Invertcolors1Click(); });
    menuItem(PopupMenu1, "NoBlankDest", [this] { model_.NoBlankDestClick(); });
    menuItem(PopupMenu1, "EndnexteffectafterX1", [this] { model_.EndnexteffectafterX1Click(); });
    PopupMenu1->addSeparator();
    menuItem(PopupMenu1, "Insertline1", [this] { model_.Insertline1Click(); });
    menuItem(PopupMenu1, "Deleteline1", [this] { model_.Deleteline1Click(); });

    setColumnWidths();
    // As tall as the panel it floats beside.
    resize(sizeHint().width(), 560);
}

// Widths from the letter "A" of the window's font: the label 40 of them, each parameter 4; the code
// column is hidden, so it is never clicked.
void ScriptWindow::setColumnWidths() {
    // Example: with an "A" 7 pixels wide, the label is 280 and each of the five parameters 28, so
    // the total is 420, equal to the 40w + 20w minimum.
    const int w = fontMetrics().horizontalAdvance(QLatin1Char('A'));
    QHeaderView* h = StringGrid1->horizontalHeader();
    // A minimum of 1 stops the header from widening the narrow 4w parameter columns to its default
    // minimum.
    h->setMinimumSectionSize(1);
    for (int c = 0; c < gridModel_->columnCount(); ++c) {
        StringGrid1->setColumnHidden(c, c == kCodeColumn);
        if (c != kCodeColumn) StringGrid1->setColumnWidth(c, c == 0 ? 40 * w : 4 * w);
    }
    int total = 0;
    // Only the columns left of the hidden code column count toward the visible width.
    for (int c = 0; c < std::min(gridModel_->columnCount(), kCodeColumn); ++c) total += StringGrid1->columnWidth(c);
    // Two frame borders plus the vertical scroll bar, which is always shown.
    const int frame = 2 * StringGrid1->frameWidth() + StringGrid1->verticalScrollBar()->sizeHint().width();
    StringGrid1->setFixedWidth(std::max(total, 40 * w + 20 * w) + frame);
}

void ScriptWindow::applyTexts(const languages::TextTable& table) {
    // The model takes the table first, because every caption below is read back from it.
    model_.applyTexts(table);
    setWindowTitle(model_.caption(QStringLiteral("Caption")));
    SpeedButton1->setText(model_.caption(QStringLiteral("SpeedButton1")));
    ClearButton->setToolTip(model_.caption(QStringLiteral("ClearButtonHint")));
    for (QAction* a : actions_) a->setText(model_.caption(a->objectName()));
    panel::FitTextToWidth(MainMenu1);
}

void ScriptWindow::refreshFromModel() {
    // While syncing_ is set, the setCurrentIndex below does not call selectCell back into the
    // model.
    syncing_ = true;
    // Compared before refresh(), which updates the table model's counts.
    const bool sizeChanged = gridModel_->rowCount() != model_.StringGrid1.RowCount() - 1 ||
                             gridModel_->columnCount() != model_.StringGrid1.ColCount();
    gridModel_->refresh();
    if (sizeChanged) setColumnWidths();
    // The model's Row counts the header, hence the minus 1; a Row of 0 gives an invalid index and
    // leaves the view's current cell as it is.
    const QModelIndex current = gridModel_->index(model_.Row - 1, model_.Col);
    if (current.isValid() && StringGrid1->currentIndex() != current) {
        StringGrid1->setCurrentIndex(current);
        StringGrid1->scrollTo(current);
    }
    syncing_ = false;
    // The 0 to 255 blend value maps to 0.0 to 1.0 opacity; 204 gives 0.8.
    setWindowOpacity(model_.AlphaBlendValue / 255.0);
    if (timer1_) timer1_->sync();
    if (timer2_) timer2_->sync();
}

void ScriptWindow::keyPressEvent(QKeyEvent* e) {
    // Keys the model handles stop here; the rest get the default handling.
    if (model_.FormKeyDown(e->key())) return;
    QWidget::keyPressEvent(e);
}

void ScriptWindow::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    // A move is reported only while this window is active; moves while another window is active
    // are not.
    if (isActiveWindow() && onMovedWhileActive) onMovedWhileActive();
}

bool ScriptWindow::eventFilter(QObject* watched, QEvent* e) {
    // The window previews keys: Enter anywhere in it starts the run.
    if (e->type() == QEvent::KeyPress && model_.FormKeyDown(static_cast<QKeyEvent*>(e)->key())) return true;
    if (watched != StringGrid1->viewport()) return QWidget::eventFilter(watched, e);
    switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            // Only a left press selects the cell under the mouse; the release then acts on the selection.
            auto* me = static_cast<QMouseEvent*>(e);
            // A right or middle press leaves the selection as it is and only takes focus.
            if (me->button() == Qt::LeftButton) {
                const QModelIndex at = StringGrid1->indexAt(me->position().toPoint());
                if (at.isValid()) model_.selectCell(at.column(), at.row() + 1);
            }
            StringGrid1->setFocus();
            // Returning true keeps the view's own selection and drag handling out; the current
            // cell changes only through the model.
            return true;
        }
        // Swallowed so that dragging cannot move or extend the selection.
        case QEvent::MouseMove: return true;
        case QEvent::MouseButtonRelease:
            // The model receives which button was released and decides what follows.
            model_.StringGrid1MouseUp(static_cast<QMouseEvent*>(e)->button());
            return true;
        default: return QWidget::eventFilter(watched, e);
    }
}

}  // namespace tools
