// Shared pieces of the rectangular-graph tests: a fresh library state with
// a plot file open, its lines read back, and inches turned into the device
// units the layer below writes.
#pragma once

#include <string>
#include <vector>

#include "graph/graph.h"
#include "plot/plot.h"
#include "tests/hp2xx_check.h"
#include "tests/test_util.h"

namespace graph_test {

using namespace velkor_test;

inline std::string data_path(const std::string& name) {
    return std::string(VELKOR_TEST_DATA) + "/graph/" + name;
}

inline int count_draws(const std::vector<std::string>& lines) {
    int n = 0;
    for (const Move& m : moves(lines)) n += m.down;
    return n;
}

// Program-start state of every layer, with the default letter size stored
// and the console bound to the given streams.
inline void fresh_state(std::istream& in, std::ostream& out) {
    velkor::close_plot_file();
    velkor::reset_all();
    velkor::PLOTIF.CHWID = velkor::DEFAULT_CHWID;
    velkor::PLOTIF.CHHGT = velkor::DEFAULT_CHHGT;
    velkor::bind_console(in, out);
}

// A test with a fresh state, a console of its own and, on request, a plot
// file open on a frame from (1, 1) to (9, 6) inches.
struct GraphTest : velkor_test::ConsoleTest {
    void SetUp() override { fresh_state(con_in, con_out); }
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
        return plot_records(name);
    }
};

}  // namespace graph_test
