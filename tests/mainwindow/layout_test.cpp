// Every window in every language and window style: after a restart (the stored language applied,
// then the stored style, as the start-up does), after a change of style and after a change of
// language, no text is wider than the control that shows it, no command of a menu bar hides in its
// overflow and no control lies outside its window. Measured on the widgets as shown, with the style
// sheet in force.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTextDocument>
#include <QToolButton>

#include "app_fixture.h"
#include "conversion/settings.h"
#include "languages/information_windows.h"
#include "languages/language_choice.h"
#include "mainwindow/commands.h"
#include "mainwindow/text_link.h"
#include "mainwindow/themes.h"
#include "panel/custom_brushes.h"
#include "panel/hd_window.h"
#include "panel/parameter_panel.h"
#include "platform/files.h"
#include "styles/registry.h"
#include "toolkit/bitmap.h"
#include "tools/text/text_window.h"

namespace {

struct Finding {
    QString window, control, what;
    int needed, available;
};

QString describe(const QWidget* c) {
    QString name = c->objectName().isEmpty() ? QString::fromLatin1(c->metaObject()->className()) : c->objectName();
    QString text;
    if (auto* l = qobject_cast<const QLabel*>(c)) text = l->text();
    if (auto* b = qobject_cast<const QAbstractButton*>(c)) text = b->text();
    if (auto* e = qobject_cast<const QLineEdit*>(c)) text = e->text();
    if (auto* g = qobject_cast<const QGroupBox*>(c)) text = g->title();
    text = text.simplified();
    return text.isEmpty() ? name : name + QStringLiteral(" \"") + text + QLatin1Char('"');
}

// A control of Qt's own making inside another (a combo box's edit, a scroll area's bars): its owner
// is what the user sees.
bool isPartOfAnother(const QWidget* c, const QWidget* window) {
    for (const QWidget* p = c->parentWidget(); p && p != window; p = p->parentWidget())
        if (qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractScrollArea*>(p) ||
            qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QMenuBar*>(p))
            return true;
    return c->objectName().startsWith(QLatin1String("qt_"));
}

// Where a read-only box draws its text.
int lineEditRoom(const QLineEdit* e) {
    QStyleOptionFrame o;
    o.initFrom(e);
    o.rect = e->rect();
    o.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &o, e) : 0;
    o.midLineWidth = 0;
    o.state |= QStyle::State_Sunken;
    const QRect r = e->style()->subElementRect(QStyle::SE_LineEditContents, &o, e).marginsRemoved(e->textMargins());
    return r.width() - 2 * 2;  // the box's own margin each side of its text
}

int comboRoom(const QComboBox* c) {
    QStyleOptionComboBox o;
    o.initFrom(c);
    o.editable = c->isEditable();
    o.frame = c->hasFrame();
    o.currentText = c->currentText();
    return c->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, c).width();
}

// A control that shows a text or takes the user's input (pictures may be cropped by their frame).
bool showsText(const QWidget* c) {
    if (auto* l = qobject_cast<const QLabel*>(c)) return !l->text().isEmpty();
    return qobject_cast<const QAbstractButton*>(c) || qobject_cast<const QLineEdit*>(c) ||
           qobject_cast<const QComboBox*>(c) || qobject_cast<const QGroupBox*>(c) || qobject_cast<const QMenuBar*>(c) ||
           qobject_cast<const QAbstractSlider*>(c);
}

// Controls placed out of sight, wholly or in part, as the windows are designed.
bool outOfSightOnPurpose(const QString& window, const QWidget* c, const QRect& at, const QRect& inside) {
    // The small buttons that hold the keyboard focus, below the client area.
    if (!at.intersects(inside) && c->focusPolicy() == Qt::StrongFocus && c->width() <= 10) return true;
    // A credit that exists and opens its page, but below the client area.
    if (window == QLatin1String("credits") && c->objectName() == QLatin1String("Label9")) return true;
    // The stop value follows its marker to the status bar's right end at 100 %.
    if (window == QLatin1String("main window") && c->objectName() == QLatin1String("StopPercentEdit")) return true;
    return false;
}

// What the user sees cut: the checks of one window, each on the widget as it is shown.
void inspect(const QString& windowName, QWidget* window, std::vector<Finding>& out) {
    auto add = [&](const QWidget* c, const char* what, int needed, int available) {
        out.push_back({windowName, describe(c), QString::fromLatin1(what), needed, available});
    };
    const QRect inside = window->rect();
    for (QWidget* c : window->findChildren<QWidget*>()) {
        if (!c->isVisible() || c->window() != window || isPartOfAnother(c, window)) continue;
        const QRect at(c->mapTo(window, QPoint(0, 0)), c->size());
        if (outOfSightOnPurpose(windowName, c, at, inside)) continue;
        if (!inside.contains(at) && !c->size().isEmpty() && showsText(c)) {
            const int beyond = std::max({at.right() + 1 - inside.width(), at.bottom() + 1 - inside.height(), -at.left(),
                                         -at.top()});
            add(c, "lies outside its window by", beyond, 0);
        }
        if (auto* bar = qobject_cast<QMenuBar*>(c)) {
            int hidden = 0;
            for (QAction* a : bar->actions())
                if (a->isVisible() && !bar->rect().contains(bar->actionGeometry(a))) ++hidden;
            if (hidden > 0) add(c, "menu items in the overflow", bar->sizeHint().width(), bar->width());
            continue;
        }
        if (auto* l = qobject_cast<QLabel*>(c)) {
            if (l->text().isEmpty() || Qt::mightBeRichText(l->text())) continue;
            if (l->wordWrap()) {
                if (l->heightForWidth(l->width()) > l->height())
                    add(c, "wrapped text taller than", l->heightForWidth(l->width()), l->height());
                const QFontMetrics fm(l->font());
                for (const QString& word : l->text().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
                    if (fm.horizontalAdvance(word) > l->contentsRect().width())
                        add(c, "word wider than", fm.horizontalAdvance(word), l->contentsRect().width());
            } else if (l->sizeHint().width() > l->width()) {
                add(c, "text wider than", l->sizeHint().width(), l->width());
            }
        } else if (auto* b = qobject_cast<QAbstractButton*>(c)) {
            if (b->text().trimmed().isEmpty()) continue;
            if (auto* t = qobject_cast<QToolButton*>(b); t && t->toolButtonStyle() == Qt::ToolButtonIconOnly && !t->icon().isNull())
                continue;
            if (b->sizeHint().width() > b->width()) add(c, "text wider than", b->sizeHint().width(), b->width());
        } else if (auto* e = qobject_cast<QLineEdit*>(c)) {
            // Boxes that show the program's own texts; what the user types may run on.
            if (!e->isReadOnly() || e->text().isEmpty()) continue;
            const int needed = QFontMetrics(e->font()).horizontalAdvance(e->text());
            if (needed > lineEditRoom(e)) add(c, "text wider than", needed, lineEditRoom(e));
        } else if (auto* g = qobject_cast<QGroupBox*>(c)) {
            if (g->title().isEmpty()) continue;
            if (g->minimumSizeHint().width() > g->width())
                add(c, "title wider than", g->minimumSizeHint().width(), g->width());
        } else if (auto* box = qobject_cast<QComboBox*>(c)) {
            const QFontMetrics fm(box->font());
            for (int i = 0; i < box->count(); ++i)
                if (fm.horizontalAdvance(box->itemText(i)) > comboRoom(box))
                    out.push_back({windowName, describe(c) + QStringLiteral(" row \"") + box->itemText(i) + QLatin1Char('"'),
                                   QStringLiteral("text wider than"), fm.horizontalAdvance(box->itemText(i)),
                                   comboRoom(box)});
        }
    }
}

struct Case {
    int skin;
    const char* language;
};

std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (int skin = 1; skin <= 4; ++skin)
        for (const languages::LanguageRow& row : languages::LanguageTable()) cases.push_back({skin, row.key});
    return cases;
}

void PrintTo(const Case& c, std::ostream* os) { *os << c.language << " in style " << c.skin; }

class TextsFitTest : public AppFixture, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        // A restart: the language and style stored at the last close.
        conversion::Settings s;
        s.SkinNumber = GetParam().skin;
        s.LanguageName = QString::fromLatin1(GetParam().language);
        const QString path = conversion::SettingsFilePath();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        platform::WriteFileAtomically(path, conversion::WriteSettings(s));
        // The style the windows are made in, as the program entry sets it.
        mainwindow::SetActiveStyle(QStringLiteral("Charcoal Dark Slate"));
        AppFixture::SetUp();
    }

    // The stored language and style are this case's only: a later test starts as a first start does.
    void TearDown() override {
        AppFixture::TearDown();
        QFile::remove(conversion::SettingsFilePath());
    }

    // Every window the user can open, one after another, each inspected while it is shown.
    std::vector<Finding> findings() {
        showPictures(toolkit::Bitmap(64, 48, toolkit::PixelFormat::pf24bit, toolkit::kWhite),
                     toolkit::Bitmap(64, 48, toolkit::PixelFormat::pf24bit, toolkit::kWhite));
        const std::vector<std::pair<QString, QWidget*>> windows = {
            {QStringLiteral("main window"), w},
            {QStringLiteral("panel"), app->Form4.get()},
            {QStringLiteral("add text"), &app->Form9->window()},
            {QStringLiteral("frames"), app->Form5.get()},
            {QStringLiteral("print preview"), app->Form6.get()},
            {QStringLiteral("script"), app->Form14.get()},
            {QStringLiteral("batch"), app->Form2.get()},
            {QStringLiteral("resize"), app->Form10.get()},
            {QStringLiteral("modification"), app->Form11.get()},
            {QStringLiteral("retouch brush"), app->Form13.get()},
            {QStringLiteral("HD"), app->Form17.get()},
            {QStringLiteral("custom brushes"), app->CustBrushForm.get()},
            {QStringLiteral("credits"), app->Form12.get()},
            {QStringLiteral("donation"), app->Form8.get()},
            {QStringLiteral("about"), app->Form3.get()},
        };
        std::vector<Finding> all;
        w->show();
        for (auto& [name, window] : windows) {
            if (!window) {
                ADD_FAILURE() << name.toStdString() << " does not exist";
                continue;
            }
            window->show();
            QCoreApplication::processEvents();
            EXPECT_TRUE(window->isVisible()) << name.toStdString() << " is not shown";
            inspect(name, window, all);
            // The panel shows other controls for other styles (the brush buttons, say).
            if (auto* panel = qobject_cast<panel::ParameterPanel*>(window)) {
                for (int row = 0; row < styles::kListRows; ++row) {
                    if (styles::ListRowStyles()[size_t(row)] < 0) continue;  // a header
                    panel->setItemIndex(row);
                    panel->ListBox1Click();
                    QCoreApplication::processEvents();
                    inspect(name + QStringLiteral(" (row %1)").arg(row), window, all);
                }
            }
            if (window != w) window->hide();
        }
        return all;
    }

    static std::string report(const std::vector<Finding>& found) {
        std::string s;
        for (const Finding& f : found)
            s += (f.available > 0 ? QStringLiteral("  %1 / %2: %3 %4 of %5 px\n")
                                                     .arg(f.window, f.control, f.what)
                                                     .arg(f.needed)
                                                     .arg(f.available)
                                  : QStringLiteral("  %1 / %2: %3 %4 px\n").arg(f.window, f.control, f.what).arg(f.needed))
                     .toStdString();
        return s;
    }
};

}  // namespace

TEST_P(TextsFitTest, AfterARestartAStyleChangeAndALanguageChange) {
    const Case& c = GetParam();
    ASSERT_EQ(w->SkinNumber, c.skin);
    ASSERT_EQ(w->LanguageName, QString::fromLatin1(c.language));
    const std::vector<Finding> restart = findings();
    EXPECT_TRUE(restart.empty()) << "after a restart:\n" << report(restart);

    // Another style, then the language again: style first, language last.
    w->applyWindowStyle(c.skin % 4 + 1);
    const std::vector<Finding> styled = findings();
    EXPECT_TRUE(styled.empty()) << "after a change of style:\n" << report(styled);
    w->SetLanguage(QString::fromLatin1(c.language));
    const std::vector<Finding> translated = findings();
    EXPECT_TRUE(translated.empty()) << "after the language again:\n" << report(translated);
}

INSTANTIATE_TEST_SUITE_P(AllLanguagesAndStyles, TextsFitTest, ::testing::ValuesIn(allCases()),
                         [](const auto& info) {
                             return std::string(info.param.language) + "_" + std::to_string(info.param.skin);
                         });

// ---------------------------------------------------------------------------------------------
// Right-to-left menus

namespace {

class RightToLeftMenuTest : public AppFixture {
protected:
    void beforeFirstIdle() override { w->LanguageName = QStringLiteral("Arab"); }
};

// The runs of columns of a menu item that hold ink, from left to right, as [first, last] pairs;
// gaps of a few pixels (between words) do not end a run.
std::vector<std::pair<int, int>> inkRuns(const QImage& image, const QRect& item) {
    const QRgb background = image.pixel(item.left() + 1, item.center().y());
    std::vector<std::pair<int, int>> runs;
    for (int x = item.left(); x <= item.right(); ++x) {
        bool ink = false;
        for (int y = item.top(); y <= item.bottom() && !ink; ++y) {
            const QColor c = QColor::fromRgb(image.pixel(x, y)), b = QColor::fromRgb(background);
            ink = std::abs(c.red() - b.red()) + std::abs(c.green() - b.green()) + std::abs(c.blue() - b.blue()) > 60;
        }
        if (!ink) continue;
        if (!runs.empty() && x - runs.back().second <= 8)
            runs.back().second = x;
        else
            runs.push_back({x, x});
    }
    return runs;
}

}  // namespace

TEST_F(RightToLeftMenuTest, AnItemsTextSitsByItsPictureAndItsShortcutApart) {
    w->show();
    for (int skin = 1; skin <= 4; ++skin) {
        SCOPED_TRACE(skin);
        w->applyWindowStyle(skin);
        QMenu* file = w->commands().fileMenu();
        QAction* open = w->Openpicture1;  // a picture, a text and Ctrl+O
        open->setEnabled(true);
        file->popup(QPoint(400, 40));
        QCoreApplication::processEvents();
        ASSERT_EQ(file->layoutDirection(), Qt::RightToLeft);
        const QImage image = file->grab().toImage();
        const QRect item = file->actionGeometry(open);
        file->hide();
        // Shortcut, text, picture from left to right: the text is nearer the picture than the shortcut.
        const auto runs = inkRuns(image, item.adjusted(2, 0, -2, 0));
        ASSERT_GE(runs.size(), 3u) << "shortcut, text and picture";
        const size_t n = runs.size();
        const int textToPicture = runs[n - 1].first - runs[n - 2].second;
        const int shortcutToText = runs[1].first - runs[0].second;
        EXPECT_LT(textToPicture, shortcutToText);
        EXPECT_LT(textToPicture, 24);
    }
}
