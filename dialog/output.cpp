// The console and the report on their way out.
//
// Each has a buffer of ours, written with write(2) to its file (or, for a
// stream a test binds, into that stream at once).  The rows of the long
// tables are formatted once, straight into the report's buffer, and the
// console receives the same bytes from there: console first, then the
// report, in large writes.  Everything written to the report is whole
// lines, so whatever stops the run (a failed write, the end of the input,
// a stop signal) the report file ends on a whole line.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>

#include "dialog/dialog.h"
#include "dialog/dialog_internal.h"
#include "dialog/rows.h"

namespace velkor {

namespace {

// A count of characters in a buffer.  The stop-signal handler reads these
// while the program may be in the middle of changing them: lock-free
// atomics are what a handler may read.
using Mark = std::atomic<std::size_t>;
static_assert(Mark::is_always_lock_free, "the stop-signal handler reads the marks");

constexpr std::size_t kConsoleSize = 1 << 16;
constexpr std::size_t kReportSize = 1 << 20;  // also the largest block of rows

struct Console {
    std::atomic<bool> to_fd{true};     // true: file descriptor 1; false: TARGET
    std::streambuf* target = nullptr;  // a stream bound with bind_console
    char text[kConsoleSize];
    Mark used{0};                      // characters waiting in text ...
    Mark done{0};                      // ... of which written already
    std::atomic<bool> writing{false};  // a write of the console is under way
    std::atomic<bool> regular{false};  // descriptor 1 is a regular file
    std::atomic<bool> failed{false};
    bool told = false;   // the failure has been thrown or said already
    int err = 0;         // errno of the failed write; 0 for a stream
    bool at_line_start = true;
};

struct Report {
    std::atomic<bool> open{false};
    std::atomic<int> fd{-1};           // the file opened by open_report
    std::streambuf* target = nullptr;  // a stream bound with bind_report
    std::string name;                  // for messages
    char text[kReportSize];            // whole lines only
    Mark used{0};                      // characters in text ...
    Mark done{0};                      // ... of which written to the report
    Mark shown{0};                     // rows from here to USED wait for the console
    std::atomic<long long> base{0};    // offset in the report file of text[0]
    std::atomic<bool> regular{false};  // the report is a regular file
    std::atomic<bool> failed{false};
    bool told = false;                 // the failure has been thrown already
};

Console g_con;
Report g_rep;

// ---------------------------------------------------------------------------
// Writing out

// Writes TEXT[from, to) to the descriptor, or into SB when there is one,
// advancing FROM as the characters go.  False when a write fails (errno in
// ERR; 0 for a stream).  A closed pipe is a failure like any other: the
// program ignores SIGPIPE and gets EPIPE here.
bool put_out(int fd, std::streambuf* sb, const char* text, Mark& from, std::size_t to, int& err) {
    while (from < to) {
        const std::size_t k = from;
        if (sb) {
            const std::streamsize n = sb->sputn(text + k, static_cast<std::streamsize>(to - k));
            from = k + static_cast<std::size_t>(n > 0 ? n : 0);
            if (n != static_cast<std::streamsize>(to - k)) {
                err = 0;
                return false;
            }
        } else {
            const ssize_t n = ::write(fd, text + k, to - k);
            if (n < 0) {
                if (errno == EINTR) continue;
                err = errno;
                return false;
            }
            from = k + static_cast<std::size_t>(n);
        }
    }
    return true;
}

// Empties the report's buffer once the console and the report both have
// what it holds.  USED drops first, so that the stop handler, reading the
// marks in between, finds nothing to write rather than text twice.
void settle_report() {
    const std::size_t used = g_rep.used;
    if (g_rep.shown != used) return;
    if (g_rep.open && g_rep.done != used) return;
    if (used == 0) return;
    const long long base = g_rep.base + static_cast<long long>(used);
    g_rep.used = 0;
    g_rep.base = base;
    g_rep.shown = 0;
    g_rep.done = 0;
}

// Forgets what waits for the console.
void drop_console() {
    g_con.used = 0;
    g_con.done = 0;
    g_rep.shown = g_rep.used.load();
    settle_report();
}

// Writes what waits for the console: its own text, then the rows waiting in
// the report's buffer, which come after it.  False when the console cannot
// be written; what waits is then dropped (nothing will show it).
bool con_flush() {
    bool ok = !g_con.failed;
    if (ok) {
        std::streambuf* sb = g_con.to_fd ? nullptr : g_con.target;
        g_con.writing = true;
        try {
            ok = put_out(1, sb, g_con.text, g_con.done, g_con.used, g_con.err) &&
                 put_out(1, sb, g_rep.text, g_rep.shown, g_rep.used, g_con.err);
        } catch (...) {  // a bound stream that throws has failed too
            g_con.writing = false;
            g_con.failed = true;
            drop_console();
            throw;
        }
        g_con.writing = false;
        if (!ok) g_con.failed = true;
    }
    drop_console();
    return ok;
}

[[noreturn]] void console_write_failed() {
    g_con.told = true;
    std::string msg = "cannot write the console";
    if (g_con.err != 0) msg += std::string(": ") + std::strerror(g_con.err);
    throw OutputError(msg);
}

// A report that can no longer be written (a full disk) stops the run with
// a message: otherwise the run would end "normally" with its report
// silently cut short.
[[noreturn]] void report_write_failed() {
    g_rep.failed = true;
    g_rep.told = true;
    throw OutputError("cannot write the report file '" + g_rep.name + "'");
}

// A write of the report cut short (a full disk) can leave part of a line
// in the file: the file then ends on its last whole line instead.
void cut_half_line() {
    const std::size_t done = g_rep.done;
    if (g_rep.fd < 0 || !g_rep.regular || done == 0 || g_rep.text[done - 1] == '\n') return;
    std::size_t keep = done;
    while (keep > 0 && g_rep.text[keep - 1] != '\n') --keep;
    if (::ftruncate(g_rep.fd, static_cast<off_t>(g_rep.base + static_cast<long long>(keep))) == 0)
        g_rep.done = keep;
}

// Writes the report's waiting lines.  False when the report cannot be
// written.
bool rep_flush() {
    if (!g_rep.open) {
        settle_report();
        return true;
    }
    if (g_rep.failed) return false;
    int err = 0;
    bool ok = false;
    try {
        ok = put_out(g_rep.fd, g_rep.target, g_rep.text, g_rep.done, g_rep.used, err);
    } catch (...) {  // a bound stream that throws has failed too
        g_rep.failed = true;
        g_rep.told = true;
        throw;
    }
    if (!ok) {
        g_rep.failed = true;
        cut_half_line();
        return false;
    }
    settle_report();
    return true;
}

// Everything out, the console first; throws for the first that fails.
void flush_all() {
    const bool con_ok = con_flush();
    const bool rep_ok = rep_flush();
    if (!rep_ok) report_write_failed();
    if (!con_ok) console_write_failed();
}

// Text for the console alone.  Rows still waiting go out first, so the
// console shows everything in the order written.  Failures are kept for
// the next check (a read, a table, the end of the program).
void con_put(const char* s, std::size_t n) {
    if (g_rep.shown != g_rep.used) con_flush();
    if (n == 0) return;
    g_con.at_line_start = s[n - 1] == '\n';
    if (g_con.failed) return;
    if (g_con.used + n > kConsoleSize) {
        con_flush();
        if (n > kConsoleSize) {  // longer than the buffer: straight out
            Mark from{0};
            g_con.writing = true;
            if (!g_con.failed && !put_out(1, g_con.to_fd ? nullptr : g_con.target, s, from, n,
                                          g_con.err))
                g_con.failed = true;
            g_con.writing = false;
            return;
        }
    }
    std::memcpy(g_con.text + g_con.used, s, n);
    g_con.used.store(g_con.used + n, std::memory_order_release);
    if (!g_con.to_fd) con_flush();  // a bound stream sees every character at once
}

// Makes room for N more characters in the report's buffer: the block goes
// to the console, then to the report.  A report that fails throws; a
// console that fails throws once the report has its lines.
void make_room(std::size_t n) {
    if (g_rep.used + n <= kReportSize) return;
    flush_all();
}

// A line for the report alone.
void rep_put(const char* s, std::size_t n) {
    if (!g_rep.open) return;
    if (g_rep.failed) report_write_failed();
    if (g_rep.shown != g_rep.used) con_flush();  // waiting rows are not for this line
    if (n + 1 > kReportSize) {  // longer than the buffer: straight out
        con_flush();
        if (!rep_flush()) report_write_failed();  // the buffer is empty now
        Mark from{0};
        int err = 0;
        const bool ok = put_out(g_rep.fd, g_rep.target, s, from, n, err);
        g_rep.base = g_rep.base + static_cast<long long>(from);
        if (!ok) report_write_failed();
        rep_put("", 0);  // its line end
        return;
    }
    make_room(n + 1);
    char* p = g_rep.text + g_rep.used;
    std::memcpy(p, s, n);
    p[n] = '\n';
    const std::size_t used = g_rep.used + n + 1;
    g_rep.used.store(used, std::memory_order_release);
    g_rep.shown = used;
    if (g_rep.target && !rep_flush()) report_write_failed();
}

// ---------------------------------------------------------------------------
// The console stream: every character goes to con_put.

class ConsoleBuf : public std::streambuf {
protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        con_put(&ch, 1);
        return g_con.failed ? traits_type::eof() : c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (n <= 0) return 0;
        con_put(s, static_cast<std::size_t>(n));
        return g_con.failed ? 0 : n;
    }
    int sync() override { return con_flush() ? 0 : -1; }
};

ConsoleBuf g_con_buf;
std::ostream g_con_stream(&g_con_buf);

// ---------------------------------------------------------------------------
// Stop signals

// Writes TEXT[from, to) to FD from the handler: plain write(2) only.
void write_span(int fd, const char* text, std::size_t from, std::size_t to) {
    while (from < to) {
        const ssize_t n = ::write(fd, text + from, to - from);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        from += static_cast<std::size_t>(n);
    }
}

// SIGINT, SIGTERM, SIGHUP: the report gets every whole line handed to it,
// and a console that is a regular file what waits for it; then the program
// ends with the signal's own status.  Only files that cannot block are
// written (a pipe nobody reads would hang the stop), and not a file whose
// write the signal interrupted: its progress is not known.
void on_stop_signal(int sig) {
    const int saved = errno;
    if (g_con.to_fd && g_con.regular && !g_con.failed && !g_con.writing) {
        write_span(1, g_con.text, g_con.done, g_con.used);
        write_span(1, g_rep.text, g_rep.shown, g_rep.used);
    }
    const int fd = g_rep.fd;
    if (g_rep.open && fd >= 0 && g_rep.regular && !g_rep.failed) {
        // The file's own offset tells how much of the buffer it has, even
        // when the signal came between a write and the count after it.
        const off_t off = ::lseek(fd, 0, SEEK_CUR);
        const long long k = static_cast<long long>(off) - g_rep.base;
        if (off >= 0 && k >= 0) write_span(fd, g_rep.text, static_cast<std::size_t>(k), g_rep.used);
    }
    ::signal(sig, SIG_DFL);
    ::raise(sig);  // delivered as the handler returns
    errno = saved;
}

// A program that ends without finish_console or close_report still shows
// its console's last text and keeps its report's last lines (a bound
// stream has had its text already and may be gone by now).
struct FlushAtExit {
    ~FlushAtExit() {
        if (g_con.to_fd) con_flush();
        if (g_rep.open && !g_rep.target) rep_flush();
    }
};
FlushAtExit g_flush_at_exit;

void write_stderr(const std::string& text) {
    Mark from{0};
    int err = 0;
    put_out(2, nullptr, text.data(), from, text.size(), err);
}

}  // namespace

// ---------------------------------------------------------------------------
// Binding

void bind_console_output(std::ostream& out) {
    // What waits goes to the console it was written for, when that is
    // descriptor 1; a bound stream has had its text already.
    if (g_con.to_fd) con_flush();
    g_con.used = 0;
    g_con.done = 0;
    g_rep.shown = g_rep.used.load();
    settle_report();
    g_con.target = out.rdbuf();
    g_con.to_fd = &out == &std::cout;
    g_con.failed = false;
    g_con.told = false;
    g_con.err = 0;
    g_con.at_line_start = true;
    g_con_stream.clear();
}

std::ostream& console() { return g_con_stream; }

void open_report(const std::string& name) {
    close_report();
    check_output_file(name);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        throw OutputError("cannot create the report file '" + name + "': " + std::strerror(errno));
    struct stat st;
    g_rep.regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    g_rep.target = nullptr;
    g_rep.name = name;
    g_rep.base = 0;
    g_rep.failed = false;
    g_rep.told = false;
    g_rep.fd = fd;
    g_rep.open = true;
}

void bind_report(std::ostream& out) {
    close_report();
    g_rep.target = out.rdbuf();
    g_rep.name = "(bound report)";
    g_rep.regular = false;
    g_rep.base = 0;
    g_rep.failed = false;
    g_rep.told = false;
    g_rep.fd = -1;
    g_rep.open = true;
}

bool report_open() { return g_rep.open; }

bool is_open_report(const std::string& path) {
    struct stat a, r;
    const int fd = g_rep.fd;
    return g_rep.open && fd >= 0 && ::stat(path.c_str(), &a) == 0 && ::fstat(fd, &r) == 0 &&
           a.st_dev == r.st_dev && a.st_ino == r.st_ino;
}

const std::string& report_name() { return g_rep.name; }

void close_report() {
    con_flush();  // rows waiting for the console; its failure is said at the end
    if (!g_rep.open) return;
    bool written = rep_flush();
    if (written && g_rep.target) written = g_rep.target->pubsync() == 0;
    const int fd = g_rep.fd;
    g_rep.open = false;
    g_rep.fd = -1;
    const bool closed = fd < 0 || ::close(fd) == 0;
    g_rep.target = nullptr;
    // Whatever was not written is lost: the buffer starts empty again.
    g_rep.used = 0;
    g_rep.shown = 0;
    g_rep.done = 0;
    g_rep.base = 0;
    const bool lost = !(written && closed) && !g_rep.told;
    g_rep.failed = false;
    g_rep.told = false;
    if (lost) throw OutputError("cannot write the report file '" + g_rep.name + "'");
}

void flush_before_read() { flush_all(); }

// ---------------------------------------------------------------------------
// Lines

void prompt(const std::string& text) { con_put(text.data(), text.size()); }

void write_console(const std::string& line) {
    con_put(line.data(), line.size());
    con_put("\n", 1);
}

void write_report(const std::string& line) { rep_put(line.data(), line.size()); }

void write_both(const std::string& line) {
    if (line.size() > ROW_MAX) {  // a long line: to each in turn
        write_console(line);
        write_report(line);
        return;
    }
    char* p = row_begin(line.size());
    std::memcpy(p, line.data(), line.size());
    row_end(p + line.size());
}

void write_block(const std::vector<std::string>& lines) {
    for (const std::string& s : lines) write_console(s);
    for (const std::string& s : lines) write_report(s);
}

void write_free_line(const std::string& text) {
    con_put(" ", 1);
    write_console(text);
}

// ---------------------------------------------------------------------------
// Rows

char* row_begin(std::size_t n) {
    if (g_rep.failed && g_rep.open) report_write_failed();
    make_room(n + 1);
    return g_rep.text + g_rep.used.load(std::memory_order_relaxed);
}

void row_end(char* end) {
    *end++ = '\n';
    g_rep.used.store(static_cast<std::size_t>(end - g_rep.text), std::memory_order_release);
    g_con.at_line_start = true;
    if (g_con.to_fd && !g_rep.target) return;  // both files: in blocks
    // A bound stream sees each row at once, the console first.
    const bool con_ok = g_con.to_fd || con_flush();
    bool rep_ok = true;
    if (g_rep.target && g_rep.open) {
        try {
            rep_ok = rep_flush();
        } catch (...) {
            con_flush();  // the console shows every row up to the failed one
            throw;
        }
    }
    if (!rep_ok) {
        con_flush();
        report_write_failed();
    }
    if (!con_ok) console_write_failed();
}

void end_rows() {
    if (!con_flush()) console_write_failed();
}

// ---------------------------------------------------------------------------
// The end of a program

void report_failure_on_console(const std::exception& e) {
    const std::string msg = std::string("ERROR: ") + e.what() + "\n";
    if (!g_con.failed) {
        if (!g_con.at_line_start) con_put("\n", 1);
        con_put(msg.data(), msg.size());
        con_flush();
    }
    // A console that cannot be written: the message still reaches the user.
    if (g_con.failed) write_stderr(msg);
}

bool console_at_line_start() { return g_con.at_line_start; }

void report_failure(const std::string& program, const std::string& message) {
    // The console's text comes first, where both streams reach one file.
    con_flush();
    struct stat out {}, err {};
    const bool same = g_con.to_fd && !g_con.at_line_start && ::fstat(1, &out) == 0 &&
                      ::fstat(2, &err) == 0 && out.st_dev == err.st_dev &&
                      out.st_ino == err.st_ino;
    write_stderr((same ? "\n" : "") + (program.empty() ? "" : program + ": ") + message + "\n");
}

int finish_console(int status, const std::string& program) {
    con_flush();
    if (!g_con.failed) return status;
    if (!g_con.told) {
        try {
            console_write_failed();
        } catch (const OutputError& e) {
            write_stderr((program.empty() ? std::string("ERROR") : program) + ": " + e.what() +
                         "\n");
        }
    }
    return status != 0 ? status : 1;
}

void catch_stop_signals() {
    // A closed console pipe then fails a write (EPIPE) instead of ending the
    // program unannounced, with its report lost.
    ::signal(SIGPIPE, SIG_IGN);
    struct stat st;
    g_con.regular = ::fstat(1, &st) == 0 && S_ISREG(st.st_mode);
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&sa.sa_mask, sig);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction old {};
        // A signal the program was started ignoring (nohup, a background
        // job) stays ignored.
        if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(sig, &sa, nullptr);
    }
}

}  // namespace velkor
