/*
 * The add-text window's widget: it builds the controls at fixed positions, passes each control's
 * event to the TextModel, then copies the model's state back into every control with
 * refreshFromModel. While that copy runs, syncing_ is set so the signals the controls emit on
 * programmatic changes (toggled, valueChanged) do not feed values back into the model. Show,
 * activation and close events drive the model's FormShow, FormActivate and FormClose. The font and
 * colour dialogs are reached through the chooseFont and chooseColour callbacks. The R and L keys
 * on Edit1 are watched at press and release so letters taken by the main window's shortcuts still
 * reach the text.
 */
#include "tools/text/text_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QFontDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>

#include "languages/text_table.h"
#include "languages/translation.h"
#include "panel/widgets.h"
#include "toolkit/canvas.h"

namespace tools {

namespace {

constexpr int kWidth = 424;
constexpr int kHeight = 256;
// Height of one placement row; with 10 rows the open list is 180 pixels tall.
constexpr int kRowHeight = 18;

QColor qcolor(toolkit::Rgb c) { return QColor(c.r, c.g, c.b); }

// The picture beside the opacity slider: the chequered ground showing through more and more.
QPixmap transparencyPicture(int w, int h) {
    // The pixmap is painted in three layers: 5-pixel chequer squares, a dark gradient over them,
    // then a border.
    QPixmap pm(w, h);
    QPainter p(&pm);
    for (int y = 0; y < h; y += 5)
        for (int x = 0; x < w; x += 5) p.fillRect(x, y, 5, 5, ((x + y) / 5) % 2 ? QColor(191, 191, 191) : Qt::white);
    QLinearGradient g(0, 0, w, 0);
    // Alpha runs from 0 at the left to 255 at the right, matching the slider's 0..255: the chequer
    // shows fully at the left and is covered at the right.
    g.setColorAt(0, QColor(40, 40, 40, 0));
    g.setColorAt(1, QColor(40, 40, 40, 255));
    p.fillRect(0, 0, w, h, g);
    p.setPen(QColor(120, 120, 120));
    // w - 1 and h - 1 keep the one-pixel outline inside the pixmap.
    p.drawRect(0, 0, w - 1, h - 1);
    return pm;
}

// The dialog's font from the one the model keeps, and back (the dialog speaks points).
QFont dialogFont(const toolkit::Font& f) {
    QFont q(toolkit::ResolveFontFamily(f.family));
    // A stored size of 0 or -1 would not be a valid point size, so it becomes 1.
    q.setPointSize(std::max(1, f.size));
    q.setBold(f.bold);
    q.setItalic(f.italic);
    q.setUnderline(f.underline);
    q.setStrikeOut(f.strikeout);
    return q;
}

toolkit::Font modelFont(const QFont& q) {
    toolkit::Font f;
    f.family = q.family();
    // pointSize() is -1 for a font set in pixels; pixels then become points at 96 per inch, so 16
    // px gives lround(12.0) = 12, and never less than 1.
    f.size = q.pointSize() > 0 ? q.pointSize() : std::max(1, int(std::lround(q.pixelSize() * 72.0 / 96.0)));
    f.bold = q.bold();
    f.italic = q.italic();
    f.underline = q.underline();
    f.strikeout = q.strikeOut();
    return f;
}

}  // namespace

AddTextWindow::AddTextWindow(QWidget* parent, toolkit::StyleContext& ctx, TextHost& host)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint),
      model_(ctx, host) {
    setObjectName(QStringLiteral("Form9"));
    // Closing only hides, so the same widget and model serve the next show.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(kWidth, kHeight);
    // Cancel gives nullopt; the model's fontChosen receives either case.
    chooseFont = [this](const toolkit::Font& f) -> std::optional<toolkit::Font> {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, dialogFont(f), parentWidget());
        if (!ok) return std::nullopt;
        return modelFont(chosen);
    };
    chooseColour = [this](toolkit::Rgb c) -> std::optional<toolkit::Rgb> {
        const QColor chosen = QColorDialog::getColor(qcolor(c), parentWidget());
        if (!chosen.isValid()) return std::nullopt;
        // The chosen colour's alpha is dropped.
        return toolkit::Rgb{uint8_t(chosen.red()), uint8_t(chosen.green()), uint8_t(chosen.blue())};
    };
    buildControls();
    // English texts first, so every control has a caption before any translation applies.
    applyTexts(languages::EnglishText());
    languages::Translations().bind(this, languages::TranslationStep::AddText,
                                   [this](const languages::TextTable& t, const QString& language) {
                                       applyTexts(t);
                                       // The OK caption comes from the language name, not from the
                                       // text table.
                                       Button1->setText(language == QLatin1String("Hangul") ? QStringLiteral("확인")
                                                                                           : QStringLiteral("OK"));
                                       for (QWidget* c : std::initializer_list<QWidget*>{Label1, BitBtn1, BitBtn2, Button1,
                                                                                         Button3, CheckBox1})
                                           panel::FitTextToWidth(c);
                                   });
    // First copy of the model's state into the freshly built controls.
    refreshFromModel();
}

AddTextWindow::~AddTextWindow() = default;

void AddTextWindow::buildControls() {
    Label1 = new QLabel(this);
    Label1->setGeometry(12, 14, 92, 20);
    Edit1 = new QLineEdit(this);
    Edit1->setGeometry(104, 12, 308, 24);
    {
        QFont f(toolkit::ResolveFontFamily(QStringLiteral("Tahoma")));
        f.setPixelSize(15);
        Edit1->setFont(f);
        // The text box keeps white on black whatever the window style.
        Edit1->setStyleSheet(QStringLiteral("QLineEdit { background: white; color: black; }"));
    }
    Edit1->installEventFilter(this);
    // textEdited fires only on the user's edits, not on setText, so the copy in refreshFromModel
    // does not come back here and needs no syncing_ check.
    connect(Edit1, &QLineEdit::textEdited, this, [this](const QString& t) {
        model_.setEdit1(t);
        refreshFromModel();
    });

    TextLocEdit = new QLineEdit(this);
    // The box never takes focus or typing; a mouse press on it opens the list, in eventFilter.
    TextLocEdit->setReadOnly(true);
    TextLocEdit->setGeometry(12, 48, 214, 24);
    TextLocEdit->setCursor(Qt::ArrowCursor);
    TextLocEdit->setFocusPolicy(Qt::NoFocus);
    TextLocEdit->installEventFilter(this);
    DownArrow = new panel::ClickLabel(this);
    DownArrow->setGeometry(226, 50, 19, 20);
    DownArrow->setAlignment(Qt::AlignCenter);
    DownArrow->setText(QStringLiteral("\u25BC"));
    connect(DownArrow, &panel::ClickLabel::clicked, this, [this] { showList(); });

    BitBtn1 = new QPushButton(this);
    BitBtn1->setGeometry(256, 46, 76, 28);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    BitBtn2 = new QPushButton(this);
    BitBtn2->setGeometry(336, 46, 76, 28);
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });

    CheckBox1 = new QCheckBox(this);
    CheckBox1->setGeometry(12, 84, 300, 22);
    connect(CheckBox1, &QCheckBox::toggled, this, [this](bool on) {
        // refreshFromModel's setChecked emits toggled; without this check the model would receive
        // its own value back as a click.
        if (syncing_) return;
        model_.CheckBox1Click(on);
        refreshFromModel();
    });

    // Builds one position row, label, box and scroll bar, for bar n (1 for x, 2 for y) at height
    // y.
    auto positionRow = [this](int y, QLabel*& label, const QString& caption, QLineEdit*& edit, QScrollBar*& bar, int n) {
        label = new QLabel(caption, this);
        label->setGeometry(12, y + 2, 28, 20);
        edit = new QLineEdit(this);
        edit->setGeometry(40, y, 58, 24);
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textEdited, this, [this, n](const QString& t) {
            model_.positionTyped(n, t);
            refreshFromModel();
        });
        connect(edit, &QLineEdit::editingFinished, this, [this, n] {
            model_.positionEditingFinished(n);
            refreshFromModel();
        });
        bar = new QScrollBar(Qt::Horizontal, this);
        bar->setGeometry(106, y + 3, 306, 18);
        bar->setFocusPolicy(Qt::NoFocus);
        bar->installEventFilter(this);
        connect(bar, &QScrollBar::valueChanged, this, [this, n](int v) {
            // setRange and setValue in refreshFromModel emit valueChanged, so the model is told
            // only of the user's moves.
            if (syncing_) return;
            model_.setScrollPosition(n, v);
            refreshFromModel();
        });
    };
    positionRow(116, Label2, QStringLiteral("x ="), Edit2, ScrollBar1, 1);
    positionRow(146, Label3, QStringLiteral("y ="), Edit3, ScrollBar2, 2);

    TransparencyImage = new QLabel(this);
    TransparencyImage->setGeometry(12, 182, 86, 18);
    TransparencyImage->setPixmap(transparencyPicture(86, 18));
    TrackBar1 = new QSlider(Qt::Horizontal, this);
    TrackBar1->setGeometry(106, 180, 306, 22);
    TrackBar1->setRange(0, 255);
    TrackBar1->setTickPosition(QSlider::NoTicks);
    TrackBar1->setFocusPolicy(Qt::NoFocus);  // the focus goes back to the text box
    connect(TrackBar1, &QSlider::valueChanged, this, [this](int v) {
        if (syncing_) return;
        // The focus returns to the text box with the caret at the end and nothing selected.
        Edit1->setFocus();
        Edit1->end(false);
        model_.TrackBar1Change(v);
        refreshFromModel();
    });

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setGeometry(256, 216, 76, 28);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    Button3 = new QPushButton(this);
    Button3->setGeometry(336, 216, 76, 28);
    connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });

    // The placement list opens over the controls below its box.
    ComboBox1 = new panel::OwnerDrawnList(kRowHeight, this);
    // Placed just under TextLocEdit (48 + 24 = 72) and reaching 252, inside the window's 256
    // height.
    ComboBox1->setGeometry(12, 72, 233, kRowHeight * TextModel::kPlacements);
    ComboBox1->rowCount = [] { return TextModel::kPlacements; };
    ComboBox1->drawRow = [this](QPainter& p, int row, const QRect& r) {
        // The colours depend on the window style and on whether this row is the hovered one, else
        // the chosen one.
        const ListRowColours c = PlacementRowColours(skin_, row == model_.highlightedRow());
        p.fillRect(r, qcolor(c.background));
        p.setPen(qcolor(c.text));
        // value() gives an empty string for a row the table did not supply.
        p.drawText(r.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, model_.PlacementTexts.value(row));
    };
    connect(ComboBox1, &panel::OwnerDrawnList::hovered, this, [this](int row) {
        model_.listHover(row);
        ComboBox1->update();
    });
    // The list closes as soon as the mouse leaves it.
    connect(ComboBox1, &panel::OwnerDrawnList::left, this, [this] { hideList(); });
    connect(ComboBox1, &panel::OwnerDrawnList::clicked, this, [this](int row) {
        model_.listClick(row);
        refreshFromModel();
    });
    ComboBox1->hide();
}

void AddTextWindow::applyTexts(const languages::TextTable& t) {
    // Captions come from fixed text-table lines; the ten placement rows from kFirstPlacementLine
    // on.
    setWindowTitle(t.line(138));
    Label1->setText(t.line(139));
    BitBtn1->setText(t.line(140));
    BitBtn2->setText(t.line(141));
    CheckBox1->setText(t.line(152));
    Button3->setText(t.line(137));
    QStringList rows;
    for (int k = 0; k < TextModel::kPlacements; ++k) rows << t.line(TextModel::kFirstPlacementLine + k);
    model_.setPlacementTexts(rows);
    ComboBox1->update();
}

void AddTextWindow::applyWindowStyle(int skin, const QImage& arrow) {
    skin_ = skin;
    // A null image keeps the arrow shown so far, the character or an earlier picture.
    if (!arrow.isNull()) {
        DownArrow->setText(QString());
        DownArrow->setPixmap(QPixmap::fromImage(arrow));
    }
    ComboBox1->update();
}

void AddTextWindow::refreshFromModel() {
    syncing_ = true;
    const TextModel& m = model_;
    // setText moves the caret and drops the selection, so a box is set only when its text differs,
    // leaving the user's caret alone while typing.
    if (Edit1->text() != m.Edit1) Edit1->setText(m.Edit1);
    if (Edit2->text() != m.Edit2) Edit2->setText(m.Edit2);
    if (Edit3->text() != m.Edit3) Edit3->setText(m.Edit3);
    for (auto [bar, state] : {std::pair{ScrollBar1, m.ScrollBar1}, std::pair{ScrollBar2, m.ScrollBar2}}) {
        // The range is set before the value because QScrollBar clamps the value to its current
        // range; the other order could clamp a new position to the old range.
        bar->setRange(state.min, state.max);
        bar->setValue(state.position);
    }
    CheckBox1->setChecked(m.CheckBox1);
    TrackBar1->setValue(m.TrackBar1);
    TextLocEdit->setText(m.TextLocEdit);
    ComboBox1->setVisible(m.ListVisible);
    // An open list is raised to stay above the controls it covers.
    if (m.ListVisible) ComboBox1->raise();
    ComboBox1->update();
    syncing_ = false;
}

// ---------------------------------------------------------------------------------------------
// Handlers

void AddTextWindow::FormActivate() {
    model_.FormActivate();
    refreshFromModel();
}

void AddTextWindow::Button1Click() {
    // OK commits through the model, then takes the same close path as Cancel.
    model_.Button1Click();
    closeWindow();
}

void AddTextWindow::Button3Click() { closeWindow(); }

void AddTextWindow::closeWindow() {
    // The model wipes the preview and gives the shortcuts back before the window hides; the
    // following refresh shows the list closed if the model closed it.
    model_.FormClose();
    hide();
    refreshFromModel();
}

void AddTextWindow::BitBtn1Click() {
    // The window hides and pending events run so it is off screen before the modal dialog opens;
    // the show() afterwards runs showEvent again, hence FormShow and FormActivate.
    hide();
    QCoreApplication::processEvents();
    std::optional<toolkit::Font> chosen;
    // Without a callback the model receives nullopt, as on Cancel.
    if (chooseFont) chosen = chooseFont(model_.DialogFont);
    model_.fontChosen(chosen);
    refreshFromModel();
    show();
}

void AddTextWindow::BitBtn2Click() {
    hide();
    QCoreApplication::processEvents();
    std::optional<toolkit::Rgb> chosen;
    if (chooseColour) chosen = chooseColour(model_.ColorDialogColor);
    model_.colourChosen(chosen);
    refreshFromModel();
    show();
}

void AddTextWindow::moveTextTo(int x, int y) {
    // Each call moves one bar and lets the model redraw; the controls are copied once after both.
    model_.setScrollPosition(1, x);
    model_.setScrollPosition(2, y);
    refreshFromModel();
}

void AddTextWindow::grabText() {
    model_.userPlacement();
    refreshFromModel();
}

void AddTextWindow::showList() {
    model_.showList();
    refreshFromModel();
}

void AddTextWindow::hideList() {
    model_.listLeave();
    refreshFromModel();
}

void AddTextWindow::Edit1KeyUp(int key, Qt::KeyboardModifiers modifiers) {
    if (key != Qt::Key_R && key != Qt::Key_L) return;
    // The box took the letter itself when a press was seen and its text changed since that press.
    const bool received = pressSeen_ && Edit1->text() != textAtPress_;
    pressSeen_ = false;
    // The keypad bit is masked out, so Shift alone, with or without it, leaves the key to the box.
    if (received || (modifiers & ~Qt::KeypadModifier) == Qt::ShiftModifier) return;
    // With a selection it is replaced; without one the letter goes in at the caret with length 0.
    const int start = Edit1->hasSelectedText() ? Edit1->selectionStart() : Edit1->cursorPosition();
    const int length = Edit1->hasSelectedText() ? int(Edit1->selectedText().size()) : 0;
    const TypedLetter typed = InsertLetter(Edit1->text(), start, length, key == Qt::Key_R ? QLatin1Char('r') : QLatin1Char('l'));
    model_.setEdit1(typed.text);
    refreshFromModel();
    // Set after the refresh because the refresh's setText leaves the caret at the end.
    Edit1->setCursorPosition(typed.caret);
}

// ---------------------------------------------------------------------------------------------
// Events

void AddTextWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_.Visible = true;
    // Only the first show centres the window on the main window's frame; later shows keep where
    // the user moved it.
    if (!placed_ && parentWidget()) {
        placed_ = true;
        const QRect main = parentWidget()->frameGeometry();
        move(main.center() - QPoint(width() / 2, height() / 2));
    }
    model_.FormShow();
    FormActivate();
}

void AddTextWindow::hideEvent(QHideEvent* event) {
    // The model stops counting as visible before the base handler runs, so activation events no
    // longer refresh it.
    model_.Visible = false;
    QWidget::hideEvent(event);
}

void AddTextWindow::closeEvent(QCloseEvent* event) {
    // The title-bar close runs the same cleanup as Cancel; accepting only hides, since
    // delete-on-close is off.
    model_.FormClose();
    refreshFromModel();
    event->accept();
}

void AddTextWindow::keyPressEvent(QKeyEvent* event) {
    // Esc is the window's second, hidden Cancel button.
    if (event->key() == Qt::Key_Escape) {
        Button3Click();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool AddTextWindow::event(QEvent* e) {
    // Each activation brings the controls up to date (with a preview shown, it only redraws).
    if (e->type() == QEvent::WindowActivate && model_.Visible && model_.TextPreviewEnabled) FormActivate();
    return QWidget::event(e);
}

bool AddTextWindow::eventFilter(QObject* watched, QEvent* e) {
    const QEvent::Type t = e->type();
    if (watched == Edit1 && (t == QEvent::KeyPress || t == QEvent::KeyRelease)) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_R || k->key() == Qt::Key_L) {
            if (t == QEvent::KeyPress) {
                // Whether the box takes the letter itself shows at the release, by its text.
                textAtPress_ = Edit1->text();
                pressSeen_ = true;
            } else if (!k->isAutoRepeat()) {
                Edit1KeyUp(k->key(), k->modifiers());
            }
        }
    }
    // Focusing a position box or pointing at a scroll bar makes the placement user-defined.
    if ((watched == Edit2 || watched == Edit3) && t == QEvent::FocusIn) model_.userPlacement();
    if ((watched == ScrollBar1 || watched == ScrollBar2) && t == QEvent::Enter) model_.userPlacement();
    if (watched == TextLocEdit && t == QEvent::MouseButtonPress) {
        showList();
        // The press is consumed so the read-only box does not also handle it.
        return true;
    }
    return QWidget::eventFilter(watched, e);
}

}  // namespace tools
