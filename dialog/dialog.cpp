// The streams behind the dialogue: console, answer file (unit 50), report.
#include "dialog/dialog.h"
#include "dialog/dialog_internal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <system_error>

#include <unistd.h>

namespace velkor {

INPUTL_t INPUTL = {UNIT_CONSOLE};

namespace {

std::istream* g_con_in = &std::cin;
long g_con_line = 0;  // console lines read so far, for messages

LineWatcher g_watcher = nullptr;
std::string g_warning_prefix;  // "velkor: ", set by name_warnings

std::ifstream g_ans_file;
std::istream* g_ans = nullptr;  // unit 50, once opened or bound
std::string g_ans_name;
long g_ans_line = 0;

std::string trim_right(const std::string& s) {
    size_t n = s.find_last_not_of(' ');
    return n == std::string::npos ? std::string() : s.substr(0, n + 1);
}

}  // namespace

void bind_console(std::istream& in, std::ostream& out) {
    g_con_in = &in;
    bind_console_output(out);
    g_con_line = 0;
}

void open_answer_file(const std::string& name) {
    close_answer_file();
    std::string path = trim_right(name);
    if (is_open_report(path))
        throw InputError(InputError::Open, "refusing to read '" + path + "' as the answer file: it is '" +
                                               report_name() + "', the report this run writes");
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

void watch_lines(LineWatcher watcher) { g_watcher = watcher; }

void name_warnings(const std::string& program) { g_warning_prefix = program.empty() ? "" : program + ": "; }

void warn_line(int unit, const std::string& text) {
    console().flush();
    const std::string msg = g_warning_prefix + "warning: " + line_source(unit) + ": " + text + "\n";
    for (std::size_t k = 0; k < msg.size();) {
        const ssize_t n = ::write(2, msg.data() + k, msg.size() - k);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // nowhere to say it
        k += std::size_t(n);
    }
}

void reset_dialog() {
    INPUTL.INUNIT = UNIT_CONSOLE;
    g_watcher = nullptr;
    decimal_comma_rule(DecimalCommaRule::Any);
    close_answer_file();
    try {
        close_report();
    } catch (const OutputError&) {
        // back to the start-up state whatever became of the last report
    }
    forget_input_files();
    bind_console(std::cin, std::cout);
}

namespace {

// The longest line an answer may be: /dev/zero, a binary or any file with
// no line ends would otherwise be taken in whole before its end.
constexpr std::size_t kMaxLine = std::size_t(1) << 20;

}  // namespace

LineRead read_bounded_line(std::istream& in, size_t most, std::string& line, int& err) {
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
            if (line.size() == most) return LineRead::TooLong;
            line.push_back(traits::to_char_type(c));
        }
    } catch (const std::exception& e) {
        // The file buffer throws on a failed read, with the reason in its
        // code or in errno.
        const std::system_error* se = dynamic_cast<const std::system_error*>(&e);
        err = se != nullptr && se->code().value() != 0 ? se->code().value() : errno;
        return LineRead::Failed;
    }
}

std::string read_line(int unit) {
    std::string line;
    int err = 0;
    const bool console = unit == UNIT_CONSOLE;
    flush_before_read();
    std::istream* in = console ? g_con_in : g_ans;
    const LineRead got = in ? read_bounded_line(*in, kMaxLine, line, err) : LineRead::End;
    if (got == LineRead::End)
        throw InputError(InputError::EndOfInput, console ? "end of input reading console"
                                                         : "end of input reading answer file " +
                                                               g_ans_name);
    ++(console ? g_con_line : g_ans_line);
    // A line end written as CR LF reads like a plain one.
    if (got == LineRead::Line && !line.empty() && line.back() == '\r') line.pop_back();
    // A line that is there is seen, even one that cannot be used.
    if (g_watcher && got != LineRead::Failed)
        g_watcher(unit, got == LineRead::Line ? line : std::string(), got == LineRead::Line);
    if (got == LineRead::TooLong)
        throw InputError(InputError::Syntax, "a line longer than " + std::to_string(kMaxLine) +
                                                 " characters reading " + line_source(unit));
    if (got == LineRead::Failed)
        throw InputError(InputError::Read, "cannot read " + line_source(unit) + ": " +
                                               std::strerror(err ? err : EIO));
    return line;
}

// Where the last line of a unit came from, for syntax messages.
std::string line_source(int unit) {
    if (unit == UNIT_CONSOLE) return "console line " + std::to_string(g_con_line);
    return "answer file " + g_ans_name + " line " + std::to_string(g_ans_line);
}

}  // namespace velkor
