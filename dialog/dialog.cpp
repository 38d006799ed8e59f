// The streams behind the dialogue: console, answer file (unit 50), report.
#include "dialog/dialog.h"
#include "dialog/dialog_internal.h"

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

void open_answer_file(const std::string& name) {
    close_answer_file();
    std::string path = trim_right(name);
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

std::string read_line(int unit) {
    std::string line;
    if (unit == UNIT_CONSOLE) {
        g_con_out->flush();
        if (!std::getline(*g_con_in, line))
            throw InputError(InputError::EndOfInput, "end of input reading console");
        ++g_con_line;
    } else {
        if (!g_ans || !std::getline(*g_ans, line))
            throw InputError(InputError::EndOfInput,
                             "end of input reading answer file " + g_ans_name);
        ++g_ans_line;
    }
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
