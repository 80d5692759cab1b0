#include "toolkit/parallel.h"
#include "toolkit/row_access.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace toolkit {
namespace {

struct ThreadCountGuard {
    ~ThreadCountGuard() { SetThreadCount(0); }
};

std::set<std::pair<int, int>> ChunksWith(int threads, int first, int last, int grain) {
    SetThreadCount(threads);
    std::mutex m;
    std::set<std::pair<int, int>> chunks;
    ParallelFor(first, last, grain, [&](int b, int e) {
        std::lock_guard<std::mutex> lock(m);
        EXPECT_TRUE(chunks.emplace(b, e).second);
    });
    return chunks;
}

TEST(ParallelFor, ChunkBoundsDependOnlyOnTheRangeAndCoverItOnce) {
    ThreadCountGuard guard;
    struct Case { int first, last, grain; };
    for (const Case c : {Case{0, 1000, 7}, Case{-5, 3, 100}, Case{10, 11, 1}, Case{0, 64, 64}}) {
        const auto one = ChunksWith(1, c.first, c.last, c.grain);
        EXPECT_EQ(one, ChunksWith(8, c.first, c.last, c.grain));
        int expect = c.first;
        for (const auto& [b, e] : one) {
            EXPECT_EQ(b, expect);
            EXPECT_LE(e - b, c.grain);
            expect = e;
        }
        EXPECT_EQ(expect, c.last);
    }
    EXPECT_TRUE(ChunksWith(8, 5, 5, 3).empty());
}

TEST(ParallelFor, NestedLoopsAndErrorsComeBackToTheCaller) {
    ThreadCountGuard guard;
    SetThreadCount(4);
    std::vector<int> cells(64 * 64, 0);
    ParallelFor(0, 64, 1, [&](int rb, int re) {
        for (int r = rb; r < re; ++r)
            ParallelFor(0, 64, 8, [&](int cb, int ce) {
                for (int c = cb; c < ce; ++c) cells[size_t(r * 64 + c)] += 1;
            });
    });
    for (int v : cells) ASSERT_EQ(v, 1);

    EXPECT_THROW(ParallelFor(0, 100, 1,
                             [](int b, int) {
                                 if (b == 37) throw std::runtime_error("chunk 37");
                             }),
                 std::runtime_error);
    // The pool is still usable afterwards.
    EXPECT_EQ(ChunksWith(4, 0, 10, 3).size(), 4u);
}

TEST(ParallelFor, CallersOnSeveralThreadsShareThePool) {
    // Some styles lay one batch from a thread of their own while the calling thread plans the next;
    // loops that follow each other closely, from both threads at once, must each run every chunk once.
    ThreadCountGuard guard;
    SetThreadCount(8);
    auto caller = [](int seed, long long& total) {
        for (int round = 0; round < 300; ++round) {
            std::vector<int> hits(size_t(50 + round % 7), 0);
            ParallelFor(0, int(hits.size()), 1 + round % 5, [&](int b, int e) {
                for (int i = b; i < e; ++i) hits[size_t(i)] += seed;
            });
            for (int h : hits) total += h;
        }
    };
    long long a = 0, b = 0;
    std::thread other(caller, 3, std::ref(b));
    caller(1, a);
    other.join();
    long long cells = 0;
    for (int round = 0; round < 300; ++round) cells += 50 + round % 7;
    EXPECT_EQ(a, cells);
    EXPECT_EQ(b, 3 * cells);
}

// Waits, within a generous bound, until `done()`; says whether it came.
template <class Done>
bool WaitUntil(Done done) {
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5); !done();) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Keeps this thread's core busy for `length`: work, as the pool counts it (a thread asleep does no
// work, as one taken off its core does none).
void Spin(std::chrono::microseconds length) {
    for (const auto end = std::chrono::steady_clock::now() + length; std::chrono::steady_clock::now() < end;) {
    }
}

// Runs `chunks` chunks that each wait until all have started, then work for a while: they start
// together only when every helper the loop wants joins it. Returns how many did. (Loops this long
// are worth waking every sleeper for; the pool learns that from the first.)
int ChunksTogether(int chunks) {
    using Clock = std::chrono::steady_clock;
    std::atomic<int> started{0}, together{0};
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    ParallelFor(0, chunks, 1, [&](int, int) {
        ++started;
        while (started.load() < chunks && Clock::now() < deadline) std::this_thread::yield();
        if (started.load() == chunks) ++together;
        Spin(std::chrono::milliseconds(20));
    });
    return together.load();
}

TEST(ParallelFor, ALoopGetsAsManyThreadsAsItHasChunksWhetherThePoolLooksOrSleeps) {
    // A sleeping thread left unwoken shows as a chunk that started too late. Some loops come right
    // after the last one, while the pool's threads still look; some after a pause long enough for
    // them all to sleep. Loops that want fewer threads than sleep leave some asleep, and the loop
    // after them must still find enough.
    ThreadCountGuard guard;
    SetThreadCount(8);
    struct Step { bool pauseFirst; int chunks; };
    for (const Step step : {Step{true, 2}, Step{false, 3}, Step{false, 8}, Step{true, 8}, Step{false, 8},
                            Step{true, 5}, Step{false, 1}, Step{false, 8}, Step{true, 1}, Step{false, 2}}) {
        if (step.pauseFirst) std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(ChunksTogether(step.chunks), step.chunks) << step.chunks << " chunks" << (step.pauseFirst ? " after a pause" : "");
    }
}

// The clock the pool's idle threads read in the test below: held still, and moved on only by the
// test, which counts the threads that have read it since it last moved.
std::atomic<std::chrono::steady_clock::rep> g_heldClock{0};
std::atomic<int> g_heldReaders{0};
std::chrono::steady_clock::time_point HeldClock() {
    thread_local std::chrono::steady_clock::rep seen = 0;
    const std::chrono::steady_clock::rep now = g_heldClock.load();
    if (seen != now) {
        seen = now;
        ++g_heldReaders;
    }
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(now));
}

TEST(ParallelFor, AfterALoopAsManyThreadsAsItKeptBusyWatchOnAndOnesTakenOffTheirCoresSleep) {
    // On a held clock a look never runs out. After a loop its helpers look briefly for the next; once
    // the clock has moved past the longest brief look (in steps a thread keeping its core shows
    // between two readings), as many watch on as the loop kept busy besides the caller, at least one,
    // and the others sleep. Those left sleep at once after a long step, which a thread taken off its
    // core shows. The loops are of kinds the pool has not seen before, so no thread naps after them.
    ThreadCountGuard guard;
    SetThreadCount(8);
    using Clock = std::chrono::steady_clock;
    // The pool's threads are started first (a loop that starts them waits long for the last ones,
    // and keeps fewer busy), and those that earlier loops left looking or napping finish on the
    // steady clock.
    ASSERT_EQ(ChunksTogether(8), 8);
    ASSERT_TRUE(WaitUntil([] { return PoolThreadsAsleep() == PoolThreads(); }));
    ForgetLoopKinds();
    g_heldClock = Clock::now().time_since_epoch().count();
    SetLookClock(&HeldClock);
    struct ClockGuard {
        ~ClockGuard() { SetLookClock(nullptr); }
    } clockGuard;
    // Moves the clock on, and waits until `readers` threads have read it.
    auto advance = [](std::chrono::microseconds step, int readers) {
        g_heldReaders = 0;
        g_heldClock += std::chrono::duration_cast<Clock::duration>(step).count();
        EXPECT_TRUE(WaitUntil([&] { return g_heldReaders.load() >= readers; }))
            << g_heldReaders.load() << " of " << readers << " threads read the clock";
    };
    // Two steps of 100 us reach the longest brief look. Every thread reads the first before the
    // second comes, so none sees a step it would take for one off its core.
    auto pastTheBriefLooks = [&](int stay) {
        advance(std::chrono::microseconds(100), 7);
        advance(std::chrono::microseconds(100), stay);
        EXPECT_TRUE(WaitUntil([&] { return PoolThreadsLooking() <= stay; }));
        EXPECT_EQ(PoolThreadsLooking(), stay);
    };
    // Eight chunks that start together and take as long: every thread kept busy (the chunks are long
    // beside the wake-ups that bring their threads). Every helper joined, so each starts its next
    // look on the held clock, and each watches on.
    std::atomic<int> started{0};
    auto deadline = Clock::now() + std::chrono::seconds(5);
    ParallelFor(0, 8, 1, [&](int, int) {
        ++started;
        while (started.load() < 8 && Clock::now() < deadline) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
    });
    ASSERT_EQ(started.load(), 8);
    EXPECT_TRUE(WaitUntil([] { return PoolThreadsLooking() == 7; })) << PoolThreadsLooking();
    pastTheBriefLooks(7);
    advance(std::chrono::microseconds(300), 0);
    EXPECT_TRUE(WaitUntil([] { return PoolThreadsLooking() == 0; }));
    // Eight that start together, then one goes on long after the others are over: little more than
    // one thread kept busy. One helper watches on, through a short step even after one it did not read.
    started = 0;
    deadline = Clock::now() + std::chrono::seconds(5);
    ParallelFor(0, 8, 1, [&](int b, int) {
        ++started;
        while (started.load() < 8 && Clock::now() < deadline) std::this_thread::yield();
        if (b == 0) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    });
    ASSERT_EQ(started.load(), 8);
    EXPECT_TRUE(WaitUntil([] { return PoolThreadsLooking() == 7; })) << PoolThreadsLooking();
    pastTheBriefLooks(1);
    advance(std::chrono::microseconds(40), 1);
    EXPECT_EQ(PoolThreadsLooking(), 1);
    advance(std::chrono::microseconds(300), 0);
    EXPECT_TRUE(WaitUntil([] { return PoolThreadsLooking() == 0; }));
    EXPECT_TRUE(WaitUntil([] { return PoolThreadsAsleep() == PoolThreads(); })) << PoolThreadsAsleep();
    // Woken, they all join the next loop (and look on the steady clock after it).
    SetLookClock(nullptr);
    EXPECT_EQ(ChunksTogether(8), 8);
}

double ProcessSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Runs `work` once and returns the processor time the process took meanwhile, per second of wall.
template <class Work>
double CoresBusy(Work work) {
    const auto wallStart = std::chrono::steady_clock::now();
    const double start = ProcessSeconds();
    work();
    const double used = ProcessSeconds() - start;
    return used / std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
}

TEST(ParallelFor, IdleThreadsCostLittleProcessorTimeBetweenLoops) {
    // Two ways loops come. Milliseconds apart, the caller sleeping in between: one idle thread may
    // watch for a millisecond and the others look briefly, so the process takes at most half a core;
    // seven threads that each looked for a millisecond would take more than one. One after another,
    // each too short to wake a thread for, with the caller busy on its own for a moment in between:
    // the caller and the thread watching run them, as on two cores, where every idle thread looking
    // would keep all eight busy. A loaded machine only gives less.
    ThreadCountGuard guard;
    SetThreadCount(8);
    std::atomic<int> ran{0};
    const double apart = CoresBusy([&] {
        for (int round = 0; round < 40; ++round) {
            ParallelFor(0, 8, 1, [&](int, int) { ++ran; });
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    EXPECT_EQ(ran.load(), 40 * 8);
    EXPECT_LT(apart, 0.7) << "cores busy";
    ran = 0;
    const double close = CoresBusy([&] {
        for (int round = 0; round < 2000; ++round) {
            ParallelFor(0, 16, 1, [&](int, int) { ++ran; });
            Spin(std::chrono::microseconds(100));
        }
    });
    EXPECT_EQ(ran.load(), 2000 * 16);
    EXPECT_LT(close, 3.0) << "cores busy";
}

TEST(ParallelFor, ShortLoopsOfAKindWakeOneSleeperAtMostAndALongerOneWakesThemAll) {
    // One body type, three kinds of loop, each after a pause that puts every idle thread to sleep.
    // Loops whose chunks take nothing are not worth a wake-up: the caller runs them, with the one
    // thread at most that it wakes to watch for the loops after it, and the others sleep on. The
    // first of them with long chunks was expected to be as short: it wakes
    // sleepers once it outlasts that, and some of them come. Having seen one, the next wakes every
    // sleeper it has chunks for at once: its chunks, which wait until all have started, all start
    // together.
    ThreadCountGuard guard;
    SetThreadCount(8);
    using Clock = std::chrono::steady_clock;
    enum class Chunks { Empty, FirstHeldUp, Long, LongTogether } kind = Chunks::Empty;
    std::mutex m;
    std::set<std::thread::id> ranOn;
    std::atomic<int> started{0}, together{0};
    int64_t woken = 0;
    Clock::duration took{};
    ForgetLoopKinds();
    auto run = [&] {
        ranOn.clear();
        started = 0, together = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(WaitUntil([] { return PoolThreadsAsleep() == PoolThreads(); }));
        woken = PoolThreadsWoken();
        const auto start = Clock::now();
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        ParallelFor(0, 8, 1, [&](int begin, int) {
            {
                std::lock_guard<std::mutex> lock(m);
                ranOn.insert(std::this_thread::get_id());
            }
            if (kind == Chunks::Empty) return;
            if (kind == Chunks::FirstHeldUp) {
                if (begin == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                return;
            }
            ++started;
            while (kind == Chunks::LongTogether && started.load() < 8 && Clock::now() < deadline)
                std::this_thread::yield();
            if (started.load() == 8) ++together;
            Spin(std::chrono::milliseconds(20));
        });
        woken = PoolThreadsWoken() - woken;
        took = Clock::now() - start;
    };
    // The pool learns what these loops take; on a loaded machine the first few may take long, and
    // what it learnt from them fades over the next.
    for (int loop = 0; loop < 8; ++loop) run();
    ASSERT_GE(PoolThreads(), 7);
    // Loops that lasted (the caller taken off its core for long) wake more, and so may some whose
    // chunks a loaded machine slowed down; one that woke every sleeper it has chunks for would wake
    // two at once each time.
    int quick = 0, wokeOneAtMost = 0;
    auto runQuick = [&](int loops) {
        quick = 0, wokeOneAtMost = 0;
        for (int loop = 0; loop < loops; ++loop) {
            run();
            if (took >= std::chrono::microseconds(200)) continue;
            ++quick;
            wokeOneAtMost += woken <= 1;
            EXPECT_LE(ranOn.size(), 3u);
        }
    };
    runQuick(8);
    EXPECT_GE(3 * wokeOneAtMost, quick) << quick << " quick loops";
    // One chunk held up (as a thread taken off its core is) says nothing of the work of the others:
    // the short loops after it still wake one at most, where taking its time for work would have
    // them wake more for several loops.
    kind = Chunks::FirstHeldUp;
    run();
    kind = Chunks::Empty;
    runQuick(3);
    if (quick > 0) {
        EXPECT_GE(wokeOneAtMost, 1) << quick << " quick loops after the held-up one";
    }
    kind = Chunks::Long;
    run();
    EXPECT_GE(ranOn.size(), 3u);
    kind = Chunks::LongTogether;
    run();
    EXPECT_EQ(together.load(), 8);
}

TEST(ParallelFor, ThreadsKeptWarmNapThroughTheSerialWorkBetweenLoops) {
    // Loops that keep all eight threads busy for a while, each after the caller's own work, about as
    // long each time. Looking through that work would keep all eight cores busy; the threads kept
    // warm nap through most of it, and the process takes little more than the caller's core then.
    // (How many threads each loop finds depends on the machine's load; other tests see to that.)
    ThreadCountGuard guard;
    SetThreadCount(8);
    std::atomic<int> ran{0};
    const double cores = CoresBusy([&] {
        for (int loop = 0; loop < 300; ++loop) {
            Spin(std::chrono::microseconds(800));
            ParallelFor(0, 8, 1, [&](int, int) {
                ++ran;
                Spin(std::chrono::microseconds(100));
            });
        }
    });
    EXPECT_EQ(ran.load(), 300 * 8);
    EXPECT_LT(cores, 5.0) << "cores busy";
}

TEST(ParallelFor, CutFineEveryRangeHasSeveralChunksAndALastOneOfOneItem) {
    // Whatever minimum a loop asks for: prime and composite lengths less one, and the shortest ranges.
    struct FineGrainGuard {
        FineGrainGuard() { SetFineGrain(true); }
        ~FineGrainGuard() { SetFineGrain(false); }
    } fine;
    for (const int count : {120, 118, 24, 23, 37, 4, 3, 2, 1}) {
        for (const int grain : {GrainFor(count, 64), RowGrain(count, 8, 32), RowGrain(count, 100000, 1)}) {
            const int chunks = (count + grain - 1) / grain;
            EXPECT_EQ((count - 1) % grain, 0) << count;
            if (count >= 4) {
                EXPECT_GE(chunks, 4) << count;
            }
            EXPECT_EQ(count, chunks == 1 ? grain : (chunks - 1) * grain + 1) << count;
        }
    }
    SetFineGrain(false);
    EXPECT_EQ(GrainFor(120, 64), 64);
    EXPECT_EQ(RowGrain(120, 160), 410);
}

TEST(ParallelForBeside, AsideRunsOnceOnTheCallerWhileEveryChunkRunsOnce) {
    ThreadCountGuard guard;
    for (const int threads : {1, 8}) {
        SetThreadCount(threads);
        for (const int last : {0, 1, 200}) {
            std::vector<int> hits(size_t(last), 0);
            int asides = 0;
            std::thread::id asideThread;
            ParallelForBeside(
                0, last, 3,
                [&](int b, int e) {
                    for (int i = b; i < e; ++i) ++hits[size_t(i)];
                },
                [&] {
                    ++asides;
                    asideThread = std::this_thread::get_id();
                    // Loops of its own run too, on the pool or here.
                    std::vector<int> inner(100, 0);
                    ParallelFor(0, 100, 7, [&](int b, int e) {
                        for (int i = b; i < e; ++i) ++inner[size_t(i)];
                    });
                    for (int v : inner) ASSERT_EQ(v, 1);
                });
            EXPECT_EQ(asides, 1) << threads << " threads, " << last;
            EXPECT_EQ(asideThread, std::this_thread::get_id());
            for (int v : hits) ASSERT_EQ(v, 1) << threads << " threads, " << last;
        }
    }
}

TEST(ParallelForBeside, ErrorsComeBackAfterBothAreOverTheChunksFirst) {
    ThreadCountGuard guard;
    for (const int threads : {1, 8}) {
        SetThreadCount(threads);
        std::atomic<int> ran{0};
        try {
            ParallelForBeside(
                0, 64, 1, [&](int, int) { ++ran; }, [] { throw std::logic_error("aside"); });
            ADD_FAILURE() << "no error";
        } catch (const std::logic_error&) {
        }
        EXPECT_EQ(ran.load(), 64) << threads << " threads";
        EXPECT_THROW(ParallelForBeside(
                         0, 64, 1,
                         [](int b, int) {
                             if (b == 5) throw std::runtime_error("chunk");
                         },
                         [] { throw std::logic_error("aside"); }),
                     std::runtime_error);
    }
}

}  // namespace
}  // namespace toolkit
