// The parts of a table's arithmetic computed side by side (parts.h).
#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "dialog/parts.h"
#include "dialog/stops.h"

namespace velkor {

namespace {

// Helpers beyond the program's thread: more were no quicker with the
// console and the report on files, whose writers keep the other cores
// (README, "The long tables against copying their bytes").
constexpr unsigned kMaxHelpers = 3;

// The helper threads.  A set of parts hands them WORK; each thread (the
// waiting caller's too) takes the next part not yet taken until none is
// left.
struct Pool {
    std::mutex mu;
    std::condition_variable go;    // parts begin, or the pool ends
    std::condition_variable done;  // the last part under way has returned, or the pool is free
    std::vector<std::thread> threads;
    bool tried = false;
    bool quit = false;
    bool taken = false;        // a set of parts is under way (until its finish)
    unsigned long round = 0;   // counts the sets, for the helpers
    const std::function<void(unsigned)>* work = nullptr;
    unsigned parts = 0;        // parts of this set
    unsigned next = 0;         // the next part to take
    unsigned left = 0;         // parts taken and not yet returned, or not yet taken
    std::exception_ptr failure;  // the first exception of a part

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

// Takes and runs the parts until none is left; with the lock held on entry
// and on return.  After a failure the parts not yet taken are skipped.
void take_parts(std::unique_lock<std::mutex>& lk) {
    while (g_pool.next < g_pool.parts) {
        const unsigned part = g_pool.next++;
        const std::function<void(unsigned)>& work = *g_pool.work;
        lk.unlock();
        std::exception_ptr failed;
        try {
            work(part);
        } catch (...) {
            failed = std::current_exception();
        }
        lk.lock();
        if (failed) {
            if (!g_pool.failure) g_pool.failure = failed;
            g_pool.left -= g_pool.parts - g_pool.next;
            g_pool.next = g_pool.parts;
        }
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

// A helper that cannot be started leaves its parts to the others.
void start_helpers() {
    g_pool.tried = true;
    if (serial_tables()) return;
    const unsigned cores = std::thread::hardware_concurrency();
    const unsigned wanted = cores > 1 ? std::min(kMaxHelpers, cores - 1) : 0;
    const StopSignalsBlocked blocked;
    for (unsigned i = 0; i < wanted; ++i) {
        try {
            g_pool.threads.emplace_back(helper_main);
        } catch (const std::system_error&) {
            break;
        }
    }
}

// Hands WORK's parts to the helpers once no other set is under way.
void start(unsigned parts, const std::function<void(unsigned)>& work) {
    std::unique_lock<std::mutex> lk(g_pool.mu);
    if (!g_pool.tried) start_helpers();
    g_pool.done.wait(lk, [] { return !g_pool.taken; });
    g_pool.taken = true;
    g_pool.work = &work;
    g_pool.parts = parts;
    g_pool.next = 0;
    g_pool.left = parts;
    g_pool.failure = nullptr;
    ++g_pool.round;
    if (parts > 0) g_pool.go.notify_all();
}

// Takes the parts not yet taken, waits for the others, frees the pool and
// returns the first exception of a part.
std::exception_ptr finish() {
    std::unique_lock<std::mutex> lk(g_pool.mu);
    take_parts(lk);
    g_pool.done.wait(lk, [] { return g_pool.left == 0; });
    std::exception_ptr failure = std::exchange(g_pool.failure, nullptr);
    g_pool.work = nullptr;
    g_pool.taken = false;
    g_pool.done.notify_all();  // a caller waiting its turn
    return failure;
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

void run_parts(unsigned parts, const std::function<void(unsigned)>& work) {
    if (parts == 1) {
        work(0);  // nothing to share: no helper is woken
        return;
    }
    Parts(parts, work).finish();
}

Parts::Parts(unsigned parts, std::function<void(unsigned)> work) : work_(std::move(work)) {
    start(parts, work_);
}

Parts::~Parts() {
    if (!finished_) velkor::finish();
}

void Parts::finish() {
    finished_ = true;
    if (const std::exception_ptr failure = velkor::finish()) std::rethrow_exception(failure);
}

void rows_ahead(long long rounds, const std::function<void(long long)>& compute,
                const std::function<void(long long)>& write) {
    if (rounds <= 0) return;
    compute(0);
    for (long long k = 0; k < rounds; ++k) {
        std::exception_ptr failure;
        const auto ahead = [&] {
            try {
                compute(k + 1);
            } catch (...) {
                failure = std::current_exception();
            }
        };
        std::thread thread;
        if (k + 1 < rounds && !serial_tables()) {
            const StopSignalsBlocked blocked;
            try {
                thread = std::thread(ahead);
            } catch (const std::system_error&) {
            }
        }
        // Without a thread the next round is computed first, in place.
        if (k + 1 < rounds && !thread.joinable()) ahead();
        try {
            write(k);
        } catch (...) {
            if (thread.joinable()) thread.join();
            throw;
        }
        if (thread.joinable()) thread.join();
        if (failure) std::rethrow_exception(failure);
    }
}

}  // namespace velkor
