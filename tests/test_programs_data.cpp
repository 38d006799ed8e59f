// Reading and checking the plotting programs' data files and command lines.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "programs/programs.h"

using namespace velkor;

namespace {

DataColumns read_text(const std::string& text, const std::string& name = "d.dat") {
    std::istringstream in(text);
    DataColumns c;
    read_columns(in, name, c);
    return c;
}

// The message a bad file gives, or "" when it reads.
std::string read_error(const std::string& text) {
    try {
        read_text(text);
    } catch (const DataError& e) {
        return e.what();
    }
    return "";
}

template <typename F>
std::string data_error(F f) {
    try {
        f();
    } catch (const DataError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(ProgramsData, ReadsColumnsWithCommentsCommasAndBlankLines) {
    DataColumns c = read_text(
        "# frequency, SWR\n"
        "\n"
        "100 1.5\n"
        "  200,\t2.25  # the middle\r\n"
        "3.5E2 , -.5\n"
        "   \n"
        "4d2,1e-1\n");
    EXPECT_EQ(c.file, "d.dat");
    EXPECT_EQ(c.first, (std::vector<float>{100.f, 200.f, 350.f, 400.f}));
    EXPECT_EQ(c.second, (std::vector<float>{1.5f, 2.25f, -0.5f, 0.1f}));
    EXPECT_EQ(c.line, (std::vector<long>{3, 4, 5, 7}));
}

TEST(ProgramsData, BadLinesNameFileAndLine) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"1 2\n1 x\n", "d.dat line 2: 'x' is not a number"},
        {"1 2\n\n3\n", "d.dat line 3: one number where two are needed"},
        {"1 2 3\n", "d.dat line 1: more than two numbers on the line"},
        {"1 2\n2 1e39\n", "d.dat line 2: '1e39' is too large for single precision"},
        {"nan 1\n", "d.dat line 1: 'nan' is not a number"},
        {"1.5.2 0\n", "d.dat line 1: '1.5.2' is not a number"},
        {"1e 0\n", "d.dat line 1: '1e' is not a number"},
        {"0x10 1\n", "d.dat line 1: '0x10' is not a number"},
        {"1;2\n", "d.dat line 1: '1;2' is not a number"},
    };
    for (const Case& k : cases) EXPECT_EQ(read_error(k.text), k.message) << k.text;
}

TEST(ProgramsData, MissingFileIsNamed) {
    DataColumns c;
    EXPECT_EQ(data_error([&] { read_columns("no-such-file.dat", c); }),
              "no-such-file.dat: cannot open the data file");
}

TEST(ProgramsData, GraphTraceNeedsIncreasingAbscissae) {
    EXPECT_EQ(data_error([] { check_graph_trace(read_text("0 1\n1 2\n2 3\n")); }), "");
    EXPECT_EQ(data_error([] { check_graph_trace(read_text("5 1\n")); }), "");  // one point
    EXPECT_EQ(data_error([] { check_graph_trace(read_text("0 1\n1 2\n#\n1 3\n")); }),
              "d.dat line 4: abscissa does not increase");
    EXPECT_EQ(data_error([] { check_graph_trace(read_text("0 1\n-1 2\n")); }),
              "d.dat line 2: abscissa does not increase");
    EXPECT_EQ(data_error([] { check_graph_trace(read_text("# nothing\n\n")); }),
              "d.dat: no data points");
}

TEST(ProgramsData, GraphTraceHoldsAtMostTheLibrarysPoints) {
    std::string text;
    for (int i = 0; i < GRAPH_MAX_POINTS; ++i) text += std::to_string(i) + " 0\n";
    EXPECT_EQ(data_error([&] { check_graph_trace(read_text(text)); }), "");
    text += std::to_string(GRAPH_MAX_POINTS) + " 0\n";
    EXPECT_EQ(data_error([&] { check_graph_trace(read_text(text)); }),
              "d.dat line 32769: more than 32768 points, the most a trace can hold");
}

TEST(ProgramsData, PatternFromEquallySpacedAngles) {
    Pattern p;
    make_pattern(read_text("0 -3\n5 0.5\n10 -1\n15 -20\n"), SMOOTH_MAX_LEVELS, p);
    EXPECT_EQ(p.TH1, 0.f);
    EXPECT_EQ(p.TH2, 15.f);
    EXPECT_EQ(p.DTH, 5.f);
    EXPECT_EQ(p.PAT, (std::vector<float>{-3.f, 0.5f, -1.f, -20.f}));
    EXPECT_EQ(p.PEAK, 0.5f);

    // Decimal steps that float cannot hold exactly still count as equal,
    // and the count the trace routines derive matches the file.
    std::string text;
    for (int i = 0; i <= 3600; ++i) text += std::to_string(i / 10) + "." +
                                            std::to_string(i % 10) + " -1\n";
    make_pattern(read_text(text), 0, p);
    EXPECT_EQ(p.PAT.size(), 3601u);
    EXPECT_EQ(long((double(p.TH2) - p.TH1) / p.DTH + 1.4), 3601);

    // Thirds of a degree rounded to two decimals.
    make_pattern(read_text("0 0\n0.33 -1\n0.67 -2\n1 -3\n1.33 -4\n"), 0, p);
    EXPECT_FLOAT_EQ(p.DTH, 1.33f / 4);
}

TEST(ProgramsData, FallingAnglesKeepTheirOrder) {
    Pattern p;
    make_pattern(read_text("90 -6\n45 -1\n0 0\n-45 -2\n"), 0, p);
    EXPECT_EQ(p.TH1, 90.f);
    EXPECT_EQ(p.TH2, -45.f);
    EXPECT_EQ(p.DTH, -45.f);
    EXPECT_EQ(p.PAT, (std::vector<float>{-6.f, -1.f, 0.f, -2.f}));
    EXPECT_EQ(p.PEAK, 0.f);
}

TEST(ProgramsData, BadPatternsNameFileAndLine) {
    struct Case {
        const char* text;
        int maxpts;
        const char* message;
    } cases[] = {
        {"0 0\n5 0\n11 0\n15 0\n", 0, "d.dat line 3: angles are not equally spaced"},
        {"0 0\n5 0\n10.3 0\n15 0\n", 0, "d.dat line 3: angles are not equally spaced"},
        {"0 0\n5 0\n15 0\n20 0\n25 0\n", 0, "d.dat line 3: angles are not equally spaced"},
        {"0 0\n5 0\n10 0\n15 0\n15 0\n", 0, "d.dat line 5: angles are not equally spaced"},
        {"0 0\n5 0\n10 0\n10 0\n15 0\n", 0, "d.dat line 4: angles are not equally spaced"},
        {"0 0\n0 0\n", 0, "d.dat line 2: angles are not equally spaced"},
        {"0 0\n5 0\n0 0\n", 0, "d.dat line 3: angles are not equally spaced"},
        {"# one\n30 0\n", 0, "d.dat line 2: one level only: the angle step is unknown"},
        {"\n", 0, "d.dat: no data points"},
        {"0 0\n1 0\n2 0\n3 0\n", 3, "d.dat line 4: more than 3 levels, the most this "
                                    "chart's trace can hold"},
    };
    for (const Case& k : cases) {
        Pattern p;
        EXPECT_EQ(data_error([&] { make_pattern(read_text(k.text), k.maxpts, p); }), k.message)
            << k.text;
    }
}

TEST(ProgramsData, SmallStepErrorsThatPileUpAreRefused) {
    // Every step within 5 % of the first, but the angles of the middle
    // stray more than half a step from an even spread of the range.
    std::string text = "0 0\n1 0\n";
    double a = 1.0;
    for (int i = 0; i < 29; ++i) text += std::to_string(a += 0.96) + " 0\n";
    for (int i = 0; i < 30; ++i) text += std::to_string(a += 1.04) + " 0\n";
    Pattern p;
    EXPECT_EQ(data_error([&] { make_pattern(read_text(text), 0, p); }),
              "d.dat line 15: angles are not equally spaced");
}

TEST(ProgramsOptions, Graph) {
    GraphOptions o;
    parse_graph_options({"a.dat", "--answers", "x.ans", "b.dat", "--", "--c.dat"}, o);
    EXPECT_FALSE(o.help);
    EXPECT_EQ(o.answers, "x.ans");
    EXPECT_EQ(o.files, (std::vector<std::string>{"a.dat", "b.dat", "--c.dat"}));
    parse_graph_options({"-a", "y.ans", "a.dat"}, o);
    EXPECT_EQ(o.answers, "y.ans");
    parse_graph_options({"--answers=z.ans", "a.dat"}, o);
    EXPECT_EQ(o.answers, "z.ans");
    parse_graph_options({"--help"}, o);
    EXPECT_TRUE(o.help);
    EXPECT_TRUE(o.files.empty());
}

TEST(ProgramsOptions, Pattern) {
    PatternOptions o;
    parse_pattern_options({"a.dat"}, o);
    EXPECT_EQ(o.dialogue, PatternDialogue::Smoothed);
    EXPECT_FALSE(o.has_ref);
    parse_pattern_options({"--straight", "--ref", "-3.5", "a.dat", "b.dat"}, o);
    EXPECT_EQ(o.dialogue, PatternDialogue::Straight);
    EXPECT_TRUE(o.has_ref);
    EXPECT_EQ(o.ref, -3.5f);
    EXPECT_EQ(o.files.size(), 2u);
    parse_pattern_options({"--half", "--ref=10", "-a", "p.ans", "a.dat"}, o);
    EXPECT_EQ(o.dialogue, PatternDialogue::Half);
    EXPECT_EQ(o.ref, 10.f);
    EXPECT_EQ(o.answers, "p.ans");
}

TEST(ProgramsOptions, BadCommandLines) {
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "no data file given"},
        {{"--answers", "x.ans"}, "no data file given"},
        {{"a.dat", "--answers"}, "option --answers needs a value"},
        {{"--bogus", "a.dat"}, "unknown option --bogus"},
        {{"--ref", "loud", "a.dat"}, "reference level 'loud' is not a number"},
        {{"--ref", "", "a.dat"}, "reference level '' is not a number"},
        {{"--ref=inf", "a.dat"}, "reference level 'inf' is not a number"},
    };
    for (const Case& k : cases) {
        PatternOptions o;
        try {
            parse_pattern_options(k.args, o);
            ADD_FAILURE() << k.message;
        } catch (const UsageError& e) {
            EXPECT_STREQ(e.what(), k.message);
        }
    }
    GraphOptions g;
    EXPECT_THROW(parse_graph_options({"--straight", "a.dat"}, g), UsageError);
    EXPECT_THROW(parse_graph_options({}, g), UsageError);
}
