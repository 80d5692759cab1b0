/*
 * Keeps a linear list of steps in HistoryKinds. Positions 1..HistoryPos are reachable by undo, and
 * the nonzero entries above HistoryPos are reachable by redo. Two snapshot stacks have tops that
 * move with the position. store drops the redo steps, appends one, then trims the oldest steps by
 * count and by byte total. undo and redo move the position and return a pointer into a stack,
 * which a later store can invalidate by resizing it.
 */
#include "conversion/history.h"

namespace conversion {

void History::reset() {
    HistoryKinds.fill(0);
    HistoryPos = 0;
    SourceSnapshots.clear();
    ResultSnapshots.clear();
    SourceSnapshotTop = ResultSnapshotTop = -1;
    UndoEnabled = RedoEnabled = false;
    bytes_ = 0;
}

const History::Snapshot* History::at(int kind, int index) const {
    const std::vector<Snapshot>& l = kind == 1 ? SourceSnapshots : ResultSnapshots;
    return index >= 0 && index < int(l.size()) ? &l[size_t(index)] : nullptr;
}

void History::store(int kind, QByteArray jpeg, QString name) {
    if (kind != 1 && kind != 2) return;
    // The steps above the current one can no longer be reached.
    for (int p = HistoryPos + 1; p < int(HistoryKinds.size()); ++p) HistoryKinds[size_t(p)] = 0;
    for (int k = 1; k <= 2; ++k) {
        std::vector<Snapshot>& l = list(k);
        while (int(l.size()) > top(k) + 1) {
            bytes_ -= l.back().jpeg.size();
            l.pop_back();
        }
    }
    RedoEnabled = false;

    // The count bound keeps HistoryPos at most 510, so HistoryKinds[HistoryPos + 1] stays inside
    // the 512 entries.
    if (HistoryPos >= kMaxSteps) CleanHistory();

    ++HistoryPos;
    int& t = top(kind);
    ++t;
    HistoryKinds[size_t(HistoryPos)] = kind;
    bytes_ += jpeg.size();
    std::vector<Snapshot>& l = list(kind);
    l.resize(size_t(t) + 1);
    l[size_t(t)] = Snapshot{std::move(jpeg), std::move(name)};

    // The byte cap drops the oldest steps, keeping at least the two newest.
    while (bytes_ > byteCap_ && HistoryPos > 2) CleanHistory();

    if (HistoryPos > 2) UndoEnabled = true;
}

void History::CleanHistory() {
    // The oldest step is position 1. Its kind decides which stack loses its front snapshot, and
    // the later kinds shift down one place.
    const int k = HistoryKinds[1];
    if (k != 1 && k != 2) return;
    for (int p = 1; p < HistoryPos; ++p) HistoryKinds[size_t(p)] = HistoryKinds[size_t(p) + 1];
    HistoryKinds[size_t(HistoryPos)] = 0;
    std::vector<Snapshot>& l = list(k);
    if (!l.empty()) {
        bytes_ -= l.front().jpeg.size();
        l.erase(l.begin());
    }
    --top(k);
    --HistoryPos;
}

History::Restore History::undo() {
    Restore r;
    const int k = HistoryKinds[size_t(HistoryPos)];
    if (k == 1 || k == 2) {
        int& t = top(k);
        // Undo restores the previous snapshot of the same picture. For kinds [_, 1, 2, 2] at
        // position 3, the position becomes 2 and result snapshot 0 is returned. At top 0 the
        // position stays and snapshot 0 is returned again.
        if (t > 0) {
            --HistoryPos;
            --t;
        }
        r.kind = k;
        r.snapshot = at(k, t);
        if (!r.snapshot) r.kind = 0;
    }
    if (HistoryPos <= 2) UndoEnabled = false;
    if (HistoryKinds[size_t(HistoryPos)] != 0) RedoEnabled = true;
    return r;
}

History::Restore History::redo() {
    Restore r;
    // Redo needs a nonzero kind just above the position, which store clears and undo leaves in
    // place.
    if (HistoryPos + 1 >= int(HistoryKinds.size()) || HistoryKinds[size_t(HistoryPos) + 1] == 0) {
        RedoEnabled = false;
        return r;
    }
    ++HistoryPos;
    const int k = HistoryKinds[size_t(HistoryPos)];
    int& t = top(k);
    ++t;
    r.kind = k;
    r.snapshot = at(k, t);
    if (!r.snapshot) r.kind = 0;
    if (HistoryPos > 1) UndoEnabled = true;
    if (HistoryPos + 1 >= int(HistoryKinds.size()) || HistoryKinds[size_t(HistoryPos) + 1] == 0) RedoEnabled = false;
    return r;
}

}  // namespace conversion
