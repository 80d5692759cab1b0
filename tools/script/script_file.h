// The script grid and its file.
//
// A script is a grid of texts: a header row and one step per row, seven columns (the label, P1..P5 and
// the action code). Its file (.atw) is the column count, the row count, then every cell column by
// column from row 0 down, one line each, CR LF line ends. This part needs Qt Core only, so the file
// reader can be fuzzed on its own.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

namespace tools {

inline constexpr int kScriptColumns = 7;
inline constexpr int kScriptRows = 50;
inline constexpr int kCodeColumn = 6;  // the action code; an empty cell means the row is no step
// What a grid can hold: a file that claims more is refused before any cell is made.
inline constexpr int kMaxScriptColumns = 100;
inline constexpr int kMaxScriptRows = 100000;
inline constexpr qint64 kMaxScriptFileBytes = 64LL * 1024 * 1024;

class ScriptGrid {
public:
    ScriptGrid(int columns = kScriptColumns, int rows = kScriptRows);

    int ColCount() const { return cols_; }
    int RowCount() const { return rows_; }
    // A new size keeps the cells that lie within it; new cells are empty.
    void setColCount(int columns);
    void setRowCount(int rows);
    // An empty text outside the grid; a write outside it is ignored.
    QString cell(int column, int row) const;
    void setCell(int column, int row, const QString& text);

    friend bool operator==(const ScriptGrid&, const ScriptGrid&) = default;

private:
    void resize(int columns, int rows);
    int cols_ = 0, rows_ = 0;
    std::vector<QString> cells_;  // row by row
};

// A cell's text as an integer: 0 for a text that is not a whole number.
int CellInt(const QString& text);

// A script file that cannot be read or is not a script; what() is the message for the user.
class ScriptFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The lines of a file as the program writes it.
QStringList ScriptFileLines(const ScriptGrid& grid);
QByteArray ScriptFileBytes(const ScriptGrid& grid);
// Reads the bytes of a script file (CR LF or LF line ends). Throws ScriptFileError for a count that
// is not a number or lies beyond what a grid can hold, and for a file that ends before its last cell.
ScriptGrid ParseScriptFile(const QByteArray& bytes);

// Writes the grid through a temporary file and a rename, so a failed write leaves an existing file
// as it was. Throws ScriptFileError.
void SaveStringGrid(const ScriptGrid& grid, const QString& fileName);
// Reads a whole script file and only then replaces the grid; a file that fails leaves the grid as it
// was. Throws ScriptFileError.
void LoadStringGrid(ScriptGrid& grid, const QString& fileName);

// The built-in script (the hidden memo): 351 lines in the file's layout, the grid's last cell left out.
const QStringList& DefaultScript();
// Sets 7 columns and 50 rows and fills the cells column by column from the memo's third line on,
// stopping before the memo's last line (the last cell filled is column 6, row 47).
void LoadDefaultScript(ScriptGrid& grid, const QStringList& memo = DefaultScript());

}  // namespace tools
