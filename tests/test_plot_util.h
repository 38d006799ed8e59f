// Shared pieces of the plot-layer tests: a fresh library state with the
// console bound to strings, and plot-file reading.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dialog/dialog.h"
#include "plot/plot.h"
#include "tests/hp2xx_check.h"

namespace velkor {

// Every test starts from the program-start state with an empty console.
class PlotTest : public ::testing::Test {
protected:
    void SetUp() override {
        reset_dialog();
        reset_plot_state();
        con_in.str("");
        con_out.str("");
        bind_console(con_in, con_out);
    }
    void TearDown() override {
        reset_plot_state();
        reset_dialog();
    }
    // Console input for the test, one line a string.
    void type_lines(const std::vector<std::string>& lines) {
        std::string all;
        for (const std::string& l : lines) all += l + "\n";
        con_in.str(all);
        con_in.clear();
    }
    std::istringstream con_in;
    std::ostringstream con_out;
};

// The whole content of a file, bytes as they are.
inline std::string slurp(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The records of a plot file, each without its CR LF; a record not ended by
// CR LF comes last with a "<no CRLF>" mark so that a test sees it.
inline std::vector<std::string> plot_records(const std::string& name) {
    std::string all = slurp(name);
    std::vector<std::string> out;
    std::size_t p = 0;
    while (p < all.size()) {
        std::size_t e = all.find("\r\n", p);
        if (e == std::string::npos) {
            out.push_back(all.substr(p) + "<no CRLF>");
            break;
        }
        out.push_back(all.substr(p, e - p));
        p = e + 2;
    }
    return out;
}

// The records written after the opening "IN;" of a file.
inline std::vector<std::string> records_after_in(const std::string& name) {
    std::vector<std::string> r = plot_records(name);
    if (!r.empty() && r.front() == "IN;") r.erase(r.begin());
    return r;
}

// Opens plot file NAME with device code 2, as a plot dialogue does.
inline void open_plot(const std::string& name) { PINITF(2, name); }

}  // namespace velkor
