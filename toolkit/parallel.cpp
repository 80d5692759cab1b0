#include "toolkit/parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "toolkit/vector_state.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#if defined(__linux__)
#include <sched.h>
#endif

namespace toolkit {

namespace {

int DefaultThreadCount() {
    if (const char* env = std::getenv("ARTEMOR_THREADS")) {
        const int n = std::atoi(env);
        if (n > 0) return std::min(n, 256);
    }
#if defined(__linux__)
    // The processors this process may run on, which a launcher can narrow below the machine's count.
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) return std::max(1, CPU_COUNT(&allowed));
#endif
    return std::max(1, int(std::thread::hardware_concurrency()));
}

std::atomic<int> g_threads{0};
std::atomic<bool> g_fineGrain{false};
thread_local bool t_insideBody = false;

inline void pause() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// How long a thread that ran out of work keeps looking before it sleeps. Many styles run one loop
// after another tens of microseconds apart (a stroke, a cycle, a band); waking a sleeping thread
// costs about as much as such a loop, so a short look saves most wake-ups for a little processor time.
// Some serial stretches between loops last a few hundred microseconds at 12 MP (Painting 4 lays each
// cycle's winner, Painting 10 plans its next strokes): a millisecond covers them too.
constexpr auto kLookBeforeSleeping = std::chrono::microseconds(1000);

// A looking thread reads the clock every few microseconds. Two readings further apart than this mean
// it was taken off its core between them: the machine has more runnable threads than cores. A look
// then wins nothing (the wake it would save is paid anyway when the next loop finds the thread off
// its core) and takes a core from a thread with work: the thread sleeps at once. A thread that
// keeps its core never shows such a gap (an interrupt takes a few microseconds), so on a machine
// with cores to spare no look ends early and the same threads are woken as without this.
constexpr auto kTakenOffItsCore = std::chrono::microseconds(150);
// A look is seldom cut by the scheduler (its slices are longer than a look), so once one was, every
// thread's look for a while after gives up its core at each check past the first microseconds: to
// threads with work when the machine is crowded, straight back when it no longer is.
constexpr auto kCrowdedFor = std::chrono::milliseconds(50);
constexpr auto kYieldAfter = std::chrono::microseconds(50);

std::atomic<LookClock> g_lookClock{nullptr};
std::atomic<std::chrono::steady_clock::rep> g_crowdedUntil{0};  // on the look clock

inline std::chrono::steady_clock::time_point lookNow() {
    const LookClock clock = g_lookClock.load(std::memory_order_relaxed);
    return clock ? clock() : std::chrono::steady_clock::now();
}

// One thread's look for work: over() at each spin says when to stop looking and sleep.
class Look {
public:
    Look() : start_(lookNow()), last_(start_) {}

    bool over() {
        if ((++spins_ & 255) != 0) return false;
        const auto now = lookNow();
        if (now - last_ > kTakenOffItsCore) {
            g_crowdedUntil.store((now + kCrowdedFor).time_since_epoch().count(), std::memory_order_relaxed);
            return true;
        }
        last_ = now;
        if (now - start_ >= kLookBeforeSleeping) return true;
        if (now - start_ >= kYieldAfter && now.time_since_epoch().count() < g_crowdedUntil.load(std::memory_order_relaxed))
            std::this_thread::yield();
        return false;
    }

private:
    std::chrono::steady_clock::time_point start_, last_;
    unsigned spins_ = 0;
};

struct Loop {
    int first = 0, last = 0, grain = 1, chunks = 0;
    const std::function<void(int, int)>* body = nullptr;
    int helpersWanted = 0;         // pool threads that may still join (under the pool's mutex)
    std::atomic<int> next{0};      // the next chunk to claim
    std::atomic<int> finished{0};  // chunks claimed and over (run, or skipped after a failure)
    std::atomic<bool> failed{false};
    std::mutex mutex;  // for the error and for the caller's sleep
    std::condition_variable over;
    std::exception_ptr error;

    bool hasWork() const { return next.load(std::memory_order_relaxed) < chunks; }

    // Claims chunks until none is left. A helper that comes after the last chunk was claimed
    // touches nothing but the counter, so the caller never waits for a thread that had no work.
    void work() {
        CleanVectorState();  // a thread made while they were in use inherited them so
        const bool outer = t_insideBody;
        t_insideBody = true;
        for (;;) {
            const int c = next.fetch_add(1);
            if (c >= chunks) break;
            if (!failed.load()) {
                const int begin = first + c * grain;
                const int end = std::min(last, begin + grain);
                try {
                    (*body)(begin, end);
                } catch (...) {
                    std::lock_guard<std::mutex> lock(mutex);
                    if (!error) error = std::current_exception();
                    failed = true;
                }
            }
            if (finished.fetch_add(1, std::memory_order_acq_rel) + 1 == chunks) {
                std::lock_guard<std::mutex> lock(mutex);  // the caller checks under it before sleeping
                over.notify_all();
            }
        }
        t_insideBody = outer;
    }

    bool allOver() const { return finished.load(std::memory_order_acquire) >= chunks; }
};

// The process's worker threads. Loops wait in a list (callers on several threads may each run one);
// a worker takes the first that still has chunks and wants helpers. Threads are started as loops ask
// for them and live as long as the process.
class Pool {
public:
    static Pool& instance() {
        static Pool* pool = new Pool;  // never destroyed: workers may be sleeping at exit
        return *pool;
    }

    // Offers the loop to up to `helpers` workers.
    void offer(const std::shared_ptr<Loop>& loop, int helpers) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            while (int(threads_.size()) < helpers) threads_.emplace_back([this] { serve(); }).detach();
            loop->helpersWanted = helpers;
            loops_.push_back(loop);
            posted_.fetch_add(1, std::memory_order_release);
        }
        if (sleepers_.load() > 0) wake_.notify_all();
    }

    void withdraw(const std::shared_ptr<Loop>& loop) {
        std::lock_guard<std::mutex> lock(mutex_);
        loops_.erase(std::remove(loops_.begin(), loops_.end(), loop), loops_.end());
    }

    // Waits until every chunk of the loop is over: looks for a while, then sleeps until the last
    // chunk's thread wakes it.
    static void awaitChunks(Loop& loop) {
        Look look;
        while (!loop.allOver()) {
            pause();
            if (look.over()) {
                std::unique_lock<std::mutex> lock(loop.mutex);
                loop.over.wait(lock, [&] { return loop.allOver(); });
                return;
            }
        }
    }

    int asleep() const { return sleepers_.load(); }

    int started() {
        std::lock_guard<std::mutex> lock(mutex_);
        return int(threads_.size());
    }

private:
    std::shared_ptr<Loop> take() {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& loop : loops_)
            if (loop->helpersWanted > 0 && loop->hasWork()) {
                --loop->helpersWanted;
                return loop;
            }
        return nullptr;
    }

    void serve() {
        for (;;) {
            // Read before looking, so a loop offered while this thread looks counts as new below.
            const uint64_t seen = posted_.load(std::memory_order_acquire);
            if (std::shared_ptr<Loop> loop = take()) {
                loop->work();
                continue;
            }
            // Nothing to do: look for new loops for a while, then sleep until one is offered.
            Look look;
            bool offered = false;
            while (!offered) {
                pause();
                offered = posted_.load(std::memory_order_acquire) != seen;
                if (!offered && look.over()) break;
            }
            if (offered) continue;
            std::unique_lock<std::mutex> lock(mutex_);
            sleepers_.fetch_add(1);
            wake_.wait(lock, [&] { return posted_.load() != seen; });
            sleepers_.fetch_sub(1);
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::shared_ptr<Loop>> loops_;
    std::vector<std::thread> threads_;
    std::atomic<uint64_t> posted_{0};
    std::atomic<int> sleepers_{0};
};

}  // namespace

void SetLookClock(LookClock clock) { g_lookClock = clock; }

int PoolThreadsAsleep() { return Pool::instance().asleep(); }

int PoolThreads() { return Pool::instance().started(); }

int ThreadCount() {
    const int n = g_threads.load(std::memory_order_relaxed);
    if (n > 0) return n;
    // Worked out once: it reads the environment and asks the system, and every parallel loop asks.
    static const int machine = DefaultThreadCount();
    return machine;
}

void SetThreadCount(int threads) { g_threads = std::max(0, threads); }

void SetFineGrain(bool on) { g_fineGrain = on; }

bool FineGrain() { return g_fineGrain.load(std::memory_order_relaxed); }

int FineGrainFor(int count) {
    const int n = count - 1;
    for (int g = n / 3; g > 1; --g)
        if (n % g == 0) return g;
    return 1;
}

int GrainFor(int count, int minimum) {
    if (FineGrain()) return FineGrainFor(count);
    // 64 chunks cover up to 16 threads with a few each, and keep the bounds fixed for any count.
    const int g = (count + 63) / 64;
    return std::max({1, minimum, g});
}

namespace {

void runLoop(int first, int last, int grain, const std::function<void(int, int)>& body,
             const std::function<void()>* aside) {
    // What aside throws waits until the chunks are over, unless one of them throws first.
    std::exception_ptr asideError;
    auto runAside = [&] {
        if (!aside) return;
        try {
            (*aside)();
        } catch (...) {
            asideError = std::current_exception();
        }
    };
    if (last <= first) {
        runAside();
        if (asideError) std::rethrow_exception(asideError);
        return;
    }
    grain = std::max(1, grain);
    const long long span = (long long)last - first;
    const int chunks = int((span + grain - 1) / grain);
    const int threads = std::min(ThreadCount(), chunks);
    if (threads <= 1 || t_insideBody) {
        runAside();
        const bool outer = t_insideBody;
        t_insideBody = true;
        try {
            for (long long begin = first; begin < last; begin += grain)
                body(int(begin), int(std::min<long long>(last, begin + grain)));
        } catch (...) {
            t_insideBody = outer;
            throw;
        }
        t_insideBody = outer;
        if (asideError) std::rethrow_exception(asideError);
        return;
    }

    auto loop = std::make_shared<Loop>();
    loop->first = first, loop->last = last, loop->grain = grain, loop->chunks = chunks;
    loop->body = &body;
    Pool& pool = Pool::instance();
    pool.offer(loop, threads - 1);
    runAside();
    loop->work();
    Pool::awaitChunks(*loop);
    pool.withdraw(loop);
    if (loop->error) std::rethrow_exception(loop->error);
    if (asideError) std::rethrow_exception(asideError);
}

}  // namespace

void ParallelFor(int first, int last, int grain, const std::function<void(int, int)>& body) {
    runLoop(first, last, grain, body, nullptr);
}

void ParallelForBeside(int first, int last, int grain, const std::function<void(int, int)>& body,
                       const std::function<void()>& aside) {
    runLoop(first, last, grain, body, &aside);
}

}  // namespace toolkit
