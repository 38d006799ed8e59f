// The parts of a table's arithmetic computed side by side (rows.h).
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "dialog/rows.h"
#include "dialog/stops.h"

namespace velkor {

namespace {

// Helpers beyond the program's thread: more were no quicker with the
// console and the report on files, whose writers keep the other cores
// (README, "The long tables against copying their bytes").
constexpr unsigned kMaxHelpers = 3;

// The helper threads, started at the first call that can use them and kept
// for the rest of the run.  A round hands them WORK and its parts; each
// thread (the program's too) takes the next part not yet taken until none
// is left.
struct Pool {
    std::mutex mu;
    std::condition_variable go;    // a round begins, or the pool ends
    std::condition_variable done;  // the last part of a round has returned
    std::vector<std::thread> threads;
    bool tried = false;
    bool quit = false;
    unsigned long round = 0;
    const std::function<void(unsigned)>* work = nullptr;
    unsigned parts = 0;  // parts of this round
    unsigned next = 0;   // the next part to take
    unsigned left = 0;   // parts not yet returned

    ~Pool() {
        {
            std::lock_guard<std::mutex> lk(mu);
            quit = true;
        }
        go.notify_all();
        for (std::thread& t : threads) t.join();
    }
};

Pool g_pool;

// Takes and runs the round's parts until none is left; with the lock held
// on entry and on return.
void take_parts(std::unique_lock<std::mutex>& lk) {
    while (g_pool.next < g_pool.parts) {
        const unsigned part = g_pool.next++;
        const std::function<void(unsigned)>& work = *g_pool.work;
        lk.unlock();
        work(part);
        lk.lock();
        if (--g_pool.left == 0) g_pool.done.notify_all();
    }
}

void helper_main() {
    std::unique_lock<std::mutex> lk(g_pool.mu);
    unsigned long seen = 0;
    for (;;) {
        g_pool.go.wait(lk, [&] { return g_pool.quit || g_pool.round != seen; });
        if (g_pool.quit) return;
        seen = g_pool.round;
        take_parts(lk);
    }
}

// The stop signals stay with the program's thread, as for the writers.  A
// helper that cannot be started leaves its parts to the others.
void start_helpers() {
    g_pool.tried = true;
    if (serial_tables()) return;
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned wanted = cores > 1 ? std::min(kMaxHelpers, cores - 1) : 0;
    sigset_t old;
    block_stop_signals(old);
    for (unsigned i = 0; i < wanted; ++i) {
        try {
            g_pool.threads.emplace_back(helper_main);
        } catch (const std::system_error&) {
            break;
        }
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace

bool serial_tables() {
    static const bool serial = [] {
        const char* v = std::getenv("VELKOR_SERIAL_TABLES");
        return v != nullptr && std::string(v) == "1";
    }();
    return serial;
}

unsigned side_by_side() {
    std::lock_guard<std::mutex> lk(g_pool.mu);
    if (!g_pool.tried) start_helpers();
    return static_cast<unsigned>(g_pool.threads.size()) + 1;
}

void start_parts(unsigned parts, const std::function<void(unsigned)>& work) {
    std::lock_guard<std::mutex> lk(g_pool.mu);
    g_pool.work = &work;
    g_pool.parts = parts;
    g_pool.next = 0;
    g_pool.left = parts;
    ++g_pool.round;
    if (parts > 0) g_pool.go.notify_all();
}

void finish_parts() {
    std::unique_lock<std::mutex> lk(g_pool.mu);
    if (g_pool.work == nullptr) return;
    take_parts(lk);
    g_pool.done.wait(lk, [] { return g_pool.left == 0; });
    g_pool.work = nullptr;
}

void run_parts(unsigned parts, const std::function<void(unsigned)>& work) {
    start_parts(parts, work);
    finish_parts();
}

}  // namespace velkor
