// The stop signals' one handler and what it does (stops.h).
//
// The handler reads only lock-free atomics and calls only what was
// registered for it, write(2) and raise(3).  Its mask holds all three stop
// signals, so a second signal waits until the first one's work is done.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include "dialog/stops.h"

namespace velkor {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The at-once actions, in the order registered; an empty slot is nullptr.
constexpr int kSlots = 16;
std::atomic<StopActionFn> g_actions[kSlots];
static_assert(std::atomic<StopActionFn>::is_always_lock_free, "the handler reads the actions");

std::atomic<int> g_winding{0};  // StopWindDown objects alive
std::atomic<int> g_noted{0};    // the stop signal noted meanwhile, 0 for none
std::atomic<int> g_wake_read{-1}, g_wake_write{-1};  // the pipe stop_wake_fd reads
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the counts");

std::once_flag g_installed;

void do_actions() {
    for (const std::atomic<StopActionFn>& slot : g_actions) {
        const StopActionFn action = slot.load();
        if (action != nullptr) action();
    }
}

extern "C" void on_stop_signal(int sig) {
    const int saved = errno;
    if (g_winding.load() > 0) {
        int none = 0;
        if (g_noted.compare_exchange_strong(none, sig)) {
            const char c = 1;
            const int fd = g_wake_write.load();
            if (fd >= 0) (void)!::write(fd, &c, 1);
        }
        errno = saved;
        return;
    }
    do_actions();
    ::signal(sig, SIG_DFL);
    ::raise(sig);  // delivered as the handler returns
    errno = saved;
}

void install() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
        g_wake_read = fds[0];
        g_wake_write = fds[1];
    }
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    add_stop_signals(sa.sa_mask);
    for (int sig : kStopSignals) {
        struct sigaction old {};
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &sa, nullptr);
    }
}

}  // namespace

void install_stop_handler() { std::call_once(g_installed, install); }

void register_stop_action(StopActionFn action) {
    for (std::atomic<StopActionFn>& slot : g_actions) {
        StopActionFn none = nullptr;
        if (slot.compare_exchange_strong(none, action)) return;
    }
    throw std::logic_error("more stop actions than their slots");
}

StopAction::StopAction(StopActionFn action) : action_(action) { register_stop_action(action); }

StopAction::~StopAction() {
    for (std::atomic<StopActionFn>& slot : g_actions) {
        StopActionFn mine = action_;
        if (slot.compare_exchange_strong(mine, nullptr)) return;
    }
}

StopWindDown::StopWindDown() {
    install_stop_handler();
    ++g_winding;
}

StopWindDown::~StopWindDown() {
    if (--g_winding > 0) return;
    const int sig = g_noted.load();
    if (sig != 0) end_by_stop_signal(sig);
}

int stop_requested() { return g_noted.load(); }

int stop_wake_fd() { return g_wake_read.load(); }

void end_by_stop_signal(int sig) {
    sigset_t old;
    block_stop_signals(old);
    g_winding = 0;
    do_actions();
    std::fflush(stdout);
    std::fflush(stderr);
    ::signal(sig, SIG_DFL);
    ::raise(sig);  // waits for the mask below
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    std::_Exit(128 + sig);
}

void add_stop_signals(sigset_t& set) {
    for (int sig : kStopSignals) sigaddset(&set, sig);
}

void block_stop_signals(sigset_t& old) {
    sigset_t stops;
    sigemptyset(&stops);
    add_stop_signals(stops);
    ::pthread_sigmask(SIG_BLOCK, &stops, &old);
}

StopSignalsBlocked::~StopSignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

}  // namespace velkor
