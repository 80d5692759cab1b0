/*
 * Gives the panel's parameter files the main window as their host: the files are built with this
 * link, so they read the window's picture and saved paths and ask it to load a picture, undo and
 * centre the pictures. The panel's load and save buttons are routed to the same files.
 */
#include "mainwindow/parameter_link.h"

#include "mainwindow/main_window.h"
#include "panel/parameter_panel.h"

namespace mainwindow {

ParameterFileLink::ParameterFileLink(MainWindow& window, toolkit::StyleContext& ctx, panel::ParameterPanel& panel,
                                     panel::CustomBrushWindow* brushes)
    : window_(window), files_(ctx, panel, brushes, *this) {
    // These callbacks hold this link's pointer, so they stay valid only while the link exists.
    panel.onLoadParameters = [this] { files_.Loadparameters1Click(); };
    panel.onSaveParameters = [this] { files_.Saveparameters1Click(); };
}

QString ParameterFileLink::picturePath() const { return window_.PicturePath; }
QString ParameterFileLink::savedPath() const { return window_.SavedPath; }
void ParameterFileLink::loadImageFile(const QString& path) { window_.LoadImageFile(path); }
void ParameterFileLink::undo() { window_.undo(); }
void ParameterFileLink::centerImages() { window_.CenterImages(); }

}  // namespace mainwindow
