// Axis titles (XNAME, YNAME) and legend entries (TRACEL).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_graph_util.h"

using namespace velkor;
using namespace graph_test;

namespace {

const std::string ETXREC = std::string(" ") + ETX;
const std::string BARE_ETX(1, ETX);

struct NamesTest : GraphTest {};

TEST_F(NamesTest, AxisTitlesCentredOnTheFrame) {
    open_plot("names.plt");
    const std::string T = std::string("Frequency (MHz)") + std::string(61, ' ');
    const int NCH = 15, NONE = 0;
    XNAME(T, NCH);
    YNAME(T, NCH);
    XNAME(T, NONE);
    const std::vector<std::string> lines = finish("names.plt");
    const double W = double(DEFAULT_CHWID), H = double(DEFAULT_CHHGT);
    const std::vector<std::string> want = {
        "IN;", "SP1;",
        // Under the frame, 2.5 letter heights down.
        "PU;PA" + std::string(), "LBFrequency (MHz)", ETXREC,
        // Upward, 1.7 letter heights left of the frame.
        "PU;PA", " DI0.,1.", "LBFrequency (MHz)", ETXREC, " DI1.,0.",
        // No characters: an empty label at the frame's horizontal centre.
        "PU;PA", "LB", ETXREC};
    ASSERT_EQ(lines.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i)
        if (want[i] != "PU;PA") {
            EXPECT_EQ(lines[i], want[i]) << i;
        }
    const std::vector<Move> m = moves(lines);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[0], (Move{false, dev(5.0 - 15 * W / 2), dev(1.0 - double(2.5f) * H)}));
    EXPECT_EQ(m[1], (Move{false, dev(1.0 - double(1.7f) * H), dev((1.0 + 6.0 - 15 * W) / 2)}));
    EXPECT_EQ(m[2], (Move{false, dev(5.0), dev(1.0 - double(2.5f) * H)}));
}

// A count beyond the text writes the text and no more.
TEST_F(NamesTest, CountBeyondTheTextIsCut) {
    open_plot("cut.plt");
    const int NCH = 100;
    XNAME("ABC", NCH);
    const std::vector<std::string> lines = finish("cut.plt");
    EXPECT_EQ(lines[lines.size() - 2], "LBABC");
}

// Trace 1 on a frame whose right edge is 8.7 and top 6.0, letters 0.114 by
// 0.15, step 0.05: W = 0.076, H = 0.1; the sample from (8.814, 5.85) to
// (9.264, 5.85), the upper label at (9.302, 5.8), the lower at (8.814, 5.7).
TEST_F(NamesTest, LegendEntryPlacesAndSizes) {
    open_plot("legend.plt");
    PLOTIF.XEND = 8.7f;
    PLOTIF.YEND = 6.0f;
    PLOTIF.PINCR = 0.05f;
    const int LPAT = 1;
    for (int NTRACE : {1, 2}) TRACEL(NTRACE, LPAT, "Gain    (dB)    tail", "Lower label of twenty chars");
    const std::vector<std::string> lines = finish("legend.plt");
    EXPECT_EQ(PLOTIF.CHWID, DEFAULT_CHWID);
    EXPECT_EQ(PLOTIF.CHHGT, DEFAULT_CHHGT);
    const std::vector<std::string> labels = {"DI1.,0.;LBGain    (dB)", BARE_ETX,
                                             "DI1.,0.;LBLower label of twent", BARE_ETX};
    std::size_t at = 0;
    for (int entry = 0; entry < 2; ++entry) {
        const double dy = 0.3 * entry;  // three reduced letter heights lower
        SCOPED_TRACE(entry);
        while (lines[at].compare(0, 2, "SI") != 0) ++at;
        EXPECT_EQ(lines[at], "SI 0.127, 0.167;");  // two thirds of the letters
        ++at;
        std::vector<std::string> rest;
        std::vector<Move> m;
        while (lines[at].compare(0, 2, "SI") != 0) {
            if (is_move(lines[at]))
                m.push_back(moves({lines[at]})[0]);
            else
                rest.push_back(lines[at]);
            ++at;
        }
        EXPECT_EQ(lines[at], "SI 0.190, 0.250;");  // the size given back
        ++at;
        EXPECT_EQ(rest, labels);
        ASSERT_GE(m.size(), 5u);
        // Positions within a device unit of the decimals above (the sums
        // are single precision); the sample's steps stop short of its end
        // by less than a step.
        auto near = [](const Move& got, bool down, double x, double y) {
            EXPECT_EQ(got.down, down);
            EXPECT_NEAR(got.x, dev(x), 1);
            EXPECT_NEAR(got.y, dev(y), 1);
        };
        near(m.front(), false, 8.814, 5.85 - dy);
        const Move& end = m[m.size() - 4];
        EXPECT_TRUE(end.down);
        EXPECT_LE(end.x, dev(9.264) + 1);
        EXPECT_GT(end.x, dev(9.264 - 0.05) - 1);
        near(m[m.size() - 3], false, 9.302, 5.8 - dy);
        near(m[m.size() - 2], false, 8.814, 5.7 - dy);
        EXPECT_EQ(m.back(), m[m.size() - 2]);
    }
}

TEST_F(NamesTest, LegendLabelLengths) {
    struct Case {
        std::string upper, lower, up_text, low_text;
    };
    const Case cases[] = {
        {std::string(16, ' '), "", " ", " "},                 // all blank: one blank
        {"a b  c", "  x  y  ", "a b  c", "  x  y"},           // inner blanks kept
        {"abcdefghijklmnopq", std::string(25, 'z'), "abcdefghijklmnop", std::string(20, 'z')},
    };
    for (const Case& c : cases) {
        fresh_state(con_in, con_out);
        open_plot("lengths.plt");
        PLOTIF.XEND = 8.7f;
        PLOTIF.PINCR = 0.05f;
        const int NTRACE = 1, LPAT = 2;
        TRACEL(NTRACE, LPAT, c.upper, c.lower);
        std::vector<std::string> texts;
        for (const std::string& l : finish("lengths.plt"))
            if (l.compare(0, 10, "DI1.,0.;LB") == 0) texts.push_back(l.substr(10));
        EXPECT_EQ(texts, (std::vector<std::string>{c.up_text, c.low_text}));
    }
}

// With step 0 the sample is no line and the upper label starts W / 2 right
// of the sample's start.
TEST_F(NamesTest, LegendWithoutStep) {
    open_plot("nostep.plt");
    PLOTIF.XEND = 8.7f;
    PLOTIF.YEND = 6.0f;
    PLOTIF.PINCR = 0.0f;
    const int NTRACE = 1, LPAT = 1;
    TRACEL(NTRACE, LPAT, "U", "L");
    MOVEAP(1, 1.0f, 1.0f);  // a line beside, for the outside reader
    std::vector<Move> m = moves(finish("nostep.plt"));
    m.pop_back();
    ASSERT_EQ(m.size(), 5u);
    EXPECT_EQ(m[1].x, m[0].x);
    EXPECT_NEAR(m[2].x, dev(8.814 + 0.038), 1);
    EXPECT_NEAR(m[2].y, dev(5.8), 1);
}

}  // namespace
