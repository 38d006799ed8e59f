// The console on its way out: a buffer of ours written with write(2) to
// descriptor 1 (or, for a stream a test binds, into that stream at once),
// the console stream over it, and the last words of a program.  The rows
// of the tables reach the console from the report's blocks (tables.cpp).
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>

#include "dialog/dialog.h"
#include "dialog/dialog_internal.h"
#include "dialog/output_internal.h"
#include "dialog/rows.h"

namespace velkor::output {

// Forgets what waits for the console: its own text and block B's rows.
void drop_console(Block& b) {
    g_con.used = 0;
    g_con.done = 0;
    b.shown = b.used.load();
}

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

void write_stderr(const std::string& text) {
    Mark from{0};
    int err = 0;
    put_out(2, nullptr, text.data(), from, text.size(), err);
}

}  // namespace velkor::output

namespace velkor {

using namespace output;

namespace {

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

// ---------------------------------------------------------------------------
// Lines

void prompt(const std::string& text) { con_put(text.data(), text.size()); }

void write_console(const std::string& line) {
    con_put(line.data(), line.size());
    con_put("\n", 1);
}

void write_free_line(const std::string& text) {
    con_put(" ", 1);
    write_console(text);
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

}  // namespace velkor
