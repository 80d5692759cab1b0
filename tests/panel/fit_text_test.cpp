// Texts fitted to their controls: they stay fitted whether the application's style sheet comes
// before or after them, or changes again; a menu bar keeps every item out of its overflow; the
// style list's rows keep their ink within their own 13 pixels.
#include <QApplication>
#include <QImage>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QWidget>

#include "languages/language_choice.h"
#include "languages/translation.h"
#include "panel/widgets.h"
#include "panel_fixture.h"
#include "styles/registry.h"

using namespace paneltest;

namespace {

// Blanks and borders like the window styles give push buttons and menu bar items.
const QString kSheet = QStringLiteral(
    "QPushButton { padding: 3px 10px; border: 1px solid gray; }\nQMenuBar::item { padding: 4px 10px; }\n");
const QString kOtherSheet = QStringLiteral(
    "QPushButton { padding: 3px 10px; border: 1px solid black; }\nQMenuBar::item { padding: 4px 10px; }\n");

class FitTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        window.resize(400, 200);
        window.show();
    }
    void TearDown() override { qApp->setStyleSheet(QString()); }
    QWidget window;
};

// Whether every item of the bar lies within it, none in the overflow and none cut at its foot.
bool allItemsShown(QMenuBar* bar) {
    for (QAction* a : bar->actions())
        if (!bar->rect().contains(bar->actionGeometry(a))) return false;
    return bar->sizeHint().height() <= bar->height();
}

}  // namespace

TEST_F(FitTextTest, AFittedButtonStaysFittedWhicheverComesFirstTheStyleSheetOrTheText) {
    struct Case {
        const char* what;
        const char* text;
        const QString* before;  // the sheet in force when the text is fitted
        const QString* after;   // the sheet applied afterwards, if any
        int width = 76;
    };
    const Case cases[] = {
        {"a restart: the stored style's sheet after the language", "Schriftart", &kSheet, &kOtherSheet},
        {"the same sheet applied again", "Abbrechen", &kSheet, &kSheet},
        {"a language change under a style", "Schriftart", &kSheet, nullptr},
        {"a text that needs narrow blanks", "Color del texto", &kSheet, &kOtherSheet, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qApp->setStyleSheet(*c.before);
        auto* b = new QPushButton(&window);
        b->setGeometry(10, 10, c.width, 28);
        b->show();
        b->setText(QString::fromUtf8(c.text));
        panel::FitTextToWidth(b);
        EXPECT_LE(b->sizeHint().width(), b->width());
        if (c.after) {
            qApp->setStyleSheet(*c.after);
            EXPECT_LE(b->sizeHint().width(), b->width());
        }
        // A short text takes its full font back.
        b->setText(QStringLiteral("OK"));
        panel::FitTextToWidth(b);
        EXPECT_EQ(b->font(), panel::FullFont(b));
        delete b;
    }
}

TEST_F(FitTextTest, AMenuBarKeepsEveryItemOutOfItsOverflow) {
    qApp->setStyleSheet(kSheet);
    struct Case {
        const char* what;
        int width, heightLess;
    };
    // Too narrow for its items, and lower than they are (a taller script than the bar was made for).
    for (const Case& c : {Case{"narrow", 300, 0}, Case{"low", 560, 4}, Case{"both", 320, 4}}) {
        SCOPED_TRACE(c.what);
        auto* bar = new QMenuBar(&window);
        bar->setNativeMenuBar(false);
        for (const char* item : {"Charger les paramètres", "Enregistrer les paramètres", "Réinitialiser les paramètres"})
            bar->addAction(QString::fromUtf8(item));
        bar->show();
        bar->setGeometry(0, 0, c.width, bar->sizeHint().height() - c.heightLess);
        ASSERT_FALSE(allItemsShown(bar));
        panel::FitTextToWidth(bar);
        EXPECT_TRUE(allItemsShown(bar));
        // And after a style sheet is applied again.
        qApp->setStyleSheet(kOtherSheet);
        EXPECT_TRUE(allItemsShown(bar));
        qApp->setStyleSheet(kSheet);
        delete bar;
    }
}

TEST_F(PanelTest, EachStyleRowKeepsItsInkWithinItsOwnRowInEveryLanguage) {
    panel::OwnerDrawnList* list = p->styleList();
    for (const char* key : {"English", "Arab", "Hangul", "Greek"}) {
        SCOPED_TRACE(key);
        languages::ApplyTranslation(languages::LanguageText(QLatin1String(key)));
        const int h = list->rowRect(0).height();
        for (int row = 0; row < styles::kListRows; ++row) {
            // The row drawn alone, with room above and below it that no row of its own may reach.
            QImage image(list->width(), 3 * h, QImage::Format_RGB32);
            image.fill(Qt::magenta);
            {
                QPainter painter(&image);
                const QRect r(0, h, list->width(), h);
                painter.setClipping(false);
                list->drawRow(painter, row, r);
            }
            int outside = 0;
            for (int y = 0; y < 3 * h; ++y) {
                if (y >= h && y < 2 * h) continue;
                for (int x = 0; x < image.width(); ++x) outside += image.pixel(x, y) != QColor(Qt::magenta).rgb();
            }
            EXPECT_EQ(outside, 0) << "row " << row << ": " << p->rowText(row).toStdString();
        }
    }
    languages::FinalizeLanguages();
}
