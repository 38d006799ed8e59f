// The console and the report on their way out.
//
// Each has a buffer of ours, written with write(2) to its file (or, for a
// stream a test binds, into that stream at once).  The rows of the long
// tables go once into the report's buffer, and the console receives the
// same bytes from there: console first, then the report, in large writes.
// Everything written to the report is whole lines, so whatever stops the
// run (a failed write, the end of the input, a stop signal) the report
// file ends on a whole line.
//
// While a table goes to two files, each full block of its rows is handed to
// the writer threads while the next block is computed: the arithmetic does
// not wait for the writes, nor the writes for the arithmetic.  The rows come
// as the short code of their fields (rows.h); a writer takes the oldest
// block that has none, makes its text (the program's thread does when every
// other block is still on its way), and writes it in turn: to the console
// once the console has every block before it, then to the report once the
// report has every block before it.  So the text of several blocks is made
// at once, and the console write of one block goes on while the report write
// of the block before it does; the console still gets each block before the
// report does.  Everything else (a line of the dialogue, a table's end, a
// flush) first waits until the writers have written what they were given,
// and then writes in the program's own thread, so the order of the bytes in
// each file is the order in which they were handed over.  A write that fails
// in a writer fails as it would have in the program's thread: nothing of a
// later block is written (the report still gets the block whose console
// write failed), the rows formatted since are dropped, and the failure is
// thrown at the next row or at the table's end.  The one difference: when a
// report write fails, the console may already have the next block.
//
// The figures (bench/bench_design.cpp: medians of the ratios of interleaved
// runs to `cat` writing the same bytes, ranges over five to nine runs on a
// shared machine): one writer that made the text and wrote each block to the
// console and then to the report was 1.1 to 1.7 times `cat` at 10^6 rows
// and 1.2 to 2.5 at 10^7; these four writers are 0.7 to 1.4 at 10^6 and
// 0.5 to 1.8 at 10^7, where task 6 was held by its own arithmetic in the
// program's thread (to /dev/null it alone took 0.9 to 1.3 times `cat`'s
// time) until its rows were computed ahead by helper threads
// (design/givlen.cpp, dialog/parts.cpp).  Four writers with the writes one
// at a time (console, report, next block) were 1.1 to 1.7 at both sizes;
// two writers, and blocks of 512 KiB, up to 0.3 slower on some tables and
// no quicker on any; six writers no quicker than four.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <system_error>
#include <thread>

#include "dialog/dialog.h"
#include "dialog/dialog_internal.h"
#include "dialog/rows.h"
#include "dialog/stops.h"

namespace velkor {

namespace {

// A count of characters in a buffer.  The stop-signal handler reads these
// while the program may be in the middle of changing them: lock-free
// atomics are what a handler may read.
using Mark = std::atomic<std::size_t>;
static_assert(Mark::is_always_lock_free, "the stop-signal handler reads the marks");
static_assert(std::atomic<long long>::is_always_lock_free, "the handler reads the bases");
static_assert(std::atomic<unsigned>::is_always_lock_free, "the handler reads the block numbers");

constexpr std::size_t kConsoleSize = 1 << 16;
// A block of the report's text: what the writer is handed at a time, and
// the longest line kept whole in a buffer.  Eight blocks let the writers
// work on seven while the eighth is filled.  The sizes come from timing the
// tables against copying their bytes (bench/bench_design.cpp): blocks of
// 1 MiB were as quick as any at 10^6 rows and the quickest at 10^7, where
// 256 KiB (four or eight of them) and 64 KiB (sixteen) were 5 to 15 % slower.
constexpr std::size_t kBlockSize = 1 << 20;
constexpr std::size_t kCodeSize = 1 << 20;  // the rows of a block still in code
constexpr unsigned kBlocks = 8;
// Writers: each makes the text of its block in about twice the time the
// writes of a block take, so four keep the writes busy.
constexpr unsigned kWriters = 4;
static_assert((kBlocks & (kBlocks - 1)) == 0, "block numbers wrap around evenly");
static_assert(ROW_MAX + 1 <= kBlockSize, "a row and its line end fit a block");
static_assert(ROW_CODE_MAX <= kCodeSize, "a row's code fits a block");

struct Console {
    std::atomic<bool> to_fd{true};     // true: file descriptor 1; false: TARGET
    std::streambuf* target = nullptr;  // a stream bound with bind_console
    char text[kConsoleSize];
    Mark used{0};                      // characters waiting in text ...
    Mark done{0};                      // ... of which written already
    std::atomic<bool> writing{false};  // the program's thread is writing the console
    std::atomic<bool> regular{false};  // descriptor 1 is a regular file
    std::atomic<bool> failed{false};
    bool told = false;   // the failure has been thrown or said already
    int err = 0;         // errno of the failed write; 0 for a stream
    bool at_line_start = true;
};

// A block of the report's text.  Its four marks together:
//
//   text[0, used)      whole lines: the rows of the tables, which are for
//                      the console and the report alike, and the lines for
//                      the report alone;
//   text[shown, used)  rows that have yet to reach the console (a line for
//                      the report alone moves SHOWN past itself at once);
//   text[done, used)   what the report file has yet to receive;
//   base               where text[0] goes in the report file, so that the
//                      file's offset is BASE + DONE after each write.
//
// Hence shown <= used and done <= used.  Once the console and the report
// have it all (shown == done == used, or shown == used with no report open)
// the block is emptied: the marks back to 0, BASE moved on by USED.  The
// console's text (Console::text) always comes before the rows waiting
// here: a line for the console alone first sends those rows on.
//
// Rows may follow the text still in code (rows.h), code[0, coded), their
// text CODE_TEXT characters long: rows for both files, after text[0, used).
// They become text, moving USED on, before anything is written from the
// block or added to it.
struct Block {
    char text[kBlockSize];
    Mark used{0};
    Mark shown{0};
    Mark done{0};
    std::atomic<long long> base{0};
    char code[kCodeSize];
    Mark coded{0};
    std::size_t code_text = 0;
};

struct Report {
    std::atomic<bool> open{false};
    std::atomic<int> fd{-1};           // the file opened by open_report
    std::streambuf* target = nullptr;  // a stream bound with bind_report
    std::string name;                  // for messages
    std::atomic<bool> regular{false};  // the report is a regular file
    std::atomic<bool> failed{false};
    bool told = false;                 // the failure has been thrown already
    // Blocks are numbered for ever (number % kBlocks is the one): those
    // from FIRST to before CURRENT are with the writers, oldest first, and
    // CURRENT is the one the program fills.  Without a table on its way
    // they are equal and only the current block holds text.
    Block blocks[kBlocks];
    std::atomic<unsigned> first{0};
    std::atomic<unsigned> current{0};
    long long end = 0;  // the file's end after the writers' last report write
};

Console g_con;
Report g_rep;

Block& cur() { return g_rep.blocks[g_rep.current.load(std::memory_order_relaxed) % kBlocks]; }

// Empties block B, whose next character goes to BASE in the report file.
// USED drops first, so that the stop handler, reading the marks in
// between, finds nothing to write rather than text twice.
void empty(Block& b, long long base) {
    b.used = 0;
    b.coded = 0;
    b.code_text = 0;
    b.base = base;
    b.shown = 0;
    b.done = 0;
}

// Rows in code from CODE to END as text, each with its line end, at OUT;
// returns the end of the text.  With ROWS, at most that many rows, and CODE
// moves on past them.  Only the field writers' own arithmetic (no C
// library): the stop handler calls this too.
char* format_rows(const char*& code, const char* end, char* out, std::size_t rows) {
    while (code < end) {
        const int w = static_cast<unsigned char>(code[1]) + 1;
        switch (code[0]) {
            case kRowInt: {
                int v;
                std::memcpy(&v, code + 2, 4);
                out = put_i(out, v, w);
                code += 6;
                break;
            }
            case kRowReal: {
                float v;
                std::memcpy(&v, code + 3, 4);
                out = put_f(out, v, w, code[2]);
                code += 7;
                break;
            }
            case kRowBlanks:
                out = put_x(out, w);
                code += 2;
                break;
            case kRowText:
                std::memcpy(out, code + 2, static_cast<std::size_t>(w));
                out += w;
                code += 2 + w;
                break;
            default:  // kRowEnd
                *out++ = '\n';
                ++code;
                if (--rows == 0) return out;
                break;
        }
    }
    return out;
}

char* format_rows(const char* code, const char* end, char* out) {
    return format_rows(code, end, out, static_cast<std::size_t>(-1));
}

// Block B's rows in code become text.  In the program's thread the stop
// signals wait meanwhile: USED and CODED change together for the handler.
void code_to_text(Block& b, bool in_program) {
    const std::size_t coded = b.coded;
    if (coded == 0) return;
    sigset_t old;
    if (in_program) block_stop_signals(old);
    char* const end = format_rows(b.code, b.code + coded, b.text + b.used);
    b.coded = 0;
    b.code_text = 0;
    b.used = static_cast<std::size_t>(end - b.text);
    if (in_program) ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

// ---------------------------------------------------------------------------
// The writer threads

// What each writer is doing, for the stop handler.
enum Busy : int {
    kIdle,       // nothing the handler must wait for
    kAtConsole,  // writing the console, which may block if it is no file
    kAtReport,   // writing the report, or moving the marks: soon done
};

struct Writer {
    std::mutex mu;
    std::condition_variable work;   // a block handed over or written, or QUIT
    std::condition_variable freed;  // a block written
    std::thread threads[kWriters];
    unsigned started = 0;           // threads[0, started) run
    bool quit = false;              // under MU: the program ends
    bool unavailable = false;       // no thread could be started: write in place
    // Blocks from FIRST to before CLAIMED have a writer (in order, each its
    // own), those from CLAIMED to before CURRENT wait for one.
    std::atomic<unsigned> claimed{0};
    // The next block whose console write may start: the console has
    // every block before it.
    std::atomic<unsigned> con_next{0};
    std::atomic<unsigned> failed_block{0};  // the block of the first failed write
    std::atomic<int> busy[kWriters] = {};  // each writer's Busy
    std::atomic<bool> stopping{false};  // a stop signal came: start no write
    std::atomic<bool> dropping{false};  // a write failed: later rows go nowhere
};

// Before the stop handler's helpers: it must outlive the FlushAtExit below.
Writer g_writer;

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

// Forgets what waits for the console: its own text and block B's rows.
void drop_console(Block& b) {
    g_con.used = 0;
    g_con.done = 0;
    b.shown = b.used.load();
}

// The writer ME's step into a write or a change of the marks: told to the
// stop handler, and not taken once a stop signal has come (the handler
// writes what is left, and the program ends in it).
void enter(unsigned me, Busy what) {
    g_writer.busy[me].store(what);
    if (g_writer.stopping.load()) {
        g_writer.busy[me].store(kIdle);
        for (;;) ::pause();
    }
}

void leave(unsigned me) { g_writer.busy[me].store(kIdle); }

// Waits a little while, without sleeping, until READY() holds: a thread
// that sleeps until it is woken loses a good part of a block's time on a
// busy machine.  False when it still does not hold.
template <class Ready>
bool spin_until(Ready ready) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
    for (;;) {
        for (int k = 0; k < 64; ++k) {
            if (ready()) return true;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
        if (std::chrono::steady_clock::now() > until) return ready();
    }
}

// Waits until READY() holds, spinning first; the writers' side.
template <class Ready>
void writer_wait(Ready ready) {
    if (spin_until(ready)) return;
    std::unique_lock<std::mutex> lk(g_writer.mu);
    g_writer.work.wait(lk, ready);
}

// The writer ME's work on block K, which it claimed: the block's rows made
// text; once the console has every block before it and the report every
// block before the last of them, the console's waiting text and the
// block's rows to descriptor 1; once the report has every block before it,
// the block to the report (as con_flush and rep_flush would).  So the console write of one block goes on while the report
// write of the block before it does, and the report never gets ahead of
// the console.  After a failed write of block F nothing of a later block
// is written, except that the console may have the block after F when F's
// report write failed (that console write had started); the report still
// gets the block whose console write failed.
void write_out(unsigned me, unsigned k) {
    Block& b = g_rep.blocks[k % kBlocks];
    const auto failed_before = [k] {
        return g_writer.dropping && static_cast<int>(k - g_writer.failed_block) > 0;
    };
    enter(me, kAtReport);
    if (!g_writer.dropping) code_to_text(b, false);
    leave(me);
    // The console at most one block ahead of the report.
    writer_wait([k] { return g_writer.con_next == k && k - g_rep.first <= 1; });
    if (!g_writer.dropping) {
        enter(me, kAtConsole);
        if (!g_con.failed &&
            !(put_out(1, nullptr, g_con.text, g_con.done, g_con.used, g_con.err) &&
              put_out(1, nullptr, b.text, b.shown, b.used, g_con.err))) {
            g_con.failed = true;
            g_writer.failed_block = k;
            g_writer.dropping = true;
        }
        drop_console(b);
        leave(me);
    }
    g_writer.con_next.store(k + 1);
    { std::lock_guard<std::mutex> lk(g_writer.mu); }
    g_writer.work.notify_all();  // the writer of block k + 1 may wait for the console
    writer_wait([k] { return g_rep.first == k; });
    enter(me, kAtReport);
    if (!failed_before() && g_rep.open && !g_rep.failed) {
        int err = 0;
        if (!put_out(g_rep.fd, nullptr, b.text, b.done, b.used, err)) {
            g_rep.failed = true;
            cut_half_line(b);
            if (!g_writer.dropping) g_writer.failed_block = k;
            g_writer.dropping = true;
        }
        g_rep.end = b.base + static_cast<long long>(b.done);
    }
    empty(b, 0);  // the program gives it its base when it takes it again
    g_rep.first.store(k + 1);
    leave(me);
    std::lock_guard<std::mutex> lk(g_writer.mu);
    g_writer.freed.notify_all();
    g_writer.work.notify_all();  // the writer of block k + 1 may wait for the report
}

// A writer: takes the oldest block that has none yet, until the program
// ends and no block is left.
void writer_main(unsigned me) {
    for (;;) {
        const auto waiting = [] { return g_writer.claimed != g_rep.current; };
        spin_until(waiting);
        std::unique_lock<std::mutex> lk(g_writer.mu);
        g_writer.work.wait(lk, [&] { return g_writer.quit || waiting(); });
        if (!waiting()) return;  // the end, and nothing left
        const unsigned k = g_writer.claimed;
        g_writer.claimed.store(k + 1);
        lk.unlock();
        write_out(me, k);
    }
}

// The stop signals go to the program's thread only, whose handler knows
// where it was interrupted; the writers are told through STOPPING.  A
// writer that cannot be started leaves the work to those that could; with
// none, the program's thread writes in place.
bool start_writer() {
    if (g_writer.started > 0) return true;
    if (g_writer.unavailable) return false;
    sigset_t old;
    block_stop_signals(old);
    g_writer.con_next = g_rep.current.load();
    g_writer.claimed = g_rep.current.load();  // nothing is with a writer now
    for (unsigned me = 0; me < kWriters; ++me) {
        try {
            g_writer.threads[me] = std::thread(writer_main, me);
        } catch (const std::system_error&) {
            break;
        }
        g_writer.started = me + 1;
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    g_writer.unavailable = g_writer.started == 0;
    return !g_writer.unavailable;
}

void stop_writer() {
    if (g_writer.started == 0) return;
    {
        std::lock_guard<std::mutex> lk(g_writer.mu);
        g_writer.quit = true;
    }
    g_writer.work.notify_all();
    for (unsigned me = 0; me < g_writer.started; ++me) g_writer.threads[me].join();
    g_writer.started = 0;
    g_writer.unavailable = true;  // what is written after this is written in place
}

// Rows are left in code for the writers (set as a block is handed over,
// when the writers keep up), or made text at once.
bool g_rows_in_code = false;

// Waits until the writers have written every block handed to it: the
// program's thread owns the console and the report again, and the current
// block is all text.  After a failed write, the rows formatted since are
// dropped (the failure stays in the FAILED flags for the next check).
void drain() {
    if (g_rep.first != g_rep.current) {
        std::unique_lock<std::mutex> lk(g_writer.mu);
        g_writer.freed.wait(lk, [] { return g_rep.first == g_rep.current; });
    }
    if (g_writer.dropping) {
        empty(cur(), g_rep.end);
        g_writer.dropping = false;
    }
    g_rows_in_code = false;
    code_to_text(cur(), true);
}

// A table's block may go to the writers when both go to files (a bound
// stream sees each row at once) and neither has failed (a failure is met
// in place, where it is thrown).
bool may_hand_over() {
    return g_con.to_fd && !g_rep.target && !g_con.failed && !(g_rep.open && g_rep.failed) &&
           start_writer();
}

// Hands the current block to the writers and takes the next once they
// have one free.  The writers make text of the rows left in code: the next
// block's rows are left to them unless they have all the other blocks
// still to write (then they are made text here), so that neither side
// waits long for the other, whichever has more to do.
void hand_over() {
    const Block& b = cur();
    const unsigned next = g_rep.current + 1;
    const auto free = [next] { return next - g_rep.first < kBlocks; };
    spin_until(free);
    std::unique_lock<std::mutex> lk(g_writer.mu);
    g_writer.freed.wait(lk, free);
    g_rep.blocks[next % kBlocks].base =
        b.base + static_cast<long long>(b.used + b.code_text);
    g_rows_in_code = next - g_rep.first < kBlocks - 1;
    g_rep.current.store(next);
    lk.unlock();
    g_writer.work.notify_all();
}

// ---------------------------------------------------------------------------
// Writing in the program's thread


// Writes what waits for the console: its own text, then the rows waiting in
// the report's buffer, which come after it.  False when the console cannot
// be written; what waits is then dropped (nothing will show it).
bool con_flush() {
    drain();
    bool ok = !g_con.failed;
    if (ok) {
        std::streambuf* sb = g_con.to_fd ? nullptr : g_con.target;
        Block& b = cur();
        g_con.writing = true;
        try {
            ok = put_out(1, sb, g_con.text, g_con.done, g_con.used, g_con.err) &&
                 put_out(1, sb, b.text, b.shown, b.used, g_con.err);
        } catch (...) {  // a bound stream that throws has failed too
            g_con.writing = false;
            g_con.failed = true;
            drop_console(b);
            settle(b);
            throw;
        }
        g_con.writing = false;
        if (!ok) g_con.failed = true;
    }
    drop_console(cur());
    settle(cur());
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

// Text for the console alone.  Rows still waiting go out first, so the
// console shows everything in the order written.  Failures are kept for
// the next check (a read, a table, the end of the program).
void con_put(const char* s, std::size_t n) {
    drain();
    if (cur().shown != cur().used) con_flush();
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
    if (cur().used + n <= kBlockSize) return;
    flush_all();
}

// Room for a table's row, its text and its code: the block may go to the
// writer instead.
void room_for_row() {
    const Block& b = cur();
    if (b.used + b.code_text + ROW_MAX + 1 <= kBlockSize && b.coded + ROW_CODE_MAX <= kCodeSize)
        return;
    if (g_writer.dropping) drain();  // the failure is met below
    if (may_hand_over()) {
        hand_over();
        return;
    }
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

// Writes the rows block B holds in code to FD from the handler, made text
// a few at a time.
void write_code(int fd, const Block& b) {
    char text[64 * (ROW_MAX + 1)];
    const char* code = b.code;
    const char* const end = b.code + b.coded;
    while (code < end) {
        char* const out = format_rows(code, end, text, 64);
        write_span(fd, text, 0, static_cast<std::size_t>(out - text));
    }
}

// The stop action (stops.h): the report gets every whole line handed to
// it, and a console that is a regular file what waits for it.  Only files that cannot block are
// written (a pipe nobody reads would hang the stop), and not a file whose
// write the signal interrupted: its progress is not known.
//
// The handler runs in the program's thread (the writers block the
// signals), or the program's thread ends a wind-down with it.  The writers are told to start no write, and the handler waits
// for those they are in, unless one is a console write that may block: the
// handler then leaves the console alone.  Everything handed over is then
// still in the blocks from FIRST to CURRENT, in order (the oldest perhaps
// on the console already); after a failed write the writers dropped the
// rest, and the current block is dropped too.
void write_out_on_stop() {
    const int saved = errno;
    g_writer.stopping.store(true);
    bool console_free = true;
    for (bool waiting = true; waiting;) {
        waiting = false;
        for (const std::atomic<int>& busy : g_writer.busy) {
            const int b = busy.load();
            if (b == kAtConsole && !g_con.regular)
                console_free = false;
            else if (b != kIdle)
                waiting = true;
        }
        const struct timespec pause_ns = {0, 20000};
        if (waiting) ::nanosleep(&pause_ns, nullptr);
    }
    const unsigned first = g_rep.first;
    const unsigned last = g_rep.current + (g_writer.dropping ? 0u : 1u);
    if (console_free && g_con.to_fd && g_con.regular && !g_con.failed && !g_con.writing) {
        write_span(1, g_con.text, g_con.done, g_con.used);
        for (unsigned k = first; k != last; ++k) {
            const Block& b = g_rep.blocks[k % kBlocks];
            write_span(1, b.text, b.shown, b.used);
            write_code(1, b);
        }
    }
    const int fd = g_rep.fd;
    if (g_rep.open && fd >= 0 && g_rep.regular && !g_rep.failed) {
        // The file's own offset tells how much of the blocks it has, even
        // when the signal came between a write and the count after it.
        for (unsigned k = first; k != last; ++k) {
            const off_t off = ::lseek(fd, 0, SEEK_CUR);
            if (off < 0) break;
            const Block& b = g_rep.blocks[k % kBlocks];
            const long long from = static_cast<long long>(off) - b.base;
            const std::size_t used = b.used;
            if (from < 0) continue;
            if (static_cast<unsigned long long>(from) < used)
                write_span(fd, b.text, static_cast<std::size_t>(from), used);
            if (static_cast<unsigned long long>(from) <= used) write_code(fd, b);
        }
    }
    errno = saved;
}

// A program that ends without finish_console or close_report still shows
// its console's last text and keeps its report's last lines (a bound
// stream has had its text already and may be gone by now); then the writers
// end.
struct FlushAtExit {
    ~FlushAtExit() {
        drain();
        if (g_con.to_fd) con_flush();
        if (g_rep.open && !g_rep.target) rep_flush();
        stop_writer();
    }
};
FlushAtExit g_flush_at_exit;

void write_stderr(const std::string& text) {
    Mark from{0};
    int err = 0;
    put_out(2, nullptr, text.data(), from, text.size(), err);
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

}  // namespace

// ---------------------------------------------------------------------------
// Binding

void bind_console_output(std::ostream& out) {
    // What waits goes to the console it was written for, when that is
    // descriptor 1; a bound stream has had its text already.
    if (g_con.to_fd) con_flush();
    drain();
    drop_console(cur());
    settle(cur());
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
    char* p = begin_line(line.size());
    std::memcpy(p, line.data(), line.size());
    end_line(p + line.size());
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

void RowCursor::too_long() {
    throw std::length_error("a table row longer than the " + std::to_string(ROW_MAX) +
                            " columns row_begin reserves");
}

// A row's code goes behind the block's rows in code; made text at once, it
// is only a step on the way and is not counted in CODED.
RowCursor row_begin() {
    if (g_rep.failed && g_rep.open) report_write_failed();
    room_for_row();
    Block& b = cur();
    return RowCursor(b.code + b.coded.load(std::memory_order_relaxed),
                     static_cast<std::ptrdiff_t>(ROW_MAX));
}

void row_end(RowCursor row) {
    char* const end = row.code();
    *end = kRowEnd;
    Block& b = cur();
    if (g_rows_in_code) {
        b.code_text += ROW_MAX - static_cast<std::size_t>(row.room()) + 1;
        b.coded.store(static_cast<std::size_t>(end + 1 - b.code), std::memory_order_release);
        g_con.at_line_start = true;
        return;
    }
    // The one row in code, from code[coded] (0 here), to the text.
    char* const text = format_rows(b.code + b.coded, end, b.text + b.used);
    end_line(text);
}

void end_rows() {
    drain();
    // A failed write of a writer's is thrown here at the latest.
    if (g_rep.open && g_rep.failed && !g_rep.told) report_write_failed();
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
    static const bool registered = (register_stop_action(write_out_on_stop), true);
    (void)registered;
    install_stop_handler();
}

}  // namespace velkor
