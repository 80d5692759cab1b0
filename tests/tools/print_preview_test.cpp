// The print preview: the page arithmetic's edge cases, the Print command's thumbnail, showing the
// window, full page with its timer, offsets and scale, printing; and the window on a machine with no
// printer, printing a picture into a PDF whose page is read back.
#include <gtest/gtest.h>

#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "languages/text_table.h"
#include "platform/questions.h"
#include "tests/styles/graphic_support.h"
#include "tests/tools/pdf_support.h"
#include "tools/print/print_preview.h"
#include "tools/print/print_window.h"

using namespace tools;
using graphic_test::Context;
using platform::PageOrientation;

// Without an ostream printer for QString, failing comparisons of captions would show raw bytes;
// this overload makes gtest print the text in quotes.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// A printer with a page of its own size and resolution; pages it prints are kept as pictures.
struct FakePrinter : platform::Printer {
    // What printers() returns; tests clear it to stand for a machine without printers.
    QStringList names{QStringLiteral("Office")};
    QString defaultName = QStringLiteral("Office");
    // When false, selectDefault fails and leaves `current` as it was.
    bool selectable = true;
    // Stays "(none)" until selectDefault or setupDialog picks a printer, so Memo1 showing a real
    // name proves one of them ran.
    QString current = QStringLiteral("(none)");
    PageOrientation orient = PageOrientation::Portrait;
    // Device pixels per page side; 192 dpi against a 96-dpi screen makes the model's
    // printer-to-screen ratio 2, which every worked number in these tests uses.
    int shortSide = 480, longSide = 660, dpi = 192;  // a ratio of 2 on a 96-dpi screen
    // Returned from printPage; empty lets OK close the window, any text makes the model report it
    // and stay open.
    QString failure;
    // A copy of every printed page, in printing order.
    std::vector<QImage> pages;
    // Counts setupDialog calls, one per way of opening the set-up dialog.
    int dialogs = 0;

    QStringList printers() const override { return names; }
    QString defaultPrinterName() const override { return defaultName; }
    // An empty defaultName is still selected here; the model's own checks on the name and the
    // printer list are what stop the Print command.
    bool selectDefault() override {
        if (!selectable) return false;
        current = defaultName;
        return true;
    }
    QString printerName() const override { return current; }
    PageOrientation orientation() const override { return orient; }
    void setOrientation(PageOrientation o) override { orient = o; }
    // Width and height swap with the orientation: portrait 480 x 660, landscape 660 x 480.
    int pageWidth() const override { return orient == PageOrientation::Portrait ? shortSide : longSide; }
    int pageHeight() const override { return orient == PageOrientation::Portrait ? longSide : shortSide; }
    int dpiX() const override { return dpi; }
    int dpiY() const override { return dpi; }
    // Always accepts and switches to "Studio", so a caption change after the dialog shows the
    // model re-reads printerName().
    bool setupDialog(QWidget*) override {
        ++dialogs;
        current = QStringLiteral("Studio");
        return true;
    }
    // Never prints to a file, so these model tests stay off the PDF save path that PrintWindowTest
    // covers.
    bool printsToFile() const override { return false; }
    QString outputFile() const override { return {}; }
    void setOutputFile(const QString&) override {}
    // Renders synchronously into a picture of the current page size; the black fill makes any area
    // the model forgets to paint widen inkOf's box.
    QString printPage(const std::function<void(QPainter&)>& draw) override {
        QImage page(pageWidth(), pageHeight(), QImage::Format_RGB32);
        page.fill(Qt::black);  // so that a page left unfilled shows
        {
            // The painter lives in its own block so it has finished painting before the page is
            // stored.
            QPainter p(&page);
            draw(p);
        }
        pages.push_back(page);
        return failure;
    }
};

// Counts how often the model disables the Print command and gives a picture name;
// PrintWindowTest's save dialog proposal "holiday.pdf" follows from this name.
struct FakeHost : PrintHost {
    int disabled = 0;
    void disablePrintCommand() override { ++disabled; }
    QString pictureName() const override { return QStringLiteral("holiday.jpg"); }
};

class PrintModelTest : public ::testing::Test {
public:
    // The raw printer pointer is taken before ownership moves into the model, and stays valid as
    // long as `model` lives.
    PrintModelTest() {
        auto p = std::make_unique<FakePrinter>();
        printer = p.get();
        model = std::make_unique<PrintPreviewModel>(c.ctx, host, std::move(p));
        // Plays the window's show: FormShow runs only when the window is not already up, so a
        // second Print command while shown does not set the page up again.
        model->requestShow = [this] {
            if (shown) return;
            shown = true;
            model->FormShow();
        };
        // Plays the window's close, counted so tests can tell OK and Cancel closing apart from a
        // failed print.
        model->requestClose = [this] {
            shown = false;
            ++closed;
        };
    }
    // Stands in for a finished picture of one flat colour; the default red is the colour the OK
    // test looks for on the printed page.
    void result(int w, int h, toolkit::Rgb colour = {200, 30, 40}) {
        c.main.Image2 = graphic_test::flat(w, h, colour);
        c.main.ResultWidth = w;
        c.main.ResultHeight = h;
    }
    // Marks the window closed without going through requestClose, so `closed` counts only the
    // model's own closes.
    void hide() { shown = false; }

    // Declared before `model`, so the context and host are destroyed after the model that refers
    // to them.
    Context c;
    FakeHost host;
    FakePrinter* printer = nullptr;
    std::unique_ptr<PrintPreviewModel> model;
    bool shown = false;
    int closed = 0;
};

// Unlike pdf_test::InkBox this has no threshold: any pixel not exactly `paper` counts, including
// the printer's black fill.
QRect inkOf(const QImage& page, QRgb paper) {
    int l = page.width(), t = page.height(), r = -1, b = -1;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (page.pixel(x, y) != paper) l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
    // QRect from two points is inclusive, so a single differing pixel gives a 1 x 1 box; no
    // difference gives an empty rectangle.
    return r < 0 ? QRect() : QRect(QPoint(l, t), QPoint(r, b));
}

}  // namespace

TEST(PrintArithmetic, FullPageFillsThePageByTheLongerSideFiveShort) {
    const PrintPage page{4800, 6600, 6, 6};
    struct Case {
        int w, h, current, expected;
    } cases[] = {
        {3000, 2000, 100, 21},  // 4800 x 100 div 18000 - 5
        {2000, 3000, 100, 31},  // upright: by the height, 6600 x 100 div 18000 - 5
        {2000, 2000, 100, 35},  // square: by the width
        {0, 2000, 77, 77},      // nothing to divide by: the scale stays
    };
    for (const Case& k : cases) EXPECT_EQ(FullPageScale(page, k.w, k.h, k.current), k.expected) << k.w << "x" << k.h;
    // A ratio of 0 leaves no divisor, so the scale passed in comes back unchanged.
    EXPECT_EQ(FullPageScale(PrintPage{4800, 6600, 0, 0}, 3000, 2000, 64), 64);  // a printer coarser than the screen
}

TEST(PrintArithmetic, TypedScalesAndOffsetCaptions) {
    struct Case {
        const char* text;
        int scale;
    } cases[] = {{"250%", 250}, {"250", 250}, {"2000", 1000}, {"2", 5}, {"1000%", 1000},
                 {"abc%", 5},   {"%", 5},     {"", 5},        {"-40", 5}, {"25 %", 25}};
    // Scales are clamped to 5..1000 and any text that does not read as a number, or a negative
    // one, gives the minimum 5.
    for (const Case& k : cases) EXPECT_EQ(ScaleFromText(QLatin1String(k.text)), k.scale) << k.text;
    EXPECT_EQ(OffsetFromText(QStringLiteral("-10")), -10);
    EXPECT_EQ(OffsetFromText(QStringLiteral("37")), 37);
    // An unreadable offset reads as 100, not 0.
    EXPECT_EQ(OffsetFromText(QStringLiteral("x")), 100);
    EXPECT_EQ(OffsetFromText(QString()), 100);
}

TEST(PrintArithmetic, PrintsAtNinetyFourPercentCentredAndMovedByScaledOffsets) {
    const PrintPage page{4800, 6600, 6, 6};  // 600 dpi on a 96-dpi screen
    const QSize thumb(130, 178);
    const QRect centred = PrintedPicture(thumb, page, QSize(1000, 500), 100, 0, 0);
    EXPECT_EQ(centred.width(), 5640);  // 1000 x 6 x 94 %
    EXPECT_EQ(centred.height(), 2820);
    // The picture at 5640 is wider than the 4800 page, so a centred left edge of -420 is allowed;
    // nothing clamps it to the page.
    EXPECT_EQ(centred.left(), (4800 - 5640) / 2);
    EXPECT_EQ(centred.top(), (6600 - 2820) / 2);
    // 10 thumbnail pixels move the picture by 10 x page width / 130 device pixels.
    const QRect moved = PrintedPicture(thumb, page, QSize(1000, 500), 100, 10, -10);
    EXPECT_EQ(moved.left() - centred.left(), 10 * 4800 / 130);
    // C++ division truncates towards zero: -66000 div 178 is -370, not -371.
    EXPECT_EQ(moved.top() - centred.top(), -10 * 6600 / 178);
    // Halving the scale halves the printed width: 1000 x 6 x 50 % x 94 % = 2820.
    EXPECT_EQ(PrintedPicture(thumb, page, QSize(1000, 500), 50, 0, 0).width(), 2820);
    EXPECT_TRUE(PrintedPicture(thumb, page, QSize(0, 0), 100, 0, 0).isEmpty());
}

TEST(PrintArithmetic, ThumbnailIs130AcrossItsShortSideAndPlacesThePictureAsThePageWould) {
    const PrintPage page{4800, 6600, 6, 6};
    EXPECT_EQ(ThumbnailSize(page, PageOrientation::Portrait), QSize(130, 178));  // 130 x 137 div 100
    // 72 is 4800 x 100 div 6600, the short side as a percentage of the long one.
    EXPECT_EQ(ThumbnailSize(PrintPage{6600, 4800, 6, 6}, PageOrientation::Landscape), QSize(180, 130));  // 13000 div 72
    // Full page for 3000 x 2000: scale X 160, (130 x 100 div 160) x 6 x 21 div 100 = 102.
    const QRect pic = ThumbnailPicture(QSize(130, 178), page, QSize(3000, 2000), 21, 0, 0);
    EXPECT_EQ(pic, QRect((130 - 102) / 2, (178 - 66) / 2, 102, 66));  // height (17800 div 330) x 126 div 100
    // On the thumbnail the offsets are added as they are, in thumbnail pixels, with no page
    // scaling.
    EXPECT_EQ(ThumbnailPicture(QSize(130, 178), page, QSize(3000, 2000), 21, 10, -5).topLeft(),
              pic.topLeft() + QPoint(10, -5));
    // A zero-width picture gives an empty rectangle instead of dividing by zero.
    EXPECT_TRUE(ThumbnailPicture(QSize(130, 178), page, QSize(0, 2000), 21, 0, 0).isEmpty());
}

// With no default printer the window still opens, but the page set-up is skipped: no thumbnail is
// placed or drawn and the Print command stays enabled.
TEST_F(PrintModelTest, WithoutADefaultPrinterTheWindowShowsAndNothingElseChanges) {
    result(300, 200);
    printer->defaultName.clear();
    const QRect before = model->Image1Rect;
    model->Imprimer1Click();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(model->SkipShowSetup);
    // The caption shown when no default printer is found; it comes from the model, not from the
    // printer.
    EXPECT_EQ(model->Memo1, QStringLiteral("Imprimante par d\u00e9faut"));
    EXPECT_EQ(model->Image1Rect, before);
    EXPECT_EQ(graphic_test::colours(model->Image1).size(), 1u);  // still blank
    EXPECT_EQ(host.disabled, 0);

    // An empty printer list stops the command the same way.
    printer->defaultName = QStringLiteral("Office");
    printer->names.clear();
    model->Imprimer1Click();
    EXPECT_EQ(model->Image1Rect, before);
}

// Selection failing is the one case that disables the Print command, exactly once.
TEST_F(PrintModelTest, AFailedSelectionDisablesThePrintCommand) {
    result(300, 200);
    printer->selectable = false;
    model->Imprimer1Click();
    EXPECT_EQ(host.disabled, 1);
    EXPECT_TRUE(model->SkipShowSetup);
    EXPECT_EQ(graphic_test::colours(model->Image1).size(), 1u);
}

// While the main window is busy the command does nothing, not even show the window.
TEST_F(PrintModelTest, NothingHappensWhileBusy) {
    result(300, 200);
    c.main.Busy = true;
    model->Imprimer1Click();
    EXPECT_FALSE(shown);
    EXPECT_TRUE(model->SkipShowSetup);
}

TEST_F(PrintModelTest, ThePrintCommandDrawsThePageThumbnailWithThePicturePlaced) {
    result(300, 200);  // page 480 x 660, ratio 2
    model->ClientWidth = 520;
    model->ClientHeight = 330;
    model->Imprimer1Click();
    EXPECT_FALSE(model->SkipShowSetup);
    EXPECT_EQ(model->Memo1, QStringLiteral("Office"));
    // 130 x (130 x 137 div 100); left ((520 - 180) - 130) div 2 + 180, top (330 - 178) div 2.
    EXPECT_EQ(model->Image1Rect, QRect(285, 76, 130, 178));
    // Shape1 sits 7 pixels right and below the thumbnail.
    EXPECT_EQ(model->Shape1Rect, QRect(292, 83, 130, 178));
    ASSERT_EQ(model->Image1.width(), 130);
    ASSERT_EQ(model->Image1.height(), 178);
    // Scale X 160, so (13000 div 160) x 2 x 100 div 100 = 162: wider than the thumbnail; scale Y 330
    // gives (17800 div 330) x 2 = 106 high.
    const QRect pic = ThumbnailPicture(QSize(130, 178), model->page(), QSize(300, 200), 100, 0, 0);
    EXPECT_EQ(pic, QRect((130 - 162) / 2, (178 - 106) / 2, 162, 106));
    const toolkit::Rgb red{200, 30, 40}, white{255, 255, 255};
    // The picture at 162 columns overhangs the 130-wide thumbnail by 16 on each side, so red
    // reaches both column 0 and column 129.
    EXPECT_EQ(graphic_test::at(model->Image1, 0, pic.top()), red);
    EXPECT_EQ(graphic_test::at(model->Image1, 129, pic.bottom()), red);
    EXPECT_EQ(graphic_test::at(model->Image1, 64, pic.top() - 1), white);
    EXPECT_EQ(graphic_test::at(model->Image1, 64, pic.bottom() + 1), white);

    // A lying page gives a lying thumbnail, 130 high.
    hide();
    printer->orient = PageOrientation::Landscape;
    // Set as at the first showing, so the landscape page the test chose is kept rather than set
    // from the picture.
    model->SkipShowSetup = true;
    model->Imprimer1Click();
    // 480 x 100 div 660 is 72, so the lying thumbnail is 13000 div 72 = 180 wide.
    EXPECT_EQ(model->Image1Rect.size(), QSize(130 * 100 / (480 * 100 / 660), 130));
}

TEST_F(PrintModelTest, TheFirstShowingLeavesTheOrientationAloneLaterOnesFollowThePicture) {
    result(3000, 2000);  // landscape picture
    // The first showing keeps the printer's portrait page even for a landscape picture, and the
    // radio buttons mirror the printer.
    model->Imprimer1Click();  // first showing: SkipShowSetup still set from creation
    EXPECT_EQ(printer->orient, PageOrientation::Portrait);
    EXPECT_TRUE(model->RadioButton4);
    EXPECT_FALSE(model->RadioButton5);

    hide();  // closed; the next Print command shows it again
    model->Imprimer1Click();
    EXPECT_EQ(printer->orient, PageOrientation::Landscape);
    EXPECT_FALSE(model->RadioButton4);
    EXPECT_TRUE(model->RadioButton5);
    // And the thumbnail was drawn for the lying page.
    EXPECT_EQ(model->Image1Rect.height(), 130);

    // An upright picture turns it back at the next showing.
    hide();
    result(2000, 3000);
    model->Imprimer1Click();
    EXPECT_EQ(printer->orient, PageOrientation::Portrait);
    EXPECT_TRUE(model->RadioButton4);

    // Shown while already visible: no showing, nothing turns.
    result(3000, 2000);
    model->Imprimer1Click();
    EXPECT_EQ(printer->orient, PageOrientation::Portrait);
}

TEST_F(PrintModelTest, FullPageFollowsThePrinterEveryTimerTick) {
    result(3000, 2000);
    printer->shortSide = 4800;
    printer->longSide = 6600;
    // 576 dpi against 96 is a ratio of 6, giving the 4800 x 6600 page of the PrintArithmetic
    // cases.
    printer->dpi = 576;  // ratio 6
    // A horizontal offset set first, so the test can see full page reset it to 0.
    model->UpDown2Click(12);
    model->RadioButton1Click();
    EXPECT_TRUE(model->RadioButton1);
    EXPECT_EQ(model->UpDown1, 21);
    EXPECT_EQ(model->Edit1, QStringLiteral("21%"));
    EXPECT_EQ(model->Label3, QStringLiteral("0"));
    EXPECT_EQ(model->UpDown2, 0);
    // Full page starts a 500 ms timer whose ticks re-read the printer, so a page turned in another
    // dialog is followed.
    EXPECT_EQ(model->Timer1.interval(), 500);

    printer->orient = PageOrientation::Landscape;  // page 6600 wide
    model->Timer1Timer();
    // The page is now 6600 wide, so 6600 x 100 div 18000 - 5 = 31.
    EXPECT_EQ(model->UpDown1, 6600 * 100 / 18000 - 5);
    EXPECT_EQ(model->Edit1, QStringLiteral("31%"));

    // A tiny scale is held at 5.
    result(30000, 20000);
    // 6600 x 100 div 180000 - 5 is -2, raised to the minimum 5.
    model->Timer1Timer();
    EXPECT_EQ(model->UpDown1, 5);

    // Centred: offsets 0, the scale stays, and the timer leaves it alone.
    model->RadioButton2Click();
    result(3000, 2000);
    // The picture's size would now give 31, but outside full page the tick leaves the scale at 5.
    model->Timer1Timer();
    EXPECT_EQ(model->UpDown1, 5);
    EXPECT_TRUE(model->RadioButton2);
}

TEST_F(PrintModelTest, ArrowsChooseUserDefinedPositionAndTypingSetsTheScale) {
    // Any arrow on an offset or the scale moves the choice to user-defined position.
    model->UpDown2Click(-15);
    EXPECT_TRUE(model->RadioButton3);
    EXPECT_FALSE(model->RadioButton2);
    EXPECT_EQ(model->Label3, QStringLiteral("-15"));
    model->UpDown3Click(250);
    // 250 shows as 200 on the vertical offset.
    EXPECT_EQ(model->Label4, QStringLiteral("200"));
    model->RadioButton2Click();
    model->UpDown1Click(120);
    EXPECT_TRUE(model->RadioButton3);
    EXPECT_EQ(model->Edit1, QStringLiteral("120%"));
    model->Edit1Change(QStringLiteral("250%"));
    EXPECT_EQ(model->UpDown1, 250);
    model->Edit1Change(QStringLiteral("2000"));
    EXPECT_EQ(model->UpDown1, 1000);
    // The scale is clamped to 1000 but the box keeps 2000, so typing is never fought by the model
    // rewriting the text.
    EXPECT_EQ(model->Edit1, QStringLiteral("2000"));  // the typed text stays as typed
}

TEST_F(PrintModelTest, OKPrintsOnePageWithThePictureWhereTheArithmeticPutsItAndCloses) {
    // A small picture keeps the printed box inside the 480 x 660 page, so its whole edge is
    // visible.
    result(100, 80);
    model->Imprimer1Click();
    model->UpDown2Click(13);
    model->UpDown3Click(-4);
    model->UpDown1Click(150);
    model->Button2Click();
    ASSERT_EQ(printer->pages.size(), 1u);
    const QImage& page = printer->pages[0];
    EXPECT_EQ(page.size(), QSize(480, 660));
    // 100 x 2 x 150 div 100 = 300, x 94 div 100 = 282; offsets 13 x 480 x 100 div 130 = 4800 (48 px) and
    // -4 x 660 x 100 div 178 = -1483 (-14 px).
    const QRect expected((480 - 282) / 2 + 48, (660 - 225) / 2 - 14, 282, 225);
    EXPECT_EQ(PrintedPicture(model->Image1Rect.size(), model->page(), QSize(100, 80), 150, 13, -4), expected);
    // The box of non-white pixels is exactly the picture, which also shows the model painted the
    // rest of the page white over the black fill.
    EXPECT_EQ(inkOf(page, qRgb(255, 255, 255)), expected);
    EXPECT_EQ(page.pixel(expected.center()), qRgb(200, 30, 40));
    EXPECT_EQ(closed, 1);
}

TEST_F(PrintModelTest, AFailedPrintSaysSoAndKeepsTheWindow) {
    // Created before the print so it records the failure message the model shows.
    platform::DialogScript script;
    result(100, 80);
    model->Imprimer1Click();
    printer->failure = QStringLiteral("Paper jam");
    model->Button2Click();
    EXPECT_EQ(closed, 0);
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].contains(QStringLiteral("Paper jam")));
    // Button3 closes the window without printing.
    model->Button3Click();
    EXPECT_EQ(closed, 1);
}

TEST_F(PrintModelTest, TheSetUpDialogChoosesThePrinterThatMemo1Shows) {
    // Clicking the printer box, the set-up button and typing in the box each open the set-up
    // dialog once.
    model->Memo1Click();
    EXPECT_EQ(printer->dialogs, 1);
    EXPECT_EQ(model->Memo1, QStringLiteral("Studio"));
    model->BitBtn1Click();
    model->Memo1KeyDown();
    EXPECT_EQ(printer->dialogs, 3);
}

// ------------------------------------------------------------------------------------------------
// The window on the system's printers, on a machine with none installed.

class PrintWindowTest : public ::testing::Test {
public:
    // The catalogue has no installed printers, so the system printer's list is only its PDF
    // output.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        auto host = std::make_unique<FakeHost>();
        auto p = std::make_unique<platform::SystemPrinter>(platform::PrinterCatalogue::none());
        // Raw pointer taken before ownership moves to the form; it lives as long as `form`.
        printer = p.get();
        form = std::make_unique<PrintPreviewForm>(c.ctx, std::move(host), std::move(p));
        // A textured picture with no blank areas, so InkBox finds the picture's full box on the
        // rendered sheet.
        c.main.Image2 = graphic_test::photoLike(600, 400);
        c.main.ResultWidth = 600;
        c.main.ResultHeight = 400;
    }
    // The picture's box on the rendered sheet where the page arithmetic puts it.
    QRectF expectedOnSheet(int dpi) const {
        const PrintPreviewModel& m = form->model();
        const QRect r = PrintedPicture(m.Image1Rect.size(), const_cast<PrintPreviewModel&>(m).page(), QSize(600, 400),
                                       m.UpDown1, OffsetFromText(m.Label3), OffsetFromText(m.Label4));
        const QPageLayout layout = printer->pageLayout();
        const QRectF paint = layout.paintRectPixels(printer->dpiX());
        const double k = double(dpi) / printer->dpiX();
        return QRectF((paint.left() + r.left()) * k, (paint.top() + r.top()) * k, r.width() * k, r.height() * k);
    }

    Context c;
    QTemporaryDir dir;
    platform::DialogScript script;
    platform::PrintSetupScript setup;
    platform::SystemPrinter* printer = nullptr;
    // Declared last, so the form goes before the scripts and the printer pointer it was built
    // with.
    std::unique_ptr<PrintPreviewForm> form;
};

TEST_F(PrintWindowTest, WithNoPrinterTheWindowOffersThePdfOutputAndPrintsIntoIt) {
    ASSERT_TRUE(pdf_test::ToolsPresent()) << "pdftoppm and pdfinfo (poppler-utils) are installed by the set-up";
    EXPECT_EQ(printer->printers(), QStringList{QString::fromLatin1(platform::kPdfPrinterName)});
    form->model().Imprimer1Click();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Memo1->text(), QString::fromLatin1(platform::kPdfPrinterName));
    // The title ends in a space.
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Print preview "));
    EXPECT_EQ(form->Image1->geometry(), form->model().Image1Rect);
    // The thumbnail clears the controls.
    EXPECT_GT(form->Image1->x(), form->GroupBox1->mapTo(form.get(), QPoint(form->GroupBox1->width(), 0)).x());

    // Full page, then moved a little to the right and up.
    QTest::mouseClick(form->RadioButton1, Qt::LeftButton, {}, QPoint(8, form->RadioButton1->height() / 2));
    ASSERT_TRUE(form->RadioButton1->isChecked());
    const int scale = form->model().UpDown1;
    EXPECT_GT(scale, 5);
    // Six up clicks and one down give offsets 6 and -1, and either one switches to user-defined
    // position.
    for (int i = 0; i < 6; ++i) QTest::mouseClick(form->UpDown2->up, Qt::LeftButton);
    QTest::mouseClick(form->UpDown3->down, Qt::LeftButton);
    EXPECT_EQ(form->Label3->text(), QStringLiteral("6"));
    EXPECT_EQ(form->Label4->text(), QStringLiteral("-1"));
    EXPECT_TRUE(form->RadioButton3->isChecked());

    const QString pdf = dir.filePath(QStringLiteral("holiday.pdf"));
    // The dialog answers with a name without extension; the model adds ".pdf", which is why the
    // test looks for `pdf`.
    script.saveFiles.push_back({true, dir.filePath(QStringLiteral("holiday")), 1});
    QTest::mouseClick(form->Button2, Qt::LeftButton);
    // The proposed name comes from the host's "holiday.jpg" with its extension changed.
    EXPECT_EQ(script.saveProposals, QStringList{QStringLiteral("holiday.pdf")});
    EXPECT_FALSE(form->isVisible());
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_EQ(pdf_test::PageCount(pdf), 1);

    constexpr int dpi = 60;
    const QImage sheet = pdf_test::RenderFirstPage(pdf, dpi);
    ASSERT_FALSE(sheet.isNull());
    const QRect ink = pdf_test::InkBox(sheet);
    const QRectF want = expectedOnSheet(dpi);
    EXPECT_NEAR(ink.left(), want.left(), 1.5);
    EXPECT_NEAR(ink.top(), want.top(), 1.5);
    // QRect's right and bottom are the last inked pixel, while QRectF's are the far edge, hence
    // the +1; 1.5 pixels absorbs rounding at 60 dpi.
    EXPECT_NEAR(ink.right() + 1, want.right(), 1.5);
    EXPECT_NEAR(ink.bottom() + 1, want.bottom(), 1.5);

    // The thumbnail showed the same place and, but for the 94 % and its own coarser arithmetic, the
    // same size.
    const PrintPreviewModel& m = form->model();
    const QSize side = m.Image1Rect.size();
    const QRect thumb = ThumbnailPicture(side, form->model().page(), QSize(600, 400), scale, 6, -1);
    const QRectF paint = printer->pageLayout().paintRectPixels(dpi);
    // The ink's centre as a fraction of the printable area, compared with the thumbnail picture's
    // centre as a fraction of the thumbnail.
    const QPointF sheetCentre((ink.center().x() - paint.left()) / paint.width(),
                              (ink.center().y() - paint.top()) / paint.height());
    EXPECT_NEAR(sheetCentre.x(), (thumb.left() + thumb.width() / 2.0) / side.width(), 1.5 / side.width());
    EXPECT_NEAR(sheetCentre.y(), (thumb.top() + thumb.height() / 2.0) / side.height(), 1.5 / side.height());
    // Sizes must agree to within 10 % once the 94 % printing factor is applied to the thumbnail.
    EXPECT_NEAR(ink.width() / paint.width() / (0.94 * thumb.width() / side.width()), 1.0, 0.1);
    EXPECT_NEAR(ink.height() / paint.height() / (0.94 * thumb.height() / side.height()), 1.0, 0.1);
}

TEST_F(PrintWindowTest, APdfPrintNeverDestroysAFileItCouldNotReplace) {
    form->model().Imprimer1Click();
    const QString pdf = dir.filePath(QStringLiteral("kept.pdf"));
    {
        QFile f(pdf);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier page");
    }
    // Cancel at the overwrite question: nothing written, the window stays.
    script.saveFiles.push_back({true, pdf, 1});
    // The existing file triggers the overwrite question; Cancel must leave it and the window as
    // they were.
    script.answers = {platform::Answer::Cancel};
    form->model().Button2Click();
    EXPECT_TRUE(form->isVisible());
    // A folder that does not exist: a message, the window stays.
    script.saveFiles.push_back({true, dir.filePath(QStringLiteral("missing/out.pdf")), 1});
    form->model().Button2Click();
    EXPECT_TRUE(form->isVisible());
    ASSERT_EQ(script.messages().size(), 1);
    EXPECT_TRUE(script.messages()[0].startsWith(QStringLiteral("The page was not printed.")));
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Neither attempt touched the earlier file's bytes.
    EXPECT_EQ(f.readAll(), QByteArray("earlier page"));
    // The save dialog cancelled: nothing either.
    form->model().Button2Click();
    EXPECT_TRUE(form->isVisible());
}

TEST_F(PrintWindowTest, TheSetUpButtonShowsThePrinterChosen) {
    form->model().Imprimer1Click();
    // A cancelled choice still counts as a showing of the dialog.
    setup.choices = {QString()};  // cancelled
    QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    setup.choices = {QString::fromLatin1(platform::kPdfPrinterName)};
    QTest::mouseClick(form->Memo1, Qt::LeftButton);
    EXPECT_EQ(setup.shown, 2);
    EXPECT_EQ(form->Memo1->text(), QString::fromLatin1(platform::kPdfPrinterName));
    // Typing in the printer box opens the dialog as well.
    QTest::keyClick(form->Memo1, Qt::Key_A);
    EXPECT_EQ(setup.shown, 3);
}

TEST_F(PrintWindowTest, TypingTheScaleAndCaptionsFromTheTextTable) {
    form->model().Imprimer1Click();
    form->Edit1->clear();
    // Typing passes through "2" and "25" on the way, each setting the scale, and ends at 250.
    QTest::keyClicks(form->Edit1, QStringLiteral("250%"));
    EXPECT_EQ(form->model().UpDown1, 250);
    EXPECT_EQ(form->Edit1->text(), QStringLiteral("250%"));
    QStringList lines;
    for (int i = 0; i < 244; ++i) lines << QStringLiteral("line %1").arg(i);
    form->applyTexts(languages::TextTable(lines));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("line 126"));
    EXPECT_EQ(form->RadioGroup1->title(), QStringLiteral("line 190"));
    EXPECT_EQ(form->GroupBox1->title(), QStringLiteral("line 131"));
    EXPECT_EQ(form->RadioButton3->text(), QStringLiteral("line 134"));
    EXPECT_EQ(form->Label1->text(), QStringLiteral("line 128"));
    EXPECT_EQ(form->Button3->text(), QStringLiteral("line 137"));
}

TEST_F(PrintWindowTest, APictureLargerThanThePagePrintsOnlyOnThePageAsTheThumbnailShowsIt) {
    ASSERT_TRUE(pdf_test::ToolsPresent());
    form->model().Imprimer1Click();
    // At 1000 % the picture is many times the page's width, so even shifted 40 thumbnail pixels
    // right it covers the whole printable area.
    form->model().UpDown1Click(1000);
    form->model().UpDown2Click(40);
    const QString pdf = dir.filePath(QStringLiteral("big.pdf"));
    script.saveFiles.push_back({true, pdf, 1});
    form->model().Button2Click();
    constexpr int dpi = 40;
    const QImage sheet = pdf_test::RenderFirstPage(pdf, dpi);
    ASSERT_FALSE(sheet.isNull());
    const QRectF paint = printer->pageLayout().paintRectPixels(dpi);
    const QRect ink = pdf_test::InkBox(sheet);
    // The picture covers the page from the offset on, and not the margins around it.
    EXPECT_NEAR(ink.left(), paint.left(), 1.5);
    EXPECT_NEAR(ink.top(), paint.top(), 1.5);
    EXPECT_NEAR(ink.right() + 1, paint.right() + 1, 1.5);
    EXPECT_NEAR(ink.bottom() + 1, paint.bottom() + 1, 1.5);
}
