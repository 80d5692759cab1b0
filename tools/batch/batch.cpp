#include "tools/batch/batch.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <exception>

#include "platform/translated.h"

namespace tools {

namespace {

// The extension as the batch reads it: the part of the file name from its last dot on.
QString extensionOf(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot);
}

QString folderWithSeparator(const QString& path) {
    QString folder = QFileInfo(path).absolutePath();
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

// Scope of a running batch, so an error thrown out of Start! leaves the model idle.
struct RunningScope {
    explicit RunningScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~RunningScope() { flag_ = false; }
    bool& flag_;
};

}  // namespace

PictureKind KindOfPath(const QString& path) {
    const QString ext = extensionOf(QFileInfo(path).fileName()).toLower();
    if (ext == QLatin1String(".jpg") || ext == QLatin1String(".jpeg")) return PictureKind::Jpeg;
    if (ext == QLatin1String(".png")) return PictureKind::Png;
    if (ext == QLatin1String(".bmp")) return PictureKind::Bmp;
    return PictureKind::Other;
}

BatchOutput BatchOutputFor(const QString& input, const QString& folder) {
    const QString fileName = QFileInfo(input).fileName();
    QString ext = extensionOf(fileName);
    const QString stem = fileName.left(fileName.size() - ext.size());
    BatchOutput out;
    out.kind = KindOfPath(fileName);
    if (out.kind == PictureKind::Other) {
        out.kind = PictureKind::Png;
        ext = QStringLiteral(".png");
    }
    const QString name = stem + QStringLiteral("_Artemor") + ext;
    out.path = folder.isEmpty() ? name : QDir(folder).filePath(name);
    return out;
}

BatchModel::BatchModel(toolkit::StyleContext& ctx, BatchHost& host) : ctx_(ctx), host_(host) {
    // The window's creation clears the stop request.
    ctx_.flags.AbortRequested = false;
}

void BatchModel::changed() {
    if (onChanged) onChanged();
}

void BatchModel::close() {
    if (requestClose)
        requestClose();
    else
        FormClose();
}

// ---------------------------------------------------------------------------------------------
// Filling the list

void BatchModel::addFiles(const QStringList& files) {
    if (files.isEmpty()) return;
    ListBox1 << files;
    if (Edit1.isEmpty()) Edit1 = folderWithSeparator(files.first());
    changed();
}

void BatchModel::FilesDrop(const QStringList& paths) {
    if (paths.isEmpty()) return;
    // Paths of any length: a long path is a path, not a shortened one.
    ListBox1 << paths;
    if (Edit1.isEmpty()) Edit1 = folderWithSeparator(ListBox1.first());
    changed();
}

void BatchModel::ListBox1KeyDown(int key) {
    // The number of files is taken when a batch starts; lines do not go away under it.
    if (key != 46 || running_) return;
    QList<int> lines(Selected.begin(), Selected.end());
    std::sort(lines.begin(), lines.end());
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (*it >= 0 && *it < ListBox1.size()) ListBox1.removeAt(*it);
    Selected.clear();
    ItemIndex = -1;
    changed();
}

void BatchModel::folderChosen(const QString& folder) {
    if (folder.isEmpty()) return;
    Edit1 = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    changed();
}

void BatchModel::Edit1Exit() {
    if (Edit1.isEmpty() || QFileInfo(Edit1).isDir()) return;
    Edit1.clear();
    changed();
}

// ---------------------------------------------------------------------------------------------
// Cancel and the window's events

void BatchModel::Button4Click() {
    ctx_.flags.AbortRequested = true;
    ctx_.flags.BatchCancelled = true;
    ListBox1.clear();
    Selected.clear();
    ItemIndex = -1;
    Timer1Interval = 1000;
    changed();
}

void BatchModel::Timer1Timer() {
    Timer1Interval = 0;
    ctx_.flags.BatchCancelled = false;
    close();
}

void BatchModel::FormActivate() {
    ctx_.flags.BatchCancelled = false;
    host_.setRotateShortcuts(false);
}

void BatchModel::FormShow() { ctx_.flags.AbortRequested = false; }

void BatchModel::FormClose() {
    ctx_.flags.AbortRequested = false;
    // Closing the window while a file converts ends the batch there: the conversion stops and the
    // unfinished picture is not saved.
    if (ListBox1.isEmpty() || running_) {
        ctx_.flags.AbortRequested = true;
        ctx_.flags.BatchCancelled = true;
    }
    if (running_) {
        ListBox1.clear();
        Selected.clear();
        ItemIndex = -1;
        changed();
    }
    ctx_.main.Busy = false;
    host_.setRotateShortcuts(true);
}

void BatchModel::stopCancelled() {
    ListBox1.clear();
    Selected.clear();
    ItemIndex = -1;
    Timer1Interval = 1000;
    host_.armConversionTimer(0);
    changed();
}

// ---------------------------------------------------------------------------------------------
// Start!

void BatchModel::OpenImage(const QString& path) {
    toolkit::MainState& m = ctx_.main;
    host_.beforePictureChange();
    toolkit::Bitmap picture;
    try {
        picture = host_.readPicture(path, KindOfPath(path));
    } catch (...) {
        host_.pictureChangeFailed();
        throw;
    }
    if (picture.pixelFormat() != toolkit::PixelFormat::pf24bit) picture.setPixelFormat(toolkit::PixelFormat::pf24bit);
    m.Image1 = std::move(picture);
    m.Image2.assign(m.Image1);
    m.SourceWidth = m.ResultWidth = m.Image1.width();
    m.SourceHeight = m.ResultHeight = m.Image1.height();
    host_.afterPictureChange();
}

void BatchModel::SaveImage(const QString& inputPath) {
    const BatchOutput out = BatchOutputFor(inputPath, Edit1);
    if (QFileInfo::exists(out.path) && !CheckBox1) return;
    host_.writeFileSafely(out.path, host_.encode(ctx_.main.Image2, out.kind));
}

void BatchModel::Button5Click() {
    if (ctx_.main.Busy || running_) return;
    if (ListBox1.isEmpty()) {
        close();
        return;
    }
    // The folder is checked before anything is converted: an empty or vanished folder would put the
    // pictures wherever the program happens to run, or fail only after the first conversion.
    if (Edit1.trimmed().isEmpty() || !QFileInfo(Edit1).isDir()) {
        host_.showMessage(Edit1.trimmed().isEmpty()
                              ? platform::Translated("Please choose an output directory.")
                              : platform::Translated("The output directory does not exist:\n%1").arg(Edit1));
        return;
    }
    RunningScope scope(running_);
    try {
        runFiles();
    } catch (const std::exception& e) {
        // A file that cannot be read or written ends the batch where it is; what was saved stays.
        host_.showMessage(QString::fromUtf8(e.what()));
    }
}

bool BatchModel::runFiles() {
    toolkit::RunFlags& flags = ctx_.flags;
    toolkit::MainState& m = ctx_.main;
    flags.AbortRequested = false;
    host_.hidePanel();
    const QString first = ListBox1.first();
    OpenImage(first);
    host_.setPictureName(first);
    host_.setOpenDialogFileName(first);
    host_.armConversionTimer(0);
    AlphaBlendValue = 127;
    changed();
    if (onMoveLeft) onMoveLeft(host_.panelLeft() - Width);
    // The style and its parameters are chosen on the first file; "Draw!" or closing the panel goes on.
    host_.showHint(platform::Translated("Choose a style, then press Draw! to process the files."));
    host_.showPanelModal();
    host_.showHint(QString());
    host_.hidePanel();
    AlphaBlendValue = 255;
    changed();

    const int count = int(ListBox1.size());
    for (int i = 0; i < count; ++i) {
        if (ListBox1.isEmpty() || i >= ListBox1.size()) {
            stopCancelled();
            return false;
        }
        ItemIndex = i;
        Selected.insert(i);
        Selected.remove(i - 1);
        changed();
        const QString entry = ListBox1[i];
        if (i > 0) {
            OpenImage(entry);
            host_.setPictureName(entry);
            host_.setOpenDialogFileName(entry);
        }
        if (!flags.BatchCancelled) flags.AbortRequested = false;
        host_.armConversionTimer(100);
        m.Busy = true;
        while (m.Busy) {
            host_.waitForConversion();
            if (flags.BatchCancelled) {
                stopCancelled();
                return false;
            }
        }
        if (flags.BatchCancelled) {
            stopCancelled();
            return false;
        }
        host_.processMessages();
        // A cancel while the events were handled saves nothing more.
        if (flags.BatchCancelled) {
            stopCancelled();
            return false;
        }
        SaveImage(entry);
        if (flags.BatchCancelled) {
            stopCancelled();
            return false;
        }
        host_.setOpenDialogFileName(entry);
    }
    host_.hidePanel();
    host_.closePanel();
    ListBox1.clear();
    Selected.clear();
    ItemIndex = -1;
    AlphaBlendValue = 255;
    changed();
    close();
    return true;
}

}  // namespace tools
