/*
 * The Qt window of the batch: it shows a BatchModel and passes clicks, edits, drops and keys to
 * the model's handlers, which hold the logic. User changes go into the model's fields through the
 * signal lambdas; each model change calls onChanged, and refreshFromModel rewrites the widgets
 * from the model. The syncing_ flag marks that rewrite, so the selection and check-box signals it
 * fires do not write back into the model. Timer1 runs on the model's Timer1Interval and is
 * resynced after each refresh. Every close, including one the model asks for, passes through
 * closeEvent and so through FormClose.
 */
#include "tools/batch/batch_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "languages/text_table.h"
#include "languages/translation.h"
#include "panel/model_timer.h"
#include "platform/placement.h"
#include "platform/questions.h"

namespace tools {

namespace {

const QString kFilesFilter = QStringLiteral(
    "All Image Files (*.jpg, *.png, *.bmp)|*.jpg;*.jpeg;*.png;*.bmp|PNG Image Files (*.png)|*.png|BMP Image Files "
    "(*.bmp)|*.bmp|JPEG Image Files (*.jpg)|*.jpg;*.jpeg");

// Only local file paths are taken; a drag carrying only other URLs, or no data, gives an empty
// list.
QStringList localFiles(const QMimeData* data) {
    QStringList out;
    if (!data) return out;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) out << url.toLocalFile();
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The file list

void BatchFileList::dragEnterEvent(QDragEnterEvent* e) {
    if (!localFiles(e->mimeData()).isEmpty())
        e->acceptProposedAction();
    else
        e->ignore();
}

// Move events are checked as well as enter events, so the drop cursor keeps matching what a drop
// would accept.
void BatchFileList::dragMoveEvent(QDragMoveEvent* e) {
    if (!localFiles(e->mimeData()).isEmpty())
        e->acceptProposedAction();
    else
        e->ignore();
}

// A drop hands its files to the model by signal, and the model appends them all to the list.
void BatchFileList::dropEvent(QDropEvent* e) {
    const QStringList files = localFiles(e->mimeData());
    if (files.isEmpty()) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    emit filesDropped(files);
}

// ---------------------------------------------------------------------------------------------
// The window

BatchForm::BatchForm(toolkit::StyleContext& ctx, std::unique_ptr<BatchHost> host, QWidget* owner)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint),
      ctx_(ctx),
      host_(std::move(host)),
      model_(ctx, *host_),
      owner_(owner) {
    setObjectName(QStringLiteral("Form2"));
    buildWidgets();
    applyTexts(languages::EnglishText());
    languages::Translations().bind(this, languages::TranslationStep::Batch,
                                   [this](const languages::TextTable& t, const QString&) { applyTexts(t); });
    // The timer reads model_.Timer1Interval by reference; refreshFromModel calls sync() after
    // every change, so the one-second close the model arms after a cancel takes effect there.
    timer1_ = std::make_unique<panel::ModelTimer>(model_.Timer1Interval, [this] { model_.Timer1Timer(); }, this);
    model_.onChanged = [this] { refreshFromModel(); };
    model_.requestClose = [this] { close(); };
    model_.onMoveLeft = [this](int left) { platform::PlaceAt(this, QPoint(left, frameGeometry().top()), owner_); };
    // Shows the model's starting state before any change is reported.
    refreshFromModel();
}

// The model's callbacks capture this, so they are emptied as the window goes.
BatchForm::~BatchForm() {
    model_.onChanged = nullptr;
    model_.requestClose = nullptr;
    model_.onMoveLeft = nullptr;
}

void BatchForm::buildWidgets() {
    resize(540, 420);
    setMinimumSize(420, 320);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 10, 12, 12);
    outer->setSpacing(6);

    Label1 = new QLabel(this);
    outer->addWidget(Label1);
    ListBox1 = new BatchFileList(this);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    // Several lines can be selected, so one Delete removes them all.
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    ListBox1->setAcceptDrops(true);
    // A list view's drag events arrive at its viewport, so both must accept drops.
    ListBox1->viewport()->setAcceptDrops(true);
    ListBox1->setDropIndicatorShown(false);
    // The filter turns Delete into the model's key handler and watches the folder box's loss of
    // focus.
    ListBox1->installEventFilter(this);
    outer->addWidget(ListBox1, 1);

    Label2 = new QLabel(this);
    outer->addSpacing(4);
    outer->addWidget(Label2);
    auto* folderRow = new QHBoxLayout;
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->installEventFilter(this);
    Button2 = new QPushButton(QStringLiteral("..."), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setFixedWidth(40);
    folderRow->addWidget(Edit1, 1);
    folderRow->addWidget(Button2);
    outer->addLayout(folderRow);

    CheckBox1 = new QCheckBox(this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    outer->addWidget(CheckBox1);
    outer->addSpacing(6);

    auto* buttons = new QHBoxLayout;
    Button1 = new QPushButton(this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button3 = new QPushButton(QStringLiteral("Remove selected file(s)"), this);
    Button3->setObjectName(QStringLiteral("Button3"));
    Button3->hide();
    Button4 = new QPushButton(this);
    Button4->setObjectName(QStringLiteral("Button4"));
    Button5 = new QPushButton(this);
    Button5->setObjectName(QStringLiteral("Button5"));
    QFont bold = Button5->font();
    bold.setBold(true);
    Button5->setFont(bold);
    for (QPushButton* b : {Button1, Button4, Button5}) b->setMinimumSize(110, 30);
    buttons->addWidget(Button1);
    buttons->addWidget(Button3);
    buttons->addStretch(1);
    buttons->addWidget(Button4);
    buttons->addWidget(Button5);
    outer->addLayout(buttons);

    connect(ListBox1, &BatchFileList::filesDropped, this, [this](const QStringList& files) { model_.FilesDrop(files); });
    // Copies the whole selection and current row into the model; skipped while refreshFromModel
    // sets them.
    connect(ListBox1, &QListWidget::itemSelectionChanged, this, [this] {
        if (syncing_) return;
        model_.Selected.clear();
        for (int row = 0; row < ListBox1->count(); ++row)
            if (ListBox1->item(row)->isSelected()) model_.Selected.insert(row);
        model_.ItemIndex = ListBox1->currentRow();
    });
    // textEdited fires only on typing, not on setText, so this needs no syncing_ guard.
    connect(Edit1, &QLineEdit::textEdited, this, [this](const QString& text) { model_.Edit1 = text; });
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
        // toggled also fires on setChecked in refreshFromModel, hence the guard.
        if (!syncing_) model_.CheckBox1 = on;
    });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(Button4, &QPushButton::clicked, this, [this] { model_.Button4Click(); });
    connect(Button5, &QPushButton::clicked, this, [this] { model_.Button5Click(); });
}

void BatchForm::applyTexts(const languages::TextTable& t) {
    setWindowTitle(t.line(36));
    Label1->setText(t.line(33));
    Label2->setText(t.line(34));
    CheckBox1->setText(t.line(35));
    Button1->setText(t.line(37));
    Button4->setText(t.line(38));
    Button5->setText(t.line(39));
}

void BatchForm::refreshFromModel() {
    syncing_ = true;
    const QStringList& items = model_.ListBox1;
    // The list is rebuilt only when a row differs: with the same two paths in both, the widget
    // keeps its items and scroll position.
    bool same = ListBox1->count() == items.size();
    for (int row = 0; same && row < items.size(); ++row) same = ListBox1->item(row)->text() == items[row];
    if (!same) {
        ListBox1->clear();
        ListBox1->addItems(items);
    }
    for (int row = 0; row < ListBox1->count(); ++row) ListBox1->item(row)->setSelected(model_.Selected.contains(row));
    if (model_.ItemIndex >= 0 && model_.ItemIndex < ListBox1->count()) {
        // NoUpdate moves the current row without touching the selection set just above.
        ListBox1->setCurrentRow(model_.ItemIndex, QItemSelectionModel::NoUpdate);
        ListBox1->scrollToItem(ListBox1->item(model_.ItemIndex));
    }
    if (Edit1->text() != model_.Edit1) Edit1->setText(model_.Edit1);
    CheckBox1->setChecked(model_.CheckBox1);
    // AlphaBlendValue 127 gives an opacity of about 0.5 while the style is chosen; 255 gives 1.
    const qreal opacity = model_.AlphaBlendValue / 255.0;
    if (!qFuzzyCompare(windowOpacity(), opacity)) setWindowOpacity(opacity);
    syncing_ = false;
    // Runs after syncing_ is cleared, once the widgets match the model.
    timer1_->sync();
}

// Files cannot be added while the main window converts.
void BatchForm::Button1Click() {
    if (ctx_.main.Busy) return;
    const QStringList files = platform::OpenFileNames(this, QString(), kFilesFilter);
    model_.addFiles(files);
}

void BatchForm::Button2Click() {
    if (ctx_.main.Busy) return;
    // An empty result leaves the folder as it was, since folderChosen ignores it.
    model_.folderChosen(platform::SelectDirectory(this, QStringLiteral("Select a directory"), model_.Edit1));
}

void BatchForm::centreOnOwner() {
    if (owner_) platform::PlaceCentred(this, owner_);
}

void BatchForm::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Shows the system makes, such as restoring from minimized, do not recentre the window or
    // clear the stop request.
    if (e->spontaneous()) return;
    centreOnOwner();
    model_.FormShow();
    // Its activation clears a cancel left over from the last batch.
    raise();
    activateWindow();
    // Maroon on the light styles; a lighter red where the buttons are dark.
    const bool darkButtons = palette().color(QPalette::Button).lightness() < 110;
    Button5->setStyleSheet(darkButtons ? QStringLiteral("color: rgb(235, 128, 118);")
                                       : QStringLiteral("color: rgb(128, 0, 0);"));
}

// FormClose ends a running batch and gives the rotate shortcuts back.
void BatchForm::closeEvent(QCloseEvent* e) {
    model_.FormClose();
    e->accept();
}

void BatchForm::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // Only gaining activation counts; it clears BatchCancelled and turns off the rotate shortcuts.
    if (e->type() == QEvent::ActivationChange && isActiveWindow()) model_.FormActivate();
}

void BatchForm::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The frame width, decorations included, is what runFiles subtracts from the panel's left edge
    // to place the window beside the panel.
    model_.Width = frameGeometry().width();
}

bool BatchForm::eventFilter(QObject* watched, QEvent* e) {
    if (watched == ListBox1 && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete) {
        // The model acts on key code 46; the key is consumed so the list does not handle it too.
        model_.ListBox1KeyDown(46);
        return true;
    }
    if (watched == Edit1 && e->type() == QEvent::FocusOut) {
        // Adding files, browsing for the folder or switching to another window is part of filling the
        // window in, not leaving the box: the typed folder is checked when the focus goes elsewhere here.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
        const QWidget* next = QApplication::focusWidget();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && next != Button1 && next != Button2)
            model_.Edit1Exit();
    }
    // A focus change still reaches the line edit; only Delete on the list is swallowed.
    return QWidget::eventFilter(watched, e);
}

}  // namespace tools
