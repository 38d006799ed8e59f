// Axis lines and ticks (XSCALE, YSCALE) and the clamp to an axis (PLIMIT).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "test_graph_util.h"

using namespace velkor;
using namespace graph_test;

namespace {

// What one axis call drew: the axis line, the major and minor ticks in
// order, and where the pen came to rest.
struct AxisDrawing {
    std::vector<Move> line;   // move to the start, draw to the end
    std::vector<int> majors;  // tick positions along the axis, device units
    std::vector<int> minors;
    Move rest{};              // the closing move
};

// Splits the records of one XSCALE (ALONG_X) or YSCALE call.
AxisDrawing split_axis(const std::vector<Move>& m, bool along_x) {
    AxisDrawing d;
    d.line.assign(m.begin(), m.begin() + 2);
    const int base = dev(1.0);
    const int major_tip = dev(1.0 + double(0.2f));
    const int minor_tip = dev(1.0 + double(0.1f));
    std::size_t i = 2;
    for (; i + 1 < m.size(); i += 2) {
        const Move& to = m[i + 1];
        const int tip = along_x ? to.y : to.x;
        const int pos = along_x ? to.x : to.y;
        EXPECT_FALSE(m[i].down);
        EXPECT_TRUE(to.down);
        EXPECT_EQ(along_x ? m[i].y : m[i].x, base);
        if (tip == major_tip) {
            EXPECT_TRUE(d.minors.empty()) << "majors come before minors";
            d.majors.push_back(pos);
        } else {
            EXPECT_EQ(tip, minor_tip);
            d.minors.push_back(pos);
        }
    }
    EXPECT_EQ(i + 1, m.size());
    d.rest = m.back();
    return d;
}

struct AxisTest : GraphTest {
    // Draws one axis on the frame (1, 1) to (9, 6) with the factor that
    // GRAF would set, and reads the records back.
    // Each test writes files of its own name: CTest may run them at once.
    AxisDrawing draw(bool along_x, float strt, float inc, float stop) {
        const std::string name =
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
            (along_x ? "_x.plt" : "_y.plt");
        open_plot(name);
        PLOTIF.XORG = 1.0f;
        PLOTIF.YORG = 1.0f;
        PLOTIF.XEND = along_x ? 9.0f : 1.0f;
        PLOTIF.YEND = along_x ? 1.0f : 9.0f;
        const float fac = float(8.0 / (double(stop) - double(strt)));
        if (along_x) {
            PLOTIF.XFAC = fac;
            XSCALE(strt, inc, stop);
        } else {
            PLOTIF.YFAC = fac;
            YSCALE(strt, inc, stop);
        }
        std::vector<std::string> lines = finish(name);
        return split_axis(moves(lines), along_x);
    }
};

// Tick counts: majors from the range and increment, minor intervals from
// the increment's leading digits.
TEST_F(AxisTest, TickCountsFollowTheRangeAndLeadingDigits) {
    struct Case {
        float strt, inc, stop;
        int majors, minors;
    };
    const Case cases[] = {
        {0.0f, 2.0f, 10.0f, 6, 15},   // NSUB 4: 3 minors a gap
        {0.0f, 3.0f, 10.0f, 4, 15},   // 4.43 -> 4 majors (none at 10); NSUB 6
        {0.0f, 1.0f, 3.9f, 5, 36},    // 3.9 + 1.1 = 5: the last major lies beyond the stop
        {10.0f, -2.0f, 0.0f, 6, 15},  // falling axis
        {0.0f, -2.0f, 10.0f, 0, 0},   // sign against the range: N = -3, axis line only
        // Leading digits: three majors, so 2 (NSUB - 1) minors.
        {0.0f, 0.5f, 1.0f, 3, 8},     // 5
        {0.0f, 1.5f, 3.0f, 3, 18},    // 10
        {0.0f, 2.5f, 5.0f, 3, 8},     // 5
        {0.0f, 3.5f, 7.0f, 3, 12},    // 7
        {0.0f, 4.0f, 8.0f, 3, 6},     // 4
        {0.0f, 6.0f, 12.0f, 3, 10},   // 6
        {0.0f, 8.0f, 16.0f, 3, 14},   // 8
        {0.0f, 9.0f, 18.0f, 3, 16},   // 9
        {0.0f, 20.0f, 40.0f, 3, 6},   // 4
        {0.0f, 0.1f, 0.2f, 3, 18},    // 10
        {0.0f, 0.25f, 0.5f, 3, 8},    // 5
        {0.0f, 0.07f, 0.14f, 3, 12},  // 7
    };
    for (const Case& c : cases) {
        for (bool along_x : {true, false}) {
            SCOPED_TRACE(std::to_string(c.strt) + " by " + std::to_string(c.inc) + " to " +
                         std::to_string(c.stop) + (along_x ? " x" : " y"));
            const AxisDrawing d = draw(along_x, c.strt, c.inc, c.stop);
            EXPECT_EQ(int(d.majors.size()), c.majors);
            EXPECT_EQ(int(d.minors.size()), c.minors);
        }
    }
}

// Positions: the majors at multiples of the increment from the start edge,
// the minors only between the first and the last major, the axis line from
// corner to corner, and the pen at rest on the last tick computed.
TEST_F(AxisTest, TickPositionsAndThePenAtRest) {
    const AxisDrawing d = draw(true, 0.0f, 2.0f, 10.0f);
    EXPECT_EQ(d.line[0], (Move{false, dev(1.0), dev(1.0)}));
    EXPECT_EQ(d.line[1], (Move{true, dev(9.0), dev(1.0)}));
    const float fac = 0.8f;
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(d.majors[i], dev(1.0 + double(i) * 2.0 * double(fac))) << i;
    EXPECT_EQ(d.minors.front(), dev(1.0 + 0.5 * double(fac)));
    EXPECT_EQ(d.minors.back(), dev(1.0 + 9.5 * double(fac)));
    EXPECT_EQ(d.rest, (Move{false, d.minors.back(), dev(1.0)}));

    // A falling axis runs its ticks from the left edge to the right one.
    const AxisDrawing f = draw(true, 10.0f, -2.0f, 0.0f);
    EXPECT_EQ(f.majors, d.majors);

    // No tick at all: the pen comes to rest at the frame corner.
    const AxisDrawing none = draw(false, 0.0f, -2.0f, 10.0f);
    EXPECT_TRUE(none.majors.empty());
    EXPECT_EQ(none.rest, (Move{false, dev(1.0), dev(1.0)}));

    // A single major and no minors: the rest is on that tick.
    const AxisDrawing one = draw(false, 0.0f, 20.0f, 10.0f);
    EXPECT_EQ(one.majors.size(), 1u);
    EXPECT_EQ(one.rest, (Move{false, dev(1.0), dev(1.0)}));
}

// A zero or undefined increment draws the axis line and no tick (the count
// is no number), rather than running on without end.
TEST_F(AxisTest, ZeroIncrementDrawsOnlyTheAxisLine) {
    for (float inc : {0.0f, std::numeric_limits<float>::quiet_NaN()}) {
        const AxisDrawing d = draw(true, 0.0f, inc, 10.0f);
        EXPECT_TRUE(d.majors.empty());
        EXPECT_TRUE(d.minors.empty());
    }
}

// Beyond 10000 major ticks an axis stops: the first ticks are drawn and the
// console says so once; at the bound itself nothing is said.  An increment
// of 1e-30 on a range of 10 would otherwise write ticks without end.
TEST_F(AxisTest, TicksStopAtTenThousandWithAConsoleLine) {
    struct Case {
        float strt, inc, stop;
        std::size_t majors;
        bool said;
    };
    // With an increment of 2 the count is stop / 2 + 1.1, cut; NSUB is 4.
    const Case cases[] = {
        {0.0f, 2.0f, 19996.0f, 9999, false},  {0.0f, 2.0f, 19998.0f, 10000, false},
        {0.0f, 2.0f, 20000.0f, 10000, true},  {0.0f, 2.0f, 1.0e6f, 10000, true},
        {0.0f, 1.0e-30f, 10.0f, 10000, true}, {10.0f, -1.0e-30f, 0.0f, 10000, true},
    };
    const std::string name =
        std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".plt";
    for (const Case& c : cases) {
        for (bool along_x : {true, false}) {
            SCOPED_TRACE(std::to_string(c.inc) + " to " + std::to_string(c.stop) +
                         (along_x ? " x" : " y"));
            open_plot(name);
            PLOTIF.XEND = along_x ? 9.0f : 1.0f;
            PLOTIF.YEND = along_x ? 1.0f : 9.0f;
            const float fac = float(8.0 / (double(c.stop) - double(c.strt)));
            if (along_x) {
                PLOTIF.XFAC = fac;
                XSCALE(c.strt, c.inc, c.stop);
            } else {
                PLOTIF.YFAC = fac;
                YSCALE(c.strt, c.inc, c.stop);
            }
            close_plot_file();
            const AxisDrawing d = split_axis(moves(plot_records(name)), along_x);
            ASSERT_EQ(d.majors.size(), c.majors);
            EXPECT_EQ(d.majors.front(), dev(1.0));
            const int at = along_x ? d.line[1].x : d.line[1].y;
            EXPECT_EQ(at, dev(9.0));  // the whole axis line, whatever the ticks
            if (c.inc == 2.0f) {
                EXPECT_EQ(d.minors.size(), (c.majors - 1) * 3);
                EXPECT_EQ(d.majors.back(), dev(1.0 + double(c.majors - 1) * 2.0 * double(fac)));
            }
            EXPECT_EQ(shown(), c.said ? "  Axis Error: more than 10000 ticks\n" : "");
        }
    }
}

TEST(Plimit, ClampsToTheRangeOfARisingOrFallingAxis) {
    struct Case {
        float val, strt, stop, fac, want;
    };
    const Case cases[] = {
        {12.0f, 0.0f, 10.0f, 0.5f, 10.0f},  {-3.0f, 0.0f, 10.0f, 0.5f, 0.0f},
        {12.0f, 10.0f, 0.0f, -0.5f, 10.0f}, {-3.0f, 10.0f, 0.0f, -0.5f, 0.0f},
        {4.5f, 0.0f, 10.0f, 0.5f, 4.5f},    {4.5f, 10.0f, 0.0f, -0.5f, 4.5f},
        {0.0f, 0.0f, 10.0f, 0.5f, 0.0f},    {10.0f, 10.0f, 0.0f, 0.0f, 10.0f},  // factor 0: falling
        // Range ends against the sign of the factor: both tests hold, the
        // second wins.
        {5.0f, 10.0f, 0.0f, 0.5f, 0.0f},    {5.0f, 0.0f, 10.0f, -0.5f, 10.0f},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PLIMIT(c.val, c.strt, c.stop, c.fac), c.want)
            << c.val << " in " << c.strt << ".." << c.stop << " factor " << c.fac;
}

}  // namespace
