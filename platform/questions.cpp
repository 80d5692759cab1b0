/*
 * Shows the program's message boxes and file dialogs. While a DialogScript is installed in
 * g_script, each request is recorded in the script and answered from its queues instead of opening
 * anything. Every public entry point holds an OpenScope for its whole run, so QuestionOpen is true
 * even while a script answers or a test's shown callback inspects a box. The box and open-dialog
 * builders serve both the real path and the shown callback, so tests see the same buttons, texts
 * and filters as the user. Filters pass through ToQtFilter before any dialog gets them.
 */
#include "platform/questions.h"

#include "platform/placement.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <memory>

namespace platform {

namespace {

// Set by the DialogScript constructor; cleared by its destructor only if it is still current.
DialogScript* g_script = nullptr;
// A depth rather than a flag: a box opened while another dialog runs keeps QuestionOpen true until
// the outermost one returns.
int g_openDepth = 0;

// Counts an open dialog for the lifetime of a scope.
struct OpenScope {
    // The destructor decrements on every exit path, including the script branches' early returns
    // and exceptions.
    OpenScope() { ++g_openDepth; }
    ~OpenScope() { --g_openDepth; }
};

// File names, server replies and the user's own texts reach the boxes: they are shown as they stand,
// never read as markup ("<b>x" is not a bold x).
void plainText(QMessageBox& box) { box.setTextFormat(Qt::PlainText); }

QMessageBox::Icon toQt(QuestionIcon icon) {
    switch (icon) {
    case QuestionIcon::Warning: return QMessageBox::Warning;
    case QuestionIcon::Information: return QMessageBox::Information;
    case QuestionIcon::Error: return QMessageBox::Critical;
    // Question leaves the switch and shares the final return, which also covers any unlisted
    // value.
    case QuestionIcon::Question: break;
    }
    return QMessageBox::Question;
}

// The boxes as the user sees them. A question stays on top and comes to the foreground.
std::unique_ptr<QMessageBox> questionBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption,
                                         const QString& text, QMessageBox::StandardButtons buttons) {
    auto box = std::make_unique<QMessageBox>(icon, caption, text, buttons, owner);
    plainText(*box);
    box->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // ApplicationModal blocks input to every window of the program, not only the owner.
    box->setWindowModality(Qt::ApplicationModal);
    return box;
}

std::unique_ptr<QMessageBox> messageBox(QWidget* owner, const QString& text) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, QApplication::applicationName(), text,
                                             QMessageBox::Ok, owner);
    plainText(*box);
    box->setWindowModality(Qt::ApplicationModal);
    return box;
}

std::unique_ptr<QFileDialog> openDialog(QWidget* owner, const QString& startDir, const QString& fileName,
                                        const QString& filter) {
    // The filter is converted here, so callers and scripts pass the pipe-separated form.
    auto dialog = std::make_unique<QFileDialog>(owner, QString(), startDir, ToQtFilter(filter));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // An empty name leaves the dialog's own initial selection.
    if (!fileName.isEmpty()) dialog->selectFile(fileName);
    return dialog;
}

}  // namespace

DialogScript::DialogScript() { g_script = this; }
DialogScript::~DialogScript() {
    if (g_script == this) g_script = nullptr;
}
DialogScript* DialogScript::current() { return g_script; }

QStringList DialogScript::messages() const {
    QStringList out;
    for (const Asked& a : asked)
        if (a.message) out << a.text;
    return out;
}

bool QuestionOpen() { return g_openDepth > 0; }

Answer AskOkCancel(QWidget* owner, const QString& caption, const QString& text, QuestionIcon icon) {
    OpenScope open;
    if (DialogScript* s = g_script) {
        s->asked.push_back({caption, text, icon, false});
        // The box is built only for the callback and destroyed right after it returns, before the
        // answer is read; it is never executed.
        if (s->shown) s->shown(*questionBox(owner, toQt(icon), caption, text, QMessageBox::Ok | QMessageBox::Cancel));
        if (s->answers.empty()) return Answer::Cancel;
        const Answer a = s->answers.front();
        s->answers.pop_front();
        return a;
    }
    auto box = questionBox(owner, toQt(icon), caption, text, QMessageBox::Ok | QMessageBox::Cancel);
    // Raised and activated before exec, so the box comes forward even when the owner is not the
    // active window.
    box->raise();
    box->activateWindow();
    return box->exec() == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
}

bool AskYesNo(QWidget* owner, const QString& caption, const QString& text) {
    OpenScope open;
    if (DialogScript* s = g_script) {
        s->asked.push_back({caption, text, QuestionIcon::Question, false});
        if (s->shown) s->shown(*questionBox(owner, QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No));
        if (s->answers.empty()) return false;
        const Answer a = s->answers.front();
        s->answers.pop_front();
        // Only Ok counts as Yes; a queued Cancel also gives No.
        return a == Answer::Ok;
    }
    auto box = questionBox(owner, QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No);
    box->raise();
    box->activateWindow();
    return box->exec() == QMessageBox::Yes;
}

void ShowMessage(QWidget* owner, const QString& text) {
    OpenScope open;
    if (DialogScript* s = g_script) {
        // An empty caption with message set, so messages() can tell it from questions.
        s->asked.push_back({QString(), text, QuestionIcon::Information, true});
        if (s->shown) s->shown(*messageBox(owner, text));
        return;
    }
    // The temporary box lives to the end of the statement, so exec completes before it is
    // destroyed.
    messageBox(owner, text)->exec();
}

// Example: "Text (*.txt)|*.txt;*.log|All|*" becomes "Text (*.txt *.log);;All (*)". A trailing
// description without patterns is dropped, and an empty filter gives an empty result.
QString ToQtFilter(const QString& filter) {
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        // SkipEmptyParts and the trim check drop gaps and blank entries: "*.a; ;*.b" gives "*.a
        // *.b".
        for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (!p.trimmed().isEmpty()) patterns << p.trimmed();
        // The description may already name its patterns in parentheses; Qt reads the last pair.
        QString description = parts[i].trimmed();
        description.remove(QRegularExpression(QStringLiteral("\\s*\\([^)]*\\)\\s*$")));
        out << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

QString OpenFileName(QWidget* owner, const QString& startDir, const QString& fileName, const QString& filter) {
    OpenScope open;
    if (DialogScript* s = g_script) {
        s->openStartDirs << startDir;
        if (s->shown) s->shown(*openDialog(owner, startDir, fileName, filter));
        // An empty queue and an empty queued entry both return an empty text, which callers read
        // as cancel.
        if (s->openFiles.empty()) return QString();
        const QString f = s->openFiles.front();
        s->openFiles.pop_front();
        return f;
    }
    auto dialog = openDialog(owner, startDir, fileName, filter);
    // Cancel, or acceptance with nothing selected, returns empty; otherwise the first selected
    // path.
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return QString();
    return dialog->selectedFiles().first();
}

SaveChoice SaveFileName(QWidget* owner, const QString& startDir, const QString& proposal, const QString& filter) {
    OpenScope open;
    if (DialogScript* s = g_script) {
        s->saveProposals << proposal;
        s->saveStartDirs << startDir;
        // With no queued choice, a default SaveChoice is returned: not accepted, filterIndex 1.
        // This path records but never calls shown.
        if (s->saveFiles.empty()) return {};
        SaveChoice c = s->saveFiles.front();
        s->saveFiles.pop_front();
        return c;
    }
    const QString qtFilter = ToQtFilter(filter);
    QFileDialog dialog(owner, QString(), startDir, qtFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    const QStringList filters = qtFilter.split(QStringLiteral(";;"));
    // The first type is preselected, matching the default filterIndex of 1.
    if (!filters.isEmpty()) dialog.selectNameFilter(filters.first());
    dialog.selectFile(proposal);
    // Centred on its owner yet wholly on the owner's screen, however near an edge the owner sits.
    dialog.resize(dialog.sizeHint().expandedTo(dialog.size()));
    // The size is settled first because PlaceCentred clamps using the window's current frame size.
    PlaceCentred(&dialog, owner);
    SaveChoice c;
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return c;
    c.accepted = true;
    c.fileName = dialog.selectedFiles().first();
    // indexOf gives -1 for a filter text not in the list, which becomes 0 and is raised to 1; the
    // second type gives 1 + 1 = 2.
    c.filterIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
    if (c.filterIndex < 1) c.filterIndex = 1;
    return c;
}

QStringList OpenFileNames(QWidget* owner, const QString& startDir, const QString& filter) {
    OpenScope open;
    if (DialogScript* s = g_script) {
        s->openStartDirs << startDir;
        // An empty queue returns no files; an empty queued list is returned as is, so both read as
        // cancel.
        if (s->openFileLists.empty()) return {};
        QStringList files = s->openFileLists.front();
        s->openFileLists.pop_front();
        return files;
    }
    QFileDialog dialog(owner, QString(), startDir, ToQtFilter(filter));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
}

QString SelectDirectory(QWidget* owner, const QString& title, const QString& startDir) {
    OpenScope open;
    if (DialogScript* s = g_script) {
        s->directoryTitles << title;
        if (s->directories.empty()) return QString();
        const QString d = s->directories.front();
        s->directories.pop_front();
        return d;
    }
    // ShowDirsOnly limits the browser to folders; a cancel returns an empty text.
    return QFileDialog::getExistingDirectory(owner, title, startDir, QFileDialog::ShowDirsOnly);
}

}  // namespace platform
