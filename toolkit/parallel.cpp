#include "toolkit/parallel.h"

#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace toolkit {

namespace {

int DefaultThreadCount() {
    if (const char* env = std::getenv("ARTEMOR_THREADS")) {
        const int n = std::atoi(env);
        if (n > 0) return std::min(n, 256);
    }
    return std::max(1, int(std::thread::hardware_concurrency()));
}

std::atomic<int> g_threads{0};
thread_local bool t_insideBody = false;

QThreadPool& Pool() {
    // Our own pool rather than the global one, so nothing else queued there can delay a loop.
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setExpiryTimeout(-1);
        return p;
    }();
    return *pool;
}

struct Loop {
    int first = 0, last = 0, grain = 1, chunks = 0;
    const std::function<void(int, int)>* body = nullptr;
    std::atomic<int> next{0};
    std::atomic<bool> failed{false};
    std::mutex mutex;
    std::condition_variable done;
    int finished = 0;  // chunks claimed and over (run, or skipped after a failure)
    std::exception_ptr error;

    // Claims chunks until none is left. A helper that wakes after the last chunk was claimed
    // touches nothing but the counter, so the caller never waits for a thread that had no work.
    void work() {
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
            std::lock_guard<std::mutex> lock(mutex);
            if (++finished == chunks) done.notify_all();
        }
        t_insideBody = outer;
    }
};

}  // namespace

int ThreadCount() {
    const int n = g_threads.load();
    return n > 0 ? n : DefaultThreadCount();
}

void SetThreadCount(int threads) { g_threads = std::max(0, threads); }

int GrainFor(int count, int minimum) {
    // 64 chunks cover up to 16 threads with a few each, and keep the bounds fixed for any count.
    const int g = (count + 63) / 64;
    return std::max({1, minimum, g});
}

void ParallelFor(int first, int last, int grain, const std::function<void(int, int)>& body) {
    if (last <= first) return;
    grain = std::max(1, grain);
    const long long span = (long long)last - first;
    const int chunks = int((span + grain - 1) / grain);
    const int threads = std::min(ThreadCount(), chunks);
    if (threads <= 1 || t_insideBody) {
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
        return;
    }

    auto loop = std::make_shared<Loop>();
    loop->first = first, loop->last = last, loop->grain = grain, loop->chunks = chunks;
    loop->body = &body;
    QThreadPool& pool = Pool();
    if (pool.maxThreadCount() < threads - 1) pool.setMaxThreadCount(threads - 1);
    for (int i = 0; i < threads - 1; ++i) pool.start([loop] { loop->work(); });
    loop->work();
    std::unique_lock<std::mutex> lock(loop->mutex);
    loop->done.wait(lock, [&] { return loop->finished == loop->chunks; });
    if (loop->error) std::rethrow_exception(loop->error);
}

}  // namespace toolkit
