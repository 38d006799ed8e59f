// Reading and checking the plotting programs' data files and command lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graph/graph.h"
#include "plot/plot.h"
#include "polar/polar.h"
#include "programs/programs.h"
#include "tests/test_util.h"

using namespace velkor;

namespace {

// Parses text as if it were the contents of a file called name. No limit and no column choice are
// passed, so the defaults of read_columns apply. A DataError is not caught here, so the callers
// can check its message, which begins with name.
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

// Runs f and returns the message of the DataError it throws, or "" when it finishes. Comparing the
// result with "" therefore asserts success. An exception of another type is not caught and fails
// the test.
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
    // The exponent letter may be E, e or the Fortran D: "3.5E2" gives 350 and "4d2" gives 400.
    EXPECT_EQ(c.first, (std::vector<float>{100.f, 200.f, 350.f, 400.f}));
    EXPECT_EQ(c.second, (std::vector<float>{1.5f, 2.25f, -0.5f, 0.1f}));
    EXPECT_EQ(c.line, (std::vector<long>{3, 4, 5, 7}));
}

TEST(ProgramsData, BadLinesNameFileAndLine) {
    // An empty message means that the text must read without an error. A comma counts as a decimal
    // comma when something else already separates the columns: the semicolon in "1;2,5", the tab
    // in "1,5\t2,25". The length bound is inclusive: DATA_MAX_LINE characters pass and one more is
    // refused.
    struct Case {
        std::string text;
        std::string message;
    } cases[] = {
        {"1 2\n1 x\n", "d.dat line 2: 'x' is not a number"},
        {"1 2\n\n3\n", "d.dat line 3: one number where two are needed"},
        {"1 2 3\n", "d.dat line 1: more than two numbers on the line: choose two columns "
                    "with --columns X,Y"},
        {"1 2\n2 1e39\n", "d.dat line 2: '1e39' is too large for single precision"},
        {"nan 1\n", "d.dat line 1: 'nan' is not a number"},
        {"1.5.2 0\n", "d.dat line 1: '1.5.2' is not a number"},
        {"1e 0\n", "d.dat line 1: '1e' is not a number"},
        {"0x10 1\n", "d.dat line 1: '0x10' is not a number"},
        {"1 2\nend of data\n", "d.dat line 2: 'end' is not a number"},
        {"1;2,5\n", "d.dat line 1: decimal comma in '2,5': write numbers with a decimal point"},
        {"1,5\t2,25\n", "d.dat line 1: decimal comma in '1,5': write numbers with a decimal "
                        "point"},
        {"1;;2\n", "d.dat line 1: column 2 is empty"},
        {std::string(DATA_MAX_LINE + 1, '1'),
         "d.dat line 1: line longer than 1048576 characters: not a file of lines"},
        {"1 2\n" + std::string(DATA_MAX_LINE, ' ') + "\n3 4\n", ""},  // at the bound
    };
    // The text is cut to 40 characters because the cases at the length bound would otherwise print
    // about a million characters when they fail.
    for (const Case& k : cases) EXPECT_EQ(read_error(k.text), k.message) << k.text.substr(0, 40);
}

// Files as instruments and spreadsheets write them, read whole: the values
// of both columns, or the message that refuses the file, and the console
// notes of what was passed over.
TEST(ProgramsData, RealWorldFiles) {
    // A '%' in result stands for the full path of the file, which is known only at run time. The
    // three values of columns are the column for x, the column for y and whether the user chose
    // them; {} leaves the choice to the defaults. Where first and second are empty, the file is
    // expected to be refused.
    struct Case {
        const char* file;
        ColumnChoice columns;
        std::vector<float> first, second;
        std::string result;  // the notes joined by "|", or the message
    } cases[] = {
        {"analyser.csv", {1, 3, true}, {14000000.f, 14100000.f, 14200000.f},
         {1.222f, 1.115f, 1.285f}, "NOTE: %: the header line (line 3) and 2 comment lines skipped"},
        {"analyser.csv", {}, {}, {},
         "% line 4: more than two numbers on the line: choose two columns with --columns X,Y"},
        {"analyser.csv", {2, 4, true}, {}, {}, "% line 4: no column 4 on the line (3 columns)"},
        {"sheet.csv", {}, {100.f, 200.f, 300.f}, {1.5f, 1.25f, 2.f},
         "NOTE: %: the header line (line 1) skipped"},
        // Column names may hold numbers; a first row with a label is data.
        {"named-with-numbers.csv", {}, {100.f, 200.f}, {1.5f, 1.25f},
         "NOTE: %: the header line (line 1) skipped"},
        {"labelled.csv", {3, 4, true}, {100.f, 200.f}, {1.5f, 1.25f}, ""},
        {"comments.dat", {}, {100.f, 200.f}, {1.5f, 2.5f}, "NOTE: %: 3 comment lines skipped"},
        // A UTF-8 byte-order mark before the first line, then a comment.
        {"bom.csv", {}, {100.f, 200.f}, {1.5f, 1.25f}, "NOTE: %: 1 comment line skipped"},
        {"decimal-comma.csv", {}, {}, {},
         "% line 2: decimal comma in '1,5': write numbers with a decimal point"},
        {"decimal-comma.dat", {}, {}, {},
         "% line 2: decimal comma in '1,5': write numbers with a decimal point"},
        {"stray-text.dat", {}, {}, {}, "% line 4: 'Marker' is not a number"},
        {"two-headers.csv", {}, {}, {}, "% line 2: 'MHz' is not a number"},
        // Touchstone: the option line sets unit and format; the values are
        // the VSWR of |S11| against frequency in MHz.
        {"ri-hz.s1p", {}, {100.f, 200.f}, {1.5f, 3.f},
         "NOTE: %: 1 comment line skipped|NOTE: %: Touchstone S11 (RI, Hz, 50 ohms): VSWR "
         "against frequency in MHz"},
        {"default.s1p", {}, {100.f, 200.f}, {3.f, 1.5f},
         "NOTE: %: 1 comment line skipped|NOTE: %: Touchstone S11 (MA, GHz, 50 ohms): VSWR "
         "against frequency in MHz"},
        {"bom.s1p", {}, {100.f}, {1.5f},
         "NOTE: %: 1 comment line skipped|NOTE: %: Touchstone S11 (MA, MHz, 50 ohms): VSWR "
         "against frequency in MHz"},
        {"db-mhz.s1p", {}, {100.f, 200.f}, {11.f / 9.f, 3.f},
         "NOTE: %: Touchstone S11 (DB, MHz, 50 ohms): VSWR against frequency in MHz"},
        {"ma-khz.s1p", {}, {100.f}, {1.5f},
         "NOTE: %: Touchstone S11 (MA, kHz, 75 ohms): VSWR against frequency in MHz"},
        {"z-param.s1p", {}, {}, {}, "% line 1: Z-parameters: only S-parameter files are read"},
        // Points without a usable S11 are read, at the top of the chart; a
        // frequency repeated is left out; one warning names the first.
        {"open.s1p", {}, {100.f, 200.f}, {3.f, 9999.99f},
         "NOTE: %: Touchstone S11 (MA, MHz, 50 ohms): VSWR against frequency in MHz|WARNING: "
         "%: 1 point without a usable S11 (|S11| of 1 or more, not a number, or a frequency "
         "repeated), the first line 3: |S11| of 1 is not below 1: the VSWR is unbounded; drawn "
         "at VSWR 9999.99, clipped at the chart's top (a frequency repeated is left out)"},
        {"imperfect.s1p", {}, {1.f, 2.f, 3.f, 4.f}, {9999.99f, 3.f, 9999.99f, 11.f / 9.f},
         "NOTE: %: 2 comment lines skipped|NOTE: %: Touchstone S11 (DB, GHz, 50 ohms): VSWR "
         "against frequency in MHz|WARNING: %: 3 points without a usable S11 (|S11| of 1 or "
         "more, not a number, or a frequency repeated), the first line 4: |S11| of 1.01272 is "
         "not below 1: the VSWR is unbounded; drawn at VSWR 9999.99, clipped at the chart's top "
         "(a frequency repeated is left out)"},
        {"short-line.s1p", {}, {}, {},
         "% line 2: 2 numbers where a one-port file has 3: frequency and S11"},
        {"two-port.s2p", {}, {}, {}, "%: a 2-port Touchstone file: one-port files (.s1p) are read"},
        {"negative-ma.s1p", {}, {}, {},
         "% line 3: magnitude '-0.5' is negative: an MA line holds |S11|, 0 or more, and its "
         "angle"},
    };
    const std::string dir = std::string(VELKOR_TEST_DATA) + "/programs/files/";
    // Puts file in place of each '%'. The search starts again from the beginning after a
    // replacement, so file itself must hold no '%', or the loop would never end.
    auto named = [](std::string text, const std::string& file) {
        for (size_t p; (p = text.find('%')) != std::string::npos;) text.replace(p, 1, file);
        return text;
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.file);
        const std::string path = dir + k.file;
        DataColumns c;
        // Collects the joined notes of a file that reads. When reading throws, the message is
        // assigned over it, so one comparison at the end serves both outcomes, and a refused file
        // cannot pass for one with notes.
        std::string result;
        try {
            read_data_file(path, k.columns, true, c);
            for (const std::string& n : data_notes(c)) result += (result.empty() ? "" : "|") + n;
            // This has to be an ASSERT, as the loop below indexes both pairs of vectors by the
            // expected size. A mismatch ends the whole test, with the remaining cases.
            ASSERT_EQ(c.first.size(), k.first.size());
            for (size_t i = 0; i < k.first.size(); ++i) {
                EXPECT_FLOAT_EQ(c.first[i], k.first[i]) << i;
                // For Touchstone files the expected value is (1 + |S11|) / (1 - |S11|): 0.2 gives
                // 1.5, 0.5 gives 3, and -20 dB is 0.1, which gives 11/9. The tolerance absorbs the
                // rounding of the numbers in the file. Near 9999.99 floats lie about 0.001 apart,
                // so there the match must be exact.
                EXPECT_NEAR(c.second[i], k.second[i], 1e-4) << i;
            }
        } catch (const DataError& e) {
            result = e.what();
        }
        EXPECT_EQ(result, named(k.result, path));
    }
}

TEST(ProgramsData, ColumnsPickTwoOfAWiderFile) {
    // Columns in any order; other columns may hold anything, even nothing.
    DataColumns c;
    std::istringstream in("a;b;c;d\n1;x;2;;\n3;;4;9\n");
    // x comes from column 3 and y from column 1, so the row "1;x;2;;" gives (2, 1). The text and
    // the empty field in column 2 do no harm, because that column is not chosen.
    read_columns(in, "w.csv", c, {3, 1, true});
    EXPECT_EQ(c.first, (std::vector<float>{2.f, 4.f}));
    EXPECT_EQ(c.second, (std::vector<float>{1.f, 3.f}));
    // The same kind of empty field is an error once its column is chosen.
    std::istringstream gap("1;;2\n");
    EXPECT_EQ(data_error([&] { read_columns(gap, "w.csv", c, {1, 2, true}); }),
              "w.csv line 1: column 2 is empty");
}

TEST(ProgramsData, UnreadableFilesSayWhy) {
    DataColumns c;
    // On Linux a directory can be opened but not read, hence "cannot read" here, where a missing
    // file gives "cannot open". The end of the message is the system's own error text.
    EXPECT_EQ(data_error([&] { read_data_file(".", ColumnChoice(), true, c); }),
              ".: cannot read the data file: Is a directory");
    // No line ends: refused after the first MiB, not after the memory.
    EXPECT_EQ(data_error([&] { read_data_file("/dev/zero", ColumnChoice(), true, c); }),
              "/dev/zero line 1: line longer than 1048576 characters: not a file of lines");
}

TEST(ProgramsData, MissingFileIsNamed) {
    DataColumns c;
    EXPECT_EQ(data_error([&] { read_data_file("no-such-file.dat", ColumnChoice(), true, c); }),
              "no-such-file.dat: cannot open the data file: No such file or directory");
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
    // The abscissae 0 to GRAPH_MAX_POINTS - 1 are whole numbers that float holds exactly, so the
    // rule of rising values cannot interfere with the test of the count.
    for (int i = 0; i < GRAPH_MAX_POINTS; ++i) text += std::to_string(i) + " 0\n";
    EXPECT_EQ(data_error([&] { check_graph_trace(read_text(text)); }), "");
    // One row more is the first past the limit, and since the text has one row to a line, its
    // number is also the line named: 32769.
    text += std::to_string(GRAPH_MAX_POINTS) + " 0\n";
    EXPECT_EQ(data_error([&] { check_graph_trace(read_text(text)); }),
              "d.dat line 32769: more than 32768 points, the most a trace can hold");
}

// An input that never ends (a pipe an instrument feeds): the row past the
// limit is refused on its own line, and nothing after it is read.
class EndlessRows : public std::streambuf {
public:
    // HEAD (in): the first lines; every later line is its number and TAIL.
    explicit EndlessRows(std::string head, std::string tail = " 1.5\n")
        : head_(std::move(head)), tail_(std::move(tail)) {}
    // Counts the buffers filled, so a head of several lines adds 1. The tests compare it with the
    // number of rows needed to reach the limit, to show that reading stopped there.
    long served = 0;  // lines handed out
protected:
    // The stream calls this when it has used up its characters. Each call hands out one line, so
    // the reader cannot get ahead of the count in served, and the end of input is never reported.
    int_type underflow() override {
        if (!head_.empty()) {
            line_ = head_;
            // Emptying head_ makes it go out once. An empty head is skipped from the start, and
            // the rows then begin at 0 instead of 1.
            head_.clear();
        } else {
            line_ = std::to_string(served) + tail_;
        }
        ++served;
        // The stream goes on reading from line_ after this returns, so the text has to live in a
        // member and may be replaced only at the next call, when it is used up.
        setg(&line_[0], &line_[0], &line_[0] + line_.size());
        // The conversion keeps a character with a negative value from being mistaken for the end
        // of input.
        return traits_type::to_int_type(line_[0]);
    }
private:
    std::string head_, tail_, line_;
};

TEST(ProgramsData, EndlessInputStopsAtTheFirstRowPastTheLimit) {
    {
        EndlessRows rows("# a comment\nMHz SWR\n");
        std::istream in(&rows);
        DataColumns c;
        EXPECT_EQ(data_error([&] { read_columns(in, "fifo", c, ColumnChoice(), GRAPH_DATA_LIMIT); }),
                  "fifo line 32771: more than 32768 points, the most a trace can hold");
        EXPECT_EQ(rows.served, 32770);  // the two heading lines came as one
    }
    {
        // The limit is the caller's: a pattern's, and a Touchstone stream.
        EndlessRows rows("");
        std::istream in(&rows);
        DataColumns c;
        // The limit carries its own wording: the count, the noun for the rows and the thing that
        // holds them all appear in the message. The fourth row breaks a limit of three and is the
        // fourth line served.
        EXPECT_EQ(data_error([&] {
                      read_columns(in, "p", c, ColumnChoice(), {3, "levels", "a pattern"});
                  }),
                  "p line 4: more than 3 levels, the most a pattern can hold");
        EXPECT_EQ(rows.served, 4);
        EndlessRows sweep("# MHz S MA R 50\n", " 0.2 0\n");
        std::istream s1p(&sweep);
        EXPECT_EQ(data_error([&] { read_touchstone(s1p, "s.s1p", c, {2, "points", "a trace"}); }),
                  "s.s1p line 4: more than 2 points, the most a trace can hold");
        EXPECT_EQ(sweep.served, 4);
    }
    // Without a limit every row is kept.
    std::string text;
    // 40000 rows are more than the 32768 a graph trace may hold, so a limit applied by default
    // would show here.
    for (int i = 0; i < 40000; ++i) text += std::to_string(i) + " 0\n";
    EXPECT_EQ(read_text(text).first.size(), 40000u);
}

// Values that rise as written but that single precision rounds together are
// told apart from data that do not rise.
TEST(ProgramsData, SinglePrecisionCollapseIsNamed) {
    const std::string lost = "the values differ by less than single precision can hold";
    const std::string dir = std::string(VELKOR_TEST_DATA) + "/programs/files/";
    DataColumns c;
    read_data_file(dir + "hz-steps.s1p", ColumnChoice(), true, c);
    EXPECT_EQ(data_error([&] { check_graph_trace(c); }),
              dir + "hz-steps.s1p line 4: abscissa steps too small: " + lost);
    // Float carries 24 bits, so near 100000000 neighbouring values are 8 apart and both abscissae
    // become the same number. Telling this from a true repeat takes the values as they were
    // written.
    EXPECT_EQ(data_error([] { check_graph_trace(read_text("100000000 1\n100000001 2\n")); }),
              "d.dat line 2: abscissa steps too small: " + lost);
    // A multiplier that rounds steps together (Hz to MHz of a fine sweep).
    DataColumns scaled = read_text("16777214 1\n16777215 2\n");
    EXPECT_EQ(data_error([&] { check_graph_trace(scaled); }), "");
    scale_columns(scaled, 1e-6f, 1.0f);
    EXPECT_EQ(data_error([&] { check_graph_trace(scaled); }),
              "d.dat line 2: abscissa steps too small: " + lost);
    // Equal values as written stay a fault of the data.
    EXPECT_EQ(data_error([] { check_graph_trace(read_text("100000000 1\n100000000.0 2\n")); }),
              "d.dat line 2: abscissa does not increase");

    // Angles 0.0003 degrees apart near 3600: equal steps as written, steps
    // of 0 and 0.000488 in single precision.
    Pattern p;
    EXPECT_EQ(data_error([&] {
                  make_pattern(read_text("3600 0\n3600.0003 -1\n3600.0006 -2\n3600.0009 -3\n"),
                               0, p);
              }),
              "d.dat line 4: angles too close together: " + lost);
    // Without the row at 3600.0006 the steps as written are 0.0003 and 0.0006. The spacing is then
    // at fault in the data itself, and the message must say so instead of blaming the precision.
    EXPECT_EQ(data_error([&] { make_pattern(read_text("3600 0\n3600.0003 -1\n3600.0009 -3\n"), 0, p); }),
              "d.dat line 3: angles are not equally spaced");
}

TEST(ProgramsData, PatternFromEquallySpacedAngles) {
    Pattern p;
    // The second argument is the most levels accepted; the tests below pass 0 for no bound.
    make_pattern(read_text("0 -3\n5 0.5\n10 -1\n15 -20\n"), APPLP_MAX_POINTS, p);
    EXPECT_EQ(p.TH1, 0.f);
    EXPECT_EQ(p.TH2, 15.f);
    EXPECT_EQ(p.DTH, 5.f);
    EXPECT_EQ(p.PAT, (std::vector<float>{-3.f, 0.5f, -1.f, -20.f}));
    EXPECT_EQ(p.PEAK, 0.5f);

    // Decimal steps that float cannot hold exactly still count as equal,
    // and the count the trace routines derive matches the file.
    std::string text;
    // The digits are put together from integers, so 1234 becomes "123.4" exactly and no rounding
    // of i * 0.1 gets into the text.
    for (int i = 0; i <= 3600; ++i) text += std::to_string(i / 10) + "." +
                                            std::to_string(i % 10) + " -1\n";
    make_pattern(read_text(text), 0, p);
    EXPECT_EQ(p.PAT.size(), 3601u);
    // This is the count worked out from the ends and the step: 360 / 0.1 is about 3600, and adding
    // 1.4 before cutting to a whole number gives 3601 even when the quotient comes out slightly
    // low.
    EXPECT_EQ(long((double(p.TH2) - p.TH1) / p.DTH + 1.4), 3601);

    // Thirds of a degree rounded to two decimals.
    make_pattern(read_text("0 0\n0.33 -1\n0.67 -2\n1 -3\n1.33 -4\n"), 0, p);
    // The step is the whole range divided by the number of steps, 1.33 / 4 = 0.3325, and not the
    // first step of 0.33. The rounded steps of 0.33 and 0.34 thus spread evenly between the two
    // ends.
    EXPECT_FLOAT_EQ(p.DTH, 1.33f / 4);
}

TEST(ProgramsData, FallingAnglesKeepTheirOrder) {
    Pattern p;
    make_pattern(read_text("90 -6\n45 -1\n0 0\n-45 -2\n"), 0, p);
    EXPECT_EQ(p.TH1, 90.f);
    EXPECT_EQ(p.TH2, -45.f);
    // The step carries the sign of the direction, so the levels need no reversing: 90 + 3 * -45
    // gives -45.
    EXPECT_EQ(p.DTH, -45.f);
    EXPECT_EQ(p.PAT, (std::vector<float>{-6.f, -1.f, 0.f, -2.f}));
    EXPECT_EQ(p.PEAK, 0.f);
}

TEST(ProgramsData, BadPatternsNameFileAndLine) {
    // The line named is that of the first angle out of step. A step of 5.3 after one of 5 is 6
    // percent off and refused, while 0.34 after 0.33, 3 percent off, is accepted above. A repeated
    // angle or a turn back counts as unequal spacing, and a maxpts of 0 sets no bound.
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
    // The 61 angles end at 60.04, so an even step is about 1.0007. Row 15 holds 1 + 13 * 0.96 =
    // 13.48 where an even spread has 14.01, a gap of 0.53 and the first above half a step; row 14
    // is still 0.49 off.
    double a = 1.0;
    for (int i = 0; i < 29; ++i) text += std::to_string(a += 0.96) + " 0\n";
    for (int i = 0; i < 30; ++i) text += std::to_string(a += 1.04) + " 0\n";
    Pattern p;
    EXPECT_EQ(data_error([&] { make_pattern(read_text(text), 0, p); }),
              "d.dat line 15: angles are not equally spaced");
}

// The program thins a long smoothed pattern itself, by the trace's rule:
// the thinned pattern draws the very trace the full one does.
TEST(ProgramsData, ThinnedPatternDrawsAsTheTraceThinsIt) {
    // Builds n levels that fall from 0 to -18 and start again every 37 rows. Neither 2 nor 3
    // divides 37, so thinning does not keep hitting the same few levels, and a wrong choice of
    // level changes the drawing.
    auto levels = [](int n, double step) {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += std::to_string(i * step) + " " + std::to_string(-(i % 37) * 0.5) + "\n";
        return read_text(text);
    };
    // Draws p into the file name and returns the file's bytes. The plot state is reset first so
    // that nothing from the drawing before can differ, and the file is closed before it is read
    // back so that its contents are complete.
    auto drawn = [](const Pattern& p, const std::string& name) {
        reset_plot_state();
        PLOTIF.PINCR = 0.0f;
        PINITF(2, name);
        APPLP(p.TH1, p.TH2, p.DTH, p.PAT.data(), int(p.PAT.size()), 1, 0.0f, 1, 3.75f, 5.1f,
              4.0f, 0.0f);
        close_plot_file();
        return velkor_test::slurp(name);
    };
    // k is the stride and kept is (n - 1) / k + 1 in whole numbers. For 3601 levels a stride of 2
    // would leave 1801, still over the bound, so it is 3, which leaves 1201.
    struct Case {
        int n;
        double step;
        long k;
        size_t kept;
    } cases[] = {
        {APPLP_MAX_POINTS, 0.25, 1, size_t(APPLP_MAX_POINTS)},  // fits: untouched
        {APPLP_MAX_POINTS + 1, 0.25, 2, 722},
        {3601, 0.1, 3, 1201},  // a 0.1-degree measurement over the full circle
        {3600, 0.1, 3, 1200},  // the same without the closing level
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        Pattern full, thin;
        make_pattern(levels(c.n, c.step), 0, full);
        // thin_pattern changes its argument, so the full pattern is copied first to be drawn for
        // comparison.
        thin = full;
        EXPECT_EQ(thin_pattern(thin), c.k);
        ASSERT_EQ(thin.PAT.size(), c.kept);
        // The last level kept need not be the last one measured: for 3600 levels it is number 1199
        // * 3 = 3597, and the two after it are dropped.
        EXPECT_EQ(thin.PAT.back(), full.PAT[(c.kept - 1) * size_t(c.k)]);
        // TH2 has to move to the last angle kept and DTH has to grow by the stride. Otherwise the
        // count worked out from them would not match the levels in PAT.
        EXPECT_EQ(long((double(thin.TH2) - thin.TH1) / thin.DTH + 1.4), long(c.kept));
        const std::string a = drawn(full, "thin-full.plt");
        // Guards the comparison below, which two empty files would also pass.
        EXPECT_GT(a.size(), 1000u);
        // A plain true or false keeps the text of two whole plot files out of the failure message.
        EXPECT_TRUE(a == drawn(thin, "thin-kept.plt"));
    }
    // Leaves no plot settings behind for the tests that follow.
    reset_plot_state();
}

TEST(ProgramsData, HalfChartKeepsTheFrontDirections) {
    // Level k is -k, so each case shows which levels were kept, in order.
    auto pattern = [](double from, double step, int n) {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += std::to_string(from + i * step) + " " + std::to_string(-i) + "\n";
        Pattern p;
        make_pattern(read_text(text), 0, p);
        return p;
    };
    // Angles are taken around the circle, so 270 counts as -90. In the first case that is level 54
    // and 90 is level 18; the 37 levels between them stay and 35 of the 72 are left out. In the
    // last case 50 to 90 has five levels and 270 to 300 has four, so the five stay and 21 go.
    struct Case {
        Pattern p;
        float TH1, TH2, DTH;
        float first_level, last_level;
        long left;
    } cases[] = {
        {pattern(0, 5, 72), -90.f, 90.f, 5.f, -54.f, -18.f, 35},     // 0 to 355: rear cut
        {pattern(355, -5, 72), 90.f, -90.f, -5.f, -53.f, -17.f, 35}, // falling
        {pattern(-180, 10, 37), -90.f, 90.f, 10.f, -9.f, -27.f, 18}, // -180 to 180
        {pattern(0, 10, 37), -90.f, 90.f, 10.f, -27.f, -9.f, 18},    // 0 to 360: 0 once
        {pattern(-90, 10, 19), -90.f, 90.f, 10.f, 0.f, -18.f, 0},    // already half
        {pattern(50, 10, 26), 50.f, 90.f, 10.f, 0.f, -4.f, 21},      // two arcs: the longer
    };
    // The reference is not const because half_chart cuts the pattern in place and returns how many
    // levels it left out.
    for (Case& c : cases) {
        SCOPED_TRACE(c.left);
        EXPECT_EQ(half_chart("h.dat", c.p), c.left);
        EXPECT_FLOAT_EQ(c.p.TH1, c.TH1);
        EXPECT_FLOAT_EQ(c.p.TH2, c.TH2);
        EXPECT_FLOAT_EQ(c.p.DTH, c.DTH);
        EXPECT_EQ(c.p.PAT.front(), c.first_level);
        EXPECT_EQ(c.p.PAT.back(), c.last_level);
        // The peak must be found again among the levels kept. From -180 to 180 the highest level,
        // 0, lies at the rear and is cut, so the peak drops to -9.
        EXPECT_EQ(c.p.PEAK, *std::max_element(c.p.PAT.begin(), c.p.PAT.end()));
    }
    // These angles run from 100 to 260, so none of them lies on the half chart.
    Pattern rear = pattern(100, 10, 17);
    EXPECT_EQ(data_error([&] { half_chart("h.dat", rear); }),
              "h.dat: fewer than two levels between -90 and 90 degrees, the half chart's "
              "directions");
}

TEST(ProgramsData, AxisNumbersThatRunTogether) {
    std::string widest;
    double width, apart;
    // Works out an axis's numbers and their positions with grdlb_labels and asks whether they
    // collide. FAC is inches per unit of the axis, so 7.2f / 6e6f puts 6 MHz on 7.2 inches. The
    // references mean that widest, width and apart describe the latest call.
    auto together = [&](float LINC, float STRT, float STOP, float MULT, int FIRST, float FAC) {
        std::vector<float> v;
        std::vector<std::string> t;
        grdlb_labels(LINC, STRT, STOP, MULT, FIRST, v, t);
        return numbers_run_together(v, t, FAC, DEFAULT_CHWID, widest, width, apart);
    };
    // An axis in Hz: eight digits every 0.6 inch.
    EXPECT_TRUE(together(5e5f, 14e6f, 20e6f, 1.0f, 0, 7.2f / 6e6f));
    EXPECT_EQ(widest, "13999999");
    // Eight letters of 0.114 inch take 0.912 inch, while a step of 5e5 covers only 0.6 inch, so
    // the numbers overlap.
    EXPECT_NEAR(width, 8 * 0.114, 1e-6);
    EXPECT_NEAR(apart, 0.6, 1e-6);
    EXPECT_TRUE(together(-5e5f, 20e6f, 14e6f, 1.0f, 0, -7.2f / 6e6f));  // falling
    EXPECT_TRUE(together(5e5f, 14e6f, 20e6f, 1.0f, 1, 5.0f / 6e6f));    // the y axis
    // The same in MHz, and the usual axes, fit.
    EXPECT_FALSE(together(5e5f, 14e6f, 20e6f, 1e-6f, 0, 7.2f / 6e6f));
    EXPECT_FALSE(together(50.0f, 100.0f, 500.0f, 1.0f, 0, 7.2f / 400.0f));
    EXPECT_FALSE(together(0.5f, 1.0f, 3.0f, 1.0f, 1, 4.8f / 2.0f));
    // The edge: half a letter between the visible letters; the blank that
    // pads a label shows nothing.
    const std::vector<std::string> texts = {"12", "34 "};
    // The positions are 0 and 1, so FAC is the distance itself. With labels centred on their
    // positions, "12" reaches 0.10 to the right and "34 " 0.15 to the left; half a letter, 0.05,
    // brings the edge to 0.30, between the two distances tried.
    const float W = 0.1f;
    EXPECT_FALSE(numbers_run_together({0.0f, 1.0f}, texts, 0.31f, W, widest, width, apart));
    EXPECT_TRUE(numbers_run_together({0.0f, 1.0f}, texts, 0.29f, W, widest, width, apart));
}

TEST(ProgramsOptions, Graph) {
    GraphOptions o;
    // Options and files may be mixed in any order. After "--" everything is a file name, which is
    // how "--c.dat" can be given.
    parse_graph_options({"a.dat", "--answers", "x.ans", "b.dat", "--", "--c.dat"}, o);
    EXPECT_FALSE(o.help);
    EXPECT_EQ(o.answers, "x.ans");
    EXPECT_EQ(o.files, (std::vector<std::string>{"a.dat", "b.dat", "--c.dat"}));
    parse_graph_options({"-a", "y.ans", "a.dat"}, o);
    EXPECT_EQ(o.answers, "y.ans");
    parse_graph_options({"--answers=z.ans", "a.dat"}, o);
    EXPECT_EQ(o.answers, "z.ans");
    EXPECT_FALSE(o.columns.chosen);
    parse_graph_options({"--columns", "3,1", "--xmult=1e-6", "--ymult", "2", "a.dat"}, o);
    EXPECT_TRUE(o.columns.chosen);
    EXPECT_EQ(o.columns.x, 3);
    EXPECT_EQ(o.columns.y, 1);
    EXPECT_EQ(o.xmult, 1e-6f);
    EXPECT_EQ(o.ymult, 2.0f);
    // A request for help needs no data file. The file from the call before is gone, so each parse
    // starts from fresh options and o can be used again.
    parse_graph_options({"--help"}, o);
    EXPECT_TRUE(o.help);
    EXPECT_TRUE(o.files.empty());
}

TEST(ProgramsOptions, Pattern) {
    PatternOptions o;
    parse_pattern_options({"a.dat"}, o);
    EXPECT_EQ(o.dialogue, PatternDialogue::Smoothed);
    EXPECT_FALSE(o.has_ref);
    // The word after --ref is its value even though "-3.5" begins like an option.
    parse_pattern_options({"--straight", "--ref", "-3.5", "a.dat", "b.dat"}, o);
    EXPECT_EQ(o.dialogue, PatternDialogue::Straight);
    EXPECT_TRUE(o.has_ref);
    EXPECT_EQ(o.ref, -3.5f);
    EXPECT_EQ(o.files.size(), 2u);
    // The straight dialogue chosen in the previous call is forgotten, otherwise --half would be
    // refused as conflicting with it.
    parse_pattern_options({"--half", "--ref=10", "-a", "p.ans", "a.dat"}, o);
    EXPECT_EQ(o.dialogue, PatternDialogue::Half);
    EXPECT_EQ(o.ref, 10.f);
    EXPECT_EQ(o.answers, "p.ans");
}

TEST(ProgramsOptions, BadCommandLines) {
    // The word after --answers is taken as its value, so {"--answers", "x.ans"} leaves no data
    // file. A missing value is reported with the option as typed, "-a", but a bad value with the
    // long name, so "-r" gives "--ref". The names of two conflicting options do not follow the
    // order of the command line.
    struct Case {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{}, "no data file given"},
        {{"--answers", "x.ans"}, "no data file given"},
        {{"a.dat", "--answers"}, "option --answers needs a value"},
        {{"--bogus", "a.dat"}, "unknown option --bogus"},
        {{"--ref", "loud", "a.dat"}, "--ref: 'loud' is not a number"},
        {{"--ref", "", "a.dat"}, "--ref: '' is not a number"},
        {{"--ref=inf", "a.dat"}, "--ref: 'inf' is not a number"},
        {{"-r", "1e39", "a.dat"}, "--ref: '1e39' is out of range (numbers from about 1e-38 to 3e38 in size)"},
        {{"--half", "--straight", "a.dat"}, "--half and --straight cannot be used together"},
        {{"--straight", "--smooth", "a.dat"}, "--smooth and --straight cannot be used together"},
        {{"--columns", "2", "a.dat"}, "--columns: '2' is not two column numbers X,Y from 1 on"},
        {{"-c", "0,1", "a.dat"}, "--columns: '0,1' is not two column numbers X,Y from 1 on"},
        {{"-c", "1,x", "a.dat"}, "--columns: '1,x' is not two column numbers X,Y from 1 on"},
        {{"-c", "1,2,3", "a.dat"}, "--columns: '1,2,3' is not two column numbers X,Y from 1 on"},
        {{"-a"}, "option -a needs a value"},
    };
    for (const Case& k : cases) {
        PatternOptions o;
        try {
            parse_pattern_options(k.args, o);
            // Reached only when the command line was accepted, which would otherwise pass
            // unnoticed.
            ADD_FAILURE() << k.message;
        } catch (const UsageError& e) {
            EXPECT_STREQ(e.what(), k.message);
        }
    }
    GraphOptions g;
    // The dialogue options belong to the pattern program, and the graph program refuses them.
    EXPECT_THROW(parse_graph_options({"--straight", "a.dat"}, g), UsageError);
    EXPECT_THROW(parse_graph_options({}, g), UsageError);
    // A multiplier must be a finite number above zero. Zero would put the abscissae all at one
    // value and a negative one would turn their order round, and check_graph_trace refuses both.
    for (const char* m : {"0", "-1e-6", "x", "inf"})
        EXPECT_THROW(parse_graph_options({"--xmult", m, "a.dat"}, g), UsageError) << m;
}
