// The samples of a chart's key: drawn as the lines they stand for, and the
// dash-dot of a second trace unlike the dashes of the -3 dB ring when every
// pen is black.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "test_polar_util.h"

using namespace velkor;
using namespace polar_test;

namespace {

// The lengths of the pen-down runs among MOVES, device units, each run the
// sum of its straight pieces.
std::vector<double> dashes(const std::vector<Move>& moves) {
    std::vector<double> out;
    bool in_run = false;
    for (size_t i = 1; i < moves.size(); ++i) {
        if (!moves[i].down) {
            in_run = false;
            continue;
        }
        const double len = std::hypot(double(moves[i].x - moves[i - 1].x),
                                      double(moves[i].y - moves[i - 1].y));
        if (in_run)
            out.back() += len;
        else
            out.push_back(len);
        in_run = true;
    }
    return out;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The moves of LINES at the height Y (inches): one sample's.
std::vector<Move> moves_at(const std::vector<std::string>& lines, float y) {
    std::vector<Move> out;
    for (const Move& m : moves(lines))
        if (std::abs(m.y - dev(y)) <= 1) out.push_back(m);
    return out;
}

}  // namespace

TEST(PolarKey, DashDotCannotBeMistakenForTheRing) {
    const float XC = 5.1f, YC = 4.0f, RC = 3.75f;  // the dialogues' chart
    start_plot("key.plt");
    SACHART(XC, YC, RC);
    close_plot_file();
    // The ring's own dashes, as the chart drew them: the runs of 1-degree
    // pieces at 37/40 of the radius.
    const double r3 = double(float(double(RC) * 37.0 / 40.0)) * 1016.0;
    std::vector<Move> ring;
    for (const Move& m : moves(plot_records("key.plt"))) {
        const double r = std::hypot(m.x - dev(XC), m.y - dev(YC));
        if (std::fabs(r - r3) < 3.0) ring.push_back(m);
    }
    ASSERT_GE(ring.size(), 300u);
    const double ring_dash = median(dashes(ring));
    EXPECT_NEAR(ring_dash, r3 * M_PI / 180.0, 2.0);

    start_plot("samples.plt");
    PLOTIF.PINCR = 0.3f;
    draw_ring_sample(0.3f, 0.9f, RC);
    draw_line_sample(0.3f, 0.6f, TRACE_DASHED, TRACE_STEP);
    EXPECT_EQ(PLOTIF.PINCR, 0.0f);
    draw_line_sample(0.3f, 0.3f, TRACE_DASH_DOT, TRACE_DASH_DOT_STEP);
    draw_line_sample(0.3f, 0.1f, TRACE_SOLID, 0.0f);
    const std::vector<std::string> lines = finish_plot("samples.plt");

    // The ring's sample: five dashes as long as the ring's.
    const std::vector<double> ring_key = dashes(moves_at(lines, 0.9f));
    ASSERT_EQ(ring_key.size(), 5u);
    for (double d : ring_key) EXPECT_NEAR(d, ring_dash, 2.0);
    // Pattern 2 at the dialogues' step is the look-alike.
    const std::vector<double> dashed = dashes(moves_at(lines, 0.6f));
    ASSERT_GE(dashed.size(), 4u);
    EXPECT_LT(std::fabs(median(dashed) - ring_dash), ring_dash * 0.3);
    // Dash-dot: a dash several times the ring's, then a dot twice the
    // ring's, gaps between.
    const std::vector<double> dash_dot = dashes(moves_at(lines, 0.3f));
    ASSERT_GE(dash_dot.size(), 2u);
    EXPECT_NEAR(dash_dot[0], 2 * TRACE_DASH_DOT_STEP * 1016.0, 3.0);
    EXPECT_NEAR(dash_dot[1], TRACE_DASH_DOT_STEP * 1016.0, 3.0);
    EXPECT_GT(dash_dot[0], 3.5 * ring_dash);
    // The solid sample: one line KEY_SAMPLE long.
    const std::vector<double> solid = dashes(moves_at(lines, 0.1f));
    ASSERT_EQ(solid.size(), 1u);
    EXPECT_NEAR(solid[0], KEY_SAMPLE * 1016.0, 2.0);
}
