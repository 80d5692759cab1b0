// The Print command of the main window: it opens the print preview with the default printer (the
// PDF output on a machine with none), from the menu, Ctrl+P and the icon bar, does nothing while a
// conversion runs, and is disabled for good when the default printer cannot be selected.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include "app_fixture.h"
#include "mainwindow/commands.h"
#include "mainwindow/print_host.h"
#include "tests/support/fixtures.h"
#include "tools/print/print_window.h"

using namespace mainwindow;

namespace {

class PrintCommandTest : public AppFixture {
protected:
    tools::PrintPreviewForm* form() {
        return dynamic_cast<tools::PrintPreviewForm*>(w->commands().window(QStringLiteral("Form6")));
    }
    QAction* print() { return w->commands().action(QStringLiteral("Imprimer1")); }
};

// The system's printers, none of which can be selected.
struct UnreachablePrinter : platform::SystemPrinter {
    UnreachablePrinter() : platform::SystemPrinter(platform::PrinterCatalogue::none()) {}
    bool selectDefault() override { return false; }
};

}  // namespace

TEST_F(PrintCommandTest, OpensThePreviewWithTheDefaultPrinterAndItsThumbnail) {
    showPictures(toolkit::Bitmap::fromImage(fixtures::photoLike(400, 300)),
                 toolkit::Bitmap::fromImage(fixtures::photoLike(400, 300)));
    ASSERT_NE(form(), nullptr);
    ASSERT_TRUE(print()->isEnabled());
    EXPECT_EQ(print()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));

    app->main.Busy = true;
    print()->trigger();
    EXPECT_FALSE(form()->isVisible());
    app->main.Busy = false;

    print()->trigger();
    EXPECT_TRUE(form()->isVisible());
    EXPECT_EQ(form()->Memo1->text(), form()->model().printer().printerName());
    EXPECT_FALSE(form()->model().SkipShowSetup);
    EXPECT_EQ(form()->model().Image1Rect.width(), 130);  // the default printer stands upright at first
    form()->close();

    // The icon bar's printer (icon 11) runs the same command; the second showing turns the paper to
    // the lying picture.
    w->highlightMouseDown(w->commands().icons[11]->mapTo(w, QPoint(16, 16)).x(), Qt::LeftButton);
    EXPECT_TRUE(form()->isVisible());
    EXPECT_TRUE(form()->RadioButton5->isChecked());
    EXPECT_EQ(form()->model().printer().orientation(), platform::PageOrientation::Landscape);
    EXPECT_EQ(form()->model().Image1Rect.height(), 130);
}

TEST_F(PrintCommandTest, APrinterThatCannotBeSelectedDisablesTheCommand) {
    app->Form6 = CreatePrintWindow(*app->ctx, *w, std::make_unique<UnreachablePrinter>());
    ASSERT_TRUE(print()->isEnabled());
    print()->trigger();
    EXPECT_TRUE(form()->isVisible());
    EXPECT_FALSE(print()->isEnabled());
    EXPECT_TRUE(form()->model().SkipShowSetup);
}
