// The process's one pool of worker threads, for work whose pieces are independent.
//
// Work is cut into chunks whose bounds depend only on the range and the grain, never on the number
// of threads, and each chunk writes only its own part of the output; so a run gives the same bytes
// with one thread as with eight. Bodies must not pump events, touch windows or draw from the
// process-wide random generator (its sequence is the style's output): draw first, then split.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace toolkit {

// Threads a parallel loop uses, the calling thread included (at least 1). By default the machine's
// core count (the processors the process may run on when it first asks), or ARTEMOR_THREADS when
// that is set to a positive number.
int ThreadCount();
// Changes the count for the rest of the process (tests compare 1 with 8); 0 restores the default.
void SetThreadCount(int threads);

// Runs body(begin, end) for consecutive chunks [begin, end) of [first, last), each `grain` long
// (the last one shorter), on the pool and the calling thread, and returns when all have run.
// A call from inside a body runs its chunks on the calling thread. The first exception a body
// throws is rethrown here after every started chunk has finished; chunks not yet started are skipped.
void ParallelFor(int first, int last, int grain, const std::function<void(int begin, int end)>& body);

// The same, with `aside()` run once on the calling thread while the pool's threads start on the
// chunks, and the calling thread joining them when it is done (with one thread: aside, then the
// chunks). For serial work that neither reads what the chunks write nor writes what they read. The
// chunks' first exception is rethrown, else the one aside threw, once both are over.
void ParallelForBeside(int first, int last, int grain, const std::function<void(int begin, int end)>& body,
                       const std::function<void()>& aside);

// A grain that gives each thread a few chunks of a `count`-long range, at least `minimum` long.
// It depends only on the range, so chunk bounds stay the same for every thread count.
int GrainFor(int count, int minimum = 16);

// For tests of where a loop's chunks meet: while on, GrainFor and RowGrain (row_access.h) give
// FineGrainFor(count) instead, whatever the minimum asked for. Those minimums are a matter of speed
// only: a loop gives the same bytes however its range is cut. On the small pictures tests use, the
// usual grain makes one chunk of most loops, and their chunk ends would never be run.
void SetFineGrain(bool on);
bool FineGrain();
// The largest divisor of count - 1 that is at most a third of it (1 when count - 1 is prime): at
// least three chunks of that length and a last one of a single item.
int FineGrainFor(int count);

// For tests of how the pool's idle threads look for work: the clock they read while they look
// (nullptr restores the steady clock), how many of them sleep and look now, how many sleepers loops
// have woken so far, and how many threads the pool has started (it grows to the most helpers a loop
// has wanted, and keeps them).
using LookClock = std::chrono::steady_clock::time_point (*)();
void SetLookClock(LookClock clock);
int PoolThreadsAsleep();
int PoolThreadsLooking();
int64_t PoolThreadsWoken();
int PoolThreads();
// Forgets what the pool learnt of the kinds of loop it ran (how long they take, how many threads
// they keep busy, the serial work after them), so that a test's loops are new to it. Only while no
// loop runs.
void ForgetLoopKinds();

}  // namespace toolkit
