// Question and message boxes, and the file dialogs.
//
// Every question the program asks and every message it shows goes through these functions, so a
// test can answer them from a script and no test ever blocks on a dialog. While a box or a dialog is
// open, QuestionOpen() is true: the idle handler stays quiet then, as the main loop is not idle.
#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

class QDialog;
class QWidget;

namespace platform {

enum class QuestionIcon { Question, Warning, Information, Error };
enum class Answer { Ok, Cancel };

// An OK/Cancel question, kept on top and brought to the foreground.
Answer AskOkCancel(QWidget* owner, const QString& caption, const QString& text, QuestionIcon icon);
// A message with an OK button (the caption is the application's name).
void ShowMessage(QWidget* owner, const QString& text);
// A Yes/No question, kept on top and brought to the foreground: true for Yes. A script answers it
// from `answers` (Ok = Yes; none left = No).
bool AskYesNo(QWidget* owner, const QString& caption, const QString& text);
// True while a question, message or file dialog is open.
bool QuestionOpen();

// The open-file dialog: the chosen path, or an empty text when cancelled. The filter uses the
// "description|patterns|description|patterns" form, patterns separated by ';'.
QString OpenFileName(QWidget* owner, const QString& startDir, const QString& fileName, const QString& filter);

struct SaveChoice {
    bool accepted = false;
    QString fileName;   // as the user confirmed it (no extension added)
    int filterIndex = 1;  // 1-based index of the chosen type
};
// The save-file dialog: starts in startDir with the proposed name and the first type selected. It asks
// nothing about existing files; the caller has its own question.
SaveChoice SaveFileName(QWidget* owner, const QString& startDir, const QString& proposal, const QString& filter);

// The open-file dialog with multiple selection: the chosen paths in the dialog's order (the first is
// the dialog's file name), or none when cancelled.
QStringList OpenFileNames(QWidget* owner, const QString& startDir, const QString& filter);
// The folder browser with a title: the chosen folder, or an empty text when cancelled.
QString SelectDirectory(QWidget* owner, const QString& title, const QString& startDir);

// Converts a filter of the "description|patterns|..." form to Qt's "description (patterns);;..." form.
QString ToQtFilter(const QString& filter);

// A script that answers every question, message and file dialog while it lives, and records them.
// Only one script is installed at a time.
class DialogScript {
public:
    struct Asked {
        QString caption;
        QString text;
        QuestionIcon icon = QuestionIcon::Question;
        bool message = false;  // ShowMessage rather than a question
    };

    DialogScript();
    ~DialogScript();
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    std::deque<Answer> answers;          // a question with no answer left is answered Cancel
    std::deque<QString> openFiles;       // an empty entry or none left: the dialog is cancelled
    std::deque<SaveChoice> saveFiles;    // none left: the dialog is cancelled
    std::deque<QStringList> openFileLists;  // multiple selection; an empty list or none left: cancelled
    std::deque<QString> directories;     // folder browser; an empty entry or none left: cancelled
    QStringList directoryTitles;         // the title each folder browser was opened with
    std::vector<Asked> asked;            // every question and message, in order
    QStringList saveProposals;           // the name each save dialog was opened with
    QStringList saveStartDirs;
    QStringList openStartDirs;
    // When set, gets each question and message box, and the open-file dialog, built as the user would
    // see it, before the script answers: a test reads the real buttons and labels. It goes afterwards.
    std::function<void(QDialog&)> shown;

    QStringList messages() const;        // the texts of the messages shown
    static DialogScript* current();
};

}  // namespace platform
