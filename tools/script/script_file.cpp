/*
 * Stores a script as a grid of texts held row by row and converts it to and from its line-based
 * file, where two count lines are followed by every cell column by column. Parsing splits the
 * bytes into lines, checks both counts and the line total, and only then builds the grid, so an
 * oversized claim never allocates cells. Saving and loading turn platform file errors into
 * ScriptFileError. DefaultScript builds the built-in memo once in the same layout, and
 * LoadDefaultScript copies it into a grid.
 */
#include "tools/script/script_file.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/translated.h"

namespace tools {

// ---------------------------------------------------------------------------------------------
// The grid

ScriptGrid::ScriptGrid(int columns, int rows) { resize(columns, rows); }

void ScriptGrid::setColCount(int columns) { resize(columns, rows_); }

void ScriptGrid::setRowCount(int rows) { resize(cols_, rows); }

void ScriptGrid::resize(int columns, int rows) {
    // Clamping keeps the grid at least 1 by 1 and within the limits; for example, resize(0,
    // 200000) gives 1 column and 100000 rows.
    columns = std::clamp(columns, 1, kMaxScriptColumns);
    rows = std::clamp(rows, 1, kMaxScriptRows);
    if (columns == cols_ && rows == rows_) return;
    std::vector<QString> cells(size_t(columns) * size_t(rows));
    // Only the block shared by the old and new sizes is moved, and its index changes with the row
    // stride: cell (2, 1) sits at 9 with 7 columns and at 7 with 5. The constructor starts from 0
    // by 0, so nothing is moved there.
    for (int r = 0; r < std::min(rows, rows_); ++r)
        for (int c = 0; c < std::min(columns, cols_); ++c)
            cells[size_t(r) * size_t(columns) + size_t(c)] = std::move(cells_[size_t(r) * size_t(cols_) + size_t(c)]);
    cells_ = std::move(cells);
    cols_ = columns;
    rows_ = rows;
}

QString ScriptGrid::cell(int column, int row) const {
    if (column < 0 || row < 0 || column >= cols_ || row >= rows_) return QString();
    return cells_[size_t(row) * size_t(cols_) + size_t(column)];
}

void ScriptGrid::setCell(int column, int row, const QString& text) {
    if (column < 0 || row < 0 || column >= cols_ || row >= rows_) return;
    cells_[size_t(row) * size_t(cols_) + size_t(column)] = text;
}

int CellInt(const QString& text) {
    bool ok = false;
    // Trims before parsing in base 10, so " 42 " gives 42, while "4x" or a value beyond int range
    // fails and gives 0.
    const int v = text.trimmed().toInt(&ok, 10);
    return ok ? v : 0;
}

// ---------------------------------------------------------------------------------------------
// The file

QStringList ScriptFileLines(const ScriptGrid& grid) {
    QStringList lines;
    lines.reserve(2 + grid.ColCount() * grid.RowCount());
    lines << QString::number(grid.ColCount()) << QString::number(grid.RowCount());
    for (int c = 0; c < grid.ColCount(); ++c)
        for (int r = 0; r < grid.RowCount(); ++r) lines << grid.cell(c, r);
    return lines;
}

QByteArray ScriptFileBytes(const ScriptGrid& grid) {
    QByteArray out;
    for (const QString& line : ScriptFileLines(grid)) {
        out += line.toUtf8();
        // Every line ends with CR LF, the last one too; splitLines does not count that final end
        // as another line.
        out += "\r\n";
    }
    return out;
}

namespace {

// The lines of a text: LF or CR LF ends; a final line end does not start another line.
std::vector<QByteArray> splitLines(const QByteArray& bytes) {
    std::vector<QByteArray> lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) end = bytes.size();
        qsizetype stop = end;
        // A CR is dropped only right before an LF or at the very end of the data, so "a\r\n\r\nb"
        // gives "a", "", "b".
        if (stop > start && bytes[stop - 1] == '\r') --stop;
        lines.push_back(bytes.mid(start, stop - start));
        start = end + 1;
    }
    return lines;
}

int readCount(const std::vector<QByteArray>& lines, size_t index, const char* what, int low, int high) {
    if (index >= lines.size())
        throw ScriptFileError(QStringLiteral("The script file ends before its %1.").arg(QLatin1String(what)).toStdString());
    bool ok = false;
    // The count is parsed as 64-bit, so "5000000000" reaches the range message rather than the
    // not-a-number one.
    const qlonglong v = QString::fromUtf8(lines[index]).trimmed().toLongLong(&ok, 10);
    if (!ok)
        throw ScriptFileError(
            QStringLiteral("The script file is damaged: its %1 is not a number.").arg(QLatin1String(what)).toStdString());
    if (v < low || v > high)
        throw ScriptFileError(QStringLiteral("The script file claims %1 as its %2; a script holds %3 to %4.")
                                  .arg(v)
                                  .arg(QLatin1String(what))
                                  .arg(low)
                                  .arg(high)
                                  .toStdString());
    return int(v);
}

}  // namespace

ScriptGrid ParseScriptFile(const QByteArray& bytes) {
    // The size is checked before any splitting, so a huge input is refused without building its
    // line list.
    if (bytes.size() > kMaxScriptFileBytes) throw ScriptFileError("The script file is too large to be a script.");
    const std::vector<QByteArray> lines = splitLines(bytes);
    const int columns = readCount(lines, 0, "column count", 1, kMaxScriptColumns);
    const int rows = readCount(lines, 1, "row count", 1, kMaxScriptRows);
    // Both counts are already bounded, so the product is at most 2 + 100 * 100000 and cannot
    // overflow size_t; lines beyond this total are ignored.
    const size_t needed = 2 + size_t(columns) * size_t(rows);
    if (lines.size() < needed)
        throw ScriptFileError(QStringLiteral("The script file ends early: %1 columns of %2 rows need %3 lines, it has %4.")
                                  .arg(columns)
                                  .arg(rows)
                                  .arg(qulonglong(needed))
                                  .arg(qulonglong(lines.size()))
                                  .toStdString());
    ScriptGrid grid(columns, rows);
    size_t k = 2;
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r) grid.setCell(c, r, QString::fromUtf8(lines[k++]));
    return grid;
}

void SaveStringGrid(const ScriptGrid& grid, const QString& fileName) {
    try {
        platform::WriteFileAtomically(fileName, ScriptFileBytes(grid));
    } catch (const platform::FileError& e) {
        throw ScriptFileError(e.what());
    }
}

void LoadStringGrid(ScriptGrid& grid, const QString& fileName) {
    try {
        // The grid is assigned only after parsing returns, so any throw leaves it untouched.
        grid = ParseScriptFile(platform::ReadSmallFile(fileName, kMaxScriptFileBytes));
    } catch (const platform::FileError& e) {
        // Read errors keep the platform's message as it is; only parse errors below get the file
        // name in front.
        throw ScriptFileError(e.what());
    } catch (const ScriptFileError& e) {
        throw ScriptFileError(platform::Translated("The script file \"%1\" cannot be used. %2")
                                  .arg(fileName, QString::fromUtf8(e.what()))
                                  .toStdString());
    }
}

// ---------------------------------------------------------------------------------------------
// The default script

const QStringList& DefaultScript() {
    // A function-local static is built once, on the first call, and later calls return the same
    // list.
    static const QStringList memo = [] {
        // The steps by row: label, P1..P5, code.
        const char* const rows[][7] = {
            {"Action", "1", "2", "3", "4", "5", ""},
            {"Pencil sketch 1", "20", "100", "80", "160", "25", "0"},
            {"Store right image", "", "", "", "", "", "106"},
            {"Pencil sketch 5", "63", "211", "75", "30", "255", "24"},
            {"Retrieve stored image to left", "", "", "", "", "", "107"},
            {"Merge source and result images", "190", "0", "50", "", "", "13"},
        };
        // The table fills 6 rows; every later row gets empty cells.
        constexpr int kFilled = int(sizeof(rows) / sizeof(rows[0]));
        QStringList lines{QString::number(kScriptColumns), QString::number(kScriptRows)};
        for (int c = 0; c < kScriptColumns; ++c)
            for (int r = 0; r < kScriptRows; ++r) lines << (r < kFilled ? QString::fromLatin1(rows[r][c]) : QString());
        lines.removeLast();  // the memo has no line for the grid's last cell
        return lines;
    }();
    return memo;
}

void LoadDefaultScript(ScriptGrid& grid, const QStringList& memo) {
    // The grid is resized first; cells the memo does not reach keep whatever text they held.
    grid.setColCount(kScriptColumns);
    grid.setRowCount(kScriptRows);
    qsizetype k = 2;
    // A memo of 3 lines or fewer fills no cell.
    if (k >= memo.size() - 1) return;
    for (int c = 0; c < grid.ColCount(); ++c)
        for (int r = 0; r < grid.RowCount(); ++r) {
            grid.setCell(c, r, memo[k]);
            ++k;
            // The memo's last line is never copied: with the 351-line default, memo[2] to
            // memo[349] fill 348 cells.
            if (k == memo.size() - 1) return;
        }
}

}  // namespace tools
