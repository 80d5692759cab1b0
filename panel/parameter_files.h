// Parameter files (.atq): the five values of all 31 styles, the selected row of the style list, the
// brush files of the user's "Painting 4" set and the paths of the current source and the last saved
// drawing, one value a line. The panel's "Load parameters" and "Save parameters" commands read and
// write them; "Reset parameters" is the panel's own.
//
// The layout, 191 + n lines (n brush paths):
//   31 times: "[" + style + "]", then its five values P1..P5
//   the selected row of the style list (-1 when none)
//   "[Custom brushes - Painting 4]", then one brush file path a line
//   "[Source and result filenames]", the source picture's path, the saved drawing's path
//
// A parameter file named on the command line is read in a layout of its own (mainwindow/command_line.h).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

#include "toolkit/context.h"

namespace panel {

class CustomBrushWindow;
class ParameterPanel;

inline constexpr int kParameterStyles = 31;
inline constexpr char kBrushSection[] = "[Custom brushes - Painting 4]";
inline constexpr char kNamesSection[] = "[Source and result filenames]";
inline constexpr char kDefaultParameterFile[] = "Params.atq";
inline constexpr qint64 kMaxParameterFileBytes = 16 << 20;  // a real file has a few kilobytes

// What a parameter file says, read by the panel's rules: a line buffer starts as "0" and keeps its
// content when the file has no more lines; the k-th block found goes to style k - 1 whatever number
// its header carries; a block loop that meets a line not starting with "[" ends there and that line
// is taken as the row.
struct ParameterFileText {
    std::array<std::array<int, 5>, kParameterStyles> values{};
    int blocks = 0;            // blocks read: values[0 .. blocks - 1] hold the file's values
    bool emptyHeader = false;  // an empty line stood where a block header was expected: reading stopped
    int row = 0;               // the selected row (0 when the line is not a number)
    bool brushSection = false; // the line after the row is the brush section's header
    QStringList brushPaths;    // the brush files, in load order
    bool namesSection = false; // the names section's header was met (after the row or the brushes)
    QString sourcePath, resultPath;
};

ParameterFileText ReadParameterFile(const QByteArray& text);
// The file's lines, each ended by CR LF, in UTF-8. Rows 0 to 30 of `values`, columns 0 to 4.
QByteArray WriteParameterFile(const toolkit::ParamTable& values, int row, const QStringList& brushPaths,
                              const QString& sourcePath, const QString& resultPath);
// The name a file is saved under: ".atq" is added unless the chosen name ends in exactly ".atq".
QString ParameterFileName(const QString& chosen);

// What the commands need of the main window.
class ParameterFileHost {
public:
    virtual ~ParameterFileHost() = default;
    virtual QString picturePath() const { return {}; }  // PicturePath
    virtual QString savedPath() const { return {}; }    // SavedPath
    // Opens a picture as source and result, with a source and a result snapshot.
    virtual void loadImageFile(const QString& /*path*/) {}
    virtual void undo() {}
    virtual void centerImages() {}
};

// "Load parameters" and "Save parameters" of the panel's menu.
class ParameterFiles {
public:
    // `brushes` may be null when the custom-brush window does not exist (the brush lines are then
    // written empty and read without loading anything).
    ParameterFiles(toolkit::StyleContext& ctx, ParameterPanel& panel, CustomBrushWindow* brushes,
                   ParameterFileHost& host);

    void Saveparameters1Click();
    void Loadparameters1Click();

    // Whether Ctrl is held as the load command starts (it then reloads the two pictures named).
    std::function<bool()> ctrlDown;

private:
    // The load after the file was chosen; false when it ended early.
    bool load(const QString& path, bool reloadPictures);

    toolkit::StyleContext& ctx_;
    ParameterPanel& panel_;
    CustomBrushWindow* brushes_;
    ParameterFileHost& host_;
};

}  // namespace panel
