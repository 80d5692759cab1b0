// The settings file Artemor.ini: a fixed sequence of 43 lines, ten bracketed headers each followed by
// its values, one a line. The main window writes it when it closes and reads it once at the first idle
// moment. Here are the file's model and its reader and writer as plain functions, with no window; the
// main window gathers the values from the windows and gives them back (settings_link.cpp).
//
// The file lives in the user's configuration folder (the program's folder is read-only for users) and
// is written through a temporary file, so a failed write leaves the old one whole.
#pragma once

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QString>

namespace toolkit {
struct FrameState;
struct PanelState;
}

namespace conversion {

inline constexpr int kSettingsLines = 43;
inline constexpr qint64 kMaxSettingsBytes = 1 << 20;  // a real file has a few hundred bytes

// The values of the file, as it writes and reads them. Where reading starts from a default (the
// fields marked so), the member's initial value is that default; the rest keep the program's values
// unless their line is read.
struct Settings {
    int SkinNumber = 3;  // default; 1 Charcoal, 2 Slate, 3 Obsidian, 4 Light
    // The placement, in the order the reader takes it: left, top, width, height (width -1: maximised).
    int Left = 0, Top = 0, Width = 0, Height = 0;
    QString LanguageName;
    QString LastPictureDir, CustomBrushDir;

    // The frames window.
    int ListOfFramesIndex = 0;  // written: the selected kind; read with the default 0
    int FrameKind = 1;          // default; read from the same line with the default 1
    int UpDown2 = 0, UpDown3 = 0, UpDown4 = 0;
    int TrackBar1 = 0, TrackBar2 = 0, TrackBar3 = 0;
    int Shape1Color = 0;          // default black: the fill colour (a colour value 0x00BBGGRR)
    int Shape2Color = 0xFFFFFF;   // default white: the line colour
    QString FramesEdit1, FramesEdit2;  // the margin and spacing boxes' text
    int UpDown1 = 0, UpDown5 = 0;      // the margin and the spacing
    bool AddFrame = false;             // the panel's add-frame box: written, never read back

    // The add-text window.
    QString TextEdit1;
    int TextPlacement = -1;  // default -1: none stored
    int LastTextX = -1, LastTextY = -1;
    QString FontName;
    int FontSize = 20;
    int TextSize = -1;  // default -1; becomes the font's size when that line is read
    bool Bold = false, Italic = false, Underline = false, Strikeout = false;
    int TextColor = -1;  // default -1; written: the font's colour value

    int TextureTile = -1, TextureStrength = -1;  // defaults -1: not chosen yet
    bool CheckForUpdates = true;                 // default
    bool ShowPreview = true;                     // default
    bool SaveParametersInFilename = false;
};

// How far a read got: the number of the last line taken (0 when the first header already differed,
// kSettingsLines when the whole file was read). Value lines beyond the file's end read as empty lines;
// only a header that differs stops the reading.
struct SettingsRead {
    int lines = 0;
    bool complete() const { return lines == kSettingsLines; }
};

// Reads the file's text into `s`, line by line, applying each line as it comes. `s` enters with the
// defaults and the default placement; `desktop` is the rectangle of the whole desktop (all monitors,
// its origin where the system puts it), to which a stored placement is clipped.
SettingsRead ReadSettings(const QByteArray& text, Settings& s, const QRect& desktop);

// The 43 lines, each ended by CR LF, in UTF-8.
QByteArray WriteSettings(const Settings& s);

// A placement clipped to the desktop: a window starting left of (above) it starts at its left (top)
// edge; one then reaching beyond its right edge starts at its left edge with the desktop's width, one
// beyond its bottom at its top with its height. A monitor unplugged since the window was placed on it
// thus never leaves the window off every screen.
void ClipPlacement(int& left, int& top, int& width, int& height, const QRect& desktop);

// The font style as line 33 writes it: "Bold ", "Italic ", "Underline ", "Strikeout " for those set.
QString FontStyleWords(bool bold, bool italic, bool underline, bool strikeout);

// Where the file is kept: Artemor.ini in the user's configuration folder for this program.
QString SettingsFilePath();

// What the file gives the shared model: the frame kind and settings and the two frame colours, held
// to the ranges of the frames window's controls. `lines` is how far the reading
// got: values whose line was not read stay, those with a default take it. The main window applies
// these with the rest; the silent conversion, which has no windows, applies only these.
void ApplyFrameSettings(const Settings& s, int lines, toolkit::FrameState& frame, toolkit::PanelState& panel);

}  // namespace conversion
