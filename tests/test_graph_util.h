// Shared pieces of the rectangular-graph tests: a fresh library state with
// a plot file open, its lines read back, and inches turned into the device
// units the layer below writes.
#pragma once

#include <cmath>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "dialog/dialog.h"
#include "graph/graph.h"
#include "plot/plot.h"
#include "tests/hp2xx_check.h"

namespace graph_test {

inline std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline std::string data_path(const std::string& name) {
    return std::string(VELKOR_TEST_DATA) + "/graph/" + name;
}

// Every record of a plot file, without its CR LF.
inline std::vector<std::string> plot_lines(const std::string& name) {
    const std::string all = read_file(name);
    std::vector<std::string> lines;
    std::size_t p = 0;
    while (p < all.size()) {
        std::size_t e = all.find("\r\n", p);
        if (e == std::string::npos) e = all.size();
        lines.push_back(all.substr(p, e - p));
        p = e + 2;
    }
    return lines;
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

inline std::vector<Move> moves(const std::vector<std::string>& lines) {
    std::vector<Move> out;
    for (const std::string& l : lines)
        if (is_move(l))
            out.push_back({l[1] == 'D', std::stoi(l.substr(5, 6)), std::stoi(l.substr(12, 6))});
    return out;
}

inline int count_draws(const std::vector<std::string>& lines) {
    int n = 0;
    for (const Move& m : moves(lines)) n += m.down;
    return n;
}

// Inches to device units as the plot layer does it: thousandths cut toward
// zero, then divided by the single-precision scale and cut again.
inline int dev(double inch) {
    const float x = float(inch);
    const int pu = static_cast<int>(std::trunc(double(x) * 1000.0));
    const float scale = float(9999.0 / 10160.0);
    return static_cast<int>(std::trunc(double(pu) / double(scale)));
}

// Program-start state of every layer, with the default letter size stored
// and the console bound to the given streams.
inline void fresh_state(std::istream& in, std::ostream& out) {
    velkor::close_plot_file();
    velkor::reset_dialog();
    velkor::reset_plot_state();
    velkor::reset_graph_state();
    velkor::PLOTIF.CHWID = velkor::DEFAULT_CHWID;
    velkor::PLOTIF.CHHGT = velkor::DEFAULT_CHHGT;
    velkor::bind_console(in, out);
}

// A test with a fresh state, a console of its own and, on request, a plot
// file open on a frame from (1, 1) to (9, 6) inches.
struct GraphTest : ::testing::Test {
    std::istringstream con_in;
    std::ostringstream con_out;

    void SetUp() override { fresh_state(con_in, con_out); }
    void TearDown() override {
        velkor::close_plot_file();
        velkor::reset_dialog();
        velkor::reset_graph_state();
    }
    void open_plot(const std::string& name) {
        const int IDEVC = 2, PEN = 1;
        velkor::PINITF(IDEVC, name);
        velkor::PPEN(PEN);
        velkor::PLOTIF.XORG = 1.0f;
        velkor::PLOTIF.YORG = 1.0f;
        velkor::PLOTIF.XEND = 9.0f;
        velkor::PLOTIF.YEND = 6.0f;
    }
    // Closes the plot file and reads it back; a file that holds a picture
    // is also handed to the outside HP-GL reader.
    std::vector<std::string> finish(const std::string& name, bool picture = true) {
        velkor::close_plot_file();
        if (picture) {
            EXPECT_TRUE(velkor::HpglReadable(name));
        }
        return plot_lines(name);
    }
    std::string shown() {
        std::string s = con_out.str();
        con_out.str("");
        return s;
    }
};

}  // namespace graph_test
