// Batch conversion: a list of picture files converted one after another with the current style and
// parameters, each saved under a name derived from its own.
//
// The batch drives the live main window: every file becomes the source and the result, the main
// window's conversion timer converts it exactly as "Draw!" would, and the result is written beside
// the others in the output folder. BatchModel holds the window's state and runs the batch; the window
// (BatchForm) shows it, and BatchHost is what the batch needs of the main window.
#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

#include "toolkit/context.h"

namespace tools {

// A picture file's kind by its extension in lower case.
enum class PictureKind { Jpeg, Png, Bmp, Other };
PictureKind KindOfPath(const QString& path);

// Where the result of one input goes: the output folder, then the input's file name without its
// extension (the part from the last dot on), "_Artemor" and the extension unchanged. The folder is a
// folder whether or not it ends in a separator. JPEG, PNG and BMP names keep their extension; any
// other extension would name bytes of another format, so such a result is a PNG named ".png".
struct BatchOutput {
    QString path;
    PictureKind kind = PictureKind::Png;
};
BatchOutput BatchOutputFor(const QString& input, const QString& folder);

// What the batch asks of the main window.
class BatchHost {
public:
    virtual ~BatchHost() = default;
    // Pending events are handled.
    virtual void processMessages() = 0;
    // One round of waiting for the running conversion: events handled, then a short rest.
    virtual void waitForConversion() { processMessages(); }
    // Decodes an input: JPEG as JPEG, PNG drawn on white, anything else by the general loader, each
    // size-checked first. Throws std::exception with the message for the user.
    virtual toolkit::Bitmap readPicture(const QString& path, PictureKind kind) = 0;
    // The view handling around a new pair of pictures: zoom 100 and natural size before; the views
    // shown at their new size, zoom 100 and laid out after (or, after a failed read, as they were).
    virtual void beforePictureChange() {}
    virtual void afterPictureChange() {}
    virtual void pictureChangeFailed() {}
    // The main window's picture name, with its status line naming the picture now in the source view,
    // and its open dialog's file name.
    virtual void setPictureName(const QString&) {}
    virtual void setOpenDialogFileName(const QString&) {}
    // The main window's conversion timer; 0 disarms it.
    virtual void armConversionTimer(int milliseconds) = 0;
    // The result encoded for an output of that kind (JPEG quality 95 with no resolution, PNG with
    // opaque alpha, BMP).
    virtual QByteArray encode(const toolkit::Bitmap& picture, PictureKind kind) = 0;
    // Writes through a temporary file and a rename; throws std::exception with the reason.
    virtual void writeFileSafely(const QString& path, const QByteArray& bytes) = 0;
    // A short line on the main window's status bar (empty: none) while the panel waits for the style.
    virtual void showHint(const QString&) {}
    // The parameter panel.
    virtual void hidePanel() {}
    virtual void closePanel() {}
    // Shows the panel modally; returns when the panel is closed ("Draw!" closes it during a batch).
    virtual void showPanelModal() {}
    virtual int panelLeft() const { return 0; }
    // The single-letter shortcuts of Rotate left (L) and Rotate right (R): off while the batch window
    // is in front, back when it closes.
    virtual void setRotateShortcuts(bool) {}
    virtual void showMessage(const QString&) {}
};

// The batch window's state and handlers (Form2). AbortRequested and BatchCancelled are the run flags of
// the context.
class BatchModel {
public:
    BatchModel(toolkit::StyleContext& ctx, BatchHost& host);

    // Window fields.
    QStringList ListBox1;  // one full path per line
    QSet<int> Selected;    // the selected lines
    int ItemIndex = -1;    // the current line
    QString Edit1;         // the output folder
    bool CheckBox1 = false;  // overwrite existing files
    int Timer1Interval = 0;  // closes the window after a cancel; 0 = stopped
    int AlphaBlendValue = 255;
    int Width = 0;  // the window's width, kept by the window

    // Told after the list, the selection, the folder or the translucency changed.
    std::function<void()> onChanged;
    // The window is to close (its close handler then calls FormClose).
    std::function<void()> requestClose;
    // The window is to move to this left edge.
    std::function<void(int)> onMoveLeft;

    // Adding files: the paths a multiple-selection dialog returned (the first is its file name).
    void addFiles(const QStringList& files);
    void FilesDrop(const QStringList& paths);
    void ListBox1KeyDown(int key);
    // The folder browser returned a folder.
    void folderChosen(const QString& folder);
    void Edit1Exit();

    void Button4Click();  // Cancel
    void Button5Click();  // Start!
    void Timer1Timer();
    void FormActivate();
    void FormShow();
    void FormClose();

    // One input loaded as source and result; one result saved. Both throw std::exception on failure.
    void OpenImage(const QString& path);
    void SaveImage(const QString& inputPath);

    // A batch is running (Start! is further up the call stack).
    bool running() const { return running_; }

private:
    void changed();
    void close();
    // The batch stops after a cancel: the list empties, the window closes a second later, and a
    // conversion that was armed but has not begun is called off.
    void stopCancelled();
    bool runFiles();

    toolkit::StyleContext& ctx_;
    BatchHost& host_;
    bool running_ = false;
};

}  // namespace tools
