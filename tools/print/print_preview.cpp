/*
 * Computes where the result picture goes on the printed page and on the preview thumbnail, and
 * holds the print preview window's state and handlers in PrintPreviewModel. The free functions do
 * the integer arithmetic, and the model feeds them the page that page() reads from the printer.
 * Imprimer1Click shows the window and draws the thumbnail, and FormShow picks the orientation from
 * the picture's shape. The placement handlers adjust the scale and offsets, and Button2Click
 * prints. Every state change ends in changed(), which lets the window redraw itself from the
 * model's fields.
 */
#include "tools/print/print_preview.h"

#include <QFileInfo>
#include <QPainter>
#include <algorithm>

#include "languages/text_table.h"
#include "platform/questions.h"
#include "platform/translated.h"
#include "toolkit/canvas.h"

namespace tools {

namespace {

constexpr int kThumbnailSide = 130;
constexpr int kControlsWidth = 180;  // the thumbnail is centred in the client area right of the controls
// The shadow box is drawn this many pixels right of and below the thumbnail.
constexpr int kShadowOffset = 7;
// The scale range in percent and the offset bound in thumbnail pixels, the same ranges as the
// window's arrows.
constexpr int kMinScale = 5, kMaxScale = 1000;
constexpr int kMaxOffset = 200;

// The products below stay far inside 64 bits for any page and picture; the results are held within
// int so that no picture size or typed value can overflow them.
int toInt(int64_t v) { return int(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

int integerOr(const QString& text, int fallback) {
    // Blanks around the number are ignored; an empty text or one that is not a whole integer gives
    // the fallback.
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

}  // namespace

// Worked example: a page of 4960 x 7016 with ratioY 6 and an upright picture of 800 x 1200 gives d
// = 7200 and 701600 / 7200 = 97, so the scale is 92. A square picture takes the width branch.
int FullPageScale(const PrintPage& page, int resultWidth, int resultHeight, int current) {
    if (resultWidth <= 0 || resultHeight <= 0) return current;
    if (resultWidth < resultHeight) {
        const int64_t d = int64_t(page.ratioY) * resultHeight;
        return d == 0 ? current : toInt(int64_t(page.height) * 100 / d - 5);
    }
    const int64_t d = int64_t(page.ratioX) * resultWidth;
    return d == 0 ? current : toInt(int64_t(page.width) * 100 / d - 5);
}

int ScaleFromText(const QString& text) {
    // Only a final "%" is dropped and this happens before trimming, so "150%" gives 150 while
    // "150% " is not a number and gives 0, held up to 5; "5000" gives 1000.
    const QString number = text.endsWith(QLatin1Char('%')) ? text.chopped(1) : text;
    return std::clamp(integerOr(number, 0), kMinScale, kMaxScale);
}

int OffsetFromText(const QString& text) { return integerOr(text, 100); }

QSize ThumbnailSize(const PrintPage& page, platform::PageOrientation orientation) {
    if (page.width <= 0 || page.height <= 0) return {kThumbnailSide, kThumbnailSide};
    // The ratio is height over width in hundredths. A portrait page of 4960 x 7016 gives 141, so
    // the thumbnail is 130 x 183. A landscape page of 7016 x 4960 gives 70, so it is 185 x 130.
    // The max(1, ...) guards keep a side at least 1 and avoid dividing by a zero ratio.
    const int64_t ratio = int64_t(page.height) * 100 / page.width;
    if (orientation == platform::PageOrientation::Portrait)
        return {kThumbnailSide, std::max(1, toInt(kThumbnailSide * ratio / 100))};
    return {std::max(1, toInt(kThumbnailSide * 100 / std::max<int64_t>(1, ratio))), kThumbnailSide};
}

QRect ThumbnailPicture(QSize thumbnail, const PrintPage& page, QSize result, int scale, int offsetX, int offsetY) {
    if (result.width() <= 0 || result.height() <= 0) return {};
    // scaleX and scaleY are page pixels per picture pixel, in hundredths. Each division truncates
    // before the ratio and scale are applied, so the result is coarse. For a page width of 4960, a
    // picture 800 wide, a thumbnail 130 wide, ratioX 6 and scale 100: scaleX is 620, w is 20 * 6 =
    // 120, and left is 5 + offsetX. A picture over 100 times wider than the page gives a scale of
    // 0 and an empty rect.
    const int64_t scaleX = int64_t(page.width) * 100 / result.width();
    const int64_t scaleY = int64_t(page.height) * 100 / result.height();
    if (scaleX <= 0 || scaleY <= 0) return {};
    const int64_t w = (int64_t(thumbnail.width()) * 100 / scaleX) * page.ratioX * scale / 100;
    const int64_t h = (int64_t(thumbnail.height()) * 100 / scaleY) * page.ratioY * scale / 100;
    const int64_t left = (thumbnail.width() - w) / 2 + offsetX;
    const int64_t top = (thumbnail.height() - h) / 2 + offsetY;
    return QRect(toInt(left), toInt(top), toInt(w), toInt(h));
}

// For a page width of 4960, a picture 800 wide, ratioX 6 and scale 100: w is 4800 * 94 / 100 =
// 4512 and the centred left is 224. An offset of 10 on a thumbnail 130 wide adds 38153 / 100 =
// 381, so left becomes 605.
QRect PrintedPicture(QSize thumbnail, const PrintPage& page, QSize result, int scale, int offsetX, int offsetY) {
    // The thumbnail's pixel offsets scaled to the page, kept in hundredths.
    const int64_t offX = thumbnail.width() > 0 ? int64_t(offsetX) * page.width * 100 / thumbnail.width() : 0;
    const int64_t offY = thumbnail.height() > 0 ? int64_t(offsetY) * page.height * 100 / thumbnail.height() : 0;
    const int64_t w = int64_t(result.width()) * page.ratioX * scale / 100 * 94 / 100;
    const int64_t h = int64_t(result.height()) * page.ratioY * scale / 100 * 94 / 100;
    if (w <= 0 || h <= 0) return {};
    const int64_t left = (page.width - w) / 2 + offX / 100;
    const int64_t top = (page.height - h) / 2 + offY / 100;
    return QRect(toInt(left), toInt(top), toInt(w), toInt(h));
}

PrintPreviewModel::PrintPreviewModel(toolkit::StyleContext& ctx, PrintHost& host,
                                     std::unique_ptr<platform::Printer> printer)
    : Timer1([this] { Timer1Timer(); }, 500), ctx_(ctx), host_(host), printer_(std::move(printer)) {}

PrintPreviewModel::~PrintPreviewModel() {
    // Stops the timer's work and drops the window callback, so nothing during teardown refreshes
    // the window.
    Timer1.setInterval(0);
    onChanged = nullptr;
}

PrintPage PrintPreviewModel::page() const {
    PrintPage p;
    p.width = printer_->pageWidth();
    p.height = printer_->pageHeight();
    // The ratios are integer divisions: 600 dpi over a 96 dpi screen gives 6, not 6.25. A screen
    // dpi of 0 gives a ratio of 0, which the placement functions treat as nothing to place.
    p.ratioX = ScreenDpiX > 0 ? printer_->dpiX() / ScreenDpiX : 0;
    p.ratioY = ScreenDpiY > 0 ? printer_->dpiY() / ScreenDpiY : 0;
    return p;
}

// The size of the result as the main state records it; Button2Click uses the Image2 bitmap's own
// size instead.
QSize PrintPreviewModel::resultSize() const { return {ctx_.main.ResultWidth, ctx_.main.ResultHeight}; }

void PrintPreviewModel::changed() {
    if (onChanged) onChanged();
}

void PrintPreviewModel::close() {
    if (requestClose) requestClose();
}

void PrintPreviewModel::Imprimer1Click() {
    // Nothing happens while the main window is busy. The window is shown first, so it appears even
    // when there is no printer to use.
    if (ctx_.main.Busy) return;
    if (requestShow) requestShow();
    // The default printer, when the system has one.
    SkipShowSetup = printer_->defaultPrinterName().isEmpty();
    if (SkipShowSetup || printer_->printers().isEmpty()) {
        changed();
        return;
    }
    // If the default printer cannot be selected, showing the window skips orientation set-up and
    // the main window's Print command is turned off.
    if (!printer_->selectDefault()) {
        SkipShowSetup = true;
        host_.disablePrintCommand();
        changed();
        return;
    }
    Memo1 = printer_->printerName();

    const PrintPage p = page();
    const QSize t = ThumbnailSize(p, printer_->orientation());
    // The thumbnail is centred in the client area right of the 180-pixel controls column. A client
    // area of 520 x 330 and a thumbnail of 130 x 183 give a left of 105 + 180 = 285 and a top of
    // 73.
    Image1Rect = QRect(((ClientWidth - kControlsWidth) - t.width()) / 2 + kControlsWidth,
                       (ClientHeight - t.height()) / 2, t.width(), t.height());
    Shape1Rect = Image1Rect.translated(kShadowOffset, kShadowOffset);
    Image1 = toolkit::Bitmap(t.width(), t.height());  // white, the canvas's brush
    // Offset captions that are not numbers count as 100 here.
    const QRect pic = ThumbnailPicture(t, p, resultSize(), UpDown1, OffsetFromText(Label3), OffsetFromText(Label4));
    if (!pic.isEmpty()) {
        toolkit::Canvas c(Image1);
        // toolkit::Rect takes left, top, right and bottom, so the right and bottom are the left
        // and top plus the size.
        c.stretchDraw(toolkit::Rect{pic.left(), pic.top(), pic.left() + pic.width(), pic.top() + pic.height()},
                      ctx_.main.Image2);
    }
    changed();
}

void PrintPreviewModel::FormShow() {
    if (SkipShowSetup) return;
    const toolkit::MainState& m = ctx_.main;
    // Landscape only when the result is wider than tall, so a square picture prints portrait. The
    // orientation is then read back from the printer, and the matching button's handler sets it
    // once more.
    printer_->setOrientation(m.ResultWidth > m.ResultHeight ? platform::PageOrientation::Landscape
                                                            : platform::PageOrientation::Portrait);
    checkOrientation(printer_->orientation() == platform::PageOrientation::Portrait);
    changed();
}

void PrintPreviewModel::BitBtn1Click() {
    // The name is read again afterwards, because the set-up dialog can switch to another printer.
    printer_->setupDialog(dialogOwner ? dialogOwner() : nullptr);
    Memo1 = printer_->printerName();
    changed();
}

void PrintPreviewModel::checkOrientation(bool portrait) {
    // Checking a button runs its handler, as a click does.
    if (portrait)
        RadioButton4Click();
    else
        RadioButton5Click();
}

void PrintPreviewModel::RadioButton4Click() {
    RadioButton4 = true;
    RadioButton5 = false;
    printer_->setOrientation(platform::PageOrientation::Portrait);
    changed();
}

void PrintPreviewModel::RadioButton5Click() {
    RadioButton4 = false;
    RadioButton5 = true;
    printer_->setOrientation(platform::PageOrientation::Landscape);
    changed();
}

void PrintPreviewModel::checkPosition(int which) {
    // Exactly one flag is set for a value of 1..3; any other value clears all three.
    RadioButton1 = which == 1;
    RadioButton2 = which == 2;
    RadioButton3 = which == 3;
}

void PrintPreviewModel::zeroOffsets() {
    Label3 = QStringLiteral("0");
    Label4 = QStringLiteral("0");
    UpDown2 = 0;
    UpDown3 = 0;
}

void PrintPreviewModel::setScale(int scale) {
    UpDown1 = std::clamp(scale, kMinScale, kMaxScale);
    // The scale box text always follows the held value, with a "%" appended.
    Edit1 = QString::number(UpDown1) + QLatin1Char('%');
}

void PrintPreviewModel::fullPage() {
    const toolkit::MainState& m = ctx_.main;
    setScale(FullPageScale(page(), m.ResultWidth, m.ResultHeight, UpDown1));
}

// Full page resets the offsets and fills the page; while it stays chosen, Timer1Timer keeps
// recomputing the scale.
void PrintPreviewModel::RadioButton1Click() {
    checkPosition(1);
    zeroOffsets();
    fullPage();
    changed();
}

// Centred clears the offsets but leaves the scale as it is.
void PrintPreviewModel::RadioButton2Click() {
    checkPosition(2);
    zeroOffsets();
    changed();
}

// Any use of the arrows switches the placement to a user-defined position.
void PrintPreviewModel::UpDown1Click(int position) {
    checkPosition(3);
    setScale(position);
    changed();
}

void PrintPreviewModel::UpDown2Click(int position) {
    UpDown2 = std::clamp(position, -kMaxOffset, kMaxOffset);
    checkPosition(3);
    Label3 = QString::number(UpDown2);
    changed();
}

void PrintPreviewModel::UpDown3Click(int position) {
    UpDown3 = std::clamp(position, -kMaxOffset, kMaxOffset);
    checkPosition(3);
    Label4 = QString::number(UpDown3);
    changed();
}

// The typed text is kept as it is while UpDown1 takes the held value, so "2000" stays in the box
// while the scale is 1000. The placement choice is not changed.
void PrintPreviewModel::Edit1Change(const QString& text) {
    Edit1 = text;
    UpDown1 = ScaleFromText(text);
    changed();
}

void PrintPreviewModel::Timer1Timer() {
    // The scale is recomputed only for full page, and the window is refreshed only when the scale
    // or its text changed, so steady ticks cause no redraw.
    if (!RadioButton1) return;
    const int before = UpDown1;
    const QString shown = Edit1;
    fullPage();
    if (UpDown1 != before || Edit1 != shown) changed();
}

bool PrintPreviewModel::choosePdfFile() {
    QWidget* owner = dialogOwner ? dialogOwner() : nullptr;
    // The suggested name is the picture's base name with ".pdf", or a fixed name when the picture
    // has none.
    QString base = QFileInfo(host_.pictureName()).completeBaseName();
    if (base.isEmpty()) base = QStringLiteral("Artemor image");
    const platform::SaveChoice choice = platform::SaveFileName(owner, host_.lastSaveDir(), base + QStringLiteral(".pdf"),
                                                               QStringLiteral("PDF document (*.pdf)|*.pdf"));
    if (!choice.accepted || choice.fileName.isEmpty()) return false;
    QString name = choice.fileName;
    // The extension is checked without regard to case, so "a.PDF" is kept as it is.
    if (!name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) name += QStringLiteral(".pdf");
    if (QFileInfo::exists(name)) {
        QString question = languages::Texts().MsgOverwriteFile;
        // An empty translation of the overwrite question falls back to the English line.
        if (question.isEmpty()) question = languages::EnglishText().line(languages::kLineOverwriteFile);
        if (platform::AskOkCancel(owner, QStringLiteral("?"), question, platform::QuestionIcon::Warning) !=
            platform::Answer::Ok)
            return false;
    }
    // The printer gets the file only when the user has agreed; every false return leaves it unset.
    printer_->setOutputFile(name);
    return true;
}

void PrintPreviewModel::Button2Click() {
    // The PDF output asks for its file each time, unless the set-up dialog has just named one.
    if (printer_->printsToFile() && printer_->outputFile().isEmpty() && !choosePdfFile()) return;
    // The thumbnail offsets are scaled by the size of the thumbnail's rectangle.
    const PrintPage p = page();
    const toolkit::Bitmap& result = ctx_.main.Image2;
    const QRect target = PrintedPicture(Image1Rect.size(), p, QSize(result.width(), result.height()), UpDown1,
                                        OffsetFromText(Label3), OffsetFromText(Label4));
    // The returned text is taken as an error message when it is not empty.
    const QString failure = printer_->printPage([&](QPainter& painter) {
        const QRect wholePage(0, 0, p.width, p.height);
        // The whole page is painted white first, so a page is still produced when there is nothing
        // to place.
        painter.fillRect(wholePage, Qt::white);
        if (target.isEmpty() || result.isEmpty()) return;
        // Only the page shows on paper, as on the thumbnail; a PDF would otherwise show the margins too.
        painter.setClipRect(wholePage);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(target, result.image());
    });
    // The output file is cleared whether or not printing succeeded.
    if (printer_->printsToFile()) printer_->setOutputFile(QString());
    // On failure the message is shown and the window stays open; only success closes it.
    if (!failure.isEmpty()) {
        platform::ShowMessage(dialogOwner ? dialogOwner() : nullptr,
                              platform::Translated("The page was not printed.\n%1").arg(failure));
        return;
    }
    close();
}

void PrintPreviewModel::Button3Click() { close(); }

}  // namespace tools
