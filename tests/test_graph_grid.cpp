// The mapping of GRAF, the border and grid of GRIDL, and the axis numbers
// of GRDLB with their digits, decimals, records and limits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_graph_util.h"

using namespace velkor;
using namespace graph_test;

namespace {

const std::string ETXREC = std::string(" ") + ETX;

using velkor_test::label_texts;

int count_lines(const std::vector<std::string>& lines, const std::string& l) {
    int n = 0;
    for (const std::string& x : lines) n += x == l;
    return n;
}

struct GridTest : GraphTest {
    // The data area 0..10 by 0..5 on the frame (1, 1) to (9, 6).
    void map_axes(float x0, float x1, float y0, float y1) {
        PLOTIF.XMIN = x0;
        PLOTIF.YMIN = y0;
        PLOTIF.XFAC = float(8.0 / (double(x1) - double(x0)));
        PLOTIF.YFAC = float(5.0 / (double(y1) - double(y0)));
    }
};

TEST_F(GridTest, GrafSetsTheMappingAndDrawsOnRequest) {
    GRAF(0.0f, 2.0f, 10.0f, 100.0f, -20.0f, 0.0f, 0, 1.0f, 1.0f);  // no plot file
    EXPECT_EQ(PLOTIF.XMIN, 0.0f);
    EXPECT_EQ(PLOTIF.YMIN, 100.0f);
    EXPECT_EQ(PLOTIF.XFAC, 0.0f);  // the frame is still all zero
    open_plot("graf.plt");
    GRAF(0.0f, 2.0f, 10.0f, 100.0f, -20.0f, 0.0f, 0, 1.0f, 1.0f);
    EXPECT_EQ(PLOTIF.XFAC, 0.8f);
    EXPECT_EQ(PLOTIF.YFAC, float(5.0 / -100.0));  // falling y axis
    const int IAX = 1;
    GRAF(0.0f, 2.0f, 10.0f, 100.0f, -20.0f, 0.0f, IAX, 1.0f, 1.0f);
    const std::vector<std::string> lines = finish("graf.plt");
    // Labels both times, the axes only the second time: 6 + 15 x ticks and
    // 6 + 15 y ticks after two axis lines.
    EXPECT_EQ(count_draws(lines), 2 + 21 + 21);
    EXPECT_EQ(count_lines(lines, " DI0.,1."), 2);
}

TEST_F(GridTest, GridLinesStopAtTheRangeOrAtTheLimit) {
    struct Case {
        float xinc, yinc, x0, y0, x1, y1;
        int vertical, horizontal;
        bool message;
    };
    const Case cases[] = {
        {1.0f, 1.0f, 0.0f, 0.0f, 10.0f, 5.0f, 10, 5, false},     // lines at the stop lie on the border
        {-1.0f, -1.0f, 10.0f, 5.0f, 0.0f, 0.0f, 10, 5, false},   // falling axes
        {1.0f, 1.0f, 0.0f, 0.0f, 200.0f, 5.0f, 100, 0, true},    // the limit: no horizontal line
        {0.0f, 1.0f, 0.0f, 0.0f, 10.0f, 5.0f, 100, 0, true},     // spacing 0: one line 100 times
        {1.0f, 1.0f, 0.0f, 0.0f, 100.0f, 5.0f, 100, 0, true},    // the 100th line ends it too
        {1.0f, 0.05f, 0.0f, 0.0f, 10.0f, 10.0f, 10, 100, true},  // horizontal limit
        {1.0f, -1.0f, 0.0f, 0.0f, 10.0f, 5.0f, 10, 0, false},    // sign against the range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.xinc) + " " + std::to_string(c.yinc) + " to " +
                     std::to_string(c.x1));
        fresh_state(con_in, con_out);
        open_plot("grid.plt");
        PLOTIF.PINCR = 0.0f;  // one piece a line
        map_axes(c.x0, c.x1, c.y0, c.y1);
        const int LPAT = 1;
        GRIDL(c.xinc, c.yinc, c.x0, c.y0, c.x1, c.y1, LPAT);
        const std::vector<Move> m = moves(finish("grid.plt"));
        // The border: a move and four draws around the data area.
        // The start of an axis lies on the frame's left or bottom edge, for a
        // falling axis too.
        const int left = dev(1.0), right = dev(9.0), ya = dev(1.0), yb = dev(6.0);
        ASSERT_GE(m.size(), 5u);
        EXPECT_EQ(m[0], (Move{false, left, ya}));
        EXPECT_EQ(m[4], (Move{true, left, ya}));
        int vertical = 0, horizontal = 0;
        for (std::size_t i = 5; i + 1 < m.size(); i += 2) {
            if (!m[i + 1].down) break;
            if (m[i].x == m[i + 1].x) {
                ++vertical;
                EXPECT_EQ(m[i].y, yb);  // top edge down to the bottom edge
                EXPECT_EQ(m[i + 1].y, ya);
            } else {
                ++horizontal;
                EXPECT_EQ(m[i].x, right);  // right edge to the left edge
                EXPECT_EQ(m[i + 1].x, left);
            }
        }
        EXPECT_EQ(vertical, c.vertical);
        EXPECT_EQ(horizontal, c.horizontal);
        EXPECT_EQ(shown(), c.message ? "  Grid Error: more than 100 lines\n" : "");
        if (!c.message) {
            // The closing move: on the right edge, at the last horizontal
            // line, or at the bottom corner when there was none.
            EXPECT_FALSE(m.back().down);
            EXPECT_EQ(m.back().x, right);
            EXPECT_EQ(m.back().y, c.horizontal ? m[m.size() - 2].y : ya);
        }
    }
}

// The label texts, their records and places for the axes 0..10 by 2 and
// 0..100 by 20, then the closing records.
TEST_F(GridTest, LabelsOfBothAxes) {
    open_plot("labels.plt");
    map_axes(0.0f, 10.0f, 0.0f, 100.0f);
    GRDLB(2.0f, 20.0f, 0.0f, 0.0f, 10.0f, 100.0f, 1.0f, 1.0f);
    const std::vector<std::string> lines = finish("labels.plt");
    // x: two digit positions, one decimal; y: three positions, none, and no
    // label at the start.
    EXPECT_EQ(label_texts(lines),
              (std::vector<std::string>{"0.", "2.0 ", "4.0 ", "6.0 ", "8.0 ", "10.0", "20",
                                        "40", "60", "80", "100."}));
    const std::vector<std::string> tail(lines.end() - 3, lines.end());
    EXPECT_EQ(tail, (std::vector<std::string>{ETXREC, " DI1.,0.", "PU;PA     0,     0;"}));
    // Each label: a move, its text, the terminator.
    const double W = double(DEFAULT_CHWID), H = double(DEFAULT_CHHGT);
    std::size_t at = 0;
    while (lines[at].compare(0, 2, "LB") != 0) ++at;
    const std::vector<Move> first = moves({lines[at - 1]});
    EXPECT_EQ(first[0], (Move{false, dev(1.0 - W), dev(1.0 - double(1.1f) * H)}));
    EXPECT_EQ(lines[at + 1], ETXREC);
    // The label 10.0 (two elements) centred on its tick at x = 9.
    const std::vector<Move> m = moves(lines);
    EXPECT_EQ(m[5], (Move{false, dev(9.0 - 2 * W), dev(1.0 - double(1.1f) * H)}));
    // The label 20 upward beside the left edge, at y = 2.
    EXPECT_EQ(m[6], (Move{false, dev(1.0 - double(0.3f) * H), dev(2.0 - W + W / 2)}));
    EXPECT_EQ(count_lines(lines, " DI0.,1."), 1);
}

// Digit positions and decimals from the axis values: the first x label of
// each case shows them (the value at the start, pushed away from zero).
TEST_F(GridTest, DigitsAndDecimalsFromTheAxisValues) {
    struct Case {
        float strt, stop, inc, mult;
        const char* first;   // first x label
        const char* second;  // second x label
    };
    const Case cases[] = {
        {0.0f, 50.0f, 5.0f, 1.0f, "0.", "5."},            // 2 digits, no decimal
        {0.0f, 1.0f, 0.25f, 1.0f, "0.", "0.25"},          // 1 digit, two decimals
        {0.0f, 0.5f, 0.05f, 1.0f, "0.", "0.05"},          // stop 0.5 gives exponent 0
        {0.0f, 0.05f, 0.01f, 1.0f, "0.", "0.010 "},       // three decimals
        {0.02f, 0.08f, 0.02f, 1.0f, "0.020 ", "0.040 "},  // exponent -1 both ends: no digit
        {0.0f, 0.005f, 0.001f, 1.0f, "0.", "0.0010"},     // four decimals
        {-3.0f, 3.0f, 1.0f, 1.0f, "-3.0", "-2.0"},        // negative values pushed down
        {10.0f, 0.0f, -2.0f, 1.0f, "10.0", "8.0 "},       // falling axis
        {0.0f, 10.0f, 2.0f, 0.1f, "0.", "0.20"},          // the multiplier scales values and increment
        {0.3f, 0.9f, 0.3f, 1.0f, "0.3 ", "0.6 "},         // 0.2999999 still shows as 0.3
        // Zero range: an undefined ratio lets the first label through, the
        // second one ends the x labels; then the y label 1.0.
        {0.0f, 0.0f, 1.0f, 1.0f, "0.", "1.0 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.strt) + ".." + std::to_string(c.stop) + " by " +
                     std::to_string(c.inc));
        fresh_state(con_in, con_out);
        open_plot("digits.plt");
        map_axes(c.strt, c.stop == c.strt ? c.strt + 1 : c.stop, 0.0f, 1.0f);
        GRDLB(c.inc, 1.0f, c.strt, 0.0f, c.stop, 1.0f, c.mult, 1.0f);
        const std::vector<std::string> t = label_texts(finish("digits.plt"));
        ASSERT_GE(t.size(), 2u);
        EXPECT_EQ(t[0], c.first);
        EXPECT_EQ(t[1], c.second);
    }
}

// Six elements a record at most; the rest on further "LB" records.
TEST_F(GridTest, LongLabelsSpanSeveralRecords) {
    open_plot("long.plt");
    const float x0 = -1.0e9f, x1 = -1.0e9f + 64.0f;
    map_axes(x0, x1, 0.0f, 1.0f);
    GRDLB(64.0f, 1.0f, x0, 0.0f, x1, 1.0f, 1.0f, 1.0f);
    const std::vector<std::string> lines = finish("long.plt");
    std::size_t at = 0;
    while (lines[at].compare(0, 2, "LB") != 0) ++at;
    // Ten digit positions and no decimal: "-1000000000" and the point,
    // twelve characters; at 0.1 of a unit pushed away, the NUMBH text.
    EXPECT_EQ(lines[at].size(), 2u + 12u);
    EXPECT_EQ(lines[at].substr(0, 3), "LB-");
    EXPECT_EQ(lines[at + 1], ETXREC);

    // Seven elements: twelve characters on the first record, two on the next.
    fresh_state(con_in, con_out);
    open_plot("long.plt");
    const float x2 = -1.0e9f, x3 = -1.0e9f + 64.0f;
    map_axes(x2, x3, 0.0f, 1.0f);
    GRDLB(1.0f, 1.0f, x2, 0.0f, x3, 1.0f, 1.0f, 1.0f);  // NDEC 1
    const std::vector<std::string> l2 = finish("long.plt");
    at = 0;
    while (l2[at].compare(0, 2, "LB") != 0) ++at;
    EXPECT_EQ(l2[at], "LB-1000000000.");
    EXPECT_EQ(l2[at + 1], "LB0 ");
    EXPECT_EQ(l2[at + 2], ETXREC);
}

TEST_F(GridTest, LabelLimitsEndTheRoutineAtOnce) {
    // x labels that never reach the end test: 101 labels, then the message;
    // no y labels, no direction records.
    open_plot("xlimit.plt");
    map_axes(0.0f, 10.0f, 0.0f, 1.0f);
    GRDLB(-1.0f, 0.5f, 0.0f, 0.0f, 10.0f, 1.0f, 1.0f, 1.0f);
    std::vector<std::string> lines = finish("xlimit.plt");
    EXPECT_EQ(label_texts(lines).size(), 101u);
    EXPECT_EQ(count_lines(lines, " DI0.,1."), 0);
    EXPECT_EQ(shown(), "  Number of X-axis labels exceeds 100\n");

    // y labels likewise: 100 of them, the letters left upward, no park.
    fresh_state(con_in, con_out);
    open_plot("ylimit.plt");
    map_axes(0.0f, 10.0f, 0.0f, 1.0f);
    GRDLB(5.0f, -0.01f, 0.0f, 0.0f, 10.0f, 1.0f, 1.0f, 1.0f);
    lines = finish("ylimit.plt");
    EXPECT_EQ(label_texts(lines).size(), 3u + 100u);
    EXPECT_EQ(count_lines(lines, " DI0.,1."), 1);
    EXPECT_EQ(count_lines(lines, " DI1.,0."), 0);
    EXPECT_EQ(lines.back(), ETXREC);
    EXPECT_EQ(shown(), "  Number of Y-axis labels exceeds 100\n");

    // The end test allows 0.11 % of the range beyond the stop: 10.01 on
    // 0..10 is labelled, 10.02 is not.
    for (float inc : {10.01f, 10.02f}) {
        fresh_state(con_in, con_out);
        open_plot("edge.plt");
        map_axes(0.0f, 10.0f, 0.0f, 1.0f);
        GRDLB(inc, 2.0f, 0.0f, 0.0f, 10.0f, 1.0f, 1.0f, 1.0f);  // no y label
        EXPECT_EQ(label_texts(finish("edge.plt")).size(), inc < 10.015f ? 2u : 1u) << inc;
    }
}

TEST_F(GridTest, NothingWithoutAPlotFile) {
    GRDLB(-1.0f, -1.0f, 0.0f, 0.0f, 10.0f, 10.0f, 1.0f, 1.0f);
    EXPECT_EQ(shown(), "");
}

}  // namespace
