// Every style on the pictures whose shape made some of them take gigabytes: a strip of one row, one
// column, and a 30 : 1 panorama. Each run goes through the dispatcher as the silent conversion's does,
// is stopped after a short while (what a run takes, it takes at its start), and must stay within what
// the test allows for the picture. The address space is capped too, so a run that grows anyway fails
// to allocate instead of taking the machine's memory.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <sys/resource.h>

#include "../support/fixtures.h"
#include "../support/memory.h"
#include "assets/repository.h"
#include "conversion/dispatcher.h"
#include "conversion/silent.h"
#include "styles/registry.h"
#include "styles/start_state.h"
#include "toolkit/colour.h"
#include "toolkit/numbers.h"

using toolkit::Bitmap;

namespace {

constexpr qint64 MB = 1024 * 1024;

// Raises the stop request at the first pump after the time allowed, as a user's cancel would.
struct StoppingSink : toolkit::ProgressSink {
    toolkit::RunFlags* flags = nullptr;
    QElapsedTimer clock;
    int allowedMs = 0;
    void processMessages() override {
        if (clock.elapsed() > allowedMs) flags->AbortRequested = true;
    }
};

struct RecordingViews : toolkit::Views {
    QStringList messages;
    void showMessage(const QString& m) override { messages << m; }
};

struct RecordingHost : conversion::ConversionHost {
    using ConversionHost::ConversionHost;
    QStringList messages;
    void showMessage(const QString& m) override { messages << m; }
};

// The address space is capped for the test's duration and given back after it.
class AddressSpaceCap {
public:
    explicit AddressSpaceCap(qint64 bytes) {
        getrlimit(RLIMIT_AS, &saved_);
        rlimit capped = saved_;
        capped.rlim_cur = rlim_t(bytes);
        active_ = setrlimit(RLIMIT_AS, &capped) == 0;
    }
    ~AddressSpaceCap() {
        if (active_) setrlimit(RLIMIT_AS, &saved_);
    }

private:
    rlimit saved_{};
    bool active_ = false;
};

struct Outcome {
    qint64 peakGrowth = 0;  // bytes
    QStringList messages;
};

class WorkBounds : public ::testing::Test {
protected:
    void SetUp() override {
        if (fixtures::kSanitizedMemory) GTEST_SKIP() << "the sanitizers' own memory hides the runs'";
        if (!fixtures::resetPeakMemory()) GTEST_SKIP() << "the peak resident size cannot be measured here";
        // Every embedded picture decoded now, so no run is charged for the first use of one.
        for (const QString& name : assets::Repository::names()) repo.find(name.toStdString());
    }

    // The style's full run on `picture` through the dispatcher, stopped after a tenth of a second.
    Outcome run(int style, const Bitmap& picture) {
        toolkit::PanelState panel;
        toolkit::MainState main;
        toolkit::RunFlags flags;
        StoppingSink sink;
        sink.flags = &flags;
        sink.allowedMs = 100;
        RecordingViews views;
        toolkit::StyleContext ctx(panel, main, flags, repo, sink, views);
        styles::PrepareStartState(ctx);
        main.Image1.assign(picture);
        main.Image2.assign(picture);
        main.SourceWidth = main.ResultWidth = picture.width();
        main.SourceHeight = main.ResultHeight = picture.height();
        toolkit::ComputeMeanColour(ctx, main.Image1);
        styles::MakeStyleCurrent(panel, flags, style);
        flags.AbortRequested = false;
        RecordingHost host(ctx);
        host.SilentRun = true;

        fixtures::resetPeakMemory();
        const qint64 before = fixtures::statusKb("VmRSS");
        {
            AddressSpaceCap cap(fixtures::statusKb("VmSize") * 1024 + 4096 * MB);
            sink.clock.start();
            conversion::Timer1Timer(ctx, host);
        }
        Outcome o;
        o.peakGrowth = (fixtures::statusKb("VmHWM") - before) * 1024;
        o.messages = host.messages + views.messages;
        return o;
    }

    // Every style on the picture within `allowed` bytes more than the test held before; the turned
    // styles refuse it with the memory message.
    void everyStyle(const Bitmap& picture, qint64 allowed, bool turnedRefuse) {
        const QString memory = QString::fromUtf8(toolkit::kNotEnoughMemoryMessage);
        for (const styles::StyleRow& row : styles::StyleRegistry()) {
            const Outcome o = run(row.index, picture);
            EXPECT_LT(o.peakGrowth, allowed) << row.name << ": " << o.peakGrowth / MB << " MB";
            if (turnedRefuse && row.largestPicture) {
                EXPECT_EQ(o.messages, QStringList{memory}) << row.name;
            }
        }
    }

    assets::Repository repo;
};

Bitmap photoLike(int w, int h) { return Bitmap::fromImage(fixtures::photoLike(w, h)); }

}  // namespace

TEST_F(WorkBounds, OneRowThroughEveryStyle) { everyStyle(photoLike(32767, 1), 64 * MB, true); }

TEST_F(WorkBounds, OneColumnThroughEveryStyle) { everyStyle(photoLike(1, 32767), 64 * MB, true); }

TEST_F(WorkBounds, APanoramaOfThirtyToOneThroughEveryStyle) {
    // 90 MB a picture; the styles work on a few copies of it.
    everyStyle(photoLike(30000, 1000), 720 * MB, true);
}

TEST(WorkBoundsSilentRun, ARefusedRunEndsWithTheMemoryMessageAndWritesNothing) {
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("strip.png"));
    const QString output = dir.filePath(QStringLiteral("out.jpg"));
    fixtures::write(input, fixtures::encode(fixtures::photoLike(32767, 1), "png"));
    assets::Repository repo;
    QString errorText;
    QTextStream errors(&errorText);
    EXPECT_EQ(conversion::RunSilent({QStringLiteral("-silent"), input, output, QStringLiteral("1")}, repo, errors), 4);
    errors.flush();
    EXPECT_TRUE(errorText.contains(QString::fromUtf8(toolkit::kNotEnoughMemoryMessage))) << errorText.toStdString();
    EXPECT_FALSE(QFile::exists(output));
}
