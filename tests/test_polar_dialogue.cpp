// Pattern plot dialogues: prompts, answer units, same chart and new chart,
// kept state, and two whole plots with overlaid traces compared byte for
// byte with plots read independently from the same answers.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/hp2xx_check.h"
#include "tests/letter_size_check.h"
#include "test_polar_util.h"

using namespace velkor;
using namespace polar_test;

namespace {

std::string data_path(const std::string& name) {
    return std::string(VELKOR_TEST_DATA) + "/polar/" + name;
}

std::vector<float> read_levels(const std::string& name) {
    std::ifstream in(data_path(name));
    std::vector<float> v;
    float x;
    while (in >> x) v.push_back(x);
    return v;
}

// A pattern of n levels a step apart, falling off from the rim.
std::vector<float> pattern(int n) {
    std::vector<float> v(n);
    for (int i = 0; i < n; ++i) v[i] = -0.3f * float(i % 40);
    return v;
}

struct PolarDialogue : velkor_test::ConsoleTest {
    std::vector<float> pat = pattern(73);
    float TH1 = -180.0f, TH2 = 180.0f, DTH = 5.0f, PREF = 0.0f;
    int NPAT = 73;

    void SetUp() override {
        ConsoleTest::SetUp();
        store_letter_size();
    }
};

// Lines of a plot file that select a pen, in order.
std::vector<std::string> pens(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (const std::string& l : lines)
        if (l.compare(0, 2, "SP") == 0) out.push_back(l);
    return out;
}

int count_prefix(const std::vector<std::string>& lines, const std::string& p) {
    int n = 0;
    for (const std::string& l : lines) n += l.compare(0, p.size(), p) == 0;
    return n;
}

}  // namespace

TEST_F(PolarDialogue, PpatpFirstCallAsksThreeQuestionsAndSetsIflag) {
    console_input("p1.plt\n1\n3\n");
    int IFLAG = 0;
    const int KUNIT = 5;
    PPATP(TH1, TH2, DTH, pat.data(), NPAT, PREF, IFLAG, KUNIT);
    EXPECT_EQ(shown(), " Enter Plot File Name  Enter Plot Pattern  Enter pen number ");
    EXPECT_EQ(IFLAG, 2);
    EXPECT_EQ(PLOTIF.PINCR, 0.0f);
    const std::vector<std::string> lines = finish_plot("p1.plt");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "IN;");
    EXPECT_EQ(pens(lines), (std::vector<std::string>{"SP1;", "SP3;"}));
    EXPECT_EQ(count_prefix(lines, "LB"), 27);  // the full chart's labels
}

TEST_F(PolarDialogue, PpatpSecondCallOnTheSamePageOrANewOne) {
    const int KUNIT = 5;
    int IFLAG = 0;
    console_input("s1.plt\n1\n2\ny\n4 5\nok\ns2.plt\n2\n6\n");
    PPATP(TH1, TH2, DTH, pat.data(), NPAT, PREF, IFLAG, KUNIT);
    shown();
    // "y": only the pattern and pen, onto the open file, no chart.
    PPATP(TH1, TH2, DTH, pat.data(), NPAT, PREF, IFLAG, KUNIT);
    EXPECT_EQ(shown(), " Plot on same page?  Enter Plot Pattern, Pen Number ");
    EXPECT_EQ(PLOTIF.PINCR, 0.05f);
    // A line with no yes/no letter: the whole new-plot dialogue again.
    PPATP(TH1, TH2, DTH, pat.data(), NPAT, PREF, IFLAG, KUNIT);
    EXPECT_EQ(shown(),
              " Plot on same page?  Enter Plot File Name  Enter Plot Pattern  Enter pen number ");
    close_plot_file();
    const std::vector<std::string> first = plot_records("s1.plt");
    EXPECT_EQ(pens(first), (std::vector<std::string>{"SP1;", "SP2;", "SP5;"}));
    EXPECT_EQ(count_prefix(first, "LB"), 27);
    const std::vector<std::string> second = plot_records("s2.plt");
    EXPECT_EQ(pens(second), (std::vector<std::string>{"SP1;", "SP6;"}));
    EXPECT_TRUE(HpglReadable("s1.plt"));
    EXPECT_TRUE(HpglReadable("s2.plt"));
}

TEST_F(PolarDialogue, LinePatternSetsTheIncrement) {
    const struct {
        int lpat;
        float pincr;
    } cases[] = {{1, 0.0f}, {2, 0.05f}, {7, 0.05f}, {0, 0.05f}};
    for (const auto& c : cases) {
        for (int which = 0; which < 2; ++which) {
            reset_polar_state();
            console_input("inc.plt\n" + std::to_string(c.lpat) + "\n1\n");
            int IFLAG = 2;
            const int KUNIT = 5;
            // No levels: the trace is left out, only the increment counts.
            const int none = 0;
            if (which == 0)
                PPATP(TH1, TH2, DTH, pat.data(), none, PREF, IFLAG, KUNIT);
            else
                PPATQ(TH1, TH2, DTH, pat.data(), none, PREF, IFLAG, KUNIT);
            EXPECT_EQ(PLOTIF.PINCR, c.pincr) << c.lpat << " routine " << which;
        }
    }
}

TEST_F(PolarDialogue, PpathSilentUnitWritesOnlyTheFileNamePrompt) {
    answer_file("h1.plt\n2 0.0\n1\n0,\nh2.plt\n5, 0.05\n2\n1\n3 4\n");
    int IFLAG = 0;
    const int KUNIT = 500;
    PPATH(TH1, TH2, DTH, pat.data(), NPAT, PREF, IFLAG, KUNIT);
    EXPECT_EQ(shown(), " Enter Plot File Name ");
    EXPECT_EQ(PLOTCC.IPSTAT, 2);
    // "0": not exactly 1, so a new plot.
    PPATH(TH1, TH2, DTH, pat.data(), NPAT, PREF, IFLAG, KUNIT);
    EXPECT_EQ(shown(), " Enter Plot File Name ");
    EXPECT_EQ(PLOTIF.PINCR, 0.05f);
    // "1": the same chart; the increment typed for the new plot stays.
    PPATH(TH1, TH2, DTH, pat.data(), NPAT, PREF, IFLAG, KUNIT);
    EXPECT_EQ(shown(), "");
    EXPECT_EQ(PLOTIF.PINCR, 0.05f);
    close_plot_file();
    EXPECT_EQ(pens(plot_records("h2.plt")), (std::vector<std::string>{"SP1;", "SP2;", "SP4;"}));
    EXPECT_TRUE(HpglReadable("h1.plt"));
}

TEST_F(PolarDialogue, PpathSameChartQuestionTakesOnlyExactly1) {
    const struct {
        const char* answer;
        bool same;
    } cases[] = {{"1", true}, {"2", false}, {"-1", false}, {"0", false}, {"11", false}};
    for (const auto& c : cases) {
        reset_polar_state();
        console_input(std::string("q.plt\n1 0\n1\n") + c.answer +
                      (c.same ? "\n1 2\n" : "\nr.plt\n1 0\n2\n"));
        int IFLAG = 0;
        const int KUNIT = 5;
        PPATH(TH1, TH2, DTH, pat.data(), NPAT, PREF, IFLAG, KUNIT);
        shown();
        PPATH(TH1, TH2, DTH, pat.data(), NPAT, PREF, IFLAG, KUNIT);
        const std::string expected =
            c.same ? " Enter 1 for Same Coordinates  Enter Plot Pattern, Pen Number "
                   : " Enter 1 for Same Coordinates  Enter Plot File Name "
                     " Enter Plot Pattern, Plotter Incr (in.)  Enter pen number ";
        EXPECT_EQ(shown(), expected) << c.answer;
    }
}

TEST_F(PolarDialogue, AnswerFileAnswersAreEchoed) {
    answer_file("e1.plt\n7\n0.1\n2\n");
    int IFLAG = 0;
    const int KUNIT = 50;
    PPATH(TH1, TH2, DTH, pat.data(), NPAT, PREF, IFLAG, KUNIT);
    int LPAT = 7, NPEN = 2;
    float PINCR = 0.1f;
    std::ostringstream echo;
    bind_console(con_in, echo);
    echo_free({LPAT, PINCR});
    const std::string both = echo.str();
    echo.str("");
    echo_free({NPEN});
    const std::string pen = echo.str();
    bind_console(con_in, con_out);
    EXPECT_EQ(shown(), " Enter Plot File Name e1.plt" + std::string(34, ' ') + "\n" +
                           " Enter Plot Pattern, Plotter Incr (in.) " + both +
                           " Enter pen number " + pen);
}

TEST_F(PolarDialogue, PpatqAsksTheFileNameOnlyForThePlotFile) {
    answer_file("q1.plt\n1\n2\n3\n4\n");
    int IFLAG = 2;
    const int KUNIT = 51;  // the answer file, without echo
    INPUTL.INUNIT = 5;
    console_input("n\n");
    PPATQ(TH1, TH2, DTH, pat.data(), NPAT, PREF, IFLAG, KUNIT);
    EXPECT_EQ(shown(), " Enter Plot File Name  Enter Plot Pattern  Enter pen number ");
    // Another device code: no file-name question, the kept name is reopened
    // and the caller's IFLAG stays as it was.
    int IFLAG7 = 7;
    PPATQ(TH1, TH2, DTH, pat.data(), NPAT, PREF, IFLAG7, KUNIT);
    EXPECT_EQ(shown(), " Same Coordinates?  Enter Plot Pattern  Enter pen number ");
    EXPECT_EQ(IFLAG7, 7);
    const std::vector<std::string> lines = finish_plot("q1.plt");
    EXPECT_EQ(pens(lines), (std::vector<std::string>{"SP1;", "SP4;"}));
}

TEST_F(PolarDialogue, PpatrDrawsTheChartOnlyWhenAsked) {
    start_plot("ppatr0.plt");
    const int LPAT = 1, NPEN = 3, NOCHART = 2, CHART1 = 1;
    PPATR(TH1, TH2, DTH, pat.data(), NPAT, PREF, LPAT, NPEN, NOCHART);
    std::vector<std::string> lines = finish_plot("ppatr0.plt");  // the trace alone
    EXPECT_EQ(pens(lines), (std::vector<std::string>{"SP1;", "SP3;"}));
    EXPECT_EQ(count_prefix(lines, "SI"), 0);
    EXPECT_EQ(lines.size(), 1u + 2u + 73u + 1u + 1u);  // IN, pens, points, closing, lift

    start_plot("ppatr1.plt");
    PPATR(TH1, TH2, DTH, pat.data(), NPAT, PREF, LPAT, NPEN, CHART1);
    lines = finish_plot("ppatr1.plt");
    EXPECT_EQ(pens(lines), (std::vector<std::string>{"SP1;", "SP1;", "SP3;"}));
    EXPECT_EQ(count_prefix(lines, "LB"), 27);
}

TEST_F(PolarDialogue, ScreenDeviceAndFailedReadsEndTheDialogue) {
    answer_file("1\n2\n");
    int IFLAG = 1;
    const int KUNIT = 50;
    EXPECT_THROW(PPATQ(TH1, TH2, DTH, pat.data(), NPAT, PREF, IFLAG, KUNIT), ProgramStop);
    reset_polar_state();
    console_input("x.plt\n");
    int IFLAG0 = 0;
    const int CON = 5;
    EXPECT_THROW(PPATP(TH1, TH2, DTH, pat.data(), NPAT, PREF, IFLAG0, CON), InputError);
    console_input("x.plt\nseven\n");
    EXPECT_THROW(PPATH(TH1, TH2, DTH, pat.data(), NPAT, PREF, IFLAG0, CON), InputError);
}

// Half chart, two smoothed traces on the same chart (PPATH twice, answers
// from the answer file with echo).
TEST_F(PolarDialogue, HalfChartWithOverlaidTraceMatchesByteForByte) {
    answer_file(slurp(data_path("half_answers.txt")));
    INPUTL.INUNIT = 50;
    const std::vector<float> p1 = read_levels("half_pat1.txt");
    const std::vector<float> p2 = read_levels("half_pat2.txt");
    int IFLAG = 0;
    const int KUNIT = 50;
    const float A = -90.0f, B = 90.0f, S1 = 5.0f, S2 = 1.0f;
    PPATH(A, B, S1, p1.data(), int(p1.size()), PREF, IFLAG, KUNIT);
    PPATH(A, B, S2, p2.data(), int(p2.size()), PREF, IFLAG, KUNIT);
    close_plot_file();
    EXPECT_EQ(slurp("half.plt"), slurp(data_path("half_expected.plt")));
    EXPECT_TRUE(HpglReadable("half.plt"));
}

// Full chart: PPATP's plot, then PPATQ's new plot that PPATP and PPATQ
// each draw onto again (yes/no answers from the console).
TEST_F(PolarDialogue, FullChartWithOverlaidTracesMatchesByteForByte) {
    answer_file(slurp(data_path("full_answers.txt")));
    console_input(slurp(data_path("full_console.txt")));
    const std::vector<float> p1 = read_levels("full_pat1.txt");
    const std::vector<float> p2 = read_levels("full_pat2.txt");
    const std::vector<float> p3 = read_levels("full_pat3.txt");
    const std::vector<float> p4 = read_levels("full_pat4.txt");
    int IFLAG = 0, IFLAG2 = 2, IFLAG7 = 7;
    const int KUNIT = 50;
    PPATP(0.0f, 357.0f, 3.0f, p1.data(), int(p1.size()), PREF, IFLAG, KUNIT);
    PPATQ(0.0f, 355.0f, 5.0f, p2.data(), int(p2.size()), PREF, IFLAG2, KUNIT);
    PPATP(0.0f, 180.0f, 5.0f, p3.data(), int(p3.size()), PREF, IFLAG, KUNIT);
    PPATQ(-90.0f, 90.0f, 1.0f, p4.data(), int(p4.size()), PREF, IFLAG7, KUNIT);
    close_plot_file();
    EXPECT_EQ(slurp("full_b.plt"), slurp(data_path("full_expected.plt")));
    EXPECT_TRUE(HpglReadable("full_a.plt"));
    EXPECT_TRUE(HpglReadable("full_b.plt"));
}

// A plotter increment far finer than the plotter's unit: the half chart of
// 72 levels at -3 dB draws what a step of one plot unit draws, in a file
// of bounded size, instead of growing without end.
TEST_F(PolarDialogue, PpathTinyIncrementGivesABoundedFile) {
    const std::vector<float> levels(72, -3.0f);
    auto plot = [&](const std::string& name, const std::string& incr) {
        reset_plot_state();
        reset_polar_state();
        store_letter_size();
        answer_file(name + "\n2 " + incr + "\n2\n");
        int IFLAG = 0;
        const int KUNIT = 50;
        PPATH(0.0f, 355.0f, 5.0f, levels.data(), 72, PREF, IFLAG, KUNIT);
        close_plot_file();
        return slurp(name);
    };
    const std::string unit = plot("unit.plt", "0.001");
    EXPECT_LT(unit.size(), 1u << 20);
    for (const char* incr : {"1e-7", "1e-30", "1e-45"}) EXPECT_EQ(plot("tiny.plt", incr), unit) << incr;
    EXPECT_TRUE(HpglReadable("unit.plt"));
}

// With LTOPEN on, as the programs run, each dialogue's file gets the size
// line right after "IN;"; the rest is the file it writes with the switch
// off, byte for byte.
TEST_F(PolarDialogue, LetterSizeSwitchAddsOnlyTheSizeLine) {
    struct Case {
        const char* name;
        const char* answers;
        int IFLAG;
    };
    const Case cases[] = {{"PPATP", "sw.plt\n2\n1\n", 0},
                          {"PPATH", "sw.plt\n2 0.05\n1\n", 0},
                          {"PPATQ", "sw.plt\n2\n1\n", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto plot = [&](int on) {
            reset_plot_state();
            reset_polar_state();
            store_letter_size();
            LTOPEN(on);
            answer_file(c.answers);
            int IFLAG = c.IFLAG;
            const int KUNIT = 50;
            const std::string which = c.name;
            if (which == "PPATP")
                PPATP(TH1, TH2, DTH, pat.data(), NPAT, PREF, IFLAG, KUNIT);
            else if (which == "PPATH")
                PPATH(TH1, TH2, DTH, pat.data(), NPAT, PREF, IFLAG, KUNIT);
            else
                PPATQ(TH1, TH2, DTH, pat.data(), NPAT, PREF, IFLAG, KUNIT);
            close_plot_file();
            return slurp("sw.plt");
        };
        const std::string off = plot(0), on = plot(1);
        ASSERT_EQ(off.compare(0, 5, "IN;\r\n"), 0);
        EXPECT_EQ(on, "IN;\r\nSI 0.190, 0.250;\r\n" + off.substr(5));
        EXPECT_TRUE(SizeBeforeFirstLabel("sw.plt"));
    }
}
