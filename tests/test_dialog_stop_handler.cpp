// The one stop handler (dialog/stops.h), in a child process each: at-once
// actions done in the handler, and a wind-down that only notes the signal
// until its last scope ends.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "dialog/stops.h"

namespace velkor {
namespace {

// A pipe the child's at-once action writes a byte to.
int g_marker = -1;
void mark() { (void)!::write(g_marker, "a", 1); }

// Runs BODY in a child with the default dispositions and the handler
// installed; returns its wait status, and in ACTED whether the action ran.
int in_child(const std::function<int()>& body, bool& acted) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        g_marker = fds[1];
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_DFL);
        install_stop_handler();
        register_stop_action(mark);
        ::_exit(body());
    }
    ::close(fds[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    char c;
    acted = ::read(fds[0], &c, 1) == 1;
    ::close(fds[0]);
    return status;
}

bool readable(int fd) {
    pollfd p = {fd, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1;
}

TEST(StopHandler, AtOnceOrAtTheEndOfTheWindDown) {
    bool acted = false;
    // Outside a wind-down: the action, then the end by the signal.
    int st = in_child([] {
        ::raise(SIGHUP);
        return 3;
    }, acted);
    EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGHUP) << st;
    EXPECT_TRUE(acted);

    // Within one: noted (the first signal), the wake descriptor readable,
    // the work goes on; an inner scope's end does not end the run, the
    // outer one's does, with the first signal.
    st = in_child([] {
        const StopWindDown outer;
        {
            const StopWindDown inner;
            if (stop_requested() != 0 || readable(stop_wake_fd())) return 10;
            ::raise(SIGTERM);
            ::raise(SIGINT);
            if (stop_requested() != SIGTERM || !readable(stop_wake_fd())) return 11;
        }
        if (stop_requested() != SIGTERM) return 12;
        return 0;  // the outer scope ends the run first
    }, acted);
    EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGTERM) << st;
    EXPECT_TRUE(acted);

    // A wind-down without a signal ends as it would have, no action done.
    st = in_child([] {
        { const StopWindDown winding; }
        return 0;
    }, acted);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << st;
    EXPECT_FALSE(acted);
}

}  // namespace
}  // namespace velkor
