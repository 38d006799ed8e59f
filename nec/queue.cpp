// The queue of engine runs: every program's engine work goes through it.
//
// One thread (the caller's) starts the runs, polls their pipes and reaps
// them: no worker threads, so that a rank under MPI or a busy machine never
// fails for a thread it could not make, and the runs at once are only what
// the work needs, up to the cap the caller chose (engine_jobs).
//
// Facts of the engine: it aborts on a path over 75 characters, and without
// -o it names its output by cutting the input path at its first '.'; so
// each run works in a private temporary folder (mkdtemp: a name no one can
// guess, made by this queue alone) under short relative names, the folder
// given to the child as its working folder.  Its output goes to a pipe
// (-o /dev/fd/3), read as it is written: nothing of it reaches the disk,
// and an engine that writes without end is stopped at a bound.  It exits
// 255 on a deck error, whose message is only in its output, and 252 when
// memory runs out, said on its standard error, which is read too.  No
// shell is involved: no path is ever interpreted.
//
// Each run is the leader of a process group of its own: a terminal's ^C
// reaches this program alone, which then kills every group it started, so
// that nothing it started outlives it (a fake engine's own children too).
//
// Transient failures are retried, each after a longer pause: a start that
// failed for want of processes or memory (EAGAIN, ENOMEM), and an engine
// killed by a signal from outside (the kernel's out-of-memory killer, an
// operator's kill).  A deck the engine refuses, or a crash of its own,
// fails the same way every time and is not retried.
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>

#include "cache/cache.h"
#include "dialog/stops.h"
#include "nec/nec.h"

extern char** environ;

namespace velkor::nec {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kErrKeep = 64 * 1024;  // bytes of the engine's stderr kept
constexpr int kRetries = 3;             // tries after the first of a transient failure
constexpr double kFirstPause = 0.05;    // seconds before the first retry, four times that each next

std::string why_errno(int e) { return std::strerror(e); }

// ---------------------------------------------------------------------------
// The stop: a flag and a byte into a pipe every queue polls.  Both are
// async-signal-safe, so the stop handler may call stop_engines.

std::atomic<int> g_stop{0};
std::atomic<int> g_wake_read{-1}, g_wake_write{-1};

int wake_fd() {
    int fd = g_wake_read.load();
    if (fd >= 0) return fd;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw EngineError("cannot make a pipe: " + why_errno(errno));
    int none = -1;
    if (!g_wake_read.compare_exchange_strong(none, fds[0])) {
        ::close(fds[0]);
        ::close(fds[1]);
        return g_wake_read.load();
    }
    g_wake_write.store(fds[1]);
    return fds[0];
}

// ---------------------------------------------------------------------------
// The private folder, removed with whatever is in it however the queue ends.

int remove_entry(const char* path, const struct stat*, int flag, struct FTW*) {
    if (flag == FTW_DP)
        ::rmdir(path);
    else
        ::unlink(path);
    return 0;
}

std::string make_folder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/velkor-nec-XXXXXX";
    if (mkdtemp(&templ[0])) return templ;
    const int first = errno;
    const std::string tried = templ.substr(0, templ.size() - 6);
    templ = "/tmp/velkor-nec-XXXXXX";
    if (!mkdtemp(&templ[0]))
        throw EngineError("cannot create a temporary folder " + tried + "XXXXXX: " +
                          why_errno(first) + "; set TMPDIR to a folder that can be written");
    return templ;
}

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

std::string megabytes(double bytes) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f MB", bytes / 1e6);
    return b;
}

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

// The status of an engine run in words.
std::string status_words(int code, int status) {
    if (code == CLD_EXITED) return "exit status " + std::to_string(status);
    return std::string("killed by signal ") + std::to_string(status) + " (" + strsignal(status) + ")";
}

// A signal that comes from outside the engine (not its own fault).
bool outside_signal(int code, int status) {
    return code == CLD_KILLED &&
           (status == SIGKILL || status == SIGTERM || status == SIGHUP || status == SIGINT);
}

}  // namespace

void stop_engines(int sig) {
    int none = 0;
    g_stop.compare_exchange_strong(none, sig > 0 ? sig : SIGTERM);
    const int fd = g_wake_write.load();
    const char c = 1;
    if (fd >= 0) (void)!::write(fd, &c, 1);
}

// A stop of the program's (dialog/stops.h) stops every queue too.
int engines_stop_signal() {
    const int s = g_stop.load();
    return s != 0 ? s : stop_requested();
}

void clear_engine_stop() {
    g_stop.store(0);
    const int fd = g_wake_read.load();
    char b[64];
    if (fd >= 0)
        while (::read(fd, b, sizeof b) > 0) {
        }
}

// ---------------------------------------------------------------------------
// The queue

struct EngineQueue::Run {
    size_t id = 0;
    EngineJob job;
    int tries = 0;           // starts so far
    Clock::time_point not_before;  // a retry waits until then
    pid_t pid = -1;
    int out = -1, err = -1;  // read ends of its output and its stderr
    std::string deck;        // its deck file's name in the folder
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

namespace {
cache::Cache* g_cache = nullptr;
}  // namespace

void set_results_cache(cache::Cache* cache) { g_cache = cache; }
cache::Cache* results_cache() { return g_cache; }

std::string engine_identity(const std::string& engine) {
    // No version line asked of the engine: the program file's identity
    // already tells every build apart, and a run of it costs a process.
    std::string path = engine;
    if (char* real = ::realpath(engine.c_str(), nullptr)) {
        path = real;
        std::free(real);
    }
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return "nec2c " + path;
    char b[96];
    std::snprintf(b, sizeof b, " %lld bytes %lld.%09ld", (long long)st.st_size,
                  (long long)st.st_mtim.tv_sec, long(st.st_mtim.tv_nsec));
    return "nec2c " + path + b;
}

ResultsCache::ResultsCache(const CacheChoice& choice, const std::string& program, bool for_queues)
    : program_(program) {
    cache::Settings settings;
    settings.program = program;
    cache_ = std::make_unique<cache::Cache>(cache::Cache::open(resolve_cache_path(choice), settings));
    if (for_queues) {
        set_results_cache(cache_.get());
        set_ = true;
    }
}

ResultsCache::~ResultsCache() {
    if (set_ && g_cache == cache_.get()) set_results_cache(nullptr);
}

void ResultsCache::tell_found() const {
    if (cache_->counts().hits > 0) tell(program_ + ": " + cache_->summary());
}

EngineQueue::EngineQueue(std::string engine, int jobs, double timeout)
    : engine_(std::move(engine)), jobs_(std::max(1, jobs)), timeout_(timeout) {
    wake_fd();
    folder_ = make_folder();
    if (g_cache && g_cache->enabled()) {
        cache_ = g_cache;
        identity_ = engine_identity(engine_);
    }
}

EngineQueue::~EngineQueue() {
    stop_all();
    if (!folder_.empty()) ::nftw(folder_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

bool EngineQueue::start(Run& r) {
    ++r.tries;
    ++starts_;
    r.deck = "r" + std::to_string(r.id + 1) + ".nec";
    const std::string deck_path = folder_ + "/" + r.deck;
    ::unlink(deck_path.c_str());  // a retry's
    const int e = write_new_file(deck_path, r.job.deck);
    if (e != 0)
        throw EngineError("cannot write the engine's deck in " + folder_ + ": " + why_errno(e) +
                          "; TMPDIR chooses another folder");
    r.limit = r.job.output_limit > 0
                  ? r.job.output_limit
                  : engine_output_limit(deck_segments(r.job.deck), deck_frequencies(r.job.deck),
                                        deck_pattern_points(r.job.deck));
    r.text.clear();
    r.err_text.clear();
    r.out_bytes = 0;
    r.exited = false;
    r.code = r.status = 0;
    r.stopped.clear();
    int outp[2], errp[2];
    if (!high_pipe(outp)) return transient(r, errno, "cannot make a pipe: ");
    if (!high_pipe(errp)) {
        const int e2 = errno;
        ::close(outp[0]);
        ::close(outp[1]);
        return transient(r, e2, "cannot make a pipe: ");
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, folder_.c_str());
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
    std::vector<std::string> words = {engine_, "-i", r.deck, "-o", "/dev/fd/3"};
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
        return transient(r, rc, "cannot run " + engine_ + ": ");
    }
    r.pid = pid;
    r.out = outp[0];
    r.err = errp[0];
    ::fcntl(r.out, F_SETFL, O_NONBLOCK);
    ::fcntl(r.err, F_SETFL, O_NONBLOCK);
    r.start = Clock::now();
    return true;
}

bool EngineQueue::transient(Run& r, int err, const std::string& what) {
    if ((err == EAGAIN || err == ENOMEM) && r.tries <= kRetries) {
        retry_later(r);
        return false;
    }
    std::string msg = what + why_errno(err);
    if (r.tries > 1) msg += " (tried " + std::to_string(r.tries) + " times)";
    throw EngineError(msg);
}

void EngineQueue::retry_later(Run& r) {
    ++retries_;
    r.not_before = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                                      kFirstPause * std::pow(4.0, double(r.tries - 1))));
    waiting_.push_back(std::move(r));
}

void EngineQueue::read_from(Run& c, bool from_out) {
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
        c.text.append(buf, size_t(n));
        if (c.out_bytes > c.limit) {
            if (c.text.size() > kLookBytes) c.text.erase(0, c.text.size() - kLookBytes);
            const int nf = deck_frequencies(c.job.deck);
            c.stopped = "wrote more than " + megabytes(double(c.limit)) + " of output for " +
                        std::to_string(nf) + (nf == 1 ? " frequency" : " frequencies") +
                        " (a run writes far less)";
            fail(c, "");
        }
    }
}

void EngineQueue::fail(Run& c, const std::string& what) {
    const std::string at = c.job.what.empty() ? "" : " at " + c.job.what;
    std::string msg = what;
    std::string reason;
    if (msg.empty()) {
        if (!c.stopped.empty()) {
            msg = "nec2c " + c.stopped + at + ": stopped";
            reason = c.stopped;
        } else {
            msg = "nec2c failed" + at + " (" + status_words(c.code, c.status) + ")";
            if (c.tries > 1) msg += " (tried " + std::to_string(c.tries) + " times)";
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
                      std::to_string(c.out_bytes) + " bytes nec2c wrote" + at
                : "velkor-nec: what nec2c wrote" + at;
        e.look = head + ", kept for a look: " + reason + "\n" + c.text.substr(c.text.size() - keep);
    }
    stop_all();
    throw e;
}

// Reaps C; true when its output is whole, false when it goes back to the
// queue for another try.  Throws EngineFailure for a failure.
bool EngineQueue::finish(Run& c) {
    int st = 0;
    while (::waitpid(c.pid, &st, 0) < 0 && errno == EINTR) {
    }
    c.pid = -1;
    if (c.stopped.empty() && outside_signal(c.code, c.status) && c.tries <= kRetries &&
        engines_stop_signal() == 0) {
        retry_later(c);
        return false;
    }
    ::unlink((folder_ + "/" + c.deck).c_str());
    if (!c.stopped.empty() || c.code != CLD_EXITED || c.status != 0) fail(c, "");
    return true;
}

void EngineQueue::stop_all() {
    for (Run& c : going_) {
        // The group is still this run's while its leader is unreaped.
        if (c.pid > 0) ::kill(-c.pid, SIGKILL);
    }
    for (Run& c : going_) {
        if (c.pid > 0) {
            int st;
            while (::waitpid(c.pid, &st, 0) < 0 && errno == EINTR) {
            }
            c.pid = -1;
        }
        close_fd(c.out);
        close_fd(c.err);
    }
    going_.clear();
    waiting_.clear();
}

bool EngineQueue::run(EngineFeed& feed) {
    const int wake = wake_fd();
    while (true) {
        if (engines_stop_signal() != 0) {
            stop_all();
            return false;
        }
        // Retries whose pause is over first, then new work.
        const Clock::time_point now0 = Clock::now();
        while (int(going_.size()) < jobs_) {
            auto w = std::find_if(waiting_.begin(), waiting_.end(),
                                  [&](const Run& r) { return r.not_before <= now0; });
            Run r;
            if (w != waiting_.end()) {
                r = std::move(*w);
                waiting_.erase(w);
            } else if (!feed.next(r.id, r.job)) {
                break;
            } else if (cache_) {
                // A deck solved before is done at once, without a process.
                if (std::optional<std::string> out = cache_->find(identity_, r.job.deck)) {
                    ++found_;
                    try {
                        feed.done(r.id, *out);
                    } catch (const EngineError& e) {
                        fail(r, e.what());
                    }
                    continue;
                }
            }
            if (start(r)) going_.push_back(std::move(r));
        }
        if (going_.empty() && waiting_.empty() && feed.exhausted()) return true;
        // Runs that ended: their pipes closed and their status known.
        bool wait_short = false;
        for (size_t i = 0; i < going_.size();) {
            Run& c = going_[i];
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
                Run done = std::move(c);
                going_.erase(going_.begin() + long(i));
                if (finish(done)) {
                    // Kept only once the feed has read it without fault
                    // (DONE may take the text).
                    std::string kept;
                    if (cache_) kept = done.text;
                    try {
                        feed.done(done.id, done.text);
                    } catch (const EngineError& e) {
                        fail(done, e.what());
                    }
                    if (cache_) cache_->store(identity_, done.job.deck, kept);
                }
                continue;
            }
            if (c.out < 0 && c.err < 0) wait_short = true;  // closed, not yet ended
            ++i;
        }
        feed.turn();
        std::vector<pollfd> fds;
        std::vector<std::pair<size_t, bool>> who;
        fds.push_back({wake, POLLIN, 0});
        // The program's stop, when its handler is in: readable once noted.
        const int stop_fd = stop_wake_fd();
        fds.push_back({stop_fd, POLLIN, 0});  // a negative descriptor is passed over
        const size_t control = fds.size();
        int wait_ms = going_.empty() ? 1 : 1000;  // nothing going: new work is looked for soon
        const Clock::time_point now = Clock::now();
        for (const Run& w : waiting_) {
            const double left = std::chrono::duration<double>(w.not_before - now).count() * 1000.0;
            wait_ms = std::min(wait_ms, int(std::max(0.0, std::ceil(left))) + 1);
        }
        for (size_t i = 0; i < going_.size(); ++i) {
            Run& c = going_[i];
            const double ran = std::chrono::duration<double>(now - c.start).count();
            if (ran >= timeout_ && c.stopped.empty()) {
                char b[64];
                std::snprintf(b, sizeof b, "%g", timeout_);
                c.stopped = std::string("ran longer than ") + b + " s (--timeout)";
                fail(c, "");
            }
            const double left_ms = (timeout_ - ran) * 1000.0;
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
        for (size_t j = control; j < fds.size(); ++j)
            if (fds[j].revents != 0)
                read_from(going_[who[j - control].first], who[j - control].second);
    }
}

int deck_frequencies(const std::string& deck) {
    int n = 0;
    size_t at = 0;
    while (at < deck.size()) {
        if (deck.compare(at, 3, "FR ") == 0) {
            // The count of the card: its second field.
            int a = 0, b = 0;
            if (std::sscanf(deck.c_str() + at + 3, "%d %d", &a, &b) == 2)
                n += std::max(1, std::min(b, 1 << 20));
            else
                ++n;
        }
        const size_t nl = deck.find('\n', at);
        if (nl == std::string::npos) break;
        at = nl + 1;
    }
    return std::max(1, n);
}

}  // namespace velkor::nec

namespace velkor::nec {

DeckListFeed::DeckListFeed(const std::vector<std::string>& decks, std::vector<std::string>& out)
    : decks_(decks), out_(out) {}

bool DeckListFeed::next(size_t& id, EngineJob& job) {
    if (next_ >= decks_.size()) return false;
    id = next_;
    job.deck = decks_[next_++];
    return true;
}

bool DeckListFeed::exhausted() const { return next_ >= decks_.size(); }

void DeckListFeed::done(size_t id, std::string& output) { out_[id].swap(output); }

void run_nec2c(const std::string& engine, const std::vector<std::string>& decks,
               std::vector<std::string>& outputs) {
    outputs.assign(decks.size(), std::string());
    if (decks.empty()) return;
    long segments = 0;
    int most = 1;
    for (const std::string& d : decks) {
        segments = std::max(segments, deck_segments(d));
        most = std::max(most, deck_frequencies(d));
    }
    const int jobs = std::min<long>(engine_jobs(0, segments, most, false), long(decks.size()));
    DeckListFeed feed(decks, outputs);
    EngineQueue queue(engine, std::max(1, jobs), engine_timeout());
    if (!queue.run(feed)) throw EngineError("the engine runs were stopped by a signal");
}

}  // namespace velkor::nec
