// The rectangular plot dialogue RCPLT: whole pages compared byte for byte
// with pages read independently from the same answers (a new layout, a new
// page with the same layout, traces added to the same page), the console
// dialogue with its title editor, and the title switches.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "test_graph_util.h"

using namespace velkor;
using namespace graph_test;

namespace {

struct DialogueTest : GraphTest {
    void letters(float w, float h) {
        PLOTIF.CHWID = w;
        PLOTIF.CHHGT = h;
    }
};

void rcplt(const std::vector<float>& x, const std::vector<float>& y, int KUNIT) {
    const int NDAT = int(x.size());
    RCPLT(x.data(), y.data(), NDAT, KUNIT);
}

// Answers from the answer file, echoed: a page with a lower and an upper
// title and a labelled trace; a new page with the same layout and both
// titles changed; a new page with a new layout.  Three plot files.
TEST_F(DialogueTest, NewLayoutSameLayoutAndNewLayoutFromTheAnswerFile) {
    letters(0.124f, 0.150f);
    answer_file(slurp(data_path("layout/answers.txt")));
    INPUTL.INUNIT = 50;
    const int KUNIT = 50;
    rcplt({2.572f, 4.315f, 5.605f, 6.758f, 8.674f, 9.03f, 10.85f, 12.16f, 14.11f, 15.52f, 16.03f,
           16.17f, 17.77f, 19.53f, 20.37f, 21.89f, 23.69f, 23.95f, 25.7f, 26.87f, 28.66f, 29.22f,
           29.5f, 29.78f},
          {3.005f, 4.168f, 0.1665f, 7.112f, 3.982f, 2.876f, 1.358f, -2.517f, 7.629f, 5.402f,
           4.941f, 7.385f, 5.441f, -1.567f, 3.599f, 7.187f, 5.999f, -2.68f, 7.028f, -2.633f,
           1.676f, 7.515f, 1.539f, 5.929f},
          KUNIT);
    rcplt({-1.39f, -0.3339f, 1.18f, 2.757f, 2.869f, 4.851f, 5.425f, 6.727f},
          {7.201f, 2.871f, 1.382f, 0.4571f, -1.089f, 3.286f, 6.796f, -0.3382f}, KUNIT);
    rcplt({4.689f, 4.783f, 4.949f, 5.827f, 7.669f, 9.101f, 9.53f, 11.11f, 11.91f, 12.44f, 14.24f},
          {1.2f, 4.379f, -1.324f, 0.7407f, 7.979f, 6.613f, 6.777f, 0.8225f, 7.85f, 1.685f,
           -2.447f},
          KUNIT);
    close_plot_file();
    EXPECT_EQ(shown(), slurp(data_path("layout/console.txt")));
    for (const char* f : {"page1.plt", "p2.hgl", "rect3.plt"}) {
        EXPECT_EQ(slurp(f), slurp(data_path(std::string("layout/") + f))) << f;
        EXPECT_TRUE(HpglReadable(f));
    }
}

// Numbers and texts typed at the console (nothing echoed), yes/no answers
// from the answer file: an unlabelled page and two traces added to it.
TEST_F(DialogueTest, TracesAddedToAnUnlabelledPageFromTheConsole) {
    letters(0.152f, 0.194f);
    answer_file(slurp(data_path("samepage/answers.txt")));
    console_input(slurp(data_path("samepage/typed.txt")));
    INPUTL.INUNIT = 50;
    const int KUNIT = 5;
    rcplt({1.243f, 2.325f, 2.393f, 2.981f, 4.165f, 4.918f, 6.583f, 8.363f, 9.922f, 10.71f,
           10.99f, 11.63f, 11.88f, 12.68f, 13.93f, 15.08f, 17.03f, 17.36f, 18.23f},
          {5.945f, -2.825f, 1.787f, 1.528f, -0.2623f, -2.733f, 6.492f, -0.8956f, -1.354f,
           2.519f, 1.429f, -2.354f, 4.928f, -1.445f, 0.573f, 1.65f, -1.423f, 1.434f, -1.945f},
          KUNIT);
    rcplt({1.393f, 2.742f, 3.431f, 5.251f, 6.491f, 7.383f, 7.511f, 7.632f, 9.08f, 9.241f,
           9.372f, 10.15f, 11.47f, 12.49f, 14.13f, 14.38f, 16.03f, 16.46f},
          {0.8549f, 6.251f, 6.277f, 4.191f, 4.545f, 7.814f, 7.674f, -0.2411f, 7.482f, 5.743f,
           4.549f, -1.34f, -2.007f, 2.133f, -0.5673f, 2.151f, 1.456f, 0.7852f},
          KUNIT);
    rcplt({-4.305f, -3.127f, -1.359f, -0.963f, -0.7266f},
          {4.507f, 5.875f, 0.01083f, 5.572f, -2.66f}, KUNIT);
    close_plot_file();
    EXPECT_EQ(shown(), slurp(data_path("samepage/console.txt")));
    EXPECT_EQ(slurp("rect1.plt"), slurp(data_path("samepage/rect1.plt")));
    EXPECT_TRUE(HpglReadable("rect1.plt"));
    // The frame stayed wide for every trace of the unlabelled page.
    EXPECT_EQ(PLOTIF.XEND, 9.0f);
    EXPECT_EQ(PLOTIF.YEND, 6.2f);
}

// The label records of a plot file ("DI1.,0.;LB" records) with the move
// just before each.
std::vector<std::pair<Move, std::string>> legend_labels(const std::vector<std::string>& lines) {
    std::vector<std::pair<Move, std::string>> out;
    for (std::size_t i = 1; i < lines.size(); ++i)
        if (lines[i].compare(0, 10, "DI1.,0.;LB") == 0)
            out.push_back({moves({lines[i - 1]})[0], lines[i].substr(10)});
    return out;
}

bool has_line(const std::vector<std::string>& lines, const std::string& l) {
    for (const std::string& x : lines)
        if (x == l) return true;
    return false;
}

// Everything at the console: a labelled page, a second labelled trace on
// it (its labels offered to the editor), then a new page with the same
// layout whose lower title is edited.  Every prompt as the dialogue writes
// it, and nothing echoed.
TEST_F(DialogueTest, ConsoleDialogueWithLegendAndTitleEditor) {
    console_input(std::string(
        "0,10,2\n0,100,20\nfirst.plt\nFrequency\nGain\ny\nLower one\ny\nUpper one\n"
        "2 3\n4\ny\nTrace A\nbelow A\n"
        // Trace 2 on the same page, labelled through the editor.
        "y\n0 1\n5\nyes\nRTrace B\nE\nRbelow B\nE\n"
        // A new page, same layout: the lower title edited (CTRL S inserts),
        // the upper one kept; the trace unlabelled.
        "n\ny\nsecond.plt\ny\nP//\x13XY\nE\nn\n1 1\n2\nn\n"));
    const int KUNIT = 5;
    const std::vector<float> x = {0.0f, 2.5f, 5.0f, 7.5f, 10.0f};
    const std::vector<float> y = {10.0f, 60.0f, 40.0f, 90.0f, 30.0f};
    auto title = [](const std::string& t) { return "   " + t + std::string(76 - t.size(), ' ') + "\n"; };

    rcplt(x, y, KUNIT);
    EXPECT_EQ(shown(),
              " X axis limits:    0.0000E+00   1.0000E+01\n"
              " Enter X axis: start,stop,label increment "
              " Y axis limits:    1.0000E+01   9.0000E+01\n"
              " Enter Y axis: start,stop,label increment "
              " Enter Plot File Name "
              " Enter X axis title\n"
              " Enter Y axis title\n"
              " Add Title? "
              " Enter Lower Title\n"
              " Add Upper Title? "
              " Enter Upper Title\n"
              " Enter # of steps between data, Plot Pattern "
              " Enter Pen Number "
              " Label trace? "
              " Enter upper trace label\n"
              " Enter lower trace label\n");
    EXPECT_EQ(PLOTIF.XEND, 8.7f);  // room for the legend
    EXPECT_EQ(PLOTIF.YEND, 6.0f);

    rcplt(y, x, KUNIT);
    EXPECT_EQ(shown(), " Plot on Same Page? "
                       " Enter # of steps between data, Plot Pattern "
                       " Enter Pen Number "
                       " Label trace? "
                       " Enter upper trace label\n" +
                           title("Trace A") + " / /" +
                           " Enter lower trace label\n" + title("below A") + " / /");

    rcplt(x, x, KUNIT);
    EXPECT_EQ(shown(), " Plot on Same Page? "
                       " Use same plot layout? "
                       " Enter Plot File Name "
                       " Change lower title? "
                       " Enter Lower Title\n" +
                           title("Lower one") + " /" + title("LoXYwer one") + " /" +
                           " Change or add upper title? "
                           " Enter # of steps between data, Plot Pattern "
                           " Enter Pen Number "
                           " Label trace? ");
    close_plot_file();

    // The first page: two legend entries three reduced letter heights
    // apart; the second trace added nothing but itself and its entry.
    const std::vector<std::string> one = plot_records("first.plt");
    const auto legend = legend_labels(one);
    ASSERT_EQ(legend.size(), 4u);
    // Within a device unit of the decimals (single-precision sums).
    auto near = [](const Move& got, double x, double y) {
        EXPECT_FALSE(got.down);
        EXPECT_NEAR(got.x, dev(x), 1);
        EXPECT_NEAR(got.y, dev(y), 1);
    };
    EXPECT_EQ(legend[0].second, "Trace A");
    near(legend[0].first, 9.302, 5.8);
    EXPECT_EQ(legend[1].second, "below A");
    near(legend[1].first, 8.814, 5.7);
    EXPECT_EQ(legend[2].second, "Trace B");
    near(legend[2].first, 9.302, 5.5);
    EXPECT_EQ(legend[3].second, "below B");
    near(legend[3].first, 8.814, 5.4);
    EXPECT_EQ(one.back(), "SI 0.190, 0.250;");
    EXPECT_TRUE(has_line(one, "LBLower one"));
    EXPECT_TRUE(has_line(one, "LBUpper one"));
    EXPECT_TRUE(HpglReadable("first.plt"));

    // The second page: a whole page with the same axes and titles, the
    // lower one edited, no legend.
    const std::vector<std::string> two = plot_records("second.plt");
    EXPECT_EQ(two[0], "IN;");
    EXPECT_EQ(two[1], "SP2;");
    EXPECT_TRUE(legend_labels(two).empty());
    EXPECT_TRUE(has_line(two, "LBLoXYwer one"));
    EXPECT_TRUE(has_line(two, "LBUpper one"));
    EXPECT_TRUE(has_line(two, "LBFrequency"));
    EXPECT_TRUE(has_line(two, "LB100."));
    EXPECT_EQ(PLOTIF.XEND, 9.0f);
    EXPECT_TRUE(HpglReadable("second.plt"));
}

// The title switches: code 0 to " Add Title? " skips the entry but still
// writes the title line (empty on the first page); -1 writes none.  The
// upper title stands one letter height higher in letters half as big again.
TEST_F(DialogueTest, TitleSwitches) {
    console_input("0 1 1\n0 1 0.5\nt.plt\nX\nY\nx\nn\n0 1\n1\nn\n");
    const int KUNIT = 5;
    rcplt({0.0f, 1.0f}, {0.0f, 1.0f}, KUNIT);
    close_plot_file();
    const std::vector<std::string> lines = plot_records("t.plt");
    // The lower title: an empty label at (XORG + CHWID, YEND + CHHGT / 3),
    // the last records of the page.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 2], "LB");
    EXPECT_EQ(moves({lines[lines.size() - 3]})[0],
              (Move{false, dev(1.5 + double(DEFAULT_CHWID)), dev(6.2 + 0.05)}));
    EXPECT_FALSE(has_line(lines, "SI 0.285, 0.375;"));

    fresh_state(con_in, con_out);
    console_input("0 1 1\n0 1 0.5\nu.plt\nX\nY\nn\ny\nOnly upper\n0 1\n1\nn\n");
    rcplt({0.0f, 1.0f}, {0.0f, 1.0f}, KUNIT);
    close_plot_file();
    const std::vector<std::string> u = plot_records("u.plt");
    ASSERT_GE(u.size(), 5u);
    EXPECT_EQ(u[u.size() - 5], "SI 0.285, 0.375;");
    EXPECT_EQ(moves({u[u.size() - 4]})[0],
              (Move{false, dev(1.5 + double(DEFAULT_CHWID)), dev(6.2 + 0.05 + 0.15)}));
    EXPECT_EQ(u[u.size() - 3], "LBOnly upper");
    EXPECT_EQ(u.back(), "SI 0.190, 0.250;");
    EXPECT_TRUE(HpglReadable("u.plt"));
}

// The data's extent in 13-column scientific fields, and a dialogue that
// runs out of answers ends with the read error.
TEST_F(DialogueTest, LimitsLineAndEndOfAnswers) {
    answer_file("0 10 2\n");
    const int KUNIT = 50;
    EXPECT_THROW(rcplt({0.0f, 8.2f, 4.0f}, {-3.0f, 4.5f, 0.0f}, KUNIT), InputError);
    const std::string s = shown();
    EXPECT_EQ(s.substr(0, s.find('\n') + 1), " X axis limits:    0.0000E+00   8.2000E+00\n");
    EXPECT_NE(s.find(" Y axis limits:   -3.0000E+00   4.5000E+00\n"), std::string::npos);
}

}  // namespace
