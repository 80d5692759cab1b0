// The undo history of the two pictures, as a model with no window: one linear list of steps, each the
// JPEG snapshot of the source or of the result taken after a change. The main window encodes and
// decodes the snapshots and shows the pictures; this class keeps the positions, the snapshots with
// their names and the undo and redo availability.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <vector>

namespace conversion {

class History {
public:
    static constexpr int kMaxSteps = 510;
    // Besides the step bound, the snapshots together may hold at most this many bytes: a history of
    // large pictures would otherwise exhaust memory. The oldest steps go first, as with the bound.
    static constexpr qint64 kDefaultByteCap = 1024LL * 1024 * 1024;

    struct Snapshot {
        QByteArray jpeg;
        QString name;  // PictureName of a source snapshot, the style name of a result snapshot
    };

    explicit History(qint64 byteCap = kDefaultByteCap) : byteCap_(byteCap) {}

    // 1 = source snapshot, 2 = result snapshot, 0 = no step; position 0 never holds a step.
    std::array<int, 512> HistoryKinds{};
    int HistoryPos = 0;
    std::vector<Snapshot> SourceSnapshots;
    std::vector<Snapshot> ResultSnapshots;
    int SourceSnapshotTop = -1;
    int ResultSnapshotTop = -1;
    bool UndoEnabled = false;
    bool RedoEnabled = false;

    // Back to no steps at all.
    void reset();
    // Stores a snapshot of `kind` as the new step after the current one; the steps redo could reach
    // are discarded first.
    void store(int kind, QByteArray jpeg, QString name);
    // Drops the oldest step.
    void CleanHistory();

    // What undo or redo shows: the kind (0 = nothing) and the snapshot to decode.
    struct Restore {
        int kind = 0;
        const Snapshot* snapshot = nullptr;
    };
    Restore undo();
    Restore redo();

    qint64 bytes() const { return bytes_; }
    qint64 byteCap() const { return byteCap_; }
    void setByteCap(qint64 cap) { byteCap_ = cap; }

private:
    std::vector<Snapshot>& list(int kind) { return kind == 1 ? SourceSnapshots : ResultSnapshots; }
    int& top(int kind) { return kind == 1 ? SourceSnapshotTop : ResultSnapshotTop; }
    const Snapshot* at(int kind, int index) const;

    qint64 byteCap_;
    qint64 bytes_ = 0;
};

}  // namespace conversion
