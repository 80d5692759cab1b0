#include "toolkit/parallel.h"
#include "toolkit/row_access.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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

TEST(ParallelFor, ALoopGetsAsManyThreadsAsItHasChunksWhetherThePoolLooksOrSleeps) {
    // Each chunk waits until all of the loop's chunks have started, so they all finish together only
    // when every helper the loop wants joins it; a sleeping thread left unwoken shows as a chunk that
    // started too late. Some loops come right after the last one, while the pool's threads still
    // look; some after a pause long enough for them all to sleep. Loops that want fewer threads than
    // sleep leave some asleep, and the loop after them must still find enough.
    ThreadCountGuard guard;
    SetThreadCount(8);
    using Clock = std::chrono::steady_clock;
    struct Step { bool pauseFirst; int chunks; };
    for (const Step step : {Step{true, 2}, Step{false, 3}, Step{false, 8}, Step{true, 8}, Step{false, 8},
                            Step{true, 5}, Step{false, 1}, Step{false, 8}, Step{true, 1}, Step{false, 2}}) {
        if (step.pauseFirst) std::this_thread::sleep_for(std::chrono::milliseconds(30));
        std::atomic<int> started{0}, together{0};
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        ParallelFor(0, step.chunks, 1, [&](int, int) {
            ++started;
            while (started.load() < step.chunks && Clock::now() < deadline) std::this_thread::yield();
            if (started.load() == step.chunks) ++together;
        });
        EXPECT_EQ(together.load(), step.chunks) << step.chunks << " chunks" << (step.pauseFirst ? " after a pause" : "");
    }
}

// The clock the pool's idle threads read in the test below: held still, and moved on only by the test.
std::atomic<std::chrono::steady_clock::rep> g_heldClock{0};
std::chrono::steady_clock::time_point HeldClock() {
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(g_heldClock.load()));
}

TEST(ParallelFor, AnIdleThreadTakenOffItsCoreStopsLookingAndSleeps) {
    // On a held clock the threads' look never runs out. A short step between two readings is what a
    // thread keeping its core shows, and they go on looking; a long one is what a thread taken off
    // its core shows, and they sleep at once, long before their look would have run out.
    ThreadCountGuard guard;
    SetThreadCount(8);
    using Clock = std::chrono::steady_clock;
    g_heldClock = Clock::now().time_since_epoch().count();
    SetLookClock(&HeldClock);
    struct ClockGuard {
        ~ClockGuard() { SetLookClock(nullptr); }
    } clockGuard;
    // Every helper joins this loop, so each starts its next look on the held clock.
    std::atomic<int> started{0};
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    ParallelFor(0, 8, 1, [&](int, int) {
        ++started;
        while (started.load() < 8 && Clock::now() < deadline) std::this_thread::yield();
    });
    ASSERT_EQ(started.load(), 8);
    auto advance = [](std::chrono::microseconds step) {
        g_heldClock += std::chrono::duration_cast<Clock::duration>(step).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // time for every thread to read it
    };
    // The pool keeps every thread an earlier loop wanted, and the loop woke those it left out too: all
    // of them look on the held clock, though on a loaded machine a woken one may take a while to run.
    const int pool = PoolThreads();
    ASSERT_GE(pool, 7);
    auto asleepComesTo = [](int n) {
        for (const auto end = Clock::now() + std::chrono::seconds(10); PoolThreadsAsleep() != n && Clock::now() < end;)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return PoolThreadsAsleep();
    };
    advance(std::chrono::microseconds(0));
    EXPECT_EQ(asleepComesTo(0), 0);
    advance(std::chrono::microseconds(100));
    EXPECT_EQ(PoolThreadsAsleep(), 0);
    advance(std::chrono::microseconds(300));
    EXPECT_EQ(asleepComesTo(pool), pool);
    // Woken, they all join the next loop.
    EXPECT_EQ(ChunksWith(8, 0, 8, 1).size(), 8u);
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
            if (count >= 4) EXPECT_GE(chunks, 4) << count;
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
