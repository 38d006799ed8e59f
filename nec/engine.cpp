// Running nec2c: a queue of engine runs taken by a few workers.
//
// Facts of the engine: it aborts on a path over 75 characters, and without
// -o it names its output by cutting the input path at its first '.'; so
// each run works in a private temporary folder (mkdtemp: a name no one can
// guess, made by this run alone) under short relative names, the folder
// given to the child as its working folder.  Its output goes to a pipe
// (-o /dev/fd/3), read as it is written: nothing of it reaches the disk
// unless --keep asks, and an engine that writes without end is stopped at a
// bound.  It exits 255 on a deck error, whose message is only in its
// output, and 252 when memory runs out, said on its standard error ("A
// memory allocation request has failed"), which is read too.  No shell is
// involved: no path is ever interpreted.
//
// Each run is the leader of a process group of its own: a terminal's ^C
// reaches this program alone, which then kills every group it started, so
// that nothing it started outlives it (a fake engine's own children too).
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "dialog/stops.h"
#include "nec/nec.h"

extern char** environ;

namespace velkor::nec {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kErrKeep = 64 * 1024;  // bytes of the engine's stderr kept

bool executable_file(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
}

// P as an absolute path: the child runs in another folder.
std::string absolute(const std::string& p) {
    if (!p.empty() && p[0] == '/') return p;
    std::string cwd(4096, '\0');
    while (!getcwd(&cwd[0], cwd.size())) {
        if (errno != ERANGE)
            throw EngineError(std::string("cannot name the working folder: ") + std::strerror(errno));
        cwd.resize(cwd.size() * 2);
    }
    cwd.resize(std::strlen(cwd.c_str()));
    return cwd + "/" + p;
}

std::string why_errno(int e) { return std::strerror(e); }

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream t;
    t << in.rdbuf();
    return t.str();
}

// ---------------------------------------------------------------------------
// The private folder, removed with whatever is in it however the run ends.

int remove_entry(const char* path, const struct stat*, int flag, struct FTW*) {
    if (flag == FTW_DP)
        ::rmdir(path);
    else
        ::unlink(path);
    return 0;
}

struct Scratch {
    std::string dir;
    Scratch() {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/velkor-nec-XXXXXX";
        if (mkdtemp(&templ[0])) {
            dir = templ;
            return;
        }
        const int first = errno;
        const std::string tried = templ.substr(0, templ.size() - 6);
        templ = "/tmp/velkor-nec-XXXXXX";
        if (!mkdtemp(&templ[0]))
            throw EngineError("cannot create a temporary folder " + tried +
                              "XXXXXX: " + why_errno(first) + "; set TMPDIR to a folder "
                              "that can be written");
        dir = templ;
    }
    ~Scratch() {
        if (!dir.empty()) ::nftw(dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
};

// Writes TEXT to the new file PATH (created here: never one that was
// there).  Returns 0, or the errno of the failure.
int write_new_file(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    size_t at = 0;
    int err = 0;
    while (at < text.size()) {
        const ssize_t w = ::write(fd, text.data() + at, text.size() - at);
        if (w < 0) {
            if (errno == EINTR) continue;
            err = errno;
            break;
        }
        at += size_t(w);
    }
    if (::close(fd) != 0 && err == 0) err = errno;
    return err;
}

bool write_all(int fd, const char* p, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= size_t(w);
    }
    return true;
}

std::string mhz(double f) {
    char b[32];
    std::snprintf(b, sizeof b, "%.6g", f);
    return b;
}

// The frequencies of a run: "100 MHz", "100 to 120 MHz".
std::string span_of(const EngineRun& r) {
    if (r.freq.empty()) return "no frequency";
    if (r.freq.size() == 1) return mhz(r.freq[0]) + " MHz";
    return mhz(r.freq.front()) + " to " + mhz(r.freq.back()) + " MHz";
}

std::string megabytes(double bytes) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f MB", bytes / 1e6);
    return b;
}

// ---------------------------------------------------------------------------
// The engine runs going on.

struct Child {
    size_t run = 0;
    pid_t pid = -1;
    int out = -1, err = -1;  // read ends of its output and its stderr
    int keep = -1;           // its output's copy for --keep, or -1
    std::string deck;        // its deck file
    std::string text;        // its output (its end only, once too long)
    std::string err_text;    // the end of its stderr
    size_t out_bytes = 0;    // output read
    size_t limit = 0;        // output allowed
    Clock::time_point start;
    bool exited = false;     // its status is known (not yet reaped)
    int code = 0;            // si_code and si_status of its end
    int status = 0;
    std::string stopped;     // why this program stopped it, or empty
};

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// A pipe whose ends lie above the descriptors the child is given (0 to
// 3), whatever this program was started with closed: a dup2 onto itself
// would leave the end closed at the child's exec.
bool high_pipe(int fds[2]) {
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    for (int k = 0; k < 2; ++k) {
        if (fds[k] > 3) continue;
        const int h = ::fcntl(fds[k], F_DUPFD_CLOEXEC, 10);
        const int e = errno;
        ::close(fds[k]);
        if (h < 0) {
            if (k == 1) ::close(fds[0]);
            errno = e;
            return false;
        }
        fds[k] = h;
    }
    return true;
}

class Runs {
public:
    Runs(const std::string& engine, const Scratch& scratch, const std::vector<EngineRun>& runs,
         const EngineSettings& settings)
        : engine_(engine), scratch_(scratch), runs_(runs), settings_(settings),
          points_(runs.size()) {}

    ~Runs() { stop_all(); }
    Runs(const Runs&) = delete;
    Runs& operator=(const Runs&) = delete;

    // Runs them all with JOBS workers; false when a signal came (the runs
    // then stopped).  Throws EngineError as solve_runs does.
    bool go(int jobs, int wake_fd);

    std::vector<Point> points() const {
        std::vector<Point> all;
        size_t n = 0;
        for (const std::vector<Point>& p : points_) n += p.size();
        all.reserve(n);
        for (const std::vector<Point>& p : points_) all.insert(all.end(), p.begin(), p.end());
        return all;
    }

    std::string keep_name(size_t k) const { return scratch_.dir + "/r" + std::to_string(k + 1) + ".out"; }

private:
    void start(size_t k);
    void read_from(Child& c, bool from_out);
    void finish(Child& c);
    [[noreturn]] void fail(Child& c, const std::string& what);
    void stop_all();
    void show_progress(bool last);

    const std::string& engine_;
    const Scratch& scratch_;
    const std::vector<EngineRun>& runs_;
    const EngineSettings& settings_;
    std::vector<std::vector<Point>> points_;
    std::vector<Child> going_;
    size_t freq_done_ = 0, freq_total_ = 0;
    Clock::time_point began_;
    bool progress_ = false;
    size_t shown_ = 0;  // width of the progress line on the terminal
    size_t shown_done_ = 0;  // the frequencies it shows
};

void Runs::start(size_t k) {
    const EngineRun& r = runs_[k];
    Child c;
    c.run = k;
    c.deck = "r" + std::to_string(k + 1) + ".nec";
    const int e = write_new_file(scratch_.dir + "/" + c.deck, r.deck);
    if (e != 0)
        throw EngineError("cannot write the engine's deck in " + scratch_.dir + ": " +
                          why_errno(e) + "; TMPDIR chooses another folder");
    c.limit = engine_output_limit(deck_segments(r.deck), int(r.freq.size()),
                                  deck_pattern_points(r.deck));
    int outp[2], errp[2];
    if (!high_pipe(outp))
        throw EngineError("cannot make a pipe: " + why_errno(errno));
    if (!high_pipe(errp)) {
        const int e2 = errno;
        ::close(outp[0]);
        ::close(outp[1]);
        throw EngineError("cannot make a pipe: " + why_errno(e2));
    }
    if (!settings_.keep.empty()) {
        c.keep = ::open(keep_name(k).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (c.keep < 0) {
            const int e2 = errno;
            for (int fd : {outp[0], outp[1], errp[0], errp[1]}) ::close(fd);
            throw EngineError("cannot keep the engine's output in " + scratch_.dir +
                              ": " + why_errno(e2));
        }
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, scratch_.dir.c_str());
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, errp[1], 1);
    posix_spawn_file_actions_adddup2(&fa, errp[1], 2);
    posix_spawn_file_actions_adddup2(&fa, outp[1], 3);
    posix_spawnattr_t at;
    posix_spawnattr_init(&at);
    posix_spawnattr_setflags(&at, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF |
                                      POSIX_SPAWN_SETSIGMASK);
    posix_spawnattr_setpgroup(&at, 0);
    sigset_t def, none;
    sigemptyset(&def);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT}) sigaddset(&def, sig);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&at, &def);
    posix_spawnattr_setsigmask(&at, &none);
    std::vector<std::string> words = {engine_, "-i", c.deck, "-o", "/dev/fd/3"};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, engine_.c_str(), &fa, &at, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&at);
    ::close(outp[1]);
    ::close(errp[1]);
    if (rc != 0) {
        ::close(outp[0]);
        ::close(errp[0]);
        close_fd(c.keep);
        throw EngineError("cannot run " + engine_ + ": " + why_errno(rc));
    }
    c.pid = pid;
    c.out = outp[0];
    c.err = errp[0];
    ::fcntl(c.out, F_SETFL, O_NONBLOCK);
    ::fcntl(c.err, F_SETFL, O_NONBLOCK);
    c.start = Clock::now();
    going_.push_back(std::move(c));
}

void Runs::read_from(Child& c, bool from_out) {
    int& fd = from_out ? c.out : c.err;
    char buf[65536];
    while (fd >= 0) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) return;
            close_fd(fd);
            return;
        }
        if (n == 0) {
            close_fd(fd);
            return;
        }
        if (!from_out) {
            c.err_text.append(buf, size_t(n));
            if (c.err_text.size() > 2 * kErrKeep) c.err_text.erase(0, c.err_text.size() - kErrKeep);
            continue;
        }
        c.out_bytes += size_t(n);
        if (c.keep >= 0 && !write_all(c.keep, buf, size_t(n))) {
            const int e = errno;
            fail(c, "cannot keep the engine's output in " + scratch_.dir + ": " +
                        why_errno(e));
        }
        c.text.append(buf, size_t(n));
        if (c.out_bytes > c.limit) {
            if (c.text.size() > kLookBytes) c.text.erase(0, c.text.size() - kLookBytes);
            const size_t nf = runs_[c.run].freq.size();
            c.stopped = "wrote more than " + megabytes(double(c.limit)) + " of output for " +
                        std::to_string(nf) + (nf == 1 ? " frequency" : " frequencies") +
                        " (a run writes far less)";
            fail(c, "");
        }
    }
}

// The status of an engine run in words.
std::string status_words(int code, int status) {
    if (code == CLD_EXITED) return "exit status " + std::to_string(status);
    return std::string("killed by signal ") + std::to_string(status) + " (" + strsignal(status) + ")";
}

void Runs::fail(Child& c, const std::string& what) {
    const EngineRun& r = runs_[c.run];
    std::string msg = what;
    std::string reason;
    if (msg.empty()) {
        if (!c.stopped.empty()) {
            msg = "nec2c " + c.stopped + " at " + span_of(r) + ": stopped";
            reason = c.stopped;
        } else {
            msg = "nec2c failed at " + span_of(r) + " (" + status_words(c.code, c.status) + ")";
            reason = status_words(c.code, c.status);
        }
        // The engine's own reason: its stderr, else the end of its output.
        std::string tail = last_lines(c.err_text, 4);
        if (tail.empty() && c.stopped.empty()) tail = last_lines(c.text, 4);
        if (!tail.empty()) msg += ":\n" + tail;
    } else {
        reason = what;
    }
    EngineFailure e(msg);
    if (c.out_bytes > 0) {
        const size_t keep = std::min(c.text.size(), kLookBytes);
        const std::string head =
            keep < c.out_bytes
                ? "velkor-nec: the last " + std::to_string(keep) + " of the " +
                      std::to_string(c.out_bytes) + " bytes nec2c wrote at " + span_of(r)
                : "velkor-nec: what nec2c wrote at " + span_of(r);
        e.look = head + ", kept for a look: " + reason + "\n" +
                 c.text.substr(c.text.size() - keep);
    }
    stop_all();
    throw e;
}

void Runs::finish(Child& c) {
    int st = 0;
    while (::waitpid(c.pid, &st, 0) < 0 && errno == EINTR) {
    }
    c.pid = -1;
    close_fd(c.keep);
    ::unlink((scratch_.dir + "/" + c.deck).c_str());
    if (!c.stopped.empty() || c.code != CLD_EXITED || c.status != 0) fail(c, "");
    const EngineRun& r = runs_[c.run];
    try {
        const std::string name = "nec2c output at " + span_of(r);
        if (settings_.read)
            settings_.read(c.text, name, r.freq, points_[c.run]);
        else
            read_nec2c_output(c.text, name, r.freq, PatternGrid(), points_[c.run]);
    } catch (const EngineError& e) {
        fail(c, e.what());
    }
    freq_done_ += r.freq.size();
    if (settings_.texts)
        (*settings_.texts)[c.run].swap(c.text);
    else
        std::string().swap(c.text);
}

void Runs::stop_all() {
    for (Child& c : going_) {
        // The group is still this run's while its leader is unreaped.
        if (c.pid > 0) ::kill(-c.pid, SIGKILL);
    }
    for (Child& c : going_) {
        if (c.pid > 0) {
            int st;
            while (::waitpid(c.pid, &st, 0) < 0 && errno == EINTR) {
            }
            c.pid = -1;
        }
        close_fd(c.out);
        close_fd(c.err);
        close_fd(c.keep);
    }
    going_.clear();
    show_progress(true);
}

void Runs::show_progress(bool last) {
    if (!progress_) return;
    if (last) {
        if (shown_ > 0) {
            const std::string clear = "\r" + std::string(shown_, ' ') + "\r";
            write_all(2, clear.data(), clear.size());
        }
        shown_ = 0;
        return;
    }
    // Only a run long enough to wait for shows it, and only what changed.
    if (Clock::now() - began_ < std::chrono::seconds(1)) return;
    if (shown_ > 0 && freq_done_ == shown_done_) return;
    const std::string l = "\rvelkor-nec: " + std::to_string(freq_done_) + " of " +
                          std::to_string(freq_total_) + " frequencies";
    write_all(2, l.data(), l.size());
    shown_ = std::max(shown_, l.size());
    shown_done_ = freq_done_;
}

bool Runs::go(int jobs, int wake_fd) {
    began_ = Clock::now();
    for (const EngineRun& r : runs_) freq_total_ += r.freq.size();
    progress_ = settings_.progress && ::isatty(2);
    size_t next = 0;
    const double timeout = settings_.timeout;
    while (next < runs_.size() || !going_.empty()) {
        if (stop_requested() != 0) {
            stop_all();
            return false;
        }
        while (int(going_.size()) < jobs && next < runs_.size()) start(next++);
        // Runs that ended: their pipes closed and their status known.
        bool wait_short = false;
        for (size_t i = 0; i < going_.size();) {
            Child& c = going_[i];
            if (!c.exited) {
                siginfo_t si;
                std::memset(&si, 0, sizeof si);
                if (::waitid(P_PID, id_t(c.pid), &si, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                    si.si_pid == c.pid) {
                    c.exited = true;
                    c.code = si.si_code;
                    c.status = si.si_status;
                    // What it left running (its group) goes with it, so that
                    // the pipes close.
                    ::kill(-c.pid, SIGKILL);
                }
            }
            if (c.exited && c.out < 0 && c.err < 0) {
                finish(c);
                going_.erase(going_.begin() + long(i));
                continue;
            }
            if (c.out < 0 && c.err < 0) wait_short = true;  // closed, not yet ended
            ++i;
        }
        if (going_.empty()) continue;
        show_progress(false);
        std::vector<pollfd> fds;
        std::vector<std::pair<size_t, bool>> who;
        fds.push_back({wake_fd, POLLIN, 0});
        int wait_ms = 1000;
        const Clock::time_point now = Clock::now();
        for (size_t i = 0; i < going_.size(); ++i) {
            Child& c = going_[i];
            const double ran = std::chrono::duration<double>(now - c.start).count();
            if (ran >= timeout && c.stopped.empty()) {
                char b[64];
                std::snprintf(b, sizeof b, "%g", timeout);
                c.stopped = std::string("ran longer than ") + b + " s (--timeout)";
                fail(c, "");
            }
            const double left_ms = (timeout - ran) * 1000.0;
            if (left_ms < double(wait_ms)) wait_ms = int(std::max(0.0, std::ceil(left_ms))) + 1;
            if (c.out >= 0) {
                fds.push_back({c.out, POLLIN, 0});
                who.emplace_back(i, true);
            }
            if (c.err >= 0) {
                fds.push_back({c.err, POLLIN, 0});
                who.emplace_back(i, false);
            }
        }
        if (wait_short) wait_ms = std::min(wait_ms, 2);
        const int n = ::poll(fds.data(), nfds_t(fds.size()), std::max(0, wait_ms));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw EngineError("cannot wait for the engine: " + why_errno(errno));
        }
        for (size_t j = 1; j < fds.size(); ++j)
            if (fds[j].revents != 0) read_from(going_[who[j - 1].first], who[j - 1].second);
    }
    show_progress(true);
    return true;
}

// Writes the kept outputs of RUNS into PATH, in run order, by way of a new
// file beside it and a rename (FileReplacement).
void write_kept(const Runs& r, size_t runs, const std::string& path) {
    check_output_file(path);
    FileReplacement out(path, "the engine's output");
    const int fd = ::fileno(out.stream());
    int err = 0;
    for (size_t k = 0; k < runs && err == 0; ++k) {
        const int in = ::open(r.keep_name(k).c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) {
            err = errno;
            break;
        }
        char buf[65536];
        ssize_t n;
        while ((n = ::read(in, buf, sizeof buf)) != 0) {
            if (n < 0) {
                if (errno == EINTR) continue;
                err = errno;
                break;
            }
            if (!write_all(fd, buf, size_t(n))) {
                err = errno;
                break;
            }
        }
        ::close(in);
    }
    if (err != 0) {
        out.discard();
        throw OutputError("cannot write " + path + ": " + why_errno(err));
    }
    out.commit();
}

}  // namespace

std::string find_nec2c() {
    const char* env = std::getenv("VELKOR_NEC2C");
    if (env && *env) {
        if (!executable_file(env))
            throw EngineError(std::string("VELKOR_NEC2C names ") + env +
                              ", which is not an executable file");
        return absolute(env);
    }
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    size_t b = 0;
    while (b <= rest.size()) {
        size_t e = rest.find(':', b);
        if (e == std::string::npos) e = rest.size();
        std::string d = rest.substr(b, e - b);
        if (d.empty()) d = ".";
        const std::string c = d + "/nec2c";
        if (executable_file(c)) return absolute(c);
        b = e + 1;
    }
    throw EngineError(
        "nec2c not found; install the Debian package nec2c (scripts/deps does)");
}

namespace {
double g_timeout = kDefaultTimeout;
}  // namespace

void set_engine_timeout(double seconds) { g_timeout = seconds; }
double engine_timeout() { return g_timeout; }

std::vector<Point> solve_runs(const std::string& engine, const std::vector<EngineRun>& runs,
                              int jobs) {
    return solve_runs(engine, runs, jobs, EngineSettings());
}

std::vector<Point> solve_runs(const std::string& engine, const std::vector<EngineRun>& runs,
                              int jobs, const EngineSettings& settings) {
    if (runs.empty()) return {};
    long segments = 0;
    int most = 1;
    for (const EngineRun& r : runs) {
        segments = std::max(segments, deck_segments(r.deck));
        most = std::max(most, int(r.freq.size()));
    }
    // The caps the caller's engine_jobs told of already: silent here.
    jobs = engine_jobs(jobs, segments, most, false);
    jobs = std::min(jobs, int(std::min<size_t>(runs.size(), 1u << 20)));
    if (!settings.keep.empty()) check_output_file(settings.keep);
    // Destroyed in reverse: the runs stop, the folder goes, and then a
    // stop signal noted meanwhile ends the program.
    if (settings.texts) settings.texts->assign(runs.size(), std::string());
    const StopWindDown winding;
    Scratch scratch;
    Runs r(engine, scratch, runs, settings);
    if (!r.go(jobs, stop_wake_fd())) return {};
    if (!settings.keep.empty()) write_kept(r, runs.size(), settings.keep);
    return r.points();
}

// The one-deck-a-run form the optimiser's threads call (each call on its
// own, from any thread: no signal is touched here, the caller watches for
// them).  Every deck at once, each output through a file of the private
// folder, every child waited for even after a failure.
void run_nec2c(const std::string& engine, const std::vector<std::string>& decks,
               std::vector<std::string>& outputs) {
    outputs.assign(decks.size(), std::string());
    Scratch s;
    std::vector<pid_t> pids(decks.size(), -1);
    std::string failure;
    for (size_t k = 0; k < decks.size(); ++k) {
        const std::string base = "c" + std::to_string(k + 1);
        const std::string deck = base + ".nec", out = base + ".out", log = base + ".log";
        const int e = write_new_file(s.dir + "/" + deck, decks[k]);
        if (e != 0) {
            failure = "cannot write the engine's deck in " + s.dir + ": " + why_errno(e) +
                      "; TMPDIR chooses another folder";
            break;
        }
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addchdir_np(&fa, s.dir.c_str());
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        std::vector<std::string> words = {engine, "-i", deck, "-o", out};
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(&w[0]);
        argv.push_back(nullptr);
        pid_t pid;
        const int rc = posix_spawn(&pid, engine.c_str(), &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) {
            failure = "cannot run " + engine + ": " + why_errno(rc);
            break;
        }
        pids[k] = pid;
    }
    for (size_t k = 0; k < decks.size(); ++k) {
        if (pids[k] < 0) continue;
        int st = 0;
        while (waitpid(pids[k], &st, 0) < 0 && errno == EINTR) {
        }
        const std::string base = s.dir + "/c" + std::to_string(k + 1);
        outputs[k] = slurp(base + ".out");
        if (!failure.empty()) continue;
        if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) {
            std::string why = WIFEXITED(st) ? "exit status " + std::to_string(WEXITSTATUS(st))
                                            : "signal " + std::to_string(WTERMSIG(st));
            // The engine's own reason: its stderr, else the end of its output.
            std::string tail = last_lines(slurp(base + ".log"), 4);
            if (tail.empty()) tail = last_lines(outputs[k], 4);
            failure = "nec2c failed (" + why + ")" + (tail.empty() ? "" : ":\n" + tail);
        }
    }
    if (!failure.empty()) throw EngineError(failure);
}

}  // namespace velkor::nec
