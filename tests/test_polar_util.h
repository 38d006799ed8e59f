// Shared pieces of the polar-chart tests: a fresh plot file, its lines read
// back, and the device coordinates the layer below turns inches into.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "plot/plot.h"
#include "polar/polar.h"
#include "tests/hp2xx_check.h"
#include "tests/test_util.h"

namespace polar_test {

using namespace velkor_test;

// The letter size a program stores at its start: the chart labels give it
// back when they are done, and a size of zero is no size for a plotter.
inline void store_letter_size() {
    velkor::PLOTIF.CHWID = velkor::DEFAULT_CHWID;
    velkor::PLOTIF.CHHGT = velkor::DEFAULT_CHHGT;
}

// A fresh library state with a plot file open under NAME and pen 1 chosen.
inline void start_plot(const std::string& name) {
    velkor::reset_all();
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
    std::vector<std::string> lines = plot_records(name);
    if (picture) {
        EXPECT_TRUE(has_picture(lines)) << name;
        EXPECT_TRUE(velkor::HpglReadable(name));
    }
    return lines;
}

}  // namespace polar_test
