// test_util.h: what the tests of every folder share.
//
// Files and folders (slurp, spit, exists, fresh_dir, files_in, hidden_in),
// a text's lines (lines_of), a word for the shell (quote) and a program run
// through it (run_shell), floats to the bit (same_bits), each under one
// name for every test; the records of a plot file, its labels and its
// moves and draws, inches turned into device units as the plot
// layer does it, and the one fixture with the console and the answer file
// bound to strings, every layer starting and ending in its program-start
// state.  Link velkor_all.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "all/all.h"

namespace velkor_test {

// The whole content of a file, bytes as they are ("" for a missing file).
inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes TEXT as the whole content of the file PATH, bytes as they are.
inline void spit(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Whether PATH names a file or a folder (a link: what it leads to).
inline bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// TEXT as one word for the shell: in single quotes, each quote in it
// written as '\'' so that no name can end the word early.
inline std::string quote(const std::string& text) {
    std::string q = "'";
    for (char c : text) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A folder of the running test's own, empty, in the working folder (the
// test's own too): the test's name and SUFFIX (for a second folder).  Cases
// of a parameterised test get their own ("Cases_3").
inline std::string fresh_dir(const std::string& suffix = "") {
    std::string name =
        std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + suffix;
    for (char& c : name)
        if (c == '/') c = '_';
    std::filesystem::remove_all(name);
    std::filesystem::create_directory(name);
    return name;
}

// The lines of TEXT without their line ends; a last line without one too.
inline std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The names in folder DIR, hidden ones left out, sorted.
inline std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (n[0] != '.') out.push_back(n);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The hidden names in DIR, sorted: the temporaries a run left behind
// (files_in leaves them out).
inline std::vector<std::string> hidden_in(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string n = e.path().filename().string();
        if (n[0] == '.') out.push_back(n);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// What a program run through the shell gave.
struct RunResult {
    int status;           // exit status, -1 when not a normal exit
    std::string out;      // the standard output
    std::string err;      // the standard error
    std::string console;  // both, the output first, for a look when a check fails
};

// Runs the shell command COMMAND (in), its standard output into the file
// OUT and its standard error into ERR (in: paths from the working folder,
// in a folder that is there), and reads them back.
inline RunResult run_shell(const std::string& command, const std::string& out,
                           const std::string& err) {
    const std::string cmd = "{ " + command + "; } >" + quote(out) + " 2>" + quote(err);
    const int rc = std::system(cmd.c_str());
    RunResult r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    r.console = r.out + r.err;
    return r;
}

// Whether A and B (in) are the same float to the bit (NaNs and signed
// zeros told apart).
inline bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The records of a plot file, each without its CR LF; a record not ended by
// CR LF comes last with a "<no CRLF>" mark so that a test sees it.
inline std::vector<std::string> plot_records(const std::string& name) {
    const std::string all = slurp(name);
    std::vector<std::string> out;
    std::size_t p = 0;
    while (p < all.size()) {
        const std::size_t e = all.find("\r\n", p);
        if (e == std::string::npos) {
            out.push_back(all.substr(p) + "<no CRLF>");
            break;
        }
        out.push_back(all.substr(p, e - p));
        p = e + 2;
    }
    return out;
}

// One move or draw record.
struct Move {
    bool down;  // "PD" (draw) or "PU" (move)
    int x, y;   // device units
    bool operator==(const Move& o) const { return down == o.down && x == o.x && y == o.y; }
};

inline std::ostream& operator<<(std::ostream& os, const Move& m) {
    return os << (m.down ? "PD " : "PU ") << m.x << "," << m.y;
}

inline bool is_move(const std::string& l) {
    return l.size() == 19 && (l.compare(0, 5, "PU;PA") == 0 || l.compare(0, 5, "PD;PA") == 0);
}

inline Move parse_move(const std::string& l) {
    return {l[1] == 'D', std::stoi(l.substr(5, 6)), std::stoi(l.substr(12, 6))};
}

// The moves and draws of records FROM to TO (all by default).
inline std::vector<Move> moves(const std::vector<std::string>& lines, std::size_t from = 0,
                               std::size_t to = std::string::npos) {
    std::vector<Move> out;
    for (std::size_t i = from; i < lines.size() && i < to; ++i)
        if (is_move(lines[i])) out.push_back(parse_move(lines[i]));
    return out;
}

// The label texts of the records LINES (in) of a plot file, in order: what
// follows "LB", without the terminator ETX ";" of a label that ends on its
// own record.
inline std::vector<std::string> label_texts(const std::vector<std::string>& lines) {
    const std::string end = std::string(1, velkor::ETX) + ";";
    std::vector<std::string> out;
    for (const std::string& l : lines) {
        if (l.compare(0, 2, "LB") != 0) continue;
        const bool ended = l.size() >= 4 && l.compare(l.size() - 2, 2, end) == 0;
        out.push_back(l.substr(2, l.size() - (ended ? 4 : 2)));
    }
    return out;
}

// Inches to device units as the plot layer does it: thousandths cut toward
// zero, then divided by the single-precision scale and cut again.
inline int dev(double inch) {
    const float x = float(inch);
    const int pu = static_cast<int>(std::trunc(double(x) * 1000.0));
    const float scale = float(9999.0 / 10160.0);
    return static_cast<int>(std::trunc(double(pu) / double(scale)));
}

// A test with the console and the answer file bound to strings of its own;
// every layer is in its program-start state before and after it.
struct ConsoleTest : ::testing::Test {
    std::istringstream con_in;
    std::ostringstream con_out;
    std::istringstream answers;

    void SetUp() override {
        velkor::reset_all();
        velkor::bind_console(con_in, con_out);
    }
    void TearDown() override { velkor::reset_all(); }

    // What the console reads from now on.
    void console_input(const std::string& text) {
        con_in.str(text);
        con_in.clear();
    }
    // Console input, one line a string.
    void type_lines(const std::vector<std::string>& lines) {
        std::string all;
        for (const std::string& l : lines) all += l + "\n";
        console_input(all);
    }
    // The answer file from now on (the answer unit is still the caller's
    // choice).
    void answer_file(const std::string& text, const std::string& name = "answers.txt") {
        answers.str(text);
        answers.clear();
        velkor::bind_answer_file(answers, name);
    }
    // What the console showed since the last call.
    std::string shown() {
        std::string s = con_out.str();
        con_out.str("");
        return s;
    }
};

}  // namespace velkor_test
