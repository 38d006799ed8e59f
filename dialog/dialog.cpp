// The streams behind the dialogue: console, answer file (unit 50), report.
#include "dialog/dialog.h"
#include "dialog/dialog_internal.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

namespace velkor {

INPUTL_t INPUTL = {UNIT_CONSOLE};

namespace {

// The console output passes through this buffer, which remembers whether
// the cursor stands at the start of a line: an error message then begins
// on a line of its own without leaving an empty line behind a prompt.
class TrackBuf : public std::streambuf {
public:
    std::streambuf* target = nullptr;  // nullptr: std::cout's buffer of the moment
    bool at_line_start = true;

protected:
    // std::cout's buffer is looked up at each use: sync_with_stdio(false)
    // replaces it after static initialisation.
    std::streambuf* sink() const { return target ? target : std::cout.rdbuf(); }

    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        at_line_start = traits_type::to_char_type(c) == '\n';
        return sink()->sputc(traits_type::to_char_type(c));
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (n > 0) at_line_start = s[n - 1] == '\n';
        return sink()->sputn(s, n);
    }
    int sync() override { return sink()->pubsync(); }

public:
    // A whole line (and its line end) straight to the sink, the same as
    // through the stream but without the hop through this buffer's virtual
    // calls: the tables write millions of lines.  False when it failed.
    bool put_line(const char* s, std::streamsize n) {
        std::streambuf* sb = sink();
        if (n > 0) at_line_start = s[n - 1] == '\n';
        if (sb->sputn(s, n) != n) return false;
        at_line_start = true;
        return sb->sputc('\n') != traits_type::eof();
    }

    // Text straight to the sink, as through the stream; returns the
    // characters written.
    std::streamsize put_text(const char* s, std::streamsize n) {
        if (n > 0) at_line_start = s[n - 1] == '\n';
        return sink()->sputn(s, n);
    }
};

std::istream* g_con_in = &std::cin;
TrackBuf g_con_buf;
std::ostream g_con_stream(&g_con_buf);
std::ostream* g_con_out = &g_con_stream;
long g_con_line = 0;  // console lines read so far, for messages

std::ifstream g_ans_file;
std::istream* g_ans = nullptr;  // unit 50, once opened or bound
std::string g_ans_name;
long g_ans_line = 0;

std::ofstream g_rep_file;
std::ostream* g_rep = nullptr;
// The report's buffer: a long table goes out in few large writes.
char g_rep_buf[1 << 20];
std::string g_rep_name;      // for messages
bool g_rep_failed = false;   // a failed write has been reported already

// A report that can no longer be written (a full disk) stops the run with
// a message, once: otherwise the run would end "normally" with its report
// silently cut short.
[[noreturn]] void report_write_failed() {
    g_rep_failed = true;
    throw OutputError("cannot write the report file '" + g_rep_name + "'");
}

std::string trim_right(const std::string& s) {
    size_t n = s.find_last_not_of(' ');
    return n == std::string::npos ? std::string() : s.substr(0, n + 1);
}

}  // namespace

void bind_console(std::istream& in, std::ostream& out) {
    g_con_in = &in;
    g_con_buf.target = &out == &std::cout ? nullptr : out.rdbuf();
    g_con_buf.at_line_start = true;
    g_con_stream.clear();
    g_con_line = 0;
}

std::ostream& console() { return *g_con_out; }

namespace {

// Whether PATH is the report opened by name: its answers were emptied when
// the report was created, and reading it would read the run's own lines.
bool is_open_report(const std::string& path) {
    struct stat a, r;
    return g_rep_file.is_open() && ::stat(path.c_str(), &a) == 0 &&
           ::stat(g_rep_name.c_str(), &r) == 0 && a.st_dev == r.st_dev && a.st_ino == r.st_ino;
}

}  // namespace

void open_answer_file(const std::string& name) {
    close_answer_file();
    std::string path = trim_right(name);
    if (is_open_report(path))
        throw InputError(InputError::Open, "refusing to read '" + path + "' as the answer file: it is '" +
                                               g_rep_name + "', the report this run writes");
    g_ans_file.open(path, std::ios::in | std::ios::binary);
    if (!g_ans_file.is_open())
        throw InputError(InputError::Open, "cannot open the answer file '" + path + "'");
    g_ans = &g_ans_file;
    g_ans_name = path;
    g_ans_line = 0;
    note_input_file(path);
}

void bind_answer_file(std::istream& in, const std::string& name) {
    close_answer_file();
    g_ans = &in;
    g_ans_name = name;
    g_ans_line = 0;
}

void close_answer_file() {
    if (g_ans_file.is_open()) g_ans_file.close();
    g_ans_file.clear();
    g_ans = nullptr;
}

void open_report(const std::string& name) {
    close_report();
    check_output_file(name);
    g_rep_file.rdbuf()->pubsetbuf(g_rep_buf, sizeof g_rep_buf);
    g_rep_file.open(name, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!g_rep_file.is_open())
        throw OutputError("cannot create the report file '" + name + "'");
    g_rep = &g_rep_file;
    g_rep_name = name;
}

void bind_report(std::ostream& out) {
    close_report();
    g_rep = &out;
    g_rep_name = "(bound report)";
}

bool report_open() { return g_rep != nullptr; }

std::ostream& report() { return *g_rep; }

void close_report() {
    bool lost = false;
    if (g_rep) {
        g_rep->flush();
        lost = !*g_rep && !g_rep_failed;
    }
    if (g_rep_file.is_open()) g_rep_file.close();
    g_rep_file.clear();
    g_rep = nullptr;
    g_rep_failed = false;
    if (lost) report_write_failed();
}

void reset_dialog() {
    INPUTL.INUNIT = UNIT_CONSOLE;
    close_answer_file();
    try {
        close_report();
    } catch (const OutputError&) {
        // back to the start-up state whatever became of the last report
    }
    g_rep_failed = false;
    forget_input_files();
    bind_console(std::cin, std::cout);
}

void report_input_error(const std::exception& e) {
    if (!g_con_buf.at_line_start) console() << '\n';
    console() << "ERROR: " << e.what() << '\n';
    console().flush();
}

namespace {

// The longest line an answer may be: /dev/zero, a binary or any file with
// no line ends would otherwise be taken in whole before its end.
constexpr std::size_t kMaxLine = std::size_t(1) << 20;

// What became of one line read by get_line.
enum class LineRead { Line, End, TooLong, Failed };

// Reads the next line of IN into LINE without its line end, at most
// kMaxLine characters.  Failed (the reason in ERR) when the stream's file
// cannot be read (a folder, a device error); End when no character is left.
LineRead get_line(std::istream& in, std::string& line, int& err) {
    line.clear();
    std::streambuf* sb = in.rdbuf();
    if (!sb || !in.good()) return LineRead::End;
    using traits = std::char_traits<char>;
    errno = 0;
    try {
        for (bool any = false;; any = true) {
            const traits::int_type c = sb->sbumpc();
            if (traits::eq_int_type(c, traits::eof())) {
                // std::cin, kept in step with C's stdin, reads through it:
                // a failed read there ends like the end of the input.
                if (&in == &std::cin && std::ferror(stdin)) {
                    err = errno;
                    return LineRead::Failed;
                }
                in.setstate(std::ios::eofbit);
                return any ? LineRead::Line : LineRead::End;
            }
            if (traits::to_char_type(c) == '\n') return LineRead::Line;
            if (line.size() == kMaxLine) return LineRead::TooLong;
            line.push_back(traits::to_char_type(c));
        }
    } catch (const std::exception&) {
        // The file buffer throws on a failed read, with the reason in errno.
        err = errno;
        return LineRead::Failed;
    }
}

}  // namespace

std::string read_line(int unit) {
    std::string line;
    int err = 0;
    const bool console = unit == UNIT_CONSOLE;
    if (console) g_con_out->flush();
    std::istream* in = console ? g_con_in : g_ans;
    const LineRead got = in ? get_line(*in, line, err) : LineRead::End;
    if (got == LineRead::End)
        throw InputError(InputError::EndOfInput, console ? "end of input reading console"
                                                         : "end of input reading answer file " +
                                                               g_ans_name);
    ++(console ? g_con_line : g_ans_line);
    if (got == LineRead::TooLong)
        throw InputError(InputError::Syntax, "a line longer than " + std::to_string(kMaxLine) +
                                                 " characters reading " + line_source(unit));
    if (got == LineRead::Failed)
        throw InputError(InputError::Read, "cannot read " + line_source(unit) + ": " +
                                               std::strerror(err ? err : EIO));
    // A line end written as CR LF reads like a plain one.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

// Where the last line of a unit came from, for syntax messages.
std::string line_source(int unit) {
    if (unit == UNIT_CONSOLE) return "console line " + std::to_string(g_con_line);
    return "answer file " + g_ans_name + " line " + std::to_string(g_ans_line);
}

namespace {

// One output line straight into the stream's buffer: the tables write
// millions of lines, and the formatted inserters cost more than the bytes.
void put_line(std::ostream& os, const char* line, std::size_t size) {
    std::streambuf* sb = os.rdbuf();
    const std::streamsize n = static_cast<std::streamsize>(size);
    if (!sb || sb->sputn(line, n) != n || sb->sputc('\n') == std::char_traits<char>::eof())
        os.setstate(std::ios::badbit);
}

// A console line: past the console stream, straight to the tracking buffer.
void put_console_line(const char* line, std::size_t size) {
    if (!g_con_buf.put_line(line, static_cast<std::streamsize>(size)))
        g_con_stream.setstate(std::ios::badbit);
}

}  // namespace

void prompt(const std::string& text) { *g_con_out << text; }

void write_console(const std::string& line) { put_console_line(line.data(), line.size()); }

void write_report(const std::string& line) {
    put_line(*g_rep, line.data(), line.size());
    if (!*g_rep) report_write_failed();
}

void write_both(const char* line, std::size_t n) {
    put_console_line(line, n);
    put_line(*g_rep, line, n);
    if (!*g_rep) report_write_failed();
}

void write_both(const std::string& line) { write_both(line.data(), line.size()); }

void flush_rows(ConsoleRows& rows) {
    if (rows.used == 0) return;
    // The block holds whole lines: written at once, as line by line.
    const std::streamsize n = static_cast<std::streamsize>(rows.used);
    rows.used = 0;
    if (g_con_buf.put_text(rows.text, n) != n) g_con_stream.setstate(std::ios::badbit);
}

void write_both(ConsoleRows& rows, const char* line, std::size_t n) {
    if (n + 1 > sizeof rows.text) {  // a row longer than the block
        flush_rows(rows);
        write_both(line, n);
        return;
    }
    if (rows.used + n + 1 > sizeof rows.text) flush_rows(rows);
    std::memcpy(rows.text + rows.used, line, n);
    rows.text[rows.used + n] = '\n';
    rows.used += n + 1;
    // A report that fails (or whose stream throws): the console first shows
    // every row up to the one the report failed on, as when each row went
    // to both in turn.
    try {
        put_line(*g_rep, line, n);
    } catch (...) {
        flush_rows(rows);
        throw;
    }
    if (!*g_rep) {
        flush_rows(rows);
        report_write_failed();
    }
}

void write_free_line(const std::string& text) { *g_con_out << ' ' << text << '\n'; }

}  // namespace velkor
