// Pattern traces: RELA, ALGIP, the three scales, the closing test, the
// sub-steps of APPLP and APATQ, and the odd arguments that must neither
// read past the caller's levels nor loop.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "test_polar_util.h"

using namespace velkor;
using namespace polar_test;

namespace {

struct Trace {
    float th1, th2, dth;
    int itype = 1;
    float pref = 0.0f;
    int lpat = 1;
    float rc = 2.0f, xc = 5.0f, yc = 5.0f, rot = 0.0f;
};

// Draws one trace with PINCR 0 (one line a move call) on a fresh plot and
// returns its moves.  PAT is passed with exactly its own length.
// Each test writes a file of its own name: the tests may run side by side
// in one folder.
std::vector<Move> draw(bool smooth, const Trace& t, const std::vector<float>& pat) {
    const std::string name =
        std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".plt";
    start_plot(name);
    PLOTIF.PINCR = 0.0f;
    const int npat = static_cast<int>(pat.size());
    // A heap copy of exactly npat levels, so that reading past it is caught.
    std::vector<float> exact(pat);
    exact.shrink_to_fit();
    if (smooth)
        APPLP(t.th1, t.th2, t.dth, exact.data(), npat, t.itype, t.pref, t.lpat, t.rc, t.xc,
              t.yc, t.rot);
    else
        APATQ(t.th1, t.th2, t.dth, exact.data(), npat, t.itype, t.pref, t.lpat, t.rc, t.xc,
              t.yc, t.rot);
    velkor::close_plot_file();
    const std::vector<std::string> lines = plot_records(name);
    // Only a file that draws something holds a picture for the reader.
    if (has_picture(lines)) {
        EXPECT_TRUE(HpglReadable(name));
    }
    return moves(lines);
}

// Levels that vary, so that interpolation is visible: -1, -2, ... dB.
std::vector<float> ramp(int n) {
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i) v[i] = -float(i % 30);
    return v;
}

int count_down(const std::vector<Move>& ms) {
    int n = 0;
    for (const Move& m : ms) n += m.down;
    return n;
}

}  // namespace

TEST(PolarTrace, RelaFoldsIntoAHalfTurn) {
    const struct {
        float a, b, d;
    } cases[] = {{355, 0, -5},  {-10, 10, -20}, {10, 350, 20}, {200, 10, -170},
                 {90, -90, -180}, {-90, 90, 180}, {0, 0, 0},     {180, -180, 0}};
    for (const auto& c : cases) EXPECT_EQ(RELA(c.a, c.b), c.d) << c.a << " " << c.b;
}

TEST(PolarTrace, AlgipIsTheLagrangePolynomial) {
    const float xa[3] = {0, 1, 2}, ya[3] = {1, 2, 5};
    EXPECT_FLOAT_EQ(ALGIP(1.5f, xa, ya, 3), 3.25f);
    const float x2[2] = {10, 20}, y2[2] = {1, 3};
    EXPECT_FLOAT_EQ(ALGIP(12.5f, x2, y2, 2), 1.5f);
    EXPECT_FLOAT_EQ(ALGIP(30.0f, x2, y2, 2), 5.0f);
    EXPECT_EQ(ALGIP(1.0f, xa, ya, 0), 0.0f);
    // At a node the polynomial takes the node's value exactly.
    EXPECT_EQ(ALGIP(2.0f, xa, ya, 3), 5.0f);
}

TEST(PolarTrace, ScalesGiveTheRelativeRadius) {
    const struct {
        int itype;
        float level, rho;
    } cases[] = {{1, -10, 0.75f}, {1, -40, 0.0f},   {1, -55, 0.0f},  {1, 3, 1.075f},
                 {2, -3, 0.5012f}, {2, -10, 0.1f},   {3, -6, 0.5012f}, {3, -20, 0.1f},
                 {7, -10, 0.75f}, {0, -20, 0.5f}};
    for (const auto& c : cases) {
        Trace t{0.0f, 0.0f, 5.0f};
        t.itype = c.itype;
        t.xc = 1.0f;
        t.rc = 5.0f;
        const std::vector<Move> ms = draw(false, t, {c.level});
        ASSERT_FALSE(ms.empty());
        EXPECT_NEAR(ms[0].x, dev(1.0 + c.rho * 5.0), 1) << c.itype << " " << c.level;
        EXPECT_EQ(ms[0].y, dev(5.0));
    }
}

TEST(PolarTrace, SmoothedTraceCountsAndClosing) {
    // Lines: one move, draws, the closing draw to the start, the final lift.
    const struct {
        float th1, th2, dth;
        int lpat;
        int points;     // levels the trace needs
        int calls;      // drawing calls of step 7 (the first a pen-up move)
        bool closed;
    } cases[] = {
        {0, 355, 5, 1, 72, 720, true},     // one step short of the start
        {-180, 180, 5, 1, 73, 730, true},  // last value repeats the first direction
        {0, 180, 5, 1, 37, 360, false},    {-90, 90, 5, 1, 37, 360, false},
        {0, 270, 5, 1, 55, 540, false},    {0, 90, 0.5f, 3, 181, 90, false},
        {0, 180, 2, 1, 91, 360, false},    {0, 355, 5, 2, 72, 360, true},
        {355, 0, -5, 1, 72, 720, true},
    };
    for (const auto& c : cases) {
        Trace t{c.th1, c.th2, c.dth};
        t.lpat = c.lpat;
        const std::vector<Move> ms = draw(true, t, ramp(c.points));
        const std::string what = std::to_string(c.th1) + ".." + std::to_string(c.th2);
        ASSERT_EQ(ms.size(), size_t(c.calls + (c.closed ? 1 : 0) + 1)) << what;
        EXPECT_FALSE(ms.front().down) << what;
        EXPECT_FALSE(ms.back().down) << what;
        const Move& last = ms[ms.size() - 2];
        // The lift goes to the last evaluated point, not back to the start.
        const Move& evaluated = ms[ms.size() - 2 - (c.closed ? 1 : 0)];
        EXPECT_EQ(ms.back().x, evaluated.x) << what;
        EXPECT_EQ(ms.back().y, evaluated.y) << what;
        if (c.closed) {
            if (c.lpat == 1) {
                EXPECT_TRUE(last.down) << what;
            }
            // Start point: the first level at TH1.
            const double r = 2.0 * (1.0 + 0.0 / 40.0);
            EXPECT_NEAR(last.x, dev(5.0 + r * std::cos(c.th1 * 0.017453294)), 1) << what;
            EXPECT_NEAR(last.y, dev(5.0 + r * std::sin(c.th1 * 0.017453294)), 1) << what;
        }
    }
}

TEST(PolarTrace, SmoothedTraceTakesEveryOtherValueForPatternedHalfDegrees) {
    // DTH 0.5 with a patterned line: points 1 degree apart from values 1, 3, 5...
    std::vector<float> pat(181, -40.0f);
    for (size_t i = 0; i < pat.size(); i += 2) pat[i] = 0.0f;  // odd values on the rim
    Trace t{0.0f, 90.0f, 0.5f};
    t.lpat = 3;
    const std::vector<Move> ms = draw(true, t, pat);
    ASSERT_EQ(ms.size(), 91u);
    // Each vertex falls on a data angle, so each lies on the rim.
    for (size_t i = 0; i + 1 < ms.size(); ++i) {
        const double a = double(i + 1) * 0.017453294;
        EXPECT_NEAR(ms[i].x, dev(5.0 + 2.0 * std::cos(a)), 1) << i;
        EXPECT_NEAR(ms[i].y, dev(5.0 + 2.0 * std::sin(a)), 1) << i;
    }
}

TEST(PolarTrace, RotationTurnsTheTraceNotTheChart) {
    Trace t{0.0f, 90.0f, 5.0f};
    t.rot = -90.0f;
    const std::vector<Move> ms = draw(false, t, std::vector<float>(19, 0.0f));
    ASSERT_EQ(ms.size(), 20u);
    EXPECT_NEAR(ms.front().x, dev(5.0), 1);  // 0 degrees now points down
    EXPECT_NEAR(ms.front().y, dev(3.0), 1);
    EXPECT_NEAR(ms[18].x, dev(7.0), 1);      // 90 degrees now points right
    EXPECT_NEAR(ms[18].y, dev(5.0), 1);
}

TEST(PolarTrace, StraightTraceCountsAndClosing) {
    const struct {
        float th1, th2, dth;
        int points;
        bool closed;
    } cases[] = {
        {0, 355, 5, 72, true},   {-180, 180, 5, 73, true}, {0, 180, 5, 37, false},
        {-90, 90, 5, 37, false}, {0, 270, 5, 55, false},   {355, 0, -5, 72, true},
    };
    for (const auto& c : cases) {
        const std::vector<Move> ms = draw(false, Trace{c.th1, c.th2, c.dth}, ramp(c.points));
        ASSERT_EQ(ms.size(), size_t(c.points + (c.closed ? 1 : 0) + 1)) << c.th1 << " " << c.th2;
        EXPECT_EQ(count_down(ms), c.points - 1 + (c.closed ? 1 : 0));
        const Move& end = ms[ms.size() - 2];
        if (c.closed) {
            EXPECT_EQ(end.x, ms.front().x);
            EXPECT_EQ(end.y, ms.front().y);
        }
        EXPECT_EQ(ms.back().x, end.x);
        EXPECT_EQ(ms.back().y, end.y);
    }
}

TEST(PolarTrace, ShortDataIsDrawnOpenAsFarAsItGoes) {
    // 0 to 355 calls for 72 levels; the caller holds only 10.
    std::vector<Move> ms = draw(true, Trace{0, 355, 5}, ramp(10));
    EXPECT_EQ(ms.size(), 9u * 10u + 1u);
    ms = draw(false, Trace{0, 355, 5}, ramp(10));
    EXPECT_EQ(ms.size(), 10u + 1u);
    // A patterned half-degree trace takes every other value: 10 levels, 5 points.
    Trace t{0, 355, 0.5f};
    t.lpat = 2;
    ms = draw(true, t, ramp(10));
    EXPECT_EQ(ms.size(), 4u * 1u + 1u);
    ms = draw(true, Trace{0, 355, 5}, {});
    EXPECT_TRUE(ms.empty());
}

TEST(PolarTrace, OddArgumentsDrawNothingAndEnd) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float th1, th2, dth;
    } cases[] = {{0, 355, 0}, {0, -355, 5}, {nan, 10, 5}, {0, inf, 5}, {0, 10, nan},
                 {0, 3e38f, 1e-30f}};
    for (const auto& c : cases) {
        EXPECT_TRUE(draw(true, Trace{c.th1, c.th2, c.dth}, ramp(50)).empty()) << c.th2;
        // The straight trace goes at most as far as the levels go.
        EXPECT_LE(draw(false, Trace{c.th1, c.th2, c.dth}, ramp(50)).size(), 52u) << c.th2;
    }
}

TEST(PolarTrace, FewPointsGiveFiniteTraces) {
    // One point (a closed trace of one step), two points closed, two open.
    const struct {
        float th1, th2, dth;
        size_t lines;
    } cases[] = {{10, 10, 5, 10 + 2}, {0, 5, 5, 20 + 2}, {0, 15, 10, 20 + 1}};
    for (const auto& c : cases) {
        const std::vector<Move> ms = draw(true, Trace{c.th1, c.th2, c.dth}, ramp(3));
        ASSERT_EQ(ms.size(), c.lines) << c.th2;
        for (const Move& m : ms) {
            EXPECT_NEAR(m.x, dev(5.0), dev(2.2)) << c.th2;
            EXPECT_NEAR(m.y, dev(5.0), dev(2.2)) << c.th2;
        }
    }
    // The single point stays on its own radius all the way round its step.
    const std::vector<Move> one = draw(true, Trace{0, 0, 90}, {-20.0f});
    for (const Move& m : one) {
        const double dx = m.x - dev(5.0), dy = m.y - dev(5.0);
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 1016.0, 3.0);
    }
}

TEST(PolarTrace, StepsOffTheSubStepKeepPaceWithTheirData) {
    // From 0 to 90 degrees the trace must end at 90, not run ahead of its
    // data: a solid step below 0.5 degree, and a patterned step whose
    // 1/DTH is not whole (every third value of 0.3 degree: 0.9 apart).
    const struct {
        float dth;
        int lpat, levels;
        size_t lines;
    } cases[] = {{0.25f, 1, 361, 360 + 1}, {0.3f, 1, 301, 300 + 1}, {0.3f, 2, 301, 100 + 1},
                 {0.75f, 1, 121, 120 + 1}};
    for (const auto& c : cases) {
        Trace t{0.0f, 90.0f, c.dth};
        t.lpat = c.lpat;
        const std::vector<Move> ms = draw(true, t, std::vector<float>(c.levels, 0.0f));
        ASSERT_EQ(ms.size(), c.lines) << c.dth << " " << c.lpat;
        EXPECT_NEAR(ms.back().x, dev(5.0), 2) << c.dth << " " << c.lpat;
        EXPECT_NEAR(ms.back().y, dev(7.0), 2) << c.dth << " " << c.lpat;
    }
}

TEST(PolarTrace, NegativePatternedStepRunsTheDataWay) {
    Trace t{355.0f, 0.0f, -5.0f};
    t.lpat = 3;
    const std::vector<Move> ms = draw(true, t, ramp(72));
    // 72 intervals of 5 sub-steps of 1 degree, closed.
    ASSERT_EQ(ms.size(), 360u + 2u);
}

TEST(PolarTrace, TooManyPointsAreThinnedToFit) {
    // 3600 levels at 0.1 degree: every third is used (1200 points, closed).
    const std::vector<Move> ms = draw(true, Trace{0.0f, 359.9f, 0.1f}, ramp(3600));
    ASSERT_EQ(ms.size(), 1200u + 2u);
    EXPECT_EQ(ms[ms.size() - 2].x, dev(5.0 + 2.0));
    // 721 levels at 0.5 degree fit as they are.
    EXPECT_EQ(draw(true, Trace{0.0f, 360.0f, 0.5f}, ramp(721)).size(), 721u + 2u);
}

// A trace closes when its last angle lies within 1.2 steps of its first
// (folded into a half turn), for both trace kinds: the draw before the final
// lift then returns to the first point, (7, 5) for a rim-level trace at 0
// degrees.  Gaps on both sides of 1.2 steps, rising and falling.
TEST(PolarTrace, TracesCloseWithinOneAndAFifthSteps) {
    struct Case {
        float th2, dth;
        bool closed;
    };
    const Case cases[] = {
        {354.5f, 5, true},   {354.1f, 5, true},    {354.0f, 5, true},   // gaps 5.5, 5.9, 6
        {353.9f, 5, false},  {353.5f, 5, false},                        // 6.1, 6.5
        {-354.0f, -5, true}, {-353.9f, -5, false},                      // falling angles
        {348.1f, 10, true},  {347.9f, 10, false},                       // 11.9 and 12.1 of 12
    };
    for (bool smooth : {true, false}) {
        for (const Case& c : cases) {
            const std::vector<Move> ms = draw(smooth, Trace{0.0f, c.th2, c.dth},
                                              std::vector<float>(100, 0.0f));
            ASSERT_GE(ms.size(), 3u);
            const Move& end = ms[ms.size() - 2];
            const bool back = end.down && end.x == dev(7.0) && end.y == dev(5.0);
            EXPECT_EQ(back, c.closed) << (smooth ? "APPLP " : "APATQ ") << c.th2 << " by "
                                      << c.dth;
        }
    }
}
