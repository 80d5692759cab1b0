#include "toolkit/parallel.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <typeinfo>
#include <vector>

#include "toolkit/vector_state.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#if defined(__linux__)
#include <linux/futex.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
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

using Clock = std::chrono::steady_clock;

inline int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// The processor time this thread has used (a system call, a few hundred nanoseconds).
inline int64_t threadProcessorNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// A thread's processor time is read again once its chunks have taken this long since the last
// reading: a thread taken off its core loses a scheduler's slice (a millisecond or more), so what is
// counted between readings at its wall time is off by little.
constexpr int64_t kProcessorReadEveryNs = 50'000;

// Idle threads sleep on a word that changes at every loop offered and every wake-up asked for: a
// thread that read it before its last look for work and finds it changed does not sleep, so no
// wake-up is lost between its look and its sleep. Sleeping threads cost no processor time, and a
// wake-up rouses only as many of them as it names.
#if defined(__linux__)
constexpr bool kCanNap = true;
// Returns whether another thread woke this one (not merely found the word changed already, or slept
// for `napNs` when that is positive).
bool sleepWhileUnchanged(std::atomic<uint32_t>& word, uint32_t seen, int64_t napNs) {
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));
    timespec nap{time_t(napNs / 1'000'000'000), long(napNs % 1'000'000'000)};
    return syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_PRIVATE, seen,
                   napNs > 0 ? &nap : nullptr, nullptr, 0) == 0;
}
// Wakes up to n of the threads sleeping on the word; returns how many it woke.
int wakeSleepers(std::atomic<uint32_t>& word, int n) {
    const long woken = syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, n, nullptr, nullptr, 0);
    return woken > 0 ? int(woken) : 0;
}
#else
constexpr bool kCanNap = false;
bool sleepWhileUnchanged(std::atomic<uint32_t>& word, uint32_t seen, int64_t) {
    word.wait(seen);
    return true;
}
int wakeSleepers(std::atomic<uint32_t>& word, int n) {
    word.notify_all();
    return n;
}
#endif

// How long the idle threads kept warm go on looking for the next loop before they sleep, and how
// long a caller waits for its loop's last chunks before it sleeps. Many styles run one loop after
// another tens or hundreds of microseconds apart (a stroke, a cycle, a band), and a woken thread
// comes tens of microseconds late, more on a virtual machine: such loops are run by the threads that
// look for them. As many threads as the last loop kept busy are kept warm, at least one: those a
// loop cannot use sleep, and the one left costs at most a core, as a two-thread run does.
constexpr auto kWatchFor = std::chrono::microseconds(1000);

// Many styles alternate a loop with serial work of about the same length each time (the next
// strokes worked out, the last cycle's winner laid), hundreds of microseconds: long enough for the
// threads kept warm to sleep through most of it at no processor time, too short to wake them after
// it. So each kind of loop learns how long the serial work after it lasts, and the threads kept warm
// sleep until shortly before the next loop is due, then look for it. A loop that comes earlier wakes
// them as it would sleepers. The lead covers how late a short sleep ends (tens of microseconds on a
// virtual machine, with the pool's threads asking the timers for no slack).
constexpr int64_t kNapLeadNs = 60'000;
constexpr int64_t kShortestNapNs = 40'000;  // a shorter nap saves less than waking from it costs
constexpr int64_t kLongestNapNs = 2'000'000;  // beyond this, the next loop wakes them
constexpr auto kLookAfterNap = std::chrono::microseconds(150);  // then the loop is late, and wakes it

// Every idle thread first looks briefly, about as long as a wake-up takes and at most a few tens of
// microseconds, then sleeps unless it is kept warm: every thread looking through the gaps between
// loops would take a core each for the wake-ups it saves, and a loop that finds too few threads
// looking wakes more. What waking takes is measured (a virtual machine or a processor in a deep
// sleep state takes many times what a quiet desktop does).
constexpr int kLookPerWake = 1;
constexpr auto kShortestLook = std::chrono::microseconds(5);
constexpr auto kLongestLook = std::chrono::microseconds(30);
constexpr int64_t kFirstWakeGuessNs = 50'000;
constexpr int64_t kLongestWakeNs = 1'000'000;

// A sleeping thread is woken for each this many wake-ups' worth of the work a loop is expected to
// take: one woken for less would arrive when the loop is nearly over, and the processor time its
// wake-up and its look after the loop take would be most of what it did.
constexpr int kWorkPerWake = 2;
constexpr int64_t kShortestLateNs = 200'000;

// A thread that takes a place in a loop that wants more helpers than are looking wakes up to this
// many sleepers: the wake-ups spread as a tree, and no thread, the caller least, pays for them all.
constexpr int kWakeFan = 2;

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
std::atomic<Clock::rep> g_crowdedUntil{0};  // on the look clock

inline Clock::time_point lookNow() {
    const LookClock clock = g_lookClock.load(std::memory_order_relaxed);
    return clock ? clock() : Clock::now();
}

// One thread's look for work: over() at each spin says when to stop looking and sleep.
class Look {
public:
    explicit Look(Clock::duration budget) : start_(lookNow()), last_(start_), budget_(budget) {}

    bool over() {
        if ((++spins_ & 255) != 0) return false;
        const auto now = lookNow();
        if (now < last_) return true;  // the look clock was changed under it (tests change it)
        if (now - last_ > kTakenOffItsCore) {
            g_crowdedUntil.store((now + kCrowdedFor).time_since_epoch().count(), std::memory_order_relaxed);
            cut_ = true;
            return true;
        }
        last_ = now;
        if (now - start_ >= budget_) return true;
        if (now - start_ >= kYieldAfter && now.time_since_epoch().count() < g_crowdedUntil.load(std::memory_order_relaxed))
            std::this_thread::yield();
        return false;
    }

    // Looks on for `more` from now, once a look, unless the scheduler cut it; and back to the first
    // budget.
    bool extend(Clock::duration more) {
        if (extended_ || cut_) return false;
        extended_ = true;
        budget_ = lookNow() - start_ + more;
        return true;
    }
    void unextend() { budget_ = first_; }

private:
    Clock::time_point start_, last_;
    Clock::duration budget_, first_ = budget_;
    unsigned spins_ = 0;
    bool cut_ = false, extended_ = false;
};

struct Loop;
void wakeLate(Loop& loop);

struct Loop {
    int first = 0, last = 0, grain = 1, chunks = 0;
    const std::function<void(int, int)>* body = nullptr;
    int helpersWanted = 0;  // places pool threads may still take (under the pool's lock)
    int mayWake = 0;        // sleepers it may still wake (under the pool's lock)
    int64_t gapNs = 0;      // the serial work expected after it; 0 not known
    // Once a chunk ends after this time (on the steady clock; 0 for never), the loop has gone on
    // longer than it was expected to, and may wake sleepers for every place left.
    std::atomic<int64_t> lateNs{0};
    std::atomic<int> next{0};        // the next chunk to claim
    std::atomic<int> finished{0};    // chunks claimed and over (run, or skipped after a failure)
    std::atomic<int64_t> busyNs{0};  // the time threads spent in the loop's chunks, together
    std::atomic<int64_t> offCoreNs{0};  // of that, the time they spent off their cores
    std::atomic<int> workers{0};     // threads that ran at least one chunk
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
        int64_t from = 0;
        // The last reading of the processor clock, and the wall time then.
        int64_t readAt = 0, readNs = 0;
        for (;;) {
            const int c = next.fetch_add(1);
            if (c >= chunks) break;
            if (from == 0) {
                from = readAt = nowNs();
                readNs = threadProcessorNs();
                workers.fetch_add(1, std::memory_order_relaxed);
            }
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
            // Counted before the chunk is, so that the caller, which reads it once every chunk is
            // over, has all of it. One clock reading a chunk: the end of one is the start of the next.
            const int64_t to = nowNs();
            busyNs.fetch_add(to - from, std::memory_order_relaxed);
            if (to - readAt >= kProcessorReadEveryNs) {
                const int64_t ns = threadProcessorNs();
                offCoreNs.fetch_add((to - readAt) - (ns - readNs), std::memory_order_relaxed);
                readAt = to, readNs = ns;
            }
            from = to;
            if (const int64_t late = lateNs.load(std::memory_order_relaxed); late != 0 && to >= late && hasWork())
                wakeLate(*this);
            if (finished.fetch_add(1, std::memory_order_acq_rel) + 1 == chunks) {
                std::lock_guard<std::mutex> lock(mutex);  // the caller checks under it before sleeping
                over.notify_all();
            }
        }
        t_insideBody = outer;
    }

    bool allOver() const { return finished.load(std::memory_order_acquire) >= chunks; }
};

// What the pool learnt of the loops of one place in the code, told by the type of its body (each
// lambda has its own): the work an item of their range takes. A loop's expected work says how many
// sleeping threads it is worth waking; a loop that lasts longer than expected wakes the rest.
class Sites {
public:
    struct Site {
        std::atomic<const std::type_info*> type{nullptr};
        std::atomic<int64_t> psPerItem{0};  // picoseconds of work an item takes; 0 not known yet
        std::atomic<int> busy16{0};         // threads its loops keep busy, in sixteenths; 0 for all they had
        std::atomic<int64_t> gapNs{0};      // the serial work after its loops, on average; 0 not known
    };

    // The site of a body type; nullptr when the table is full (its loops then wake every sleeper
    // they have places for, as the first loop of a site does).
    Site* find(const std::type_info& body) {
        const size_t h = body.hash_code();
        for (size_t i = 0; i < kProbes; ++i) {
            Site& e = entries_[(h + i) & (kEntries - 1)];
            const std::type_info* type = e.type.load(std::memory_order_acquire);
            if (type == nullptr && e.type.compare_exchange_strong(type, &body)) return &e;
            if (type == &body) return &e;
        }
        return nullptr;
    }

    // The work a loop of the site over `span` items is expected to take; 0 when not known.
    static int64_t expectedNs(const Site& site, long long span) {
        return site.psPerItem.load(std::memory_order_relaxed) * span / 1000;
    }

    // The next loop came `gapNs` after the last one of the site ended.
    static void learnGap(Site& site, int64_t gapNs) {
        // It follows the shorter gaps: falls fast, rises slowly. A nap too short costs a little
        // looking; one too long, the loop's helpers.
        gapNs = std::clamp<int64_t>(gapNs, 1, 2 * kLongestNapNs);
        const int64_t was = site.gapNs.load(std::memory_order_relaxed);
        const int64_t now = was == 0 ? gapNs : gapNs < was ? was + (gapNs - was) / 2 : was + (gapNs - was) / 16;
        site.gapNs.store(std::max<int64_t>(1, now), std::memory_order_relaxed);
    }

    // The most threads a loop of the site is given; 0 when it is not limited.
    static int limitOf(const Site& site) {
        const int busy16 = site.busy16.load(std::memory_order_relaxed);
        if (busy16 == 0) return 0;
        return std::max(kFewest, (busy16 * kHeadroom16 / 16 + 16 + 15) / 16);
    }

    // A loop of the site over `span` items in `chunks`, given `threads`, kept them busy for
    // `busyNs` together in its `wallNs`, of which `workNs` on their cores.
    static void learn(Site& site, long long span, int chunks, int threads, int workers, int64_t busyNs,
                      int64_t workNs, int64_t wallNs) {
        // The work of an item is the processor time it takes: on a loaded machine a chunk whose thread
        // was taken off its core would otherwise read as long, and have the next loops of the kind
        // wake sleepers for nothing.
        const int64_t ps = std::max<int64_t>(1, workNs * 1000 / std::max(1LL, span));
        const int64_t was = site.psPerItem.load(std::memory_order_relaxed);
        site.psPerItem.store(was == 0 ? ps : was + (ps - was) / 4, std::memory_order_relaxed);
        // Only a loop that could have used more threads than it had says how many it can use. One
        // whose chunks are too short for its threads, or wait for one another, keeps only a few busy,
        // and the others look or sleep and wake for nothing: it is given a few threads more than it
        // kept busy. One that kept three in four busy may use more, and is given every thread again.
        if (chunks <= threads || wallNs <= 0) return;
        const int64_t kept16 = std::max<int64_t>(1, busyNs * 16 / wallNs);
        // (Threads that did not come in time, woken too late for a short loop, say nothing of that.)
        if (kept16 * 4 >= int64_t(std::min(threads, workers)) * 16 * 3) {
            site.busy16.store(0, std::memory_order_relaxed);
            return;
        }
        const int busy = site.busy16.load(std::memory_order_relaxed);
        site.busy16.store(int(busy == 0 ? kept16 : (busy + kept16 + 1) / 2), std::memory_order_relaxed);
    }

    void forget() {
        for (Site& e : entries_) {
            e.psPerItem = 0, e.busy16 = 0, e.gapNs = 0;
            e.type = nullptr;
        }
    }

private:
    static constexpr int kFewest = 2;        // the caller and one thread watching
    static constexpr int kHeadroom16 = 24;   // threads given per thread kept busy, in sixteenths
    static constexpr size_t kEntries = 1024;  // far more than there are loops in the code
    static constexpr size_t kProbes = 16;

    Site entries_[kEntries];
};

Sites& sites() {
    static Sites* s = new Sites;  // never destroyed, as the pool
    return *s;
}

// A lock for the pool's list of loops. What it guards takes a few dozen instructions, and at a
// loop's offer every looking thread asks for it at once: one that waits a little before sleeping
// saves them a wake-up each.
class ListLock {
public:
    void lock() {
        for (int tries = 0; tries < 64; ++tries) {
            if (mutex_.try_lock()) return;
            pause();
        }
        mutex_.lock();
    }
    void unlock() { mutex_.unlock(); }

private:
    std::mutex mutex_;
};

// The process's worker threads. Loops wait in a list (callers on several threads may each run one);
// a worker takes the first that still has chunks and wants helpers. Threads are started as loops ask
// for them and live as long as the process. An idle thread looks for new loops for a while, then
// sleeps; a loop wakes only the sleepers its work is worth beyond the threads looking.
class Pool {
public:
    static Pool& instance() {
        static Pool* pool = new Pool;  // never destroyed: workers may be sleeping at exit
        return *pool;
    }

    // Offers the loop to up to `helpers` workers, of which it may wake `mayWake` from their sleep.
    void offer(const std::shared_ptr<Loop>& loop, int helpers, int mayWake) {
        int wakes = 0;
        {
            std::lock_guard<ListLock> lock(lock_);
            int started = 0;
            for (; int(threads_.size()) < helpers; ++started) threads_.emplace_back([this] { serve(); }).detach();
            loop->helpersWanted = helpers;
            // With no thread looking, one is woken all the same, to watch for the loops after it.
            loop->mayWake = std::max(lookers_.load() == 0 ? 1 : 0, mayWake - started);
            loops_.push_back(loop);
            word_.fetch_add(1);  // before nappers_ is read below, as a napping thread reads them the other way
            // Looking threads take places and wake sleepers for the rest as they do; with none
            // looking, the caller starts the wake-ups.
            if (lookers_.load() + started == 0) wakes = wakesFor(*loop);
        }
        wake(wakes);
        // Threads kept warm that nap come whatever the loop's work: they were meant to be there.
        if (nappers_.load() > 0) {
            napWord_.fetch_add(1);
            wakeSleepers(napWord_, std::numeric_limits<int>::max());
        }
    }

    void withdraw(const std::shared_ptr<Loop>& loop) {
        std::lock_guard<ListLock> lock(lock_);
        loops_.erase(std::remove(loops_.begin(), loops_.end(), loop), loops_.end());
    }

    // Waits until every chunk of the loop is over: looks for a while, then sleeps until the last
    // chunk's thread wakes it.
    static void awaitChunks(Loop& loop) {
        Look look(kWatchFor);
        while (!loop.allOver()) {
            pause();
            if (look.over()) {
                std::unique_lock<std::mutex> lock(loop.mutex);
                loop.over.wait(lock, [&] { return loop.allOver(); });
                return;
            }
        }
    }

    // A loop has gone on longer than it was expected to: it may wake sleepers for all its places.
    void wakeLate(Loop& loop) {
        int wakes = 0;
        {
            std::lock_guard<ListLock> lock(lock_);
            if (loop.lateNs.exchange(0, std::memory_order_relaxed) == 0) return;  // another thread did
            loop.mayWake = loop.helpersWanted;
            wakes = wakesFor(loop);
        }
        wake(wakes);
    }

    // The serial work between two loops, for the kind of the first. (Where several threads call
    // loops at once, the gaps are between any two, which only makes the naps shorter.)
    void loopStarts(int64_t now) {
        if (Sites::Site* last = lastSite_.exchange(nullptr)) Sites::learnGap(*last, now - lastEndNs_.load());
    }
    void loopEnded(Sites::Site* site, int64_t now) {
        lastEndNs_.store(now);
        lastSite_.store(site);
    }

    // How many idle threads watch on after their brief look: as many helpers as the last loop kept
    // busy, at least one.
    void keepWarm(int helpers) { warm_.store(std::max(1, helpers), std::memory_order_relaxed); }

    // What a wake-up takes, on average.
    int64_t wakeNs() const { return wakeNs_.load(std::memory_order_relaxed); }

    int asleep() const { return sleepers_.load(); }
    int64_t woken() const { return woken_.load(); }
    int looking() const { return lookers_.load(); }
    int started() {
        std::lock_guard<ListLock> lock(lock_);
        return int(threads_.size());
    }

private:
    // Under the lock: how many sleepers a thread that just took a place (or offered the loop) wakes.
    // Threads looking take the places they can, and sleepers already woken are on their way.
    int wakesFor(Loop& loop) {
        if (!loop.hasWork()) return 0;
        const int open = std::min(loop.helpersWanted - lookers_.load() - wakesOwed_, loop.mayWake);
        const int n = std::clamp(std::min(open, sleepers_.load()), 0, kWakeFan);
        loop.mayWake -= n;
        wakesOwed_ += n;
        return n;
    }

    void wake(int n) {
        if (n <= 0) return;
        wakeCalledNs_.store(nowNs(), std::memory_order_relaxed);
        word_.fetch_add(1, std::memory_order_release);  // a thread on its way to sleep stays up
        const int woken = wakeSleepers(word_, n);
        woken_.fetch_add(woken, std::memory_order_relaxed);
        if (woken < n) {
            std::lock_guard<ListLock> lock(lock_);
            wakesOwed_ = std::max(0, wakesOwed_ - (n - woken));
        }
    }

    // Takes a place in a loop and runs its chunks; false when no loop has one. `nextAt` is set to
    // when the next loop is due after it (0 when not known).
    bool takeAndWork(int64_t& nextAt) {
        std::shared_ptr<Loop> taken;
        int wakes = 0;
        {
            std::lock_guard<ListLock> lock(lock_);
            for (const auto& loop : loops_)
                if (loop->helpersWanted > 0 && loop->hasWork()) {
                    --loop->helpersWanted;
                    taken = loop;
                    wakes = wakesFor(*loop);
                    break;
                }
        }
        if (!taken) return false;
        wake(wakes);  // before the chunks, so that the woken start while this thread works
        taken->work();
        nextAt = taken->gapNs > 0 ? nowNs() + taken->gapNs : 0;
        return true;
    }

    bool tryWatch() {
        for (int n = watchers_.load(); n < warm_.load(std::memory_order_relaxed);)
            if (watchers_.compare_exchange_weak(n, n + 1)) return true;
        return false;
    }

    Clock::duration briefLook() const {
        const auto wakeTakes = std::chrono::nanoseconds(wakeNs_.load(std::memory_order_relaxed));
        return std::clamp<Clock::duration>(kLookPerWake * wakeTakes, kShortestLook, kLongestLook);
    }

    // Sleeps on the word until it changes, another thread wakes this one, or, for a positive
    // `napNs`, that long has passed. Returns whether another thread woke it.
    bool sleep(uint32_t seen, int64_t napNs) {
        sleepers_.fetch_add(1);
        const bool woken = sleepWhileUnchanged(word_, seen, napNs);
        sleepers_.fetch_sub(1);
        if (woken) {
            const int64_t took = nowNs() - wakeCalledNs_.load(std::memory_order_relaxed);
            if (took > 0) {
                // A few wake-ups take many times the usual (the thread's processor was busy, or deeply
                // asleep); one counts at most for twice the average so far.
                const int64_t was = wakeNs_.load(std::memory_order_relaxed);
                const int64_t sample = std::min({took, 2 * was + 10'000, kLongestWakeNs});
                wakeNs_.store(was + (sample - was) / 8, std::memory_order_relaxed);
            }
            std::lock_guard<ListLock> lock(lock_);
            wakesOwed_ = std::max(0, wakesOwed_ - 1);
        }
        return woken;
    }

    // Naps for `napNs` unless a loop is offered first (any change of the word since `seen`).
    void nap(uint32_t seen, int64_t napNs) {
        const uint32_t napSeen = napWord_.load();
        nappers_.fetch_add(1);  // before the word is read, as an offer changes them the other way
        if (word_.load() == seen) sleepWhileUnchanged(napWord_, napSeen, napNs);
        nappers_.fetch_sub(1);
    }

    void serve() {
#if defined(__linux__)
        prctl(PR_SET_TIMERSLACK, 1000UL);  // a nap ends within a microsecond of when it was asked to
#endif
        int64_t nextAt = 0;  // when the next loop is due, after the last one this thread worked in
        for (;;) {
            // Read before taking, so that a loop offered, or a wake-up asked for, after a take that
            // found nothing keeps this thread up.
            uint32_t seen = word_.load(std::memory_order_acquire);
            if (takeAndWork(nextAt)) continue;
            if (lookForWork(seen, nextAt)) continue;
            nextAt = 0;
            sleep(seen, 0);
        }
    }

    // Looks for new loops until the look is over; true once this thread took a place in one and ran
    // its chunks. Every idle thread looks briefly; then as many as are kept warm watch on. Where the
    // next loop is due a while after the last one this thread worked in, one kept warm naps until
    // shortly before then instead, and looks briefly after. `seen` is left at the last word it found
    // nothing at.
    bool lookForWork(uint32_t& seen, int64_t& nextAt) {
        bool watching = false, napped = false;
        if (kCanNap && nextAt != 0) {
            const int64_t napNs = nextAt - kNapLeadNs - nowNs();
            if (napNs > kLongestNapNs) return false;  // too far off to watch for: the loop wakes it
            if (napNs >= kShortestNapNs && tryWatch()) {
                napped = true;
                nap(seen, napNs);
                watchers_.fetch_sub(1);
                if (const uint32_t word = word_.load(std::memory_order_acquire); word != seen) {
                    if (takeAndWork(nextAt)) return true;
                    seen = word;
                }
            }
        }
        lookers_.fetch_add(1);
        Look look(napped ? Clock::duration(kLookAfterNap) : briefLook());
        for (;;) {
            pause();
            const uint32_t word = word_.load(std::memory_order_acquire);
            if (word != seen) {
                // A loop whose places the others took leaves this look going, not starting over:
                // threads a style's loops never need end up asleep however often loops come.
                lookers_.fetch_sub(1);
                const bool wasWatching = watching;
                if (watching) watchers_.fetch_sub(1), watching = false;
                if (takeAndWork(nextAt)) return true;
                // Still watching, unless another thread took its place meanwhile.
                if (wasWatching && !(watching = tryWatch())) look.unextend();
                lookers_.fetch_add(1);
                seen = word;
                continue;
            }
            if (look.over()) {
                // Kept warm, it watches on (not after a nap: the loop it waited for is late, and wakes it).
                if (!napped && !watching && (watching = tryWatch())) {
                    if (look.extend(kWatchFor)) continue;
                    watchers_.fetch_sub(1), watching = false;
                }
                lookers_.fetch_sub(1);
                if (watching) watchers_.fetch_sub(1);
                return false;
            }
        }
    }

    ListLock lock_;  // for the list, the loops' places and wake-ups, and wakesOwed_
    std::vector<std::shared_ptr<Loop>> loops_;
    std::vector<std::thread> threads_;
    int wakesOwed_ = 0;                // sleepers woken that have not come for a place yet
    std::atomic<uint32_t> word_{0};    // the word sleepers sleep on
    std::atomic<int> lookers_{0};
    std::atomic<int> watchers_{0};     // threads watching for long now
    std::atomic<int> warm_{1};         // how many may
    std::atomic<Sites::Site*> lastSite_{nullptr};  // the kind of the last loop over, until the next starts
    std::atomic<int64_t> lastEndNs_{0};
    std::atomic<int> sleepers_{0};
    std::atomic<int64_t> woken_{0};     // sleepers woken so far
    std::atomic<uint32_t> napWord_{0};  // the word napping threads sleep on; every offer changes it
    std::atomic<int> nappers_{0};
    std::atomic<int64_t> wakeCalledNs_{0};
    std::atomic<int64_t> wakeNs_{kFirstWakeGuessNs};  // how long a wake-up takes, on average
};

void wakeLate(Loop& loop) { Pool::instance().wakeLate(loop); }


}  // namespace

void SetLookClock(LookClock clock) { g_lookClock = clock; }

int PoolThreadsAsleep() { return Pool::instance().asleep(); }

int PoolThreadsLooking() { return Pool::instance().looking(); }

int64_t PoolThreadsWoken() { return Pool::instance().woken(); }

void ForgetLoopKinds() { sites().forget(); }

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
    int threads = std::min(ThreadCount(), chunks);
    Sites::Site* site = threads > 1 && !t_insideBody ? sites().find(body.target_type()) : nullptr;
    if (site)
        if (const int limit = Sites::limitOf(*site); limit > 0) threads = std::min(threads, limit);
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
    const int helpers = threads - 1;
    int mayWake = helpers;
    const int64_t start = nowNs();
    if (site) {
        if (const int64_t expected = Sites::expectedNs(*site, span); expected > 0) {
            const int64_t perWake = kWorkPerWake * pool.wakeNs();
            mayWake = int(std::min<int64_t>(helpers, expected / perWake));
            // A loop that outlasts twice what it was expected to take, and a wake-up more, was longer
            // (not merely held up: a thread taken off its core for a while is no reason to wake more).
            if (mayWake < helpers)
                loop->lateNs.store(start + std::max(2 * expected + perWake, kShortestLateNs), std::memory_order_relaxed);
        }
    }
    if (site) loop->gapNs = site->gapNs.load(std::memory_order_relaxed);
    pool.loopStarts(start);
    pool.offer(loop, helpers, mayWake);
    runAside();
    loop->work();
    Pool::awaitChunks(*loop);
    pool.withdraw(loop);
    const int64_t wall = std::max<int64_t>(1, nowNs() - start);
    const int64_t busy = loop->busyNs.load();
    pool.keepWarm(int((busy + wall - 1) / wall) - 1);
    if (site) Sites::learn(*site, span, chunks, threads, loop->workers.load(), busy, busy - loop->offCoreNs.load(), wall);
    pool.loopEnded(site, start + wall);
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
