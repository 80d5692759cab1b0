#include <gtest/gtest.h>

#include "conversion/history.h"

using conversion::History;

namespace {

QByteArray bytes(int n) { return QByteArray(n, 'x'); }

// Runs a sequence of operations: 'S' source snapshot, 'R' result snapshot, 'u' undo, 'r' redo.
// Snapshot names count up per kind (s0, s1, ... / r0, r1, ...); the last restore is returned.
History::Restore run(History& h, const std::string& ops) {
    int s = 0, r = 0;
    History::Restore last;
    for (char c : ops) {
        if (c == 'S') h.store(1, bytes(10), QStringLiteral("s%1").arg(s++));
        if (c == 'R') h.store(2, bytes(10), QStringLiteral("r%1").arg(r++));
        if (c == 'u') last = h.undo();
        if (c == 'r') last = h.redo();
    }
    return last;
}

}  // namespace

TEST(History, SequencesMoveThePositionAndTheTopsAsTheStepsDemand) {
    struct Case {
        const char* ops;
        int pos, sourceTop, resultTop;
        bool undo, redo;
        QString shown;  // name of the snapshot the last undo or redo restored
    };
    const Case cases[] = {
        // Start-up: two steps, nothing to undo.
        {"SR", 2, 0, 0, false, false, QString()},
        // Open a picture, convert, undo: the result goes back to the copy made when it opened.
        {"SRSRRu", 4, 1, 1, true, true, QStringLiteral("r1")},
        // Source, result, result: the first undo shows the first result; undo is then disabled.
        {"SRRu", 2, 0, 0, false, true, QStringLiteral("r0")},
        {"SRRuu", 2, 0, 0, false, true, QStringLiteral("r0")},
        // Undo then redo comes back to the newest step, and redo is disabled again.
        {"SRSRRur", 5, 1, 2, true, false, QStringLiteral("r2")},
        // After an undo a new step discards what redo would have restored.
        {"SRSRRuR", 5, 1, 2, true, false, QString()},
        // Undo of a source step restores the source snapshot before it, with its name.
        {"SRSRSu", 4, 1, 1, true, true, QStringLiteral("s1")},
        // Redo past the newest step does nothing.
        {"SRr", 2, 0, 0, false, false, QString()},
    };
    for (const Case& c : cases) {
        History h;
        const History::Restore r = run(h, c.ops);
        SCOPED_TRACE(c.ops);
        EXPECT_EQ(h.HistoryPos, c.pos);
        EXPECT_EQ(h.SourceSnapshotTop, c.sourceTop);
        EXPECT_EQ(h.ResultSnapshotTop, c.resultTop);
        EXPECT_EQ(h.UndoEnabled, c.undo);
        EXPECT_EQ(h.RedoEnabled, c.redo);
        if (!c.shown.isEmpty()) {
            ASSERT_NE(r.snapshot, nullptr);
            EXPECT_EQ(r.snapshot->name, c.shown);
        }
    }
}

TEST(History, TheStepAfterTheBoundDropsTheOldestForGood) {
    History h;
    h.store(1, bytes(10), QStringLiteral("first source"));
    for (int i = 0; i < History::kMaxSteps - 1; ++i) h.store(2, bytes(10), QString::number(i));
    ASSERT_EQ(h.HistoryPos, 510);
    h.store(2, bytes(10), QStringLiteral("newest"));
    EXPECT_EQ(h.HistoryPos, 510);
    // The oldest step was the only source snapshot: no source step is left to undo to.
    EXPECT_EQ(h.SourceSnapshotTop, -1);
    EXPECT_TRUE(h.SourceSnapshots.empty());
    EXPECT_EQ(h.HistoryKinds[1], 2);
    EXPECT_EQ(int(h.ResultSnapshots.size()), 510);
    EXPECT_EQ(h.ResultSnapshots.back().name, QStringLiteral("newest"));
    // Undo walks back through result steps only.
    const History::Restore r = h.undo();
    EXPECT_EQ(r.kind, 2);
    EXPECT_EQ(h.HistoryPos, 509);
}

TEST(History, TheByteCapDropsOldestStepsButKeepsTheNewestTwo) {
    History h(100);
    for (int i = 0; i < 6; ++i) h.store(i % 2 ? 2 : 1, bytes(30), QString::number(i));
    EXPECT_LE(h.bytes(), 100);
    EXPECT_EQ(h.HistoryPos, 3);
    EXPECT_EQ(h.ResultSnapshots.back().name, QStringLiteral("5"));
    EXPECT_EQ(h.SourceSnapshots.back().name, QStringLiteral("4"));
    // One snapshot larger than the cap still leaves the two newest steps.
    h.store(1, bytes(500), QStringLiteral("big"));
    EXPECT_EQ(h.HistoryPos, 2);
    EXPECT_EQ(h.SourceSnapshots.back().name, QStringLiteral("big"));
}
