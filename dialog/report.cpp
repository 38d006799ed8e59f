// The report on its way out: whole lines in the blocks of tables.cpp,
// written with write(2) to its file (or, for a stream a test binds, into
// that stream at once).  Everything written to the report is whole lines,
// so whatever stops the run (a failed write, the end of the input, a stop
// signal) the report file ends on a whole line.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "dialog/dialog.h"
#include "dialog/dialog_internal.h"
#include "dialog/output_internal.h"
#include "dialog/rows.h"

namespace velkor::output {

// Empties block B once the console and the report both have what it holds.
void settle(Block& b) {
    const std::size_t used = b.used;
    if (used == 0 || b.shown != used || b.coded != 0) return;
    if (g_rep.open && b.done != used) return;
    empty(b, b.base + static_cast<long long>(used));
}

// A write of the report cut short (a full disk) can leave part of a line
// in the file: the file then ends on its last whole line of block B.
void cut_half_line(Block& b) {
    const std::size_t done = b.done;
    if (g_rep.fd < 0 || !g_rep.regular || done == 0 || b.text[done - 1] == '\n') return;
    std::size_t keep = done;
    while (keep > 0 && b.text[keep - 1] != '\n') --keep;
    if (::ftruncate(g_rep.fd, static_cast<off_t>(b.base + static_cast<long long>(keep))) == 0)
        b.done = keep;
}

// A report that can no longer be written (a full disk) stops the run with
// a message: otherwise the run would end "normally" with its report
// silently cut short.
[[noreturn]] void report_write_failed() {
    g_rep.failed = true;
    g_rep.told = true;
    throw OutputError("cannot write the report file '" + g_rep.name + "'");
}

// Writes the report's waiting lines.  False when the report cannot be
// written.
bool rep_flush() {
    drain();
    Block& b = cur();
    if (!g_rep.open) {
        settle(b);
        return true;
    }
    if (g_rep.failed) return false;
    int err = 0;
    bool ok = false;
    try {
        ok = put_out(g_rep.fd, g_rep.target, b.text, b.done, b.used, err);
    } catch (...) {  // a bound stream that throws has failed too
        g_rep.failed = true;
        g_rep.told = true;
        throw;
    }
    if (!ok) {
        g_rep.failed = true;
        cut_half_line(b);
        return false;
    }
    settle(b);
    return true;
}

// Everything out, the console first; throws for the first that fails.
void flush_all() {
    const bool con_ok = con_flush();
    const bool rep_ok = rep_flush();
    if (!rep_ok) report_write_failed();
    if (!con_ok) console_write_failed();
}

// Makes room for N more characters in the report's buffer: the block goes
// to the console, then to the report.  A report that fails throws; a
// console that fails throws once the report has its lines.
void make_room(std::size_t n) {
    if (cur().used + n <= kBlockSize) return;
    flush_all();
}

// A line for the report alone.
void rep_put(const char* s, std::size_t n) {
    if (!g_rep.open) return;
    drain();
    if (g_rep.failed) report_write_failed();
    if (cur().shown != cur().used) con_flush();  // waiting rows are not for this line
    if (n + 1 > kBlockSize) {  // longer than the buffer: straight out
        con_flush();
        if (!rep_flush()) report_write_failed();  // the buffer is empty now
        Block& b = cur();
        Mark from{0};
        int err = 0;
        const bool ok = put_out(g_rep.fd, g_rep.target, s, from, n, err);
        b.base = b.base + static_cast<long long>(from);
        if (!ok) report_write_failed();
        rep_put("", 0);  // its line end
        return;
    }
    make_room(n + 1);
    Block& b = cur();
    char* p = b.text + b.used;
    std::memcpy(p, s, n);
    p[n] = '\n';
    const std::size_t used = b.used + n + 1;
    b.used.store(used, std::memory_order_release);
    b.shown = used;
    if (g_rep.target && !rep_flush()) report_write_failed();
}

// Room for a line of at most N characters and its line end, for the
// console and the report; end_line(end) ends it.
char* begin_line(std::size_t n) {
    drain();
    if (g_rep.failed && g_rep.open) report_write_failed();
    make_room(n + 1);
    Block& b = cur();
    return b.text + b.used.load(std::memory_order_relaxed);
}

void end_line(char* end) {
    *end++ = '\n';
    Block& b = cur();
    b.used.store(static_cast<std::size_t>(end - b.text), std::memory_order_release);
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

// The report record as at start-up, then bound to FD or TARGET: no text,
// no failure.  The marks of the blocks drop before the file changes.
void reset_report(int fd, std::streambuf* target, const std::string& name, bool regular) {
    for (Block& b : g_rep.blocks) empty(b, 0);
    g_rep.first = g_rep.current.load();
    g_rep.end = 0;
    g_rep.open = false;
    g_rep.fd = fd;
    g_rep.target = target;
    g_rep.name = name;
    g_rep.regular = regular;
    g_rep.failed = false;
    g_rep.told = false;
}

}  // namespace velkor::output

namespace velkor {

using namespace output;

// ---------------------------------------------------------------------------
// Binding

void open_report(const std::string& name) {
    close_report();
    check_output_file(name);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        throw OutputError("cannot create the report file '" + name + "': " + std::strerror(errno));
    struct stat st;
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    reset_report(fd, nullptr, name, regular);
    g_rep.open = true;
}

void bind_report(std::ostream& out) {
    close_report();
    reset_report(-1, out.rdbuf(), "(bound report)", false);
    g_rep.open = true;
}

bool report_open() { return g_rep.open; }

bool is_open_report(const std::string& path) { return g_rep.open && same_file(path, g_rep.fd); }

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
    const bool lost = !(written && closed) && !g_rep.told;
    const std::string name = g_rep.name;
    // Whatever was not written is lost: the buffer starts empty again.
    reset_report(-1, nullptr, name, false);
    if (lost) throw OutputError("cannot write the report file '" + name + "'");
}

void flush_before_read() { flush_all(); }

// ---------------------------------------------------------------------------
// Lines

void write_report(const std::string& line) { rep_put(line.data(), line.size()); }

void write_both(const std::string& line) {
    if (line.size() > ROW_MAX) {  // a long line: to each in turn
        write_console(line);
        write_report(line);
        return;
    }
    char* p = begin_line(line.size());
    std::memcpy(p, line.data(), line.size());
    end_line(p + line.size());
}

void write_block(const std::vector<std::string>& lines) {
    for (const std::string& s : lines) write_console(s);
    for (const std::string& s : lines) write_report(s);
}

}  // namespace velkor
