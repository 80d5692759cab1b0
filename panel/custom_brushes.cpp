/*
 * Turns picture files into the panel's brush bitmaps: a set of fixed-size brushes, an atlas sheet
 * of cells, a single 3D paint brush and a square custom brush. The reading helpers throw
 * BrushFileError, and each caller catches it and shows its message. CustomBrushWindow loads a set
 * into ctx.panel.CustomBrushes and can optimise each brush by trying rotations, keeping the one
 * whose cropped and stretched result has the most solid pixels. BrushCommands handles the panel's
 * buttons and decides between the window, the atlas and a single file by StyleIndex. It drives the
 * window through callbacks that it installs in its constructor, and it shares the folder state in
 * MainFolders.
 */
#include "panel/custom_brushes.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <cstring>

#include "assets/repository.h"
#include "panel/parameter_panel.h"
#include "panel/widgets.h"
#include "pictures/picture_limits.h"
#include "platform/questions.h"
#include "platform/translated.h"
#include "toolkit/canvas.h"
#include "toolkit/numbers.h"
#include "toolkit/resample.h"
#include "toolkit/rotate.h"

namespace panel {

using toolkit::Bitmap;
using toolkit::PixelFormat;

namespace {

// A reason that names the file already (as those of the file reader do) is not wrapped again.
QString brushMessage(const QString& path, const QString& reason) {
    // For example, a reason that already includes the file's path is returned unchanged, so the
    // path appears only once.
    if (reason.contains(path)) return reason;
    return QStringLiteral("The brush \"%1\" cannot be read: %2").arg(path, reason);
}

}  // namespace

// The message is built once here; path stays available to handlers that need the file itself.
BrushFileError::BrushFileError(const QString& p, const QString& reason)
    : std::runtime_error(brushMessage(p, reason).toStdString()), path(p) {}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

// The reader signals failure with a null image and a reason. An allocation failure is turned into
// the same form, so either case comes out as BrushFileError.
QImage readChecked(const QString& path, const QByteArray& format) {
    QString why;
    QImage image;
    try {
        image = pictures::ReadCheckedPicture(path, format, &why);
    } catch (const std::bad_alloc&) {
        why = platform::Translated("The brush \"%1\" cannot be read: there is not enough memory to read it.").arg(path);
    }
    if (image.isNull()) throw BrushFileError(path, why);
    return image;
}

// A transparent black 32-bit bitmap.
Bitmap clear32(int w, int h) {
    // A zero or negative size gives an empty bitmap, and no fill is attempted on it.
    Bitmap b(w, h, PixelFormat::pf32bit);
    if (!b.isEmpty()) b.image().fill(0u);
    return b;
}

// Copies the whole of a 32-bit picture onto a 32-bit target at (x, y), clipped.
void copy32(Bitmap& target, const Bitmap& picture, int x, int y) {
    // Only the overlap is copied, 4 bytes per pixel, so both bitmaps must be 32-bit. For example,
    // a picture 50 wide placed at x = -10 on a target 40 wide copies target columns 0 to 39 from
    // source column 10 on.
    const int x0 = std::max(0, x), x1 = std::min(target.width(), x + picture.width());
    if (x1 <= x0) return;
    for (int row = std::max(0, y); row < std::min(target.height(), y + picture.height()); ++row)
        std::memcpy(target.scanLine(row) + size_t(x0) * 4, picture.scanLine(row - y) + size_t(x0 - x) * 4,
                    size_t(x1 - x0) * 4);
}

}  // namespace

Bitmap ReadBrushPng(const QString& path, bool premultiply) {
    const QImage image = readChecked(path, "png");
    if (!premultiply) return Bitmap::fromImage(image.convertToFormat(QImage::Format_ARGB32), true);
    // Colour bytes are scaled by alpha, and then the same bytes are relabelled as plain ARGB32, so
    // later steps see the scaled values without unscaling them.
    const QImage premultiplied = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage bytes(premultiplied.constBits(), premultiplied.width(), premultiplied.height(),
                       premultiplied.bytesPerLine(), QImage::Format_ARGB32);
    // The relabelled image only borrows the buffer of premultiplied, which ends with this
    // function, so copy() is needed for the bitmap to own its bytes.
    return Bitmap::fromImage(bytes.copy(), true);
}

Bitmap ReadBrushPicture(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    // Any suffix other than jpg, jpeg or png is read as BMP.
    const QByteArray format = ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") ? "jpeg"
                              : ext == QLatin1String("png")                                ? "png"
                                                                                           : "bmp";
    return Bitmap::fromImage(readChecked(path, format), true);
}

// ---------------------------------------------------------------------------------------------
// Picture steps

Bitmap SetBrush(const Bitmap& picture) {
    Bitmap src;
    src.assign(picture);
    Bitmap brush = clear32(kBrushWidth, kBrushHeight);
    // Nearest-neighbour stretch to kBrushWidth by kBrushHeight; the aspect ratio is not kept.
    toolkit::StretchNearest32(src, brush);
    return brush;
}

Bitmap AtlasCell(const Bitmap& picture) {
    Bitmap cell = clear32(kAtlasCell, kAtlasCell);
    const int w = picture.width(), h = picture.height();
    if (w <= 0 || h <= 0) return cell;
    // The longer side is scaled to kAtlasCell. For example, a picture 200 by 100 becomes
    // kAtlasCell by kAtlasCell/2 (rounded) and is centred with a top offset of a quarter cell.
    const double d = h > w ? h / double(kAtlasCell) : w / double(kAtlasCell);
    const int nw = int(toolkit::Round(w / d)), nh = int(toolkit::Round(h / d));
    // A very thin picture can round to 0 on one side; its cell stays transparent.
    if (nw <= 0 || nh <= 0) return cell;
    Bitmap src;
    src.assign(picture);
    Bitmap sized = clear32(nw, nh);
    toolkit::StretchNearest32(src, sized);
    copy32(cell, sized, (kAtlasCell - nw) / 2, (kAtlasCell - nh) / 2);
    return cell;
}

Bitmap EmptyAtlas(int n) {
    // One row more than n fills, capped at kAtlasMaxRows. n = 0 gives one row, and n equal to
    // kAtlasColumns gives two.
    const int rows = std::min(std::max(n, 0) / kAtlasColumns + 1, kAtlasMaxRows);
    return clear32(kAtlasColumns * kAtlasCell, kAtlasCell * rows);
}

void PlaceAtlasCell(Bitmap& sheet, const Bitmap& cell, int index) {
    // Cells go in row-major order: index kAtlasColumns starts the second row at column 0.
    copy32(sheet, cell, (index % kAtlasColumns) * kAtlasCell, (index / kAtlasColumns) * kAtlasCell);
}

Bitmap WhiteSquareBrush(const Bitmap& picture) {
    const int w = picture.width(), h = picture.height();
    // The side is 142 percent of the longer side, with the picture centred. For example, 100 by 60
    // gives S = 142 and the picture drawn at (21, 41).
    const int S = std::max(w, h) * 142 / 100;
    Bitmap square(S, S);
    if (!square.isEmpty()) toolkit::Canvas(square).draw((S - w) / 2, (S - h) / 2, picture);
    return square;
}

// Starts from the whole bitmap and moves each edge inward to the first row or column carrying
// enough alpha. Non-32-bit input is converted into a copy so that alpha is always byte 3.
BrushBox FindBrushBox(const Bitmap& turned) {
    const int W = turned.width(), H = turned.height();
    BrushBox box{0, 0, W - 1, H - 1};
    if (W <= 0 || H <= 0) return box;
    Bitmap holder;
    const Bitmap* b = &turned;
    if (turned.pixelFormat() != PixelFormat::pf32bit) {
        holder.assign(turned);
        holder.setPixelFormat(PixelFormat::pf32bit);
        b = &holder;
    }
    // Sums of alpha per row and per column.
    std::vector<int64_t> rows(size_t(H), 0), cols(size_t(W), 0);
    for (int y = 0; y < H; ++y) {
        const uint8_t* r = b->scanLine(y);
        int64_t sum = 0;
        for (int x = 0; x < W; ++x) {
            sum += r[4 * x + 3];
            cols[size_t(x)] += r[4 * x + 3];
        }
        rows[size_t(y)] = sum;
    }
    // A row or column counts as painted once its alpha sum exceeds 2499, which takes, for example,
    // ten fully opaque pixels (10 x 255 = 2550).
    constexpr int64_t kPaint = 2499;
    // Each scan stops at the middle. An edge with no painted line before the middle keeps its
    // default, and rows 0 and H-1 and columns 0 and W-1 are never chosen by a scan.
    for (int y = 1; y <= H / 2; ++y)
        if (rows[size_t(y)] > kPaint) {
            box.top = y;
            break;
        }
    // For H = 1 the start is -1, and the y >= 0 test keeps the loop from running.
    for (int y = H - 2; y >= H / 2 && y >= 0; --y)
        if (rows[size_t(y)] > kPaint) {
            box.bottom = y;
            break;
        }
    for (int x = 1; x <= W / 2; ++x)
        if (cols[size_t(x)] > kPaint) {
            box.left = x;
            break;
        }
    for (int x = W - 2; x >= W / 2 && x >= 0; --x)
        if (cols[size_t(x)] > kPaint) {
            box.right = x;
            break;
        }
    return box;
}

void CutBrushBox(const Bitmap& turned, const BrushBox& box, Bitmap& preview) {
    // A preview of the right size and format is reused; either way it is cleared, so nothing from
    // an earlier trial remains.
    if (preview.width() != kBrushWidth || preview.height() != kBrushHeight ||
        preview.pixelFormat() != PixelFormat::pf32bit)
        preview = clear32(kBrushWidth, kBrushHeight);
    else
        preview.image().fill(0u);
    const int w = std::abs(box.right - box.left), h = std::abs(box.bottom - box.top);
    // A degenerate box leaves the preview fully transparent, and CountSolidPixels then gives 0 for
    // it.
    if (w <= 0 || h <= 0) return;
    Bitmap part = clear32(w, h);
    Bitmap turned32;
    turned32.assign(turned);
    turned32.setPixelFormat(PixelFormat::pf32bit);
    // The negative offset puts the box's top-left corner at the part's origin, so part holds just
    // the box.
    copy32(part, turned32, -box.left, -box.top);
    // The cropped part is stretched over the whole preview, so a tighter box fills more of the
    // brush area.
    toolkit::StretchNearest32(part, preview);
}

// Counts pixels whose alpha is above 200; anything that is not 32-bit counts 0.
int CountSolidPixels(const Bitmap& preview) {
    if (preview.pixelFormat() != PixelFormat::pf32bit) return 0;
    int n = 0;
    for (int y = 0; y < preview.height(); ++y) {
        const uint8_t* r = preview.scanLine(y);
        for (int x = 0; x < preview.width(); ++x) n += r[4 * x + 3] > 200;
    }
    return n;
}

Bitmap TurnBrush(const Bitmap& brush, int degrees, bool plgBlt) {
    Bitmap turned;
    if (plgBlt) {
        turned.assign(brush);
        turned.setPixelFormat(PixelFormat::pf32bit);
        // This path rotates in place on a 32-bit copy and fills the uncovered area with black.
        toolkit::RotateBitmapPlgBlt(turned, float(degrees), true, toolkit::kBlack);
    } else {
        toolkit::RotateBitmapAlpha(brush, turned, degrees);
    }
    return turned;
}

// Tries 90 angles, 0 to 178 in steps of 2. Because the comparison is strict, ties keep the earlier
// angle, and a brush with no solid pixels gives 0. preview is left holding the last trial, not the
// best one.
int BestBrushAngle(const Bitmap& brush, bool plgBlt, Bitmap& preview, const std::function<void()>& trial) {
    int bestAngle = 0, bestCount = 0;
    // trial runs after each cut, so the caller can show every candidate while the search runs.
    for (int a = 0; a <= 178; a += 2) {
        const Bitmap turned = TurnBrush(brush, a, plgBlt);
        CutBrushBox(turned, FindBrushBox(turned), preview);
        if (trial) trial();
        const int count = CountSolidPixels(preview);
        if (count > bestCount) {
            bestCount = count;
            bestAngle = a;
        }
    }
    return bestAngle;
}

void OptimisedBrush(const Bitmap& brush, int degrees, Bitmap& preview) {
    // The final turn always uses the alpha rotation, whichever method the search used.
    const Bitmap turned = TurnBrush(brush, degrees, false);
    CutBrushBox(turned, FindBrushBox(turned), preview);
}

QString OptimizeQuestion(int count) {
    // One brush gets the singular question and any other count gets the plural.
    return count == 1 ? QString(18, QLatin1Char(' ')) + QStringLiteral("Optimize brush?")
                      : QString(16, QLatin1Char(' ')) + QStringLiteral("Optimize brushes?");
}

// ---------------------------------------------------------------------------------------------
// The custom-brush window

namespace {

// The grey frame around the window.
class FramedArea : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(QPen(QColor(128, 128, 128), 2));
        p.setBrush(Qt::NoBrush);
        // The 2-pixel pen is centred on a rectangle inset by 1, so the whole stroke stays inside
        // the widget.
        p.drawRect(QRectF(1, 1, width() - 2, height() - 2));
    }
};

}  // namespace

CustomBrushWindow::CustomBrushWindow(QWidget* owner, toolkit::StyleContext& ctx, toolkit::AssetSource& assets)
    : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint), ctx_(ctx), assets_(assets) {
    setObjectName(QStringLiteral("CustBrushForm"));
    setFixedSize(521, 264);
    auto* shape1 = new FramedArea(this);
    shape1->setGeometry(0, 0, 521, 264);
    custBrushPreview_ = new PictureView(this);
    custBrushPreview_->setGeometry(3, 3, kBrushWidth, kBrushHeight);
    label1_ = new QLabel(QStringLiteral("1/1"), this);
    label1_->setGeometry(250, 247, 80, 15);
    // It stands on the white preview in every window style.
    label1_->setStyleSheet(QStringLiteral("QLabel { color: black; background: transparent; }"));
    label1_->raise();
    timer1_ = new QTimer(this);
    timer1_->setInterval(250);
    timer1_->setSingleShot(false);
    connect(timer1_, &QTimer::timeout, this, [this] { Timer1Timer(); });
    // The window starts almost invisible; loading raises it to full opacity.
    setBlendValue(1);
    FormCreate();
}

CustomBrushWindow::~CustomBrushWindow() = default;

void CustomBrushWindow::setBlendValue(int value) {
    // Values are clamped to 0 to 255 and mapped to an opacity from 0 to 1.
    blend_ = std::clamp(value, 0, 255);
    setWindowOpacity(blend_ / 255.0);
}

QString CustomBrushWindow::label1() const { return label1_->text(); }
bool CustomBrushWindow::closeTimerRunning() const { return timer1_->isActive(); }

void CustomBrushWindow::FormCreate() { BrushDir.clear(); }

void CustomBrushWindow::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Cleared on every showing so that the next close runs FormClose again.
    closing_ = false;
    // Activation of a frameless window depends on the window manager; the work starts once shown.
    if (!activationQueued_) {
        activationQueued_ = true;
        QTimer::singleShot(0, this, [this] {
            activationQueued_ = false;
            if (isVisible()) FormActivate();
        });
    }
}

void CustomBrushWindow::FormActivate() {
    if (panelFrame) {
        const QRect panel = panelFrame();
        // Centred horizontally over the panel and placed 158 pixels below its top.
        move(panel.left() + std::abs(panel.width() - width()) / 2, panel.top() + 158);
    }
    Cancel = false;
    // Activation opens the file choice unless the opacity value is 254.
    if (blend_ != 254) Button1Click();
}

void CustomBrushWindow::keyPressEvent(QKeyEvent* e) {
    FormKeyDown(e->key());
    // Escape only sets Cancel, which Button2Click checks after each brush.
    e->accept();  // Esc must not close the window while it works
}

void CustomBrushWindow::FormKeyDown(int key) {
    // Only Escape has an effect.
    if (key == Qt::Key_Escape) Cancel = true;
}

void CustomBrushWindow::startCloseTimer() { timer1_->start(); }

// The repeating timer stops itself, so it acts once, 250 ms after startCloseTimer.
void CustomBrushWindow::Timer1Timer() {
    timer1_->stop();
    setBlendValue(1);
    closeNow();
}

// FormClose runs in both branches: through done when visible, directly when hidden. Any message
// appears after the window has gone.
void CustomBrushWindow::closeNow(const QString& message) {
    timer1_->stop();
    setBlendValue(1);
    if (isVisible())
        done(QDialog::Rejected);
    else
        FormClose();
    if (!message.isEmpty()) platform::ShowMessage(parentWidget(), message);
}

// closing_ makes FormClose run once per showing, however many times done is called.
void CustomBrushWindow::done(int result) {
    if (!closing_) {
        closing_ = true;
        FormClose();
    }
    QDialog::done(result);
}

void CustomBrushWindow::FormClose() {
    if (panelEdit1Change) panelEdit1Change();
    ctx_.panel.Timer1Interval = 1000;
}

void CustomBrushWindow::setLabel1(int number, int count) {
    label1_->setText(QString::number(number) + QLatin1Char('/') + QString::number(count));
}

void CustomBrushWindow::showBrush(const Bitmap& brush) {
    // Writes into the shared Painting4Brush asset when the repository offers it, keeps a copy in
    // preview_, and shows the brush.
    if (toolkit::Bitmap* shown = assets_.writable("Painting4Brush")) shown->assign(brush);
    preview_.assign(brush);
    custBrushPreview_->setPicture(brush.toImage());
}

void CustomBrushWindow::addBrush(const QString& path) {
    // The set's brushes keep their colour bytes scaled by alpha.
    const Bitmap picture = ReadBrushPng(path, true);
    // The path is recorded only after the read succeeded, because ReadBrushPng throws before this
    // line on failure.
    Memo1 << path;
    ctx_.panel.CustomBrushes.push_back(SetBrush(picture));
    showBrush(ctx_.panel.CustomBrushes.back());
}

// The previous set, its loaded flag and Memo1 are saved so that a failed read can restore all
// three. Cancelling the file dialog does not restore them: the set stays empty and not loaded.
void CustomBrushWindow::Button1Click() {
    toolkit::PanelState& p = ctx_.panel;
    // The set in use until now is released; a file that cannot be read brings it back.
    const bool previousLoaded = p.CustomBrushesLoaded;
    std::vector<Bitmap> previousSet = std::move(p.CustomBrushes);
    const QStringList previousMemo = Memo1;
    p.CustomBrushesLoaded = false;
    p.CustomBrushes.clear();
    Memo1.clear();

    const QString custom = customBrushDir ? customBrushDir() : QString();
    // Folder order: the custom brush folder if it exists, else the remembered BrushDir, else the
    // picture dialog's folder.
    if (!custom.isEmpty() && QDir(custom).exists()) BrushDir = custom;
    if (BrushDir.isEmpty() && pictureDialogDir) BrushDir = pictureDialogDir();
    const QStringList files =
        platform::OpenFileNames(this, BrushDir, QString::fromLatin1(kTransparentPngFilter));

    if (files.isEmpty()) {
        startCloseTimer();
        return;
    }
    setBlendValue(255);
    for (int i = 0; i < files.size(); ++i) {
        try {
            addBrush(files[i]);
        } catch (const std::exception& e) {
            p.CustomBrushes = std::move(previousSet);
            p.CustomBrushesLoaded = previousLoaded;
            Memo1 = previousMemo;
            closeNow(QString::fromUtf8(e.what()));
            return;
        }
        // Updating the counter and processing events after each file keeps the window painted
        // during long loads.
        setLabel1(i + 1, int(files.size()));
        ctx_.processMessages();
    }
    p.CustomBrushesLoaded = true;
    // The first file's folder becomes the custom brush folder.
    if (setCustomBrushDir) setCustomBrushDir(QFileInfo(files.first()).absolutePath());

    if (platform::AskYesNo(this, QStringLiteral("Artemor"), OptimizeQuestion(int(files.size())))) {
        setBlendValue(255);
        Button2Click();
    } else {
        startCloseTimer();
    }
}

void CustomBrushWindow::Button2Click() {
    std::vector<Bitmap>& set = ctx_.panel.CustomBrushes;
    // Each brush is replaced in place by its optimised form.
    const int n = int(set.size());
    for (int i = 0; i < n; ++i) {
        setLabel1(i + 1, n);
        auto trial = [this] {
            custBrushPreview_->setPicture(preview_.toImage());
            custBrushPreview_->repaint();
            ctx_.processMessages();
        };
        const int angle = BestBrushAngle(set[size_t(i)], ctx_.main.PlgBltWorks, preview_, trial);
        OptimisedBrush(set[size_t(i)], angle, preview_);
        // A copy of its own: the preview is cleared and redrawn for the next brush.
        set[size_t(i)] = Bitmap::fromImage(preview_.toImage().copy(), true);
        showBrush(set[size_t(i)]);
        // Cancel is checked after a brush is finished, so the current one completes and the rest
        // stay as loaded.
        if (Cancel) break;
    }
    startCloseTimer();
}

// ---------------------------------------------------------------------------------------------
// The panel's brush buttons

BrushCommands::BrushCommands(toolkit::StyleContext& ctx, assets::Repository& repository, ParameterPanel& panel,
                             CustomBrushWindow& window, MainFolders folders)
    : ctx_(ctx), repo_(repository), panel_(panel), window_(window), folders_(folders) {
    // These callbacks capture this, so BrushCommands has to outlive every use of the window.
    window_.customBrushDir = [this] { return folders_.CustomBrushDir; };
    window_.setCustomBrushDir = [this](const QString& dir) { folders_.CustomBrushDir = dir; };
    window_.pictureDialogDir = [this] { return pictureDialogDir(); };
    window_.panelFrame = [this] { return panel_.frameGeometry(); };
    window_.panelEdit1Change = [this] { panel_.Edit1Change(); };
    // The current directory is used when no picture folder has been remembered yet.
    dialogDir_ = folders_.LastPictureDir.isEmpty() ? QDir::currentPath() : folders_.LastPictureDir;
}

bool BrushCommands::customBrushDirExists() const {
    return !folders_.CustomBrushDir.isEmpty() && QDir(folders_.CustomBrushDir).exists();
}

// The shared picture dialog goes back to the pictures: initial folder, file name and current folder.
void BrushCommands::dialogBackToPictures() {
    dialogDir_ = folders_.LastPictureDir;
    folders_.OpenPictureDialog1FileName.clear();
    if (!folders_.LastPictureDir.isEmpty()) QDir::setCurrent(folders_.LastPictureDir);
}

// StyleIndex 7 opens the brush-set window, 30 builds the atlas, and any other value reads one PNG
// into PaintBrush3D. The dialog folder points at the custom brush folder while choosing and is set
// back to the picture folder afterwards.
void BrushCommands::Button6Click() {
    toolkit::PanelState& p = ctx_.panel;
    if (closeRetouchWindow) closeRetouchWindow();
    // Records the picture folder before the dialog is redirected, so dialogBackToPictures has a
    // folder to return to.
    if (folders_.LastPictureDir.isEmpty()) folders_.LastPictureDir = dialogDir_;
    if (customBrushDirExists()) {
        dialogDir_ = folders_.CustomBrushDir;
        folders_.OpenPictureDialog1FileName.clear();
        QDir::setCurrent(folders_.CustomBrushDir);
    }
    if (p.StyleIndex == 7) {
        window_.exec();
        dialogBackToPictures();
        return;
    }
    filter_ = QString::fromLatin1(kTransparentPngFilter);
    if (p.StyleIndex == 30) {
        // The flag is set before loading and put back only if a file failed. A cancelled choice
        // clears it inside LoadCustomBrushes.
        const bool atlasBefore = p.BrushAtlasLoaded;
        p.BrushAtlasLoaded = true;
        sheetReadFailed_ = false;
        LoadCustomBrushes();
        if (sheetReadFailed_) p.BrushAtlasLoaded = atlasBefore;
        p.Timer1Interval = 1000;
        filter_ = QString::fromLatin1(kBrushImageFilter);
        dialogBackToPictures();
        return;
    }
    const QString file = platform::OpenFileName(&panel_, dialogDir_, folders_.OpenPictureDialog1FileName, filter_);
    // A failed read shows the message and keeps the current PaintBrush3D.
    if (!file.isEmpty()) {
        folders_.OpenPictureDialog1FileName = file;
        try {
            repo_.replace("PaintBrush3D", ReadBrushPng(file));
        } catch (const std::exception& e) {
            platform::ShowMessage(&panel_, QString::fromUtf8(e.what()));
        }
    }
    p.Timer1Interval = 1000;
    filter_ = QString::fromLatin1(kBrushImageFilter);
    dialogDir_ = folders_.LastPictureDir;
}

void BrushCommands::LoadCustomBrushes() {
    toolkit::PanelState& p = ctx_.panel;
    if (customBrushDirExists()) window_.BrushDir = folders_.CustomBrushDir;
    if (window_.BrushDir.isEmpty()) window_.BrushDir = dialogDir_;
    const QStringList files = platform::OpenFileNames(&panel_, window_.BrushDir, filter_);
    if (files.isEmpty()) {
        p.BrushAtlasLoaded = false;
        return;
    }
    // The sheet is sized from the file count, but at most kAtlasMaxBrushes files are placed; any
    // extra files are ignored.
    Bitmap sheet = EmptyAtlas(int(files.size()));
    const int count = std::min(int(files.size()), kAtlasMaxBrushes);
    for (int i = 0; i < count; ++i) {
        try {
            PlaceAtlasCell(sheet, AtlasCell(ReadBrushPng(files[i])), i);
        } catch (const std::exception& e) {
            // The sheet in use stays; the caller puts its flag back.
            sheetReadFailed_ = true;
            platform::ShowMessage(&panel_, QString::fromUtf8(e.what()));
            return;
        }
        ctx_.processMessages();
    }
    // The count, the sheet and the folder change only after every file was read, so a failure
    // leaves the sheet in use.
    p.AtlasBrushCount = count;
    repo_.replace("Painting11Custom_brushes", std::move(sheet));
    filter_ = QString::fromLatin1(kBrushImageFilter);
    folders_.CustomBrushDir = QFileInfo(files.first()).absolutePath();
}

void BrushCommands::spSkinButton1Click() {
    toolkit::PanelState& p = ctx_.panel;
    panel_.hide();
    QString start = dialogDir_;
    if (customBrushDirExists()) start = folders_.CustomBrushDir;
    // An abort is requested and pending events run before the dialog opens.
    ctx_.flags.AbortRequested = true;
    ctx_.processMessages();
    filter_ = QString::fromLatin1(kBrushImageFilter);
    const QString file = platform::OpenFileName(&panel_, start, QString(), filter_);
    if (!file.isEmpty()) {
        try {
            // On success the brush is turned on through CheckBox5; on failure the panel is shown
            // again before the message.
            repo_.replace("CustomBrush", WhiteSquareBrush(ReadBrushPicture(file)));
            p.CheckBox5 = true;
            p.Timer1Interval = 500;
            folders_.CustomBrushDir = QFileInfo(file).absolutePath();
        } catch (const std::exception& e) {
            panel_.show();
            platform::ShowMessage(&panel_, QString::fromUtf8(e.what()));
            return;
        }
    }
    panel_.show();
}

void BrushCommands::Button7Click() {
    toolkit::PanelState& p = ctx_.panel;
    if (closeRetouchWindow) closeRetouchWindow();
    // Both loaded flags are cleared. The panel re-evaluates its value only for the two styles that
    // use them, and the standard 3D brush comes back.
    p.CustomBrushesLoaded = false;
    p.BrushAtlasLoaded = false;
    if (p.StyleIndex == 7 || p.StyleIndex == 30) panel_.Edit1Change();
    repo_.restoreStandardPaintBrush3D();
    p.Timer1Interval = 1000;
}

void BrushCommands::spSkinButton2Click() {
    toolkit::PanelState& p = ctx_.panel;
    ctx_.flags.AbortRequested = true;
    ctx_.processMessages();
    // Changes the flag and the interval only when the custom brush is on.
    if (p.CheckBox5) {
        p.CheckBox5 = false;
        p.Timer1Interval = 500;
    }
}

}  // namespace panel
