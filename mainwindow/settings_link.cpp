// The main window's side of the settings file: what it gathers from the windows before writing, and
// what it gives back to them after reading.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QTextStream>
#include <algorithm>

#include "conversion/settings.h"
#include "mainwindow/commands.h"
#include "mainwindow/main_window.h"
#include "panel/parameter_panel.h"
#include "panel/widgets.h"
#include "platform/files.h"
#include "platform/questions.h"
#include "platform/translated.h"
#include "tools/frames/frames_window.h"
#include "tools/text/text_window.h"

namespace mainwindow {

namespace {

// The font sizes the add-text window accepts; a damaged file's size gives the reader's default.
int storedFontSize(int size) { return size >= 1 && size <= 500 ? size : 20; }

// The whole virtual desktop with its origin: a monitor left of or above the primary one has
// negative coordinates.
QRect desktopRect() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry() : QRect(0, 0, 1280, 800);
}

}  // namespace

tools::FramesWindow* MainWindow::framesWindow() const {
    return qobject_cast<tools::FramesWindow*>(commands_->window(QStringLiteral("Form5")));
}

void MainWindow::LoadIniFile(int& left, int& top, int& width, int& height) {
    conversion::Settings s;  // the reader's defaults
    s.Left = left;
    s.Top = top;
    s.Width = width;
    s.Height = height;
    conversion::SettingsRead read;
    try {
        read = conversion::ReadSettings(platform::ReadSmallFile(IniFilePath, conversion::kMaxSettingsBytes), s, desktopRect());
    } catch (const platform::FileError& e) {
        // No file is the first start; anything else is said. The start goes on with the defaults, and
        // the file stays as it is until the next close.
        if (e.fault != platform::FileFault::Missing) platform::ShowMessage(this, QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        platform::ShowMessage(this, QString::fromUtf8(e.what()));
    }
    applySettings(s, read.lines);
    left = s.Left;
    top = s.Top;
    width = s.Width;
    height = s.Height;
    Label1->setText(statusText(PictureName));
}

void MainWindow::applySettings(const conversion::Settings& s, int lines) {
    toolkit::PanelState& panel = ctx.panel;
    // The values that start from a default are given back whether or not their line was read.
    SkinNumber = s.SkinNumber;
    conversion::ApplyFrameSettings(s, lines, ctx.main.Frame, panel);
    panel.TextureTile = s.TextureTile;
    panel.TextureStrength = s.TextureStrength;
    CheckForUpdates = s.CheckForUpdates;
    if (auto* p = qobject_cast<panel::ParameterPanel*>(commands_->window(QStringLiteral("Form4"))))
        p->thumbnailPopup().ShowPreview = s.ShowPreview;

    // The others only when their line was read.
    if (lines >= 9) LanguageName = s.LanguageName;
    if (lines >= 11) LastPictureDir = s.LastPictureDir;
    if (lines >= 12) CustomBrushDir = s.CustomBrushDir;
    if (tools::FramesWindow* fw = framesWindow()) {
        if (lines >= 14)
            fw->model().ItemIndex =
                s.ListOfFramesIndex >= 0 && s.ListOfFramesIndex < conversion::kFrameKinds ? s.ListOfFramesIndex : -1;
        fw->refreshFromModel();
    }
    if (tools::AddTextWindow* tw = textWindow()) {
        tools::TextModel& m = tw->model();
        m.TextPlacement = s.TextPlacement;
        m.LastTextX = s.LastTextX;
        m.LastTextY = s.LastTextY;
        m.TextColor = s.TextColor;
        m.TextSize = -1;
        if (lines >= 27) m.Edit1 = s.TextEdit1;
        if (lines >= 31) m.DialogFont.family = m.CanvasFont.family = s.FontName;
        if (lines >= 32) {
            m.DialogFont.size = m.CanvasFont.size = storedFontSize(s.FontSize);
            m.TextSize = m.DialogFont.size;
        }
        if (lines >= 33) {
            toolkit::Font& f = m.DialogFont;
            f.bold = f.bold || s.Bold;
            f.italic = f.italic || s.Italic;
            f.underline = f.underline || s.Underline;
            f.strikeout = f.strikeout || s.Strikeout;
            m.CanvasFont.bold = f.bold;
            m.CanvasFont.italic = f.italic;
            m.CanvasFont.underline = f.underline;
            m.CanvasFont.strikeout = f.strikeout;
        }
    }
    if (lines >= 43) SaveParametersInFilename = s.SaveParametersInFilename;
}

conversion::Settings MainWindow::gatherSettings() const {
    conversion::Settings s;
    const Commands& c = *commands_;
    s.SkinNumber = c.Carbon1->isChecked() ? 1 : c.Slate1->isChecked() ? 2 : c.Obsidian1->isChecked() ? 3 : 4;
    if (isMaximized()) {
        s.Left = s.Top = 0;
        s.Width = s.Height = -1;
    } else {
        s.Left = x();
        s.Top = y();
        s.Width = width();
        s.Height = height();
    }
    s.LanguageName = LanguageName;
    s.LastPictureDir = LastPictureDir;
    s.CustomBrushDir = CustomBrushDir;

    const toolkit::FrameState& frame = ctx.main.Frame;
    s.UpDown2 = frame.PictureNumber;
    s.UpDown3 = frame.ColourFrameNumber;
    s.UpDown4 = frame.UpDown4;
    s.TrackBar1 = frame.RedOffset;
    s.TrackBar2 = frame.GreenOffset;
    s.TrackBar3 = frame.BlueOffset;
    s.Shape1Color = tools::ColorValue(ctx.panel.FrameFillColor);
    s.Shape2Color = tools::ColorValue(frame.FrameLineColor);
    s.FramesEdit1 = QString::number(frame.Margin);
    s.FramesEdit2 = QString::number(frame.Spacing);
    s.ListOfFramesIndex = frame.FrameKind;
    if (tools::FramesWindow* fw = framesWindow()) {
        s.ListOfFramesIndex = fw->model().ItemIndex;
        s.FramesEdit1 = fw->model().Edit1Text();
        s.FramesEdit2 = fw->model().Edit2Text();
    }
    s.AddFrame = ctx.panel.CheckBox1;

    if (const tools::AddTextWindow* tw = textWindow()) {
        const tools::TextModel& m = tw->model();
        s.TextEdit1 = m.Edit1;
        s.TextPlacement = m.ItemIndex;
        s.LastTextX = m.ScrollBar1.position;
        s.LastTextY = m.ScrollBar2.position;
        s.FontName = m.DialogFont.family;
        s.FontSize = m.DialogFont.size;
        s.Bold = m.DialogFont.bold;
        s.Italic = m.DialogFont.italic;
        s.Underline = m.DialogFont.underline;
        s.Strikeout = m.DialogFont.strikeout;
        s.TextColor = tools::ColorValue(m.DialogFont.color);
    }
    s.TextureTile = ctx.panel.TextureTile;
    s.TextureStrength = ctx.panel.TextureStrength;
    s.CheckForUpdates = CheckForUpdates;
    if (auto* p = qobject_cast<panel::ParameterPanel*>(commands_->window(QStringLiteral("Form4"))))
        s.ShowPreview = p->thumbnailPopup().ShowPreview;
    s.SaveParametersInFilename = SaveParametersInFilename;
    return s;
}

bool MainWindow::writeIniFile() {
    // The add-text and frames windows bring their controls up to date from their stored values first.
    if (tools::AddTextWindow* tw = textWindow()) tw->FormActivate();
    if (tools::FramesWindow* fw = framesWindow()) {
        fw->model().FormActivate();
        fw->refreshFromModel();
    }
    try {
        const QString folder = QFileInfo(IniFilePath).absolutePath();
        if (!QDir().mkpath(folder))
            throw platform::FileError(QStringLiteral("Cannot create the folder \"%1\".").arg(folder));
        platform::WriteFileAtomically(IniFilePath, conversion::WriteSettings(gatherSettings()));
        return true;
    } catch (const std::exception& e) {
        // Said once, not at every close attempt; the old file stays whole.
        if (!iniWriteReported_) {
            iniWriteReported_ = true;
            const QString text =
                platform::Translated("The settings could not be saved.") + QLatin1Char(' ') + QString::fromUtf8(e.what());
            if (isVisible()) {
                platform::ShowMessage(this, text);
            } else {
                QTextStream(stderr) << "artemor: " << text << "\n";
            }
        }
        return false;
    }
}

}  // namespace mainwindow
