// The streams behind the dialogue: console, answer file (unit 50), report.
#include "dialog/dialog.h"
#include "dialog/dialog_internal.h"

#include <fstream>
#include <iostream>

namespace velkor {

INPUTL_t INPUTL = {UNIT_CONSOLE};

namespace {

std::istream* g_con_in = &std::cin;
long g_con_line = 0;  // console lines read so far, for messages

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

void reset_dialog() {
    INPUTL.INUNIT = UNIT_CONSOLE;
    close_answer_file();
    try {
        close_report();
    } catch (const OutputError&) {
        // back to the start-up state whatever became of the last report
    }
    forget_input_files();
    bind_console(std::cin, std::cout);
}

std::string read_line(int unit) {
    std::string line;
    flush_before_read();
    if (unit == UNIT_CONSOLE) {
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

}  // namespace velkor
