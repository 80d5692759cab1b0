/*
 * Implements Printer on one QPrinter kept for the object's life. The constructor, selectDefault
 * and the set-up script all switch that QPrinter between an installed printer and the PDF output
 * through select. The PDF output is recognised by the QPrinter's output format, not by its name,
 * and printerName and printsToFile both read that format. printPage hands native printers a
 * painter on the QPrinter. The PDF output goes through printToFile, which renders into memory and
 * then writes the file in one step. While a PrintSetupScript is installed in g_setupScript, it
 * answers setupDialog in place of the real dialog.
 */
#include "platform/printing.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <exception>

#include "platform/translated.h"
#include "platform/files.h"

namespace platform {

namespace {

// The most recently constructed PrintSetupScript, or null when none is installed.
PrintSetupScript* g_setupScript = nullptr;

const QString& pdfName() {
    static const QString name = QString::fromLatin1(kPdfPrinterName);
    return name;
}

// Ends a job that `draw` left by an error, and says what the error was.
QString drawPage(QPainter& painter, const std::function<void(QPainter&)>& draw) {
    // Only std::exception is caught; its what() text is read as UTF-8, and an empty result means
    // draw finished.
    try {
        draw(painter);
    } catch (const std::exception& e) {
        painter.end();
        return QString::fromUtf8(e.what());
    }
    return {};
}

}  // namespace

PrinterCatalogue PrinterCatalogue::system() {
    // Each call asks Qt afresh, so the list reflects printers as they are at that moment.
    return {[] { return QPrinterInfo::availablePrinterNames(); }, [] { return QPrinterInfo::defaultPrinterName(); }};
}

PrinterCatalogue PrinterCatalogue::none() {
    return {[] { return QStringList(); }, [] { return QString(); }};
}

SystemPrinter::SystemPrinter(PrinterCatalogue catalogue)
    : catalogue_(std::move(catalogue)), printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    // The printer object starts on the default printer, as the system's does.
    if (!select(defaultPrinterName())) select(pdfName());
}

SystemPrinter::~SystemPrinter() = default;

QStringList SystemPrinter::printers() const {
    QStringList names = catalogue_.names ? catalogue_.names() : QStringList();
    // Removed and then appended, so the PDF entry appears once and last, even if the catalogue
    // lists that name.
    names.removeAll(pdfName());
    names << pdfName();
    return names;
}

QString SystemPrinter::defaultPrinterName() const {
    const QString name = catalogue_.defaultName ? catalogue_.defaultName() : QString();
    // A missing catalogue function or an empty name yields the PDF output, so the default always
    // names something select accepts.
    return name.isEmpty() ? pdfName() : name;
}

bool SystemPrinter::selectDefault() { return select(defaultPrinterName()); }

bool SystemPrinter::select(const QString& name) {
    // The PDF entry is matched before the list check, so it is accepted whatever the catalogue
    // lists.
    if (name == pdfName()) {
        printer_->setOutputFormat(QPrinter::PdfFormat);
        return printer_->isValid();
    }
    if (!printers().contains(name)) return false;
    printer_->setPrinterName(name);
    // The selection is accepted only if the QPrinter took it as asked: valid, native output, and
    // reporting the requested name.
    return printer_->isValid() && printer_->outputFormat() == QPrinter::NativeFormat && printer_->printerName() == name;
}

QString SystemPrinter::printerName() const {
    return printer_->outputFormat() == QPrinter::PdfFormat ? pdfName() : printer_->printerName();
}

PageOrientation SystemPrinter::orientation() const {
    return printer_->pageLayout().orientation() == QPageLayout::Landscape ? PageOrientation::Landscape
                                                                           : PageOrientation::Portrait;
}

void SystemPrinter::setOrientation(PageOrientation orientation) {
    printer_->setPageOrientation(orientation == PageOrientation::Landscape ? QPageLayout::Landscape
                                                                            : QPageLayout::Portrait);
}

int SystemPrinter::pageWidth() const { return printer_->width(); }
int SystemPrinter::pageHeight() const { return printer_->height(); }
int SystemPrinter::dpiX() const { return printer_->logicalDpiX(); }
int SystemPrinter::dpiY() const { return printer_->logicalDpiY(); }

QPageLayout SystemPrinter::pageLayout() const { return printer_->pageLayout(); }

bool SystemPrinter::setupDialog(QWidget* owner) {
    if (PrintSetupScript* s = g_setupScript) {
        // Counted before deciding, so a test sees every showing, including those answered as
        // cancelled.
        ++s->shown;
        if (s->choices.empty()) return false;
        const QString choice = s->choices.front();
        s->choices.pop_front();
        // An empty choice, or a name not in printers(), reads as a cancel and leaves the current
        // printer unchanged.
        return !choice.isEmpty() && select(choice);
    }
    QPrintDialog dialog(printer_.get(), owner);
    // PrintToFile lets the user choose file output inside the dialog.
    dialog.setOptions(QAbstractPrintDialog::PrintToFile);
    // Above the print preview, which stays on top.
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    return dialog.exec() == QDialog::Accepted;
}

bool SystemPrinter::printsToFile() const { return printer_->outputFormat() == QPrinter::PdfFormat; }

QString SystemPrinter::outputFile() const { return printer_->outputFileName(); }

void SystemPrinter::setOutputFile(const QString& path) {
    // Qt's printer turns to PDF output when given a file name; only the PDF output takes one here.
    if (printsToFile()) printer_->setOutputFileName(path);
}

QString SystemPrinter::printPage(const std::function<void(QPainter&)>& draw) {
    if (printsToFile()) return printToFile(draw);
    QPainter painter;
    if (!painter.begin(printer_.get()))
        return Translated("The printer \"%1\" could not start the job.").arg(printerName());
    if (QString why = drawPage(painter, draw); !why.isEmpty()) return why;
    const bool ended = painter.end();
    // Native jobs are judged after end(): a failed end or an Error state from the QPrinter counts
    // as a failed page.
    if (!ended || printer_->printerState() == QPrinter::Error)
        return Translated("The printer \"%1\" could not print the page.").arg(printerName());
    return {};
}

QString SystemPrinter::printToFile(const std::function<void(QPainter&)>& draw) {
    // The path is empty until setOutputFile or the dialog gives one.
    const QString path = outputFile();
    if (path.isEmpty()) return Translated("No file was chosen for the PDF.");
    // The whole document is made first; it replaces the chosen file only when complete, through the
    // same safe write as every other file (a device or a pipe there is refused).
    QByteArray document;
    {
        QBuffer buffer(&document);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        // The writer copies the QPrinter's layout and resolution, so drawing sized from pageWidth
        // and dpiX lands as it would on the QPrinter.
        writer.setPageLayout(printer_->pageLayout());
        writer.setResolution(printer_->resolution());
        writer.setCreator(QStringLiteral("Artemor"));
        QPainter painter;
        // Returning from inside the block destroys painter, writer and buffer; the chosen file is
        // not touched.
        if (!painter.begin(&writer)) return QStringLiteral("Cannot write file \"%1\".").arg(path);
        if (QString why = drawPage(painter, draw); !why.isEmpty()) return why;
        // Ending the painter completes the PDF in the buffer; only after this is the document
        // whole.
        painter.end();
    }
    try {
        WriteFileAtomically(path, document);
    } catch (const FileError& e) {
        // A FileError's text becomes the failure message; other exceptions propagate.
        return QString::fromUtf8(e.what());
    }
    return {};
}

// A new script replaces any installed one; the destructor clears the pointer only if it still
// points here.
PrintSetupScript::PrintSetupScript() { g_setupScript = this; }
PrintSetupScript::~PrintSetupScript() {
    if (g_setupScript == this) g_setupScript = nullptr;
}
PrintSetupScript* PrintSetupScript::current() { return g_setupScript; }

}  // namespace platform
