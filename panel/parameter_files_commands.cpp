// "Load parameters" and "Save parameters": the dialogs, the brush set and the pictures a file names.
#include <QFileInfo>
#include <QGuiApplication>

#include "panel/custom_brushes.h"
#include "panel/english.h"
#include "panel/parameter_files.h"
#include "panel/parameter_panel.h"
#include "platform/files.h"
#include "platform/questions.h"
#include "platform/translated.h"
#include "styles/registry.h"

namespace panel {

ParameterFiles::ParameterFiles(toolkit::StyleContext& ctx, ParameterPanel& panel, CustomBrushWindow* brushes,
                               ParameterFileHost& host)
    : ctx_(ctx), panel_(panel), brushes_(brushes), host_(host) {
    // The default reads the modifier state at the moment of the call; any other test can replace
    // it.
    ctrlDown = [] { return (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) != 0; };
}

void ParameterFiles::Saveparameters1Click() {
    const platform::SaveChoice choice = platform::SaveFileName(
        &panel_, QString(), QString::fromLatin1(kDefaultParameterFile), panel_.ParameterFileFilter);
    // A cancelled dialog or an empty name writes nothing.
    if (!choice.accepted || choice.fileName.isEmpty()) return;
    const QString name = ParameterFileName(choice.fileName);
    // Without the custom-brush window the brush section is written with no paths.
    const QByteArray text = WriteParameterFile(ctx_.panel.ParamValues, panel_.ItemIndex(),
                                               brushes_ ? brushes_->Memo1 : QStringList(), host_.picturePath(),
                                               host_.savedPath());
    try {
        // A failed write is shown as a message and the command ends there; nothing is rethrown.
        platform::WriteFileAtomically(name, text);
    } catch (const platform::FileError& e) {
        platform::ShowMessage(&panel_, QString::fromUtf8(e.what()));
    }
}

void ParameterFiles::Loadparameters1Click() {
    // Ctrl is sampled before the file dialog opens.
    const bool reloadPictures = ctrlDown && ctrlDown();
    const QString path = platform::OpenFileName(&panel_, QString(), QString(), panel_.ParameterFileFilter);
    if (path.isEmpty()) return;
    load(path, reloadPictures);
}

bool ParameterFiles::load(const QString& path, bool reloadPictures) {
    QByteArray bytes;
    try {
        // The read is capped at kMaxParameterFileBytes. Any failure shows a message and ends the
        // load with the model unchanged.
        bytes = platform::ReadSmallFile(path, kMaxParameterFileBytes);
    } catch (const platform::FileError& e) {
        // A missing file is said in the middle of the screen, as a file the dialog no longer finds.
        platform::ShowMessage(e.fault == platform::FileFault::Missing ? nullptr : &panel_, QString::fromUtf8(e.what()));
        return false;
    } catch (const std::bad_alloc&) {
        platform::ShowMessage(&panel_,
                              platform::Translated("There is not enough memory to read the parameter file \"%1\".").arg(path));
        return false;
    }
    const ParameterFileText f = ReadParameterFile(bytes);
    toolkit::PanelState& p = ctx_.panel;
    // Values are copied before either check below, so a file that stops at an empty header or
    // names a bad row still replaces its first f.blocks styles. The message numbers the style from
    // 0: an empty line after three blocks reports style 3, with styles 0 to 2 read.
    for (int i = 0; i < f.blocks; ++i)
        for (int c = 0; c < 5; ++c) p.ParamValues[size_t(i)][size_t(c)] = f.values[size_t(i)][size_t(c)];
    if (f.emptyHeader) {
        platform::ShowMessage(&panel_, QStringLiteral("The parameter file \"%1\" has an empty line where the values of "
                                                      "style %2 should begin. The styles before it were read.")
                                           .arg(path)
                                           .arg(f.blocks));
        return false;
    }
    // The row selects the style whose values the sliders then show.
    if (f.row < 0 || f.row >= styles::kListRows) {
        platform::ShowMessage(&panel_, QStringLiteral("The parameter file \"%1\" selects row %2, which is not a row of "
                                                      "the style list. The style values were read.")
                                           .arg(path)
                                           .arg(f.row));
        return false;
    }
    // setItemIndex does not make the style current, so Edit1Change is called directly.
    // setEdit1Text calls it again only when the box's text changes.
    panel_.setItemIndex(f.row);
    panel_.Edit1Change();
    panel_.setEdit1Text(panel_.rowText(f.row));

    // CustomBrushesLoaded ends true only once at least one brush was added. The brush list and
    // Memo1 are cleared only when the file has a brush section and the brush window exists.
    p.CustomBrushesLoaded = false;
    if (f.brushSection && brushes_) {
        brushes_->Memo1.clear();
        p.CustomBrushes.clear();
        for (const QString& brush : f.brushPaths) {
            try {
                brushes_->addBrush(brush);
            } catch (const std::exception& e) {
                // The brushes read before it stay loaded; the rest of the file is not acted on.
                platform::ShowMessage(&panel_, QString::fromUtf8(e.what()));
                return false;
            }
            ctx_.processMessages();
            p.CustomBrushesLoaded = true;
        }
        // Two or more brushes bring up a question. Yes shows the brush window at blend 254 and
        // runs its Button2Click; no starts its close timer. A single brush asks nothing.
        if (p.CustomBrushes.size() >= 2) {
            if (platform::AskYesNo(&panel_, QStringLiteral("Artemor"), OptimizeQuestion(int(p.CustomBrushes.size())))) {
                brushes_->setBlendValue(254);
                brushes_->show();
                brushes_->Button2Click();
            } else {
                brushes_->startCloseTimer();
            }
        }
    }

    // Ctrl must have been held, and both paths must be named and exist. When any of these fails
    // the pictures are left alone and the load still counts as done.
    if (reloadPictures && f.namesSection && !f.sourcePath.isEmpty() && !f.resultPath.isEmpty() &&
        QFileInfo::exists(f.sourcePath) && QFileInfo::exists(f.resultPath)) {
        // Both are opened as source and result; one undo gives the result view back its own picture.
        host_.loadImageFile(f.resultPath);
        host_.loadImageFile(f.sourcePath);
        host_.undo();
        host_.centerImages();
    }
    return true;
}

}  // namespace panel
