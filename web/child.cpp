// child.cpp: a job's process and its folder.
//
// Facts relied on: the child is made by vfork (it borrows the server's
// memory until its exec: no copy of the page tables, which made a design
// request 5.3 ms and 100 at once 296 ms with fork, 3.2 ms and 39 ms with
// vfork, on the loaded development machine), so between vfork and exec it
// calls only async-signal-safe functions (setpgid, setrlimit, chdir, dup2,
// sigaction, sigprocmask, close_range, execve) and writes no memory of the
// server's, everything it needs made before; its signal handlers and mask
// are its own, not the server's.  The child leads a process group of its own, so a
// kill reaches what it started in that group; velkor-nec puts each nec2c
// run in a group of its own and stops them on SIGTERM, hence SIGTERM first
// and SIGKILL two seconds later.  The limits are inherited by every
// descendant, so an engine left behind still ends at its processor-time
// limit.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "dialog/dialog.h"
#include "web/web_internal.h"

extern char** environ;

namespace velkor::web {

namespace {

using Clock = std::chrono::steady_clock;

// The environment of a child: a known PATH for nec2c, the job's folder as
// home and temporary folder, the C locale, the server's cache folder (the
// results cache is the server's, shared by its jobs, not one a job in its
// folder), and what names velkor's engines and Open MPI's settings.
std::vector<std::string> child_environment(const std::string& dir) {
    std::vector<std::string> env = {"HOME=" + dir, "TMPDIR=" + dir, "LC_ALL=C"};
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    if (xdg && xdg[0] == '/')
        env.push_back(std::string("XDG_CACHE_HOME=") + xdg);
    else if (home && home[0] == '/')
        env.push_back(std::string("XDG_CACHE_HOME=") + home + "/.cache");
    else
        env.push_back("VELKOR_CACHE=off");  // no home of the server's: none in the job's folder
    const char* path = std::getenv("PATH");
    env.push_back(std::string("PATH=") + (path ? path : "/usr/local/bin:/usr/bin:/bin"));
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("VELKOR_", 0) == 0 || v.rfind("OMPI_", 0) == 0 || v.rfind("PMIX_", 0) == 0)
            env.push_back(v);
    }
    return env;
}

void set_limit(int what, rlim_t v) {
    struct rlimit r {v, v};
    ::setrlimit(what, &r);
}

void close_from(int fd) {
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, fd, ~0U, 0) == 0) return;
#endif
    for (int i = fd; i < 4096; ++i) ::close(i);
}

// A pseudo-terminal as a pipe: FDS[0] (in) the side read, FDS[1] the
// side the child writes, raw (no line end turned into two characters).
bool open_terminal(int fds[2]) {
    const int m = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m < 0) return false;
    char name[128];
    if (::grantpt(m) != 0 || ::unlockpt(m) != 0 || ::ptsname_r(m, name, sizeof name) != 0) {
        ::close(m);
        return false;
    }
    const int t = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (t < 0) {
        ::close(m);
        return false;
    }
    struct termios tio;
    if (::tcgetattr(t, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(t, TCSANOW, &tio);
    }
    fds[0] = m;
    fds[1] = t;
    return true;
}

bool kill_group(pid_t pid, int sig) { return ::kill(-pid, sig) == 0 || errno != ESRCH; }

}  // namespace

Outcome run_child(const std::vector<std::string>& argv, const std::string& dir,
                  const Limits& limits, double seconds,
                  const std::function<void(int, const char*, size_t)>& on_data,
                  const std::function<bool()>& stop, bool terminal) {
    Outcome o;
    std::vector<std::string> env = child_environment(dir);
    std::vector<char*> av, ev;
    for (const std::string& a : argv) av.push_back(const_cast<char*>(a.c_str()));
    av.push_back(nullptr);
    for (const std::string& e : env) ev.push_back(const_cast<char*>(e.c_str()));
    ev.push_back(nullptr);
    int outp[2], errp[2];
    if (::pipe2(outp, O_CLOEXEC) != 0) {
        o.message = std::strerror(errno);
        return o;
    }
    if (terminal ? !open_terminal(errp) : ::pipe2(errp, O_CLOEXEC) != 0) {
        o.message = std::strerror(errno);
        ::close(outp[0]);
        ::close(outp[1]);
        return o;
    }
    [[maybe_unused]] const rlim_t mib = 1024 * 1024;
    const pid_t pid = ::vfork();
    if (pid == 0) {
        ::setpgid(0, 0);
        set_limit(RLIMIT_CPU, rlim_t(limits.cpu_seconds));
#ifndef __SANITIZE_ADDRESS__
        // (A build under AddressSanitizer maps terabytes of shadow memory:
        // there the limit would stop every program at its start.)
        set_limit(RLIMIT_AS, rlim_t(limits.memory_mb) * mib);
#endif
        set_limit(RLIMIT_FSIZE, rlim_t(limits.file_mb) * mib);
        set_limit(RLIMIT_CORE, 0);
        struct sigaction sa {};
        sa.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &sa, nullptr);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        const int in = ::open("/dev/null", O_RDONLY);
        if (in < 0 || ::chdir(dir.c_str()) != 0 || ::dup2(in, 0) < 0 || ::dup2(outp[1], 1) < 0 ||
            ::dup2(errp[1], 2) < 0)
            ::_exit(127);
        close_from(3);
        ::execve(av[0], av.data(), ev.data());
        ::_exit(127);
    }
    ::close(outp[1]);
    ::close(errp[1]);
    if (pid < 0) {
        o.message = std::strerror(errno);
        ::close(outp[0]);
        ::close(errp[0]);
        return o;
    }
    o.spawned = true;
    // The parent sets the group too, so that a kill right after the fork
    // cannot miss it.
    ::setpgid(pid, pid);
    const Clock::time_point end =
        Clock::now() + std::chrono::milliseconds(long(seconds * 1000));
    Clock::time_point kill_at{};
    bool termed = false, killed = false;
    int fds[2] = {outp[0], errp[0]};
    char buf[65536];
    while (fds[0] >= 0 || fds[1] >= 0) {
        const Clock::time_point now = Clock::now();
        if (!termed && (now >= end || stop())) {
            (now >= end ? o.timed_out : o.stopped) = true;
            kill_group(pid, SIGTERM);
            termed = true;
            kill_at = now + std::chrono::seconds(2);
        }
        if (termed && !killed && now >= kill_at) {
            kill_group(pid, SIGKILL);
            killed = true;
        }
        struct pollfd p[2];
        int n = 0;
        for (int fd : fds)
            if (fd >= 0) p[n++] = {fd, POLLIN, 0};
        if (::poll(p, nfds_t(n), 200) < 0 && errno != EINTR) break;
        for (int i = 0; i < n; ++i) {
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t got = ::read(p[i].fd, buf, sizeof buf);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && errno == EIO) got = 0;  // a terminal's last writer gone
            const int stream = p[i].fd == outp[0] ? 1 : 2;
            if (got <= 0) {
                ::close(p[i].fd);
                for (int& fd : fds)
                    if (fd == p[i].fd) fd = -1;
                continue;
            }
            on_data(stream, buf, size_t(got));
        }
        // A child that ended leaving a descendant holding the pipes open
        // must not keep the job going: its group is killed.
        int st = 0;
        if (::waitpid(pid, &st, WNOHANG) == pid) {
            o.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            kill_group(pid, SIGKILL);
            for (int fd : fds) {
                if (fd < 0) continue;
                ssize_t got;
                ::fcntl(fd, F_SETFL, O_NONBLOCK);
                while ((got = ::read(fd, buf, sizeof buf)) > 0)
                    on_data(fd == outp[0] ? 1 : 2, buf, size_t(got));
                ::close(fd);
            }
            return o;
        }
    }
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
    }
    o.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    kill_group(pid, SIGKILL);
    return o;
}

std::string make_job_folder() {
    const char* t = std::getenv("TMPDIR");
    std::string tmpl = std::string(t && *t ? t : "/tmp") + "/velkor-web-XXXXXX";
    std::vector<char> b(tmpl.begin(), tmpl.end());
    b.push_back('\0');
    if (!::mkdtemp(b.data()))
        throw RunError(tmpl + ": cannot make a job's folder: " + std::strerror(errno));
    return b.data();
}

void remove_folder(const std::string& dir) {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

bool file_name_ok(const std::string& name) {
    if (name.empty() || name.size() > 100) return false;
    if (!std::isalnum(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '_' && c != '-')
            return false;
    return name.find("..") == std::string::npos;
}

std::vector<std::string> list_files(const std::string& dir, int max) {
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return names;
    while (struct dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        struct stat st;
        if (!file_name_ok(n) || ::fstatat(::dirfd(d), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode))
            continue;
        names.push_back(n);
    }
    ::closedir(d);
    std::sort(names.begin(), names.end());
    if (int(names.size()) > max) names.resize(size_t(max));
    return names;
}

std::string content_type(const std::string& name) {
    const size_t dot = name.rfind('.');
    const std::string e = dot == std::string::npos ? "" : name.substr(dot + 1);
    if (e == "svg") return "image/svg+xml";
    if (e == "pdf") return "application/pdf";
    if (e == "png") return "image/png";
    if (e == "csv") return "text/csv; charset=utf-8";
    if (e == "json") return "application/json";
    if (e == "out" || e == "dat" || e == "ans" || e == "answers" || e == "nec" || e == "txt" ||
        e == "plt" || e == "ckpt")
        return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

bool read_job_file(const std::string& dir, const std::string& name, std::string& content) {
    const int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return false;
    const int fd = ::openat(d, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    ::close(d);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    content.clear();
    content.reserve(size_t(st.st_size));
    char buf[65536];
    ssize_t got;
    while ((got = ::read(fd, buf, sizeof buf)) > 0) content.append(buf, size_t(got));
    ::close(fd);
    return got == 0;
}

}  // namespace velkor::web
