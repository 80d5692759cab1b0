// The printer layer: the PDF output listed and taken as the default on a machine with no printer,
// orientation and page, the set-up dialog answered by a script, and PDF pages written whole or not at all.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <stdexcept>

#include "platform/printing.h"

using namespace platform;

namespace {

const QString kPdf = QString::fromLatin1(kPdfPrinterName);

QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(Printing, WithNoPrinterInstalledThePdfOutputIsTheListAndTheDefault) {
    SystemPrinter printer(PrinterCatalogue::none());
    EXPECT_EQ(printer.printers(), QStringList{kPdf});
    EXPECT_EQ(printer.defaultPrinterName(), kPdf);
    EXPECT_TRUE(printer.selectDefault());
    EXPECT_EQ(printer.printerName(), kPdf);
    EXPECT_TRUE(printer.printsToFile());
    EXPECT_GE(printer.dpiX(), 300);
    EXPECT_EQ(printer.dpiX(), printer.dpiY());

    // Turning the paper swaps the page's sides.
    printer.setOrientation(PageOrientation::Portrait);
    const int w = printer.pageWidth(), h = printer.pageHeight();
    EXPECT_GT(h, w);
    printer.setOrientation(PageOrientation::Landscape);
    EXPECT_EQ(printer.orientation(), PageOrientation::Landscape);
    EXPECT_EQ(printer.pageWidth(), h);
    EXPECT_EQ(printer.pageHeight(), w);
}

TEST(Printing, AnInstalledDefaultComesFirstAndOneThatCannotBeReachedFailsToSelect) {
    // A name the system lists but no print server answers for.
    PrinterCatalogue listed{[] { return QStringList{QStringLiteral("Gone-away printer")}; },
                            [] { return QStringLiteral("Gone-away printer"); }};
    SystemPrinter printer(listed);
    EXPECT_EQ(printer.printers(), (QStringList{QStringLiteral("Gone-away printer"), kPdf}));
    EXPECT_EQ(printer.defaultPrinterName(), QStringLiteral("Gone-away printer"));
    EXPECT_FALSE(printer.selectDefault());
    // The printer object still stands on the PDF output, where it started.
    EXPECT_EQ(printer.printerName(), kPdf);
}

TEST(Printing, TheSetUpDialogIsAnsweredByTheScript) {
    SystemPrinter printer(PrinterCatalogue::none());
    PrintSetupScript script;
    script.choices = {QString(), QStringLiteral("Nowhere"), kPdf};
    EXPECT_FALSE(printer.setupDialog(nullptr));  // cancelled
    EXPECT_FALSE(printer.setupDialog(nullptr));  // a printer that is not there
    EXPECT_TRUE(printer.setupDialog(nullptr));
    EXPECT_FALSE(printer.setupDialog(nullptr));  // none left: cancelled
    EXPECT_EQ(script.shown, 4);
    EXPECT_EQ(printer.printerName(), kPdf);
}

TEST(Printing, APdfPageIsWrittenWholeOrLeavesTheEarlierFileAlone) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SystemPrinter printer(PrinterCatalogue::none());
    const auto drawRed = [](QPainter& p) { p.fillRect(QRect(100, 100, 600, 400), Qt::red); };
    EXPECT_FALSE(printer.printPage(drawRed).isEmpty());  // no file chosen yet

    const QString path = dir.filePath(QStringLiteral("page.pdf"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier");
    }
    printer.setOutputFile(path);
    EXPECT_EQ(printer.outputFile(), path);
    const QString why = printer.printPage([](QPainter&) { throw std::runtime_error("Out of memory"); });
    EXPECT_EQ(why, QStringLiteral("Out of memory"));
    EXPECT_EQ(contents(path), QByteArray("earlier"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("page.pdf")});  // no leftovers

    EXPECT_EQ(printer.printPage(drawRed), QString());
    EXPECT_TRUE(contents(path).startsWith("%PDF-"));

    printer.setOutputFile(dir.filePath(QStringLiteral("no/such/folder/page.pdf")));
    EXPECT_TRUE(printer.printPage(drawRed).startsWith(QStringLiteral("Cannot create file")));
}
