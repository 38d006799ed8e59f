// Shared pieces of the polar-chart tests: a fresh plot file, its lines read
// back, and the device coordinates the layer below turns inches into.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dialog/dialog.h"
#include "plot/plot.h"
#include "polar/polar.h"
#include "tests/hp2xx_check.h"

namespace polar_test {

// One move or draw line of a plot file.
struct Move {
    bool down;  // "PD" (draw) or "PU" (move)
    int x, y;   // device units
};

// Every line of a plot file, without its CR LF.
inline std::vector<std::string> plot_lines(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string all = ss.str();
    std::vector<std::string> lines;
    size_t p = 0;
    while (p < all.size()) {
        size_t e = all.find("\r\n", p);
        if (e == std::string::npos) e = all.size();
        lines.push_back(all.substr(p, e - p));
        p = e + 2;
    }
    return lines;
}

inline std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline bool is_move(const std::string& l) {
    return l.size() == 19 && (l.compare(0, 5, "PU;PA") == 0 || l.compare(0, 5, "PD;PA") == 0);
}

inline Move parse_move(const std::string& l) {
    Move m;
    m.down = l[1] == 'D';
    m.x = std::stoi(l.substr(5, 6));
    m.y = std::stoi(l.substr(12, 6));
    return m;
}

// The moves and draws of a stretch of lines.
inline std::vector<Move> moves(const std::vector<std::string>& lines, size_t from = 0,
                               size_t to = std::string::npos) {
    std::vector<Move> out;
    for (size_t i = from; i < lines.size() && i < to; ++i)
        if (is_move(lines[i])) out.push_back(parse_move(lines[i]));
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

// The letter size a program stores at its start: the chart labels give it
// back when they are done, and a size of zero is no size for a plotter.
inline void store_letter_size() {
    velkor::PLOTIF.CHWID = velkor::DEFAULT_CHWID;
    velkor::PLOTIF.CHHGT = velkor::DEFAULT_CHHGT;
}

// A fresh library state with a plot file open under NAME and pen 1 chosen.
inline void start_plot(const std::string& name) {
    velkor::reset_dialog();
    velkor::reset_plot_state();
    velkor::reset_polar_state();
    store_letter_size();
    const int IDEVC = 2, PEN = 1;
    velkor::PINITF(IDEVC, name);
    velkor::PPEN(PEN);  // as every caller does before drawing
}

// True when the lines draw or letter something and span both axes.  The outside
// reader scales a picture to its extent: one of zero width or height (a
// trace of a single point) sends it into an endless allocation, so such a
// file is not handed to it.
inline bool has_picture(const std::vector<std::string>& lines) {
    bool drawn = false;
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    bool first = true;
    for (const std::string& l : lines) {
        drawn = drawn || l.compare(0, 2, "LB") == 0;  // lettering draws too
        if (!is_move(l)) continue;
        const Move m = parse_move(l);
        drawn = drawn || m.down;
        if (first) {
            x0 = x1 = m.x, y0 = y1 = m.y, first = false;
        } else {
            x0 = std::min(x0, m.x), x1 = std::max(x1, m.x);
            y0 = std::min(y0, m.y), y1 = std::max(y1, m.y);
        }
    }
    return drawn && x1 > x0 && y1 > y0;
}

// Closes the plot file and reads it back.  A file that should hold a
// picture is also handed to the outside HP-GL reader.
inline std::vector<std::string> finish_plot(const std::string& name, bool picture = true) {
    velkor::close_plot_file();
    std::vector<std::string> lines = plot_lines(name);
    if (picture) {
        EXPECT_TRUE(has_picture(lines)) << name;
        EXPECT_TRUE(velkor::HpglReadable(name));
    }
    return lines;
}

}  // namespace polar_test
