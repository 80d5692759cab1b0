/*
 * Drives Timer1Timer through a host that counts its calls. It returns false and does nothing while
 * a stop is requested or a preview style is set. It returns true once it has run: after a
 * conversion, after an out-of-range style, or after refusing a run too large for memory. Each true
 * return disarms the timer, stores one snapshot and clears Busy.
 */
#include <gtest/gtest.h>

#include "conversion/dispatcher.h"
#include "toolkit/numbers.h"

using namespace toolkit;
using conversion::ConversionHost;
using conversion::Timer1Timer;

namespace {

// Counts timer disarms and snapshots, and keeps the last result label, so each test can see how
// often the dispatcher called the host.
struct CountingHost : ConversionHost {
    using ConversionHost::ConversionHost;
    int disarmed = 0, snapshots = 0;
    QString label;
    void disarmConversionTimer() override { ++disarmed; }
    void saveResultSnapshot() override { ++snapshots; }
    void setResultLabel(const QString& s) override { label = s; }
};

// Image1 and Image2 get different colours, so reading Image2 shows whether the result was rebuilt
// from the source (90, 60, 30) or left as it was (1, 2, 3).
void givePicture(HeadlessContext& h) {
    h.main.Image1 = Bitmap(12, 8, PixelFormat::pf24bit, Rgb{90, 60, 30});
    h.main.Image2 = Bitmap(12, 8, PixelFormat::pf24bit, Rgb{1, 2, 3});
}

}  // namespace

TEST(Dispatcher, WaitsForTheStopRequestAndThePreviewThenRunsOnce) {
    HeadlessContext h;
    givePicture(h);
    h.panel.StyleIndex = 14;
    CountingHost host(h.ctx);
    h.flags.AbortRequested = true;
    EXPECT_FALSE(Timer1Timer(h.ctx, host));
    h.flags.AbortRequested = false;
    h.panel.PreviewStyle = 5;
    EXPECT_FALSE(Timer1Timer(h.ctx, host));
    EXPECT_EQ(host.disarmed, 0);
    EXPECT_EQ(host.snapshots, 0);
    h.panel.PreviewStyle = 0;
    EXPECT_TRUE(Timer1Timer(h.ctx, host));
    EXPECT_EQ(host.disarmed, 1);
    EXPECT_EQ(host.snapshots, 1);
    EXPECT_EQ(host.label, "Frame, texture and text only   ");
    EXPECT_EQ(pixel24(h.main.Image2.scanLine(0), 0), (Rgb{90, 60, 30}));  // rebuilt from the source
    EXPECT_FALSE(h.main.Busy);
}

TEST(Dispatcher, AnOutOfRangeStyleConvertsNothingButStillStoresASnapshot) {
    // -1 and 31 lie just outside the accepted styles and 99 far outside. Each still clears Busy
    // and SilentRun and stores a snapshot, but Image2 keeps its old colour.
    for (int style : {-1, 31, 99}) {
        HeadlessContext h;
        givePicture(h);
        h.panel.StyleIndex = style;
        CountingHost host(h.ctx);
        host.SilentRun = true;
        h.main.Busy = true;
        EXPECT_TRUE(Timer1Timer(h.ctx, host));
        EXPECT_EQ(host.snapshots, 1);
        EXPECT_EQ(pixel24(h.main.Image2.scanLine(0), 0), (Rgb{1, 2, 3}));
        EXPECT_FALSE(h.main.Busy);
        EXPECT_FALSE(host.SilentRun);
    }
}

TEST(Dispatcher, ARunThatWouldNotFitIsRefusedWithTheMemoryMessageAndStopsABatch) {
    HeadlessContext h;
    // A 32767 x 1 strip fits the pixel limit, but a style that turns the picture would need a huge
    // bounding box for it.
    h.main.Image1 = Bitmap(32767, 1, PixelFormat::pf24bit, Rgb{90, 60, 30});
    h.main.Image2 = Bitmap(32767, 1, PixelFormat::pf24bit, Rgb{1, 2, 3});
    h.panel.StyleIndex = 0;  // Pencil sketch 1 turns the picture
    struct MessageHost : CountingHost {
        using CountingHost::CountingHost;
        QStringList messages;
        void showMessage(const QString& m) override { messages << m; }
    } host(h.ctx);
    host.SilentRun = true;
    h.main.Busy = true;
    EXPECT_TRUE(Timer1Timer(h.ctx, host));
    // The refusal shows exactly one message, the memory message, and sets BatchCancelled, so a
    // running batch stops.
    EXPECT_EQ(host.messages, QStringList{QString::fromUtf8(kNotEnoughMemoryMessage)});
    EXPECT_TRUE(h.flags.BatchCancelled);
    EXPECT_FALSE(h.main.Busy);
    EXPECT_FALSE(host.SilentRun);
    EXPECT_EQ(host.snapshots, 1);  // as after the run methods' own memory message
    EXPECT_EQ(pixel24(h.main.Image2.scanLine(0), 0), (Rgb{1, 2, 3}));  // nothing was made
}
