// program_input.h: how the program targets cut one fuzz input into the
// files of a run: data files, an answer file and extra command-line words.
#pragma once

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "all/all.h"
#include "dialog/dialog.h"
#include "harness.h"
#include "plot/plot.h"

namespace velkor_fuzz {

struct ProgramInput {
    std::vector<std::string> files;  // data file texts, at least one
    std::string answers;             // answer file text
    std::vector<std::string> words;  // extra command-line words
    bool console = false;            // answers typed at the console, no answer file
    bool touchstone = false;         // data files named .s1p, the words line left out
};

// Parts are separated by lines "%%".  One part: a data file, with the
// default answers.  More: data files, and the last part is the answers.
// A first line "#! words" of the first data file (a comment to the data
// reader) gives extra command-line words; the word "@console" among them
// types the answers at the console instead (the dialogues then offer the
// title editor for texts entered before), and "@touchstone" names the data
// files *.s1p and leaves the words line out of the first (Touchstone reads
// a '#' line as its option line).  At most four data files.
inline ProgramInput split_input(const std::string& text, const std::string& default_answers) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find("\n%%\n", start);
        if (at == std::string::npos) {
            parts.push_back(text.substr(start));
            break;
        }
        parts.push_back(text.substr(start, at + 1 - start));
        start = at + 4;
    }
    ProgramInput in;
    if (parts.size() == 1) {
        in.answers = default_answers;
    } else {
        in.answers = parts.back();
        parts.pop_back();
    }
    if (parts.size() > 4) parts.resize(4);
    in.files = parts;
    const std::string& first = in.files.front();
    if (first.compare(0, 2, "#!") == 0) {
        std::string line = first.substr(2, first.find('\n') - 2);
        size_t p = 0;
        while (in.words.size() < 4) {
            p = line.find_first_not_of(" \t", p);
            if (p == std::string::npos) break;
            size_t q = line.find_first_of(" \t", p);
            const std::string w = line.substr(p, q == std::string::npos ? q : q - p);
            if (w == "@console")
                in.console = true;
            else if (w == "@touchstone")
                in.touchstone = true;
            else
                in.words.push_back(w);
            p = q;
        }
        if (in.touchstone) {
            const size_t end = first.find('\n');
            in.files.front() = end == std::string::npos ? std::string() : first.substr(end + 1);
        }
    }
    return in;
}

// The answers name the plot files.  An input whose answers could name a
// file outside the work folder (an absolute path, a way up) is not run.
inline bool names_stay_inside(const std::string& answers) {
    if (answers.find("..") != std::string::npos) return false;
    size_t p = 0;
    while (p <= answers.size()) {
        size_t e = answers.find('\n', p);
        if (e == std::string::npos) e = answers.size();
        std::string line = answers.substr(p, e - p);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        if (!line.empty() && line[0] == '/' && line != "/") return false;
        p = e + 1;
    }
    return true;
}

inline void write_file(const std::string& name, const std::string& text) {
    std::ofstream f(name, std::ios::binary | std::ios::trunc);
    f.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// Writes the data files (d0, d1, ...) and the answer file "answers", and
// returns the command line: the extra words, the answer option, the files.
inline std::vector<std::string> lay_out(const ProgramInput& in, std::vector<std::string>& argv) {
    argv.assign(1, "program");
    for (const std::string& w : in.words) argv.push_back(w);
    if (!in.console) {
        write_file("answers", in.answers);
        argv.push_back("--answers");
        argv.push_back("answers");
    }
    argv.push_back("--");
    for (size_t k = 0; k < in.files.size(); ++k) {
        const std::string name = "d" + std::to_string(k) + (in.touchstone ? ".s1p" : "");
        write_file(name, in.files[k]);
        argv.push_back(name);
    }
    return argv;
}

// One fuzz input through a program's own main: cut it into files, lay them
// out, run the program with its console on a bounded stream and end with
// its own status (0, 1 bad data or answers, 2 bad command line), never a
// crash.  Every layer starts and ends in its program-start state.
template <class Main>
int run_program(const uint8_t* data, size_t size, const std::string& default_answers,
                Main program_main) {
    cap_file_size(4u << 20);  // a full disk ends a huge plot
    const ProgramInput in = split_input(
        std::string(reinterpret_cast<const char*>(data), size), default_answers);
    if (!names_stay_inside(in.answers)) return -1;
    std::vector<std::string> args;
    lay_out(in, args);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);

    std::istringstream con_in(in.console ? in.answers : std::string());
    LimitStream out(1 << 18);
    velkor::reset_all();
    velkor::bind_console(con_in, out.os);
    try {
        const int status = program_main(int(argv.size() - 1), argv.data());
        if (status < 0 || status > 2) fail("unexpected exit status");
    } catch (const OutputLimit&) {
        velkor::close_plot_file();
    }
    show(out.buf.text());
    velkor::reset_all();
    return 0;
}

}  // namespace velkor_fuzz
