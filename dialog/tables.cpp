// The table writer: the blocks of the report's text and the writer threads
// behind hand-over, drain and stop.
//
// The protocol, stated once here:
//
// 1. One buffer.  The console's own text waits in Console::text; the
//    report's lines and the tables' rows wait in the report's blocks
//    (Block, output_internal.h, with its four marks).  A table row goes
//    once into a block, for both files: the console receives the same
//    bytes from there, console first, then the report, in large writes.
// 2. Hand-over.  While a table goes to two files, each full block is handed
//    to the writer threads (hand_over) while the program fills the next;
//    the rows come as the short code of their fields (rows.h), so the
//    writers make most of the text.  Blocks are numbered for ever: FIRST to
//    before CURRENT are with the writers, oldest first.
// 3. Order.  A writer takes the oldest block that has none (CLAIMED), makes
//    its text, writes it to the console once the console has every block
//    before it and the report all but the last of them (CON_NEXT), then to
//    the report once the report has every block before it (FIRST).  So the
//    console write of one block goes on while the report write of the block
//    before it does, and the console still gets each block before the
//    report.
// 4. Drain.  Everything else (a line of the dialogue, a table's end, a
//    flush) first waits until the writers have written what they were
//    given (drain), and then writes in the program's own thread: the order
//    of the bytes in each file is the order in which they were handed over.
// 5. Failure.  A write that fails in a writer fails as it would have in
//    the program's thread: nothing of a later block is written (the report
//    still gets the block whose console write failed), the rows formatted
//    since are dropped (DROPPING), and the failure is thrown at the next
//    row or at the table's end.  The one difference: when a report write
//    fails, the console may already have the next block.
// 6. Stop.  The stop signals go to the program's thread only (the writers
//    block them).  The stop action (stop_output.cpp) sets STOPPING, which a
//    writer checks before each step (enter); it waits for the writers' steps
//    under way (BUSY) and writes from the marks what is left.  The marks
//    and block numbers are lock-free atomics, so the handler may read them.
// 7. Waiting.  Writers and the program spin a little before they sleep on
//    a condition (spin_until): a thread that sleeps until it is woken loses
//    a good part of a block's time on a busy machine.
//
// With VELKOR_SERIAL_TABLES=1 in the environment no writer starts: every
// table is written in the program's thread alone, the same bytes, for
// debugging (the helpers of parts.cpp stay unstarted too).
//
// The block size, the number of blocks and of writers were chosen by
// timing the tables against copying their bytes (bench/bench_design.cpp;
// the figures are in the README, "The long tables against copying their
// bytes").
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "dialog/dialog.h"
#include "dialog/dialog_internal.h"
#include "dialog/output_internal.h"
#include "dialog/parts.h"
#include "dialog/rows.h"
#include "dialog/stops.h"

namespace velkor::output {

// Constructed in this order and destroyed in the reverse, after the
// FlushAtExit below, which still writes through them.
Console g_con;
Report g_rep;
Writer g_writer;
bool g_rows_in_code = false;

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

// ---------------------------------------------------------------------------
// The writer threads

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
    if (serial_tables()) {
        g_writer.unavailable = true;
        return false;
    }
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

}  // namespace velkor::output

namespace velkor {

using namespace output;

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

}  // namespace velkor
