// The key of a chart: line samples drawn as the lines they stand for, and
// the long dashes of a second trace unlike the dashes of the -3 dB ring
// when every pen is black.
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
// sum of its straight pieces; runs of one piece count as dashes too.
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

// The moves of the sample of the key entry whose records start at FROM:
// those before its label, less the move to the label itself.
std::vector<Move> moves_of_entry(const std::vector<std::string>& lines, size_t from) {
    std::vector<Move> out;
    for (size_t i = from; i < lines.size() && lines[i].compare(0, 2, "DI") != 0; ++i)
        if (is_move(lines[i])) out.push_back(parse_move(lines[i]));
    if (!out.empty()) out.pop_back();
    return out;
}

}  // namespace

TEST(PolarKey, LongDashesCannotBeMistakenForTheRing) {
    const float XC = 5.1f, YC = 4.0f, RC = 3.75f;  // the dialogues' chart
    start_plot("key.plt");
    SACHART(XC, YC, RC);
    close_plot_file();
    const std::vector<std::string> chart = plot_records("key.plt");

    // The ring's own dashes, as the chart drew them: the runs of 1-degree
    // pieces at 37/40 of the radius.
    const double r3 = double(float(double(RC) * 37.0 / 40.0)) * 1016.0;
    std::vector<Move> ring;
    for (const Move& m : moves(chart)) {
        const double r = std::hypot(m.x - dev(XC), m.y - dev(YC));
        if (std::fabs(r - r3) < 3.0) ring.push_back(m);
    }
    ASSERT_GE(ring.size(), 300u);
    const double ring_dash = median(dashes(ring));
    EXPECT_NEAR(ring_dash, r3 * M_PI / 180.0, 2.0);

    start_plot("entries.plt");
    draw_key_ring(0.3f, 0.9f, RC, "-3 dB");
    draw_key_line(0.3f, 0.6f, TRACE_DASHED, TRACE_STEP, "dashed");
    draw_key_line(0.3f, 0.3f, TRACE_LONG_DASH, TRACE_LONG_DASH_STEP, "long dashes");
    const std::vector<std::string> lines = finish_plot("entries.plt");

    // Each entry: its sample, then "DI1.,0.;LB" and its text and the label end.
    std::vector<size_t> labels;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].compare(0, 10, "DI1.,0.;LB") == 0) labels.push_back(i);
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(lines[labels[0]], "DI1.,0.;LB-3 dB");
    EXPECT_EQ(lines[labels[2]], "DI1.,0.;LBlong dashes");
    EXPECT_EQ(lines[labels[2] + 1], REC_LB_END);
    const std::vector<double> ring_key = dashes(moves_of_entry(lines, 0));
    const std::vector<double> dashed = dashes(moves_of_entry(lines, labels[0] + 1));
    const std::vector<double> long_dash = dashes(moves_of_entry(lines, labels[1] + 1));

    // The ring's sample is dashed as the ring is.
    ASSERT_GE(ring_key.size(), 4u);
    EXPECT_NEAR(median(ring_key), ring_dash, 2.0);
    // Pattern 2 at the dialogues' step is the look-alike.
    ASSERT_GE(dashed.size(), 4u);
    EXPECT_LT(std::fabs(median(dashed) - ring_dash), ring_dash * 0.3);
    // Long dashes are several times the ring's, with gaps between them.
    ASSERT_GE(long_dash.size(), 2u);
    EXPECT_GT(median(long_dash), 4.0 * ring_dash);
    EXPECT_NEAR(median(long_dash), 0.3 * 1016.0, 5.0);
    // Every sample is as long as the key says, less at most the part of a
    // step that the patterned line leaves out, and PINCR is given back.
    for (size_t from : {size_t(0), labels[0] + 1, labels[1] + 1}) {
        const std::vector<Move> m = moves_of_entry(lines, from);
        ASSERT_FALSE(m.empty());
        EXPECT_LE(m.back().x - m.front().x, KEY_SAMPLE * 1016.0 + 2.0);
        EXPECT_GE(m.back().x - m.front().x, (KEY_SAMPLE - TRACE_LONG_DASH_STEP) * 1016.0 - 2.0);
    }
    EXPECT_EQ(PLOTIF.PINCR, 0.0f);
}
