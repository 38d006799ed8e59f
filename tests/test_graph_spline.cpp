// The natural spline (SPLINP, SPEVP) and the smoothed trace (RAPLC): its
// pieces, resampling, clamping and the limit of its storage.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "test_graph_util.h"

using namespace velkor;
using namespace graph_test;

namespace {

struct Spline {
    std::vector<float> x, y, b, c, d;
    explicit Spline(std::vector<float> xs, std::vector<float> ys)
        : x(std::move(xs)), y(std::move(ys)), b(x.size()), c(x.size()), d(x.size()) {
        const int n = int(x.size());
        SPLINP(x.data(), y.data(), n, b.data(), c.data(), d.data());
    }
    std::pair<float, float> at(float xv) const {
        float yv = -99.0f, dyv = -99.0f;
        const int n = int(x.size());
        SPEVP(x.data(), y.data(), b.data(), c.data(), d.data(), n, xv, yv, dyv);
        return {yv, dyv};
    }
};

TEST(Spline, ThreePointsGiveTheNaturalSlopesAndCoefficients) {
    const Spline s({0.0f, 1.0f, 2.0f}, {0.0f, 1.0f, 0.0f});
    EXPECT_FLOAT_EQ(s.b[0], 1.5f);
    EXPECT_NEAR(s.b[1], 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(s.b[2], -1.5f);
    EXPECT_NEAR(s.c[0], 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ(s.d[0], -0.5f);
    EXPECT_FLOAT_EQ(s.at(0.5f).first, 0.6875f);
    // S'' = 2 C + 6 D u is zero at both ends.
    EXPECT_NEAR(2.0f * s.c[0], 0.0f, 1e-6f);
    EXPECT_NEAR(2.0f * s.c[1] + 6.0f * s.d[1] * 1.0f, 0.0f, 1e-5f);
}

TEST(Spline, EvaluationAtNodesEndsAndBeyond) {
    const std::vector<float> xs = {-3.0f, -1.0f, 0.5f, 2.0f, 4.0f, 7.5f, 8.0f};
    const std::vector<float> ys = {1.0f, -2.0f, 0.25f, 3.0f, 3.0f, -1.0f, 0.0f};
    const Spline s(xs, ys);
    for (std::size_t i = 0; i < xs.size(); ++i)
        EXPECT_NEAR(s.at(xs[i]).first, ys[i], 1e-5f) << "node " << i;
    // The slope at a node is its B (the last node uses the last interval).
    EXPECT_NEAR(s.at(xs[3]).second, s.b[3], 1e-5f);
    EXPECT_NEAR(s.at(xs.back()).second, s.b.back(), 1e-4f);
    // Beyond the ends the end cubics run on.
    const float u = -1.0f;
    const float left = ys[0] + s.b[0] * u + s.c[0] * u * u + s.d[0] * u * u * u;
    EXPECT_NEAR(s.at(xs[0] + u).first, left, 1e-5f);
    // Two nodes: the straight line.
    const Spline line({0.0f, 2.0f}, {1.0f, 5.0f});
    EXPECT_FLOAT_EQ(line.at(1.5f).first, 4.0f);
    EXPECT_FLOAT_EQ(line.at(1.5f).second, 2.0f);
}

// An undefined abscissa ends the interval search like any other, and no
// nodes at all leave the results as they were.
TEST(Spline, UndefinedAbscissaAndNoNodes) {
    const Spline s({0.0f, 1.0f, 2.0f, 3.0f, 4.0f}, {0.0f, 1.0f, 0.0f, 1.0f, 0.0f});
    EXPECT_TRUE(std::isnan(s.at(std::numeric_limits<float>::quiet_NaN()).first));
    float yv = 7.0f, dyv = 8.0f;
    const int none = 0;
    SPEVP(s.x.data(), s.y.data(), s.b.data(), s.c.data(), s.d.data(), none, 1.0f, yv, dyv);
    EXPECT_EQ(yv, 7.0f);
    EXPECT_EQ(dyv, 8.0f);
    float b = 5.0f;
    SPLINP(s.x.data(), s.y.data(), none, &b, &b, &b);
    EXPECT_EQ(b, 5.0f);
}

// Data on 0..1 with n points, a gentle wave.
void wave(int n, std::vector<float>& x, std::vector<float>& y) {
    x.resize(n);
    y.resize(n);
    for (int i = 0; i < n; ++i) {
        x[i] = float(double(i) / double(n > 1 ? n - 1 : 1));
        y[i] = float(0.5 + 0.3 * std::sin(6.0 * double(x[i])));
    }
}

struct TraceTest : GraphTest {};

TEST_F(TraceTest, PiecesAndWorkingPoints) {
    struct Case {
        int ndat, ninter, draws;
    };
    const Case cases[] = {
        {10, 4, 45},     // 50 pieces wanted: no resampling, 9 intervals of 5
        {2, 0, 1},       // straight line between two points
        {7001, 0, 7000}, // NTOT 7001: still the data themselves
        {8000, 0, 7000}, // 7001 working points from the first to the last abscissa
        {5000, 2, 6999}, // 2334 working points of 3 pieces each
        {1, 3, 0},       // one point: only the move
        {3, -1, 0},      // no piece an interval
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ndat) + " points, " + std::to_string(c.ninter));
        fresh_state(con_in, con_out);
        open_plot("trace.plt");
        PLOTIF.PINCR = 0.0f;  // one piece a call
        std::vector<float> x, y;
        wave(c.ndat, x, y);
        const int LPAT = 1;
        RAPLC(x.data(), y.data(), c.ndat, 0.0f, 0.0f, 1.0f, 1.0f, c.ninter, LPAT);
        const std::vector<std::string> lines = finish("trace.plt", c.draws > 0);
        const std::vector<Move> m = moves(lines);
        EXPECT_EQ(count_draws(lines), c.draws);
        ASSERT_FALSE(m.empty());
        EXPECT_FALSE(m[0].down);
        EXPECT_EQ(m[0], (Move{false, dev(1.0 + double(x[0]) * 8.0), dev(1.0 + double(y[0]) * 5.0)}));
        EXPECT_EQ(shown(), "");
        if (c.ndat == 5000) {
            // The resampled curve stops 1/7000 of the way short of the end.
            EXPECT_LT(m.back().x, dev(9.0));
            EXPECT_NEAR(m.back().x, dev(1.0 + 8.0 * 6999.0 / 7000.0), 1);
        }
        if (c.ndat == 8000) {
            EXPECT_NEAR(m.back().x, dev(9.0), 2);
        }
    }
    // The mapping is RAPLC's own.
    EXPECT_EQ(PLOTIF.XFAC, 8.0f);
    EXPECT_EQ(PLOTIF.YFAC, 5.0f);
    EXPECT_EQ(PLOTIF.XMIN, 0.0f);
}

// Each coordinate is clamped on its own: the parts of the curve outside the
// ranges run along the frame's edges, for rising and falling axes.
TEST_F(TraceTest, ClampedToTheAxisRanges) {
    for (bool falling : {false, true}) {
        fresh_state(con_in, con_out);
        open_plot("clamp.plt");
        PLOTIF.PINCR = 0.0f;
        const std::vector<float> x = {-1.0f, 0.5f, 2.0f};
        const std::vector<float> y = {0.0f, 3.0f, 0.0f};
        const int NDAT = 3, NINTER = 3, LPAT = 1;
        if (falling)
            RAPLC(x.data(), y.data(), NDAT, 1.0f, 1.0f, 0.0f, 0.0f, NINTER, LPAT);
        else
            RAPLC(x.data(), y.data(), NDAT, 0.0f, 0.0f, 1.0f, 1.0f, NINTER, LPAT);
        const std::vector<Move> m = moves(finish("clamp.plt"));
        int top = 0;
        for (const Move& p : m) {
            EXPECT_GE(p.x, dev(1.0));
            EXPECT_LE(p.x, dev(9.0));
            EXPECT_GE(p.y, dev(1.0));
            EXPECT_LE(p.y, dev(6.0));
            top += p.y == (falling ? dev(1.0) : dev(6.0));
        }
        EXPECT_GT(top, 0) << "values above the range lie on the edge";
        EXPECT_EQ(m[0].x, falling ? dev(9.0) : dev(1.0));  // x = -1 clamped to 0
    }
}

// More points than the storage holds: refused with a message, nothing drawn
// (the mapping is set all the same).
TEST_F(TraceTest, MorePointsThanTheStorageAreRefused) {
    open_plot("big.plt");
    const int n = RAPLC_MAX_POINTS + 1;
    std::vector<float> x, y;
    wave(n, x, y);
    const int NINTER = 0, LPAT = 1;
    RAPLC(x.data(), y.data(), n, 0.0f, 0.0f, 1.0f, 1.0f, NINTER, LPAT);
    EXPECT_EQ(shown(), "  Trace not drawn: 32769 data points, at most 32768\n");
    EXPECT_EQ(moves(finish("big.plt", false)).size(), 0u);
    EXPECT_EQ(PLOTIF.XFAC, 8.0f);

    // The most it holds is drawn.
    fresh_state(con_in, con_out);
    open_plot("big.plt");
    const int most = RAPLC_MAX_POINTS;
    RAPLC(x.data(), y.data(), most, 0.0f, 0.0f, 1.0f, 1.0f, NINTER, LPAT);
    EXPECT_EQ(count_draws(finish("big.plt")), 7000);
    EXPECT_EQ(shown(), "");

    // No point at all: nothing drawn, nothing read.
    fresh_state(con_in, con_out);
    open_plot("none.plt");
    const int none = 0;
    RAPLC(nullptr, nullptr, none, 0.0f, 0.0f, 1.0f, 1.0f, NINTER, LPAT);
    EXPECT_EQ(moves(finish("none.plt", false)).size(), 0u);
}

}  // namespace
