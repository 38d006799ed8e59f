// Chart grids: CIRCL, CHART, SACHART, SACHARH.  Counts of moves and draws,
// the ring table, ring radii, and the degenerate radii.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_polar_util.h"

using namespace velkor;
using namespace polar_test;

namespace {

// Index of the first letter-size line: the grid ends where the labels begin.
size_t labels_start(const std::vector<std::string>& lines) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].compare(0, 2, "SI") == 0) return i;
    return lines.size();
}

// The grid as runs: each pen-up move and the number of draws after it.
std::vector<int> runs(const std::vector<Move>& ms) {
    std::vector<int> r;
    for (const Move& m : ms) {
        if (!m.down)
            r.push_back(0);
        else if (!r.empty())
            ++r.back();
    }
    return r;
}

std::vector<int> repeat(int n, int v) { return std::vector<int>(n, v); }

std::vector<int> join(std::initializer_list<std::vector<int>> parts) {
    std::vector<int> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace

TEST(PolarGrid, CirclIsOneMoveAnd180ChordsClosingOnItsStart) {
    start_plot("circl.plt");
    const float XC = 3.0f, YC = 4.0f, RR = 1.5f;
    const int LPAT = 1;
    CIRCL(XC, YC, RR, LPAT);
    const std::vector<Move> ms = moves(finish_plot("circl.plt"));
    ASSERT_EQ(ms.size(), 181u);
    EXPECT_EQ(runs(ms), std::vector<int>{180});
    EXPECT_EQ(ms.front().x, dev(4.5));
    EXPECT_EQ(ms.front().y, dev(4.0));
    EXPECT_NEAR(ms.back().x, ms.front().x, 1);
    EXPECT_NEAR(ms.back().y, ms.front().y, 1);
    // Chords of 2 degrees: the first vertex at 2 degrees.
    EXPECT_NEAR(ms[1].x, dev(3.0 + 1.5 * std::cos(2 * 0.01745329)), 1);
    EXPECT_NEAR(ms[1].y, dev(4.0 + 1.5 * std::sin(2 * 0.01745329)), 1);
}

TEST(PolarGrid, ChartDrawsFourDiametersThenFourCirclesOutermostFirst) {
    start_plot("chart.plt");
    const float XC = 5.0f, YC = 5.0f, RC = 4.0f;
    CHART(XC, YC, RC);
    const std::vector<Move> ms = moves(finish_plot("chart.plt"));
    ASSERT_EQ(ms.size(), 8u + 4 * 181u);
    EXPECT_EQ(runs(ms), join({repeat(4, 1), repeat(4, 180)}));
    // Diameters at 0, 45, 90 and 135 degrees, each ending at the mirror point.
    EXPECT_EQ(ms[0].x, dev(9.0));
    EXPECT_EQ(ms[1].x, dev(1.0));
    EXPECT_NEAR(ms[5].y, dev(1.0), 1);
    const double radii[4] = {4.0, 3.0, 2.0, 1.0};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(ms[8 + 181 * k].x, dev(5.0 + radii[k])) << "circle " << k;
        EXPECT_EQ(ms[8 + 181 * k].y, dev(5.0)) << "circle " << k;
    }
}

TEST(PolarGrid, FullChartFollowsTheRingTable) {
    start_plot("sachart.plt");
    const float XC = 5.1f, YC = 4.0f, RC = 3.75f;
    SACHART(XC, YC, RC);
    const std::vector<std::string> lines = finish_plot("sachart.plt");
    const std::vector<Move> ms = moves(lines, 0, labels_start(lines));
    // 24 + 24 radial, 8 + 1500 rings, 1 + 360 dashed ring, 4 + 4 cross.
    ASSERT_EQ(ms.size(), 48u + 1508u + 361u + 8u);
    const std::vector<int> expected =
        join({repeat(24, 1), {360, 360, 180, 180, 120, 120, 90, 90}, repeat(180, 1), {0},
              repeat(4, 1)});
    EXPECT_EQ(runs(ms), expected);

    // Ring radii at the dialogues' chart, and the -3 dB ring.
    const double radii[8] = {3.75, 3.28125, 2.8125, 2.34375, 1.875, 1.40625, 0.9375, 0.46875};
    const int chords[8] = {360, 360, 180, 180, 120, 120, 90, 90};
    size_t at = 48;
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(ms[at].x, dev(5.1 + radii[i])) << "ring " << i + 1;
        EXPECT_EQ(ms[at].y, dev(4.0)) << "ring " << i + 1;
        at += 1 + chords[i];
    }
    EXPECT_EQ(ms[at].x, dev(5.1 + 3.46875));
    // The innermost ring's first chord spans 4 degrees, the outermost's 1.
    const size_t inner = 48 + 1508 - 91;
    EXPECT_NEAR(ms[inner + 1].y, dev(4.0 + 0.46875 * std::sin(4 * 0.01745329)), 1);
    EXPECT_NEAR(ms[49].y, dev(4.0 + 3.75 * std::sin(1 * 0.01745329)), 1);
}

TEST(PolarGrid, HalfChartStaysRightOfTheCentre) {
    start_plot("sacharh.plt");
    const float XC = 5.1f, YC = 4.0f, RC = 3.75f;
    SACHARH(XC, YC, RC);
    const std::vector<std::string> lines = finish_plot("sacharh.plt");
    const std::vector<Move> ms = moves(lines, 0, labels_start(lines));
    // 13 + 13 radial, 8 + 750 half rings, 1 + 180 dashed, 3 + 3 centre marks.
    ASSERT_EQ(ms.size(), 26u + 758u + 181u + 6u);
    const std::vector<int> expected = join(
        {repeat(13, 1), {180, 180, 90, 90, 60, 60, 45, 45}, repeat(90, 1), {0}, repeat(3, 1)});
    EXPECT_EQ(runs(ms), expected);
    for (const Move& m : ms) EXPECT_GE(m.x, dev(5.1));
    // Every half ring starts straight below the centre.
    EXPECT_EQ(ms[26].x, dev(5.1));
    EXPECT_EQ(ms[26].y, dev(4.0 - 3.75));
}

TEST(PolarGrid, ZeroRadiusCollapsesNegativeRadiusReflects) {
    start_plot("zero.plt");
    const float XC = 2.0f, YC = 3.0f, R0 = 0.0f;
    SACHART(XC, YC, R0);
    // Nothing but points and labels: no picture for the outside reader.
    std::vector<std::string> lines = finish_plot("zero.plt", false);
    for (const Move& m : moves(lines, 0, labels_start(lines))) {
        EXPECT_EQ(m.x, dev(2.0));
        EXPECT_EQ(m.y, dev(3.0));
    }

    start_plot("neg.plt");
    const float XN = 5.0f, RN = -2.0f;
    SACHART(XN, YC, RN);
    lines = finish_plot("neg.plt");
    const std::vector<Move> ms = moves(lines, 0, labels_start(lines));
    // The 0 degree radial line runs from the centre's left toward x = 3.
    EXPECT_EQ(ms[0].x, dev(5.0 - 0.25));
    EXPECT_EQ(ms[1].x, dev(3.0));
}
