// The information windows: About (Form3) with its rolling banner, the usage terms (TCopyright),
// credits (Form12) and the donation window (Form8). Their captions come from the applied language;
// the key of that language (LanguageName) is read from the translator's language source.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <vector>

#include "languages/about_banner.h"
#include "platform/timer.h"

class QFrame;
class QListWidget;

namespace toolkit {
class AssetSource;
}

namespace languages {

class TextTable;

// The lines of an embedded information text (":/information/<name>.txt"): "terms_english",
// "terms_french", "donation_english", ...; empty for an unknown name.
QStringList InformationLines(const QString& name);

// The product's home page, which the site links open.
QString HomePageAddress();

// The donation text and picture a language gets: its own text for the seven that have one, the
// English text for every other key; the French picture only for "French".
struct DonationChoice {
    QString memo;           // the information text's name
    bool frenchPicture = false;
    bool koreanScript = false;  // "Hangul": the text is set in a font with the Korean script
};
DonationChoice DonationFor(const QString& languageName);
// The payment service's donation page.
QString DonationPageAddress();

// One label of the credits window, from the top.
struct CreditRow {
    const char* label;
    int top;
    int line;            // the text-table line that starts the label; -1 for the two fixed labels
    const char* address; // the web address a link opens, or shows as its hint only; nullptr for none
    bool opens;          // a click opens the address
    bool addressShown;   // the credit names the address after the translator, in parentheses
};
const std::vector<CreditRow>& CreditRows();
// The credited translator after a translation line.
QString CreditedTranslator(const CreditRow& row);
// The two fixed labels.
QString CatalanCredit();
QString ThanksLine();

// A label that reports clicks.
class ClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    std::function<void()> onClick;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
};

// The usage terms: the English or the French memo, shown modally and freed by the About window.
class CopyrightForm : public QDialog {
public:
    explicit CopyrightForm(QWidget* parent = nullptr);
    void FormShow();
    QPlainTextEdit* Memo1;  // French, 10 lines
    QPlainTextEdit* Memo2;  // English, 13 lines

protected:
    void showEvent(QShowEvent* e) override;
};

class AboutForm : public QWidget {
public:
    struct Options {
        QImage logo;       // the splash window's logo picture
        QString version;   // the splash window's version caption
        bool realDelays = true;
    };
    explicit AboutForm(Options options, QWidget* parent = nullptr);

    void FormActivate();
    void Timer1Timer();
    void Label1Click();
    void Label3Click();
    // Applies a table as the languages do: caption 23, the link 40 with hint 41, the French or the
    // English usage-terms label.
    void applyTexts(const TextTable& table, const QString& language);

    AboutBanner banner;
    QFrame* Panel1;
    QLabel* Image2;
    ClickLabel* Label1;
    ClickLabel* Label2;
    ClickLabel* Label3;
    QLabel* Label4;
    platform::Timer Timer1{[this] { Timer1Timer(); }};
    // Called with the usage-terms window while it is open (tests answer it); it runs modally otherwise.
    std::function<void(CopyrightForm&)> onTermsShown;

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void showView();
    Options options_;
    QString homePage_;
};

class CreditsForm : public QWidget {
public:
    explicit CreditsForm(QWidget* parent = nullptr);
    void applyTexts(const TextTable& table);
    ClickLabel* label(const QString& name) const;

    std::vector<ClickLabel*> labels;  // in the order of CreditRows()
    QPushButton* Button1;

protected:
    void showEvent(QShowEvent* e) override;
};

class DonationForm : public QWidget {
public:
    explicit DonationForm(const toolkit::AssetSource* assets, QWidget* parent = nullptr);
    void FormShow();
    void ImageClick();
    void applyTexts(const TextTable& table);

    QPlainTextEdit* Memo2;
    QFrame* Shape1;
    ClickLabel* Image1;  // the English picture
    ClickLabel* Image2;  // the French picture
    QPushButton* Button1;
    QLabel* Label1;
    QListWidget* ListBox2;

protected:
    void showEvent(QShowEvent* e) override;
};

}  // namespace languages
