// The console and the report on their way out: the records the files of
// the output share (console.cpp, report.cpp, tables.cpp, stop_output.cpp).
// Private to those files; the protocol of the marks and of the writer
// threads is stated at the top of tables.cpp.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>

#include "dialog/rows.h"

namespace velkor::output {

// A count of characters in a buffer.  The stop-signal handler reads these
// while the program may be in the middle of changing them: lock-free
// atomics are what a handler may read.
using Mark = std::atomic<std::size_t>;
static_assert(Mark::is_always_lock_free, "the stop-signal handler reads the marks");
static_assert(std::atomic<long long>::is_always_lock_free, "the handler reads the bases");
static_assert(std::atomic<unsigned>::is_always_lock_free, "the handler reads the block numbers");

constexpr std::size_t kConsoleSize = 1 << 16;
// A block of the report's text: what the writers are handed at a time,
// and the longest line kept whole in a buffer.  Eight blocks let the
// writers work on seven while the eighth is filled.  The sizes and the
// count of writers are the quickest of those timed (README, "The long
// tables against copying their bytes").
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

// The console, the report and the writers: one record each (tables.cpp).
extern Console g_con;
extern Report g_rep;

// The block the program fills.
inline Block& cur() {
    return g_rep.blocks[g_rep.current.load(std::memory_order_relaxed) % kBlocks];
}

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

extern Writer g_writer;

// Rows are left in code for the writers (set as a block is handed over,
// when the writers keep up), or made text at once.
extern bool g_rows_in_code;

// The routines of the way out, each described where it is defined.

// tables.cpp: the blocks, and the writer threads behind hand-over, drain
// and stop.
void empty(Block& b, long long base);
char* format_rows(const char*& code, const char* end, char* out, std::size_t rows);
char* format_rows(const char* code, const char* end, char* out);
bool put_out(int fd, std::streambuf* sb, const char* text, Mark& from, std::size_t to, int& err);
void drain();
void room_for_row();

// console.cpp
void drop_console(Block& b);
bool con_flush();
[[noreturn]] void console_write_failed();
void con_put(const char* s, std::size_t n);
void write_stderr(const std::string& text);

// report.cpp
void settle(Block& b);
void cut_half_line(Block& b);
[[noreturn]] void report_write_failed();
bool rep_flush();
void flush_all();
void end_line(char* end);

}  // namespace velkor::output
