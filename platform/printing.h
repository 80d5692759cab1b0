// The printer as the print preview uses it: the list of printers and the default one, the current
// printer's orientation, page size and resolution, its set-up dialog, and one page printed.
//
// Besides the installed printers the list always offers the PDF output ("print to file"), as the
// set-up dialog does; it stands in as the default printer when the system names none, so a machine
// with no printer installed can still print, into a PDF file.
#pragma once

#include <QPageLayout>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>

class QPainter;
class QPrinter;
class QWidget;

namespace platform {

// The name of the PDF output in the printer list.
inline constexpr const char* kPdfPrinterName = "Print to File (PDF)";

enum class PageOrientation { Portrait, Landscape };

class Printer {
public:
    virtual ~Printer() = default;

    // The printer list: the installed printers, then the PDF output.
    virtual QStringList printers() const = 0;
    // The system's default printer, or the PDF output when the system names none.
    virtual QString defaultPrinterName() const = 0;
    // Makes the default printer the current one; false when it cannot be selected.
    virtual bool selectDefault() = 0;
    virtual QString printerName() const = 0;
    virtual PageOrientation orientation() const = 0;
    virtual void setOrientation(PageOrientation orientation) = 0;
    // The printable page in device pixels, and the device's pixels per inch.
    virtual int pageWidth() const = 0;
    virtual int pageHeight() const = 0;
    virtual int dpiX() const = 0;
    virtual int dpiY() const = 0;
    // The set-up dialog, which chooses the printer (and may change the orientation): true when the
    // user accepted it.
    virtual bool setupDialog(QWidget* owner) = 0;
    // Whether the current printer writes a PDF file, and that file (empty until one is chosen).
    virtual bool printsToFile() const = 0;
    virtual QString outputFile() const = 0;
    virtual void setOutputFile(const QString& path) = 0;
    // Prints one page: starts a job, lets `draw` paint it, ends the job whatever `draw` did. Returns an
    // empty text on success, else what went wrong. A PDF is written to a temporary file first and
    // takes the place of an existing file only once complete.
    virtual QString printPage(const std::function<void(QPainter&)>& draw) = 0;
};

// Where the installed printers come from: the system by default; tests give their own list.
struct PrinterCatalogue {
    std::function<QStringList()> names;
    std::function<QString()> defaultName;
    static PrinterCatalogue system();
    static PrinterCatalogue none();  // a machine with no printer installed
};

// The printers of Qt's print support.
class SystemPrinter : public Printer {
public:
    explicit SystemPrinter(PrinterCatalogue catalogue = PrinterCatalogue::system());
    ~SystemPrinter() override;

    QStringList printers() const override;
    QString defaultPrinterName() const override;
    bool selectDefault() override;
    QString printerName() const override;
    PageOrientation orientation() const override;
    void setOrientation(PageOrientation orientation) override;
    int pageWidth() const override;
    int pageHeight() const override;
    int dpiX() const override;
    int dpiY() const override;
    bool setupDialog(QWidget* owner) override;
    bool printsToFile() const override;
    QString outputFile() const override;
    void setOutputFile(const QString& path) override;
    QString printPage(const std::function<void(QPainter&)>& draw) override;

    // The paper and margins of the current printer, for placing what was printed on the sheet.
    QPageLayout pageLayout() const;

private:
    bool select(const QString& name);
    QString printToFile(const std::function<void(QPainter&)>& draw);

    PrinterCatalogue catalogue_;
    std::unique_ptr<QPrinter> printer_;
};

// While one lives, the set-up dialog does not open: each showing takes the next of `choices` as the
// printer the user picked (an empty entry or none left: the dialog is cancelled). Tests never block
// on the dialog.
class PrintSetupScript {
public:
    PrintSetupScript();
    ~PrintSetupScript();
    PrintSetupScript(const PrintSetupScript&) = delete;
    PrintSetupScript& operator=(const PrintSetupScript&) = delete;

    std::deque<QString> choices;
    int shown = 0;
    static PrintSetupScript* current();
};

}  // namespace platform
