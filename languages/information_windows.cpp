/*
 * Builds the information windows (usage terms, About, credits and donation) and the helpers they
 * share. Each window fixes its client size and colours through fixedLook and centres itself on a
 * visible Form1, or on its screen, when shown. Each applies English texts at construction and then
 * registers its applyTexts with Translations for its own step. Texts come from resource files
 * under :/information and from numbered text-table lines. The About window rolls its banner from
 * Timer1, and the credits window pairs each CreditRows entry with one label by index.
 */
#include "languages/information_windows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFrame>
#include <QListWidget>
#include <QMouseEvent>
#include <QScreen>
#include <QThread>
#include <memory>

#include "languages/text_table.h"
#include "languages/translation.h"
#include "languages/web_site.h"
#include "platform/browser.h"
#include "toolkit/canvas.h"
#include "toolkit/context.h"

namespace languages {

namespace {

// A tool window whose title bar keeps only the system menu and close button; each window adds
// stay-on-top itself.
constexpr Qt::WindowFlags kToolWindow = Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                        Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;

QFont fontOf(const char* family, int points, bool italic = false) {
    QFont f(toolkit::ResolveFontFamily(QLatin1String(family)));
    f.setPointSize(points);
    f.setItalic(italic);
    return f;
}

// A fixed client area that keeps its own colours whatever window style is active.
void fixedLook(QWidget* w, const char* name, QSize client, const QString& sheet) {
    w->setObjectName(QLatin1String(name));
    w->setFixedSize(client);
    w->setAttribute(Qt::WA_StyledBackground, true);
    // With an empty sheet no style sheet is set on the widget.
    if (!sheet.isEmpty()) w->setStyleSheet(sheet);
}

// Centred on the main window (the application's active window at the time, else the screen).
void centre(QWidget* w) {
    QRect on;
    // If several visible top-level windows are named Form1, the last one listed wins; its frame
    // geometry, title bar included, is used.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("Form1") && top->isVisible()) on = top->frameGeometry();
    // With no visible Form1, the screen's available area is used; with neither, the window is not
    // moved.
    if (on.isEmpty())
        if (QScreen* s = w->screen()) on = s->availableGeometry();
    // Example: QRect(0, 0, 1000, 800) has its centre at (499, 399), so a 233 x 193 window moves to
    // (499 - 116, 399 - 96) = (383, 303).
    if (!on.isEmpty()) w->move(on.center() - QPoint(w->width() / 2, w->height() / 2));
}

QPlainTextEdit* memo(QWidget* parent, const char* name, QRect geometry) {
    auto* m = new QPlainTextEdit(parent);
    m->setObjectName(QLatin1String(name));
    m->setGeometry(geometry);
    m->setReadOnly(true);
    // No caret and no focus: the text is only read.
    m->setTextInteractionFlags(Qt::NoTextInteraction);
    m->setFocusPolicy(Qt::NoFocus);
    return m;
}

// A missing asset source or bitmap gives a null pixmap, so the label shows nothing.
QPixmap pixmapOf(const toolkit::AssetSource* assets, const char* name) {
    if (!assets) return {};
    const toolkit::Bitmap* b = assets->find(name);
    return b ? QPixmap::fromImage(b->image()) : QPixmap();
}

}  // namespace

QStringList InformationLines(const QString& name) {
    QFile f(QStringLiteral(":/information/%1.txt").arg(name));
    // A resource that cannot be opened gives an empty list.
    if (!f.open(QIODevice::ReadOnly)) return {};
    QString text = QString::fromUtf8(f.readAll());
    // Carriage returns are dropped and one trailing newline is removed, so "a\r\nb\r\n" gives the
    // lines "a" and "b" with no empty last line.
    text.remove(QLatin1Char('\r'));
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    // An empty file gives a list holding one empty string, not an empty list.
    return text.split(QLatin1Char('\n'));
}

QString HomePageAddress() { return QString::fromLatin1(kHomePage); }

// French gets its own memo with the second flag set. Each other listed language gets its own memo,
// with the third flag set only for Hangul. Any other name gets the English memo with both flags
// clear.
DonationChoice DonationFor(const QString& language) {
    if (language == QLatin1String("French")) return {QStringLiteral("donation_french"), true, false};
    static const char* const own[][2] = {{"Polish", "donation_polish"},       {"Italian", "donation_italian"},
                                         {"Spanish", "donation_spanish"},     {"Hungarian", "donation_hungarian"},
                                         {"Japanese", "donation_japanese"}, {"Hangul", "donation_hangul"}};
    // Names are compared exactly, case included, so "polish" falls through to English.
    for (const auto& o : own)
        if (language == QLatin1String(o[0])) return {QLatin1String(o[1]), false, language == QLatin1String("Hangul")};
    return {QStringLiteral("donation_english"), false, false};
}

QString DonationPageAddress() {
    // The payment service's hosted-button page for the project's button.
    return QStringLiteral("https://www.paypal.com/cgi-bin/webscr?cmd=_s-xclick&hosted_button_id=ARTEMORPROJECT");
}

// Built once, on the first call. Each row's line is a text-table line number, or -1 for a label
// whose text is set directly. CreditsForm pairs labels[i] with rows[i], so its labels follow this
// order.
const std::vector<CreditRow>& CreditRows() {
    static const std::vector<CreditRow> rows = {
        {"Label11", 14, 198, nullptr, false, false},
        {"Label10", 34, 192, nullptr, false, false},
        {"Label25", 54, -1, nullptr, false, false},
        {"Label17", 75, 175, nullptr, false, false},
        {"Label1", 96, 172, nullptr, false, false},
        {"Label23", 116, 239, nullptr, false, false},
        {"Label2", 136, 178, nullptr, false, false},
        {"Label3", 156, 179, nullptr, false, false},
        {"Label4", 176, 170, nullptr, false, false},
        {"Label5", 196, 171, "https://www.artemor.net/translations/italian/", true, true},
        {"Label20", 216, 234, "https://www.artemor.net/translations/japanese/", false, false},
        {"Label21", 236, 235, "https://www.artemor.net/translations/korean/", false, false},
        {"Label13", 256, 202, nullptr, false, false},
        {"Label15", 276, 204, "https://www.artemor.net/translations/hungarian/", true, true},
        {"Label14", 296, 201, nullptr, false, false},
        {"Label6", 316, 173, "https://www.artemor.net/translations/polish/", true, true},
        {"Label19", 336, 233, "https://www.artemor.net/translations/portuguese/", false, false},
        {"Label8", 356, 191, "https://www.artemor.net/translations/romanian/", true, true},
        {"Label7", 376, 174, nullptr, false, false},
        {"Label18", 396, 229, nullptr, false, false},
        {"Label22", 416, 238, nullptr, false, false},
        {"Label12", 436, 193, nullptr, false, false},
        {"Label16", 456, 205, nullptr, false, false},
        {"Label24", 488, -1, nullptr, false, false},
        // Below the client area: it exists and opens its page, but nothing shows it.
        {"Label9", 694, 196, "https://www.artemor.net/translations/spanish/", true, false},
    };
    return rows;
}

QString CreditedTranslator(const CreditRow& row) {
    // Every translator credit names the project; a row with addressShown also adds the site's
    // address in brackets.
    QString who = QStringLiteral("the Artemor project");
    if (row.addressShown) who += QStringLiteral(" (www.artemor.net)");
    return who;
}

QString CatalanCredit() { return QStringLiteral("Catalan translation: the Artemor project"); }
QString ThanksLine() {
    return QStringLiteral("Many thanks to everyone who sends the project pictures, ideas and corrections.");
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* e) {
    QLabel::mouseReleaseEvent(e);
    // Fires only when the left button is released inside the label, so a drag that ends outside
    // does nothing; with no onClick set, nothing happens either.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onClick) onClick();
}

// ---------------------------------------------------------------------------------------------
// Usage terms

CopyrightForm::CopyrightForm(QWidget* parent) : QDialog(parent, kToolWindow | Qt::WindowStaysOnTopHint) {
    fixedLook(this, "Copyright", QSize(650, 211), QString());
    setWindowTitle(QStringLiteral("Artemor"));
    setModal(true);
    const QFont f = fontOf("Tahoma", 8);
    // Both memos share one rectangle, and FormShow shows just one of them.
    Memo2 = memo(this, "Memo2", QRect(8, 8, 625, 193));
    Memo1 = memo(this, "Memo1", QRect(8, 8, 625, 193));
    for (QPlainTextEdit* m : {Memo1, Memo2}) {
        m->setFrameShape(QFrame::NoFrame);
        m->setFont(f);
        m->setLineWrapMode(QPlainTextEdit::NoWrap);
        // The terms are laid out to fit the memo whole.
        m->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // Both texts are loaded once, here; a change of language only switches which memo is visible.
    Memo2->setPlainText(InformationLines(QStringLiteral("terms_english")).join(QLatin1Char('\n')));
    Memo1->setPlainText(InformationLines(QStringLiteral("terms_french")).join(QLatin1Char('\n')));
    Memo1->hide();
}

void CopyrightForm::FormShow() {
    // Any language other than French shows the English terms.
    const bool french = Translations().languageName() == QLatin1String("French");
    Memo1->setVisible(french);
    Memo2->setVisible(!french);
    setFocus();
}

// FormShow runs on every show, so the memo follows the language current at that moment.
void CopyrightForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    FormShow();
    centre(this);
}

// ---------------------------------------------------------------------------------------------
// About

AboutForm::AboutForm(Options options, QWidget* parent)
    : QWidget(parent, kToolWindow | Qt::WindowStaysOnTopHint), options_(std::move(options)) {
    fixedLook(this, "Form3", QSize(233, 193),
              QStringLiteral("QWidget#Form3 { background: rgb(224, 224, 224); }"
                             "QFrame#Panel1 { background: black; border: none; }"));
    setFont(fontOf("MS Sans Serif", 8));
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(3, 6, 230, 110);
    Image2 = new QLabel(Panel1);
    Image2->setObjectName(QStringLiteral("Image2"));
    // With Image2 at x = -5 and 234 pixels wide inside the 230-pixel panel, the panel shows view
    // columns 5..233, exactly the columns Step writes.
    Image2->setGeometry(-5, 0, 234, 110);
    Image2->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Label1 = new ClickLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(35, 128, 180, 16);
    Label1->setFont(fontOf("Arial", 11, true));
    Label1->setCursor(Qt::PointingHandCursor);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Label1->setStyleSheet(QStringLiteral("color: rgb(50, 50, 50); background: transparent;"));
    Label1->onClick = [this] { Label1Click(); };

    // Both terms captions are built alike and both open the terms window; applyTexts decides which
    // one is visible.
    auto terms = [this](const char* name, const char* text, int left) {
        auto* l = new ClickLabel(QLatin1String(text), this);
        l->setObjectName(QLatin1String(name));
        l->setFont(fontOf("Arial", 8));
        l->setAlignment(Qt::AlignCenter);
        l->setCursor(Qt::PointingHandCursor);
        l->setStyleSheet(QStringLiteral("color: rgb(128, 0, 0); background: transparent;"));
        l->adjustSize();
        l->move(left, 157);
        l->onClick = [this] { Label3Click(); };
        return l;
    };
    Label2 = terms("Label2", "COPYRIGHT NOTICE AND DISCLAIMER", 14);
    Label3 = terms("Label3", "NOTE LEGALE ET COPYRIGHT", 30);
    // Both stand centred in the window, whatever the width of the font that stands in for Arial.
    for (QLabel* l : {Label2, Label3}) l->move((width() - l->width()) / 2, 157);
    Label3->hide();
    Label4 = new QLabel(this);
    Label4->hide();

    // The flat strip, drawn once from the splash window's logo and version caption.
    banner.drawBanner(options_.logo, options_.version,
                      QStringLiteral("\u00A9 The Artemor project \u00B7 free software"));
    showView();
    // English texts are applied with an empty language, so Label2 is visible and the window has
    // captions before bind is called.
    applyTexts(EnglishText(), QString());
    Translations().bind(this, TranslationStep::About,
                        [this](const TextTable& t, const QString& language) { applyTexts(t, language); });
}

void AboutForm::applyTexts(const TextTable& table, const QString& language) {
    setWindowTitle(table.line(23));
    Label1->setText(table.line(40));
    Label1->setToolTip(table.line(41));
    // The address is the same whatever the language.
    homePage_ = HomePageAddress();
    const bool french = language == QLatin1String("French");
    Label2->setVisible(!french);
    Label3->setVisible(french);
}

void AboutForm::showView() {
    Image2->setPixmap(QPixmap::fromImage(banner.View.image()));
}

// Every activation, not only the first show, restarts the banner from strip column 0 with a black
// view.
void AboutForm::FormActivate() {
    banner.restart();
    showView();
    Image2->show();
    Timer1.setInterval(1);
}

void AboutForm::Timer1Timer() {
    // Ten steps per tick move the strip ten columns, so the 1140-column strip comes round after
    // 114 ticks; only the view after the tenth step is shown.
    for (int step = 0; step < 10; ++step) {
        banner.Step();
        // With realDelays, each step that lands on a column divisible by 3 (three or four per
        // tick) adds a 1 ms sleep.
        if (banner.BannerColumn % 3 == 0 && options_.realDelays) QThread::msleep(1);
    }
    showView();
}

void AboutForm::Label1Click() {
    platform::OpenInBrowser(QUrl(homePage_));
    // The window closes after passing the page to the browser.
    close();
}

void AboutForm::Label3Click() {
    // The About window steps aside while the terms are open.
    setWindowOpacity(0.0);
    {
        // The terms window has no parent and lives only in this block; it is destroyed before the
        // About window's opacity comes back.
        auto terms = std::make_unique<CopyrightForm>();
        // With onTermsShown set, the terms are shown without blocking, the callback receives them,
        // and they are destroyed as soon as it returns; otherwise exec blocks until they are
        // closed.
        if (onTermsShown) {
            terms->show();
            onTermsShown(*terms);
        } else {
            terms->exec();
        }
    }
    setWindowOpacity(1.0);
}

bool AboutForm::event(QEvent* e) {
    // Activation restarts the banner and showing centres the window; both events then go on to
    // QWidget.
    if (e->type() == QEvent::WindowActivate) FormActivate();
    if (e->type() == QEvent::Show) centre(this);
    return QWidget::event(e);
}

void AboutForm::closeEvent(QCloseEvent* e) {
    // Closing and hiding both set Timer1's interval to 0; only FormActivate sets it back to 1.
    Timer1.setInterval(0);
    QWidget::closeEvent(e);
}

void AboutForm::hideEvent(QHideEvent* e) {
    Timer1.setInterval(0);
    QWidget::hideEvent(e);
}

// ---------------------------------------------------------------------------------------------
// Credits

CreditsForm::CreditsForm(QWidget* parent) : QWidget(parent, kToolWindow | Qt::WindowStaysOnTopHint) {
    fixedLook(this, "Form12", QSize(507, 596), QString());
    setFont(fontOf("Tahoma", 8));
    // One ClickLabel per CreditRows entry, in the same order, so labels[i] belongs to rows[i].
    for (const CreditRow& row : CreditRows()) {
        auto* l = new ClickLabel(this);
        l->setObjectName(QLatin1String(row.label));
        // Only Label24 gets 8 pt; every other row, Label25 included, gets 10 pt.
        l->setFont(row.line == -1 && QLatin1String(row.label) == QLatin1String("Label24") ? fontOf("Tahoma", 8)
                                                                                       : fontOf("Tahoma", 10));
        l->move(21, row.top);
        // Rows with an address get the hand cursor and the address as tool tip; only rows with
        // opens also open it on a click.
        if (row.address) {
            const QString address = QLatin1String(row.address);
            l->setCursor(Qt::PointingHandCursor);
            l->setToolTip(address);
            if (row.opens) l->onClick = [address] { platform::OpenInBrowser(QUrl(address)); };
        }
        labels.push_back(l);
    }
    // Both rows have line -1, so applyTexts never overwrites these texts.
    label(QStringLiteral("Label25"))->setText(CatalanCredit());
    label(QStringLiteral("Label24"))->setText(ThanksLine());
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(208, 539, 102, 46);
    Button1->setCursor(Qt::PointingHandCursor);
    QObject::connect(Button1, &QPushButton::clicked, this, [this] { close(); });
    applyTexts(EnglishText());
    Translations().bind(this, TranslationStep::Credits,
                        [this](const TextTable& t, const QString&) { applyTexts(t); });
}

// Linear search by object name; an unknown name gives nullptr.
ClickLabel* CreditsForm::label(const QString& name) const {
    for (ClickLabel* l : labels)
        if (l->objectName() == name) return l;
    return nullptr;
}

void CreditsForm::applyTexts(const TextTable& table) {
    setWindowTitle(table.line(169));
    const std::vector<CreditRow>& rows = CreditRows();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].line >= 0) labels[i]->setText(table.line(rows[i].line) + QLatin1Char(' ') + CreditedTranslator(rows[i]));
        labels[i]->adjustSize();
    }
}

void CreditsForm::showEvent(QShowEvent* e) {
    centre(this);
    QWidget::showEvent(e);
}

// ---------------------------------------------------------------------------------------------
// Donation

DonationForm::DonationForm(const toolkit::AssetSource* assets, QWidget* parent)
    : QWidget(parent, kToolWindow | Qt::WindowStaysOnTopHint) {
    fixedLook(this, "Form8", QSize(489, 333),
              QStringLiteral("QWidget#Form8 { background: rgb(233, 233, 233); }"
                             "QPlainTextEdit#Memo2 { background: rgb(238, 238, 238); color: black; border: none; }"
                             "QFrame#Shape1 { background: silver; border: 3px solid white; }"));
    setFont(fontOf("Tahoma", 8));
    Memo2 = memo(this, "Memo2", QRect(8, 8, 466, 233));
    // Unlike the terms memos, the donation text wraps at the memo's width.
    Memo2->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo2->setFont(fontOf("Tahoma", 8));
    Shape1 = new QFrame(this);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    // Shape1 is 2 pixels larger on every side than the pictures at (175, 256), so its white border
    // frames them.
    Shape1->setGeometry(173, 254, 140, 64);
    auto picture = [&](const char* name, const char* asset, const QString& hint) {
        auto* l = new ClickLabel(this);
        l->setObjectName(QLatin1String(name));
        // Both pictures share one rectangle; FormShow makes one of them visible.
        l->setGeometry(175, 256, 136, 60);
        l->setPixmap(pixmapOf(assets, asset));
        l->setAttribute(Qt::WA_TranslucentBackground);
        l->setStyleSheet(QStringLiteral("background: transparent;"));
        l->setCursor(Qt::PointingHandCursor);
        l->setToolTip(hint);
        l->onClick = [this] { ImageClick(); };
        return l;
    };
    Image1 = picture("Image1", "Form8.Image1", QStringLiteral("Thank you!"));
    Image2 = picture("Image2", "Form8.Image2", QStringLiteral("Merci !"));
    Image2->hide();
    Button1 = new QPushButton(this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setCursor(Qt::PointingHandCursor);
    QObject::connect(Button1, &QPushButton::clicked, this, [this] { close(); });
    // The amounts: kept below the client area, as nothing reads them.
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(8, 400);
    Label1->hide();
    ListBox2 = new QListWidget(this);
    ListBox2->setObjectName(QStringLiteral("ListBox2"));
    ListBox2->setGeometry(8, 420, 300, 120);
    for (int i = 0; i < 7; ++i) ListBox2->addItem(QString());
    ListBox2->setCurrentRow(1);
    ListBox2->hide();
    applyTexts(EnglishText());
    Translations().bind(this, TranslationStep::Donation,
                        [this](const TextTable& t, const QString&) { applyTexts(t); });
}

void DonationForm::applyTexts(const TextTable& table) {
    setWindowTitle(table.line(135));
    Label1->setText(table.line(136));
    Button1->setText(table.line(137));
    // 66 x 21 at (374, 277); a longer caption widens the button towards the left.
    const int w = std::max(66, Button1->sizeHint().width());
    // Example: a caption needing 90 pixels gives w = 90 and x = 374 + 66 - 90 = 350, so the right
    // edge stays at 440.
    Button1->setGeometry(374 + 66 - w, 277, w, std::max(21, Button1->sizeHint().height()));
    for (int i = 0; i < 7; ++i) ListBox2->item(i)->setText(table.line(183 + i));
}

void DonationForm::FormShow() {
    // The choice follows the language at each show, not the language at construction.
    const DonationChoice c = DonationFor(Translations().languageName());
    Memo2->clear();
    QFont f = fontOf("Tahoma", 8);
    if (c.koreanScript) {
        // For Hangul, the first family the font database lists for Korean script replaces Tahoma;
        // if it lists none, Tahoma stays.
        const QStringList korean = QFontDatabase::families(QFontDatabase::Korean);
        if (!korean.isEmpty()) f.setFamily(korean.first());
    }
    Memo2->setFont(f);
    // A missing memo resource leaves the memo empty, since an empty list joins to an empty string.
    Memo2->setPlainText(InformationLines(c.memo).join(QLatin1Char('\n')));
    Image1->setVisible(!c.frenchPicture);
    Image2->setVisible(c.frenchPicture);
}

void DonationForm::ImageClick() {
    platform::OpenInBrowser(QUrl(DonationPageAddress()));
    // Pending events run before the window closes.
    QCoreApplication::processEvents();
    close();
}

void DonationForm::showEvent(QShowEvent* e) {
    // FormShow runs before QWidget::showEvent, so the memo and picture are set as the window
    // appears.
    FormShow();
    centre(this);
    QWidget::showEvent(e);
}

}  // namespace languages
