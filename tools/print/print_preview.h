// Printing the result through the print preview (Form6): the printer and its orientation, the
// placement (full page, centred or moved by an offset), the scale in percent, and a page thumbnail
// with the picture placed on it, drawn only by the Print command.
//
// PrintPreviewModel holds the window's state and handlers; the window shows it. PrintHost is what the
// window needs of the main window; the printer comes from the platform layer.
//
// All quantities are integers with integer division, as the page arithmetic has always been: the
// page in device pixels, the ratio of the printer's resolution to the screen's, the scale in percent.
#pragma once

#include <QRect>
#include <QString>
#include <functional>
#include <memory>

#include "platform/printing.h"
#include "platform/timer.h"
#include "toolkit/bitmap.h"
#include "toolkit/context.h"

namespace tools {

class PrintHost {
public:
    virtual ~PrintHost() = default;
    // The main window's Print command, disabled for the rest of the run.
    virtual void disablePrintCommand() {}
    // The name of the source picture and the folder of the last save, for a PDF file's name.
    virtual QString pictureName() const { return {}; }
    virtual QString lastSaveDir() const { return {}; }
};

// The page as the placement sees it: device pixels and the printer-to-screen resolution ratios.
struct PrintPage {
    int width = 0, height = 0;
    int ratioX = 0, ratioY = 0;
};

// The scale that fills the page with the picture, 5 percent short of it: by the height for an upright
// picture, by the width otherwise. Not held within 5..1000; the caller holds it. `current` when the
// arithmetic has nothing to divide by (an empty picture, a ratio of 0).
int FullPageScale(const PrintPage& page, int resultWidth, int resultHeight, int current);
// The scale typed into the scale box: the text before a trailing "%", or the whole text, as an
// integer (0 when it is not one), held within 5..1000.
int ScaleFromText(const QString& text);
// An offset caption as a number: 100 when it is not one.
int OffsetFromText(const QString& text);
// The thumbnail's size for the page: 130 pixels across its shorter side, upright or lying.
QSize ThumbnailSize(const PrintPage& page, platform::PageOrientation orientation);
// Where the picture stands on a thumbnail of `thumbnail` size; empty when nothing can be placed.
QRect ThumbnailPicture(QSize thumbnail, const PrintPage& page, QSize result, int scale, int offsetX, int offsetY);
// Where the picture prints on the page, in device pixels: 94 % of the size the scale asks for,
// centred, moved by the thumbnail offsets scaled to the page. Empty when nothing can be placed.
QRect PrintedPicture(QSize thumbnail, const PrintPage& page, QSize result, int scale, int offsetX, int offsetY);

class PrintPreviewModel {
public:
    PrintPreviewModel(toolkit::StyleContext& ctx, PrintHost& host, std::unique_ptr<platform::Printer> printer);
    ~PrintPreviewModel();

    platform::Printer& printer() { return *printer_; }

    // While set, showing the window leaves the orientation and its buttons alone.
    bool SkipShowSetup = true;

    QString Memo1 = QStringLiteral("Imprimante par d\u00e9faut");  // the printer's name
    bool RadioButton4 = true;   // portrait
    bool RadioButton5 = false;  // landscape
    bool RadioButton1 = false;  // full page
    bool RadioButton2 = true;   // centred
    bool RadioButton3 = false;  // user-defined position
    int UpDown1 = 100;          // scale, 5..1000
    QString Edit1 = QStringLiteral("100%");
    int UpDown2 = 0, UpDown3 = 0;  // offsets in thumbnail pixels, -200..200
    QString Label3 = QStringLiteral("0"), Label4 = QStringLiteral("0");

    // The thumbnail (Image1) and its shadow (Shape1) in the window's client coordinates.
    QRect Image1Rect{260, 72, 130, 184};
    toolkit::Bitmap Image1{130, 184};
    QRect Shape1Rect{267, 79, 130, 184};
    // What the window tells the model of itself: its client size and the screen's pixels per inch.
    int ClientWidth = 520, ClientHeight = 330;
    int ScreenDpiX = 96, ScreenDpiY = 96;

    // Runs every 500 ms from the window's creation until the program ends.
    platform::Timer Timer1;

    std::function<void()> onChanged;     // the window shows the model again
    std::function<void()> requestShow;   // show the window and bring it to the front
    std::function<void()> requestClose;  // close the window
    std::function<QWidget*()> dialogOwner;

    // The main window's Print command, once the main window has found it not busy.
    void Imprimer1Click();
    void FormShow();
    void BitBtn1Click();
    void Memo1Click() { BitBtn1Click(); }
    void Memo1KeyDown() { BitBtn1Click(); }
    void RadioButton1Click();
    void RadioButton2Click();
    void RadioButton4Click();
    void RadioButton5Click();
    // The arrows moved to a new position (held within their range).
    void UpDown1Click(int position);
    void UpDown2Click(int position);
    void UpDown3Click(int position);
    void Edit1Change(const QString& text);
    void Timer1Timer();
    void Button2Click();  // OK: prints one page
    void Button3Click();  // Cancel

    // The page as the current printer gives it.
    PrintPage page() const;
    QSize resultSize() const;

private:
    void changed();
    void close();
    void zeroOffsets();
    void fullPage();
    void setScale(int scale);
    void checkPosition(int which);  // 1 full page, 2 centred, 3 user-defined
    void checkOrientation(bool portrait);
    // Asks for the PDF file when none is chosen: false when the user cancels.
    bool choosePdfFile();

    toolkit::StyleContext& ctx_;
    PrintHost& host_;
    std::unique_ptr<platform::Printer> printer_;
};

}  // namespace tools
