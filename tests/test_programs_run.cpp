// velkor-graph and velkor-pattern end to end: the example files through the
// programs, plot files compared byte for byte and read by hp2xx; every bad
// input refused with a message naming the file and line, a status other
// than 0, and no plot file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/hp2xx_check.h"
#include "tests/test_util.h"
#include "tests/letter_size_check.h"

namespace {

const std::string DATA = std::string(VELKOR_TEST_DATA) + "/programs/";
const std::string EXAMPLES = std::string(VELKOR_EXAMPLES) + "/";
const std::string GRAPH = VELKOR_GRAPH_EXE;
const std::string PATTERN = VELKOR_PATTERN_EXE;

using velkor_test::exists;
using velkor_test::fresh_dir;
using velkor_test::quote;
using velkor_test::slurp;


using velkor_test::RunResult;

// Runs PROG with ARGS in DIR, standard input from STDIN_TEXT: the dialogue
// on its standard output, messages and notes on its standard error.
RunResult run(const std::string& dir, const std::string& prog, const std::vector<std::string>& args,
        const std::string& stdin_text = "") {
    std::ofstream(dir + "/stdin.txt", std::ios::binary) << stdin_text;
    std::string cmd = "cd " + quote(dir) + " && " + quote(prog);
    for (const std::string& a : args) cmd += " " + quote(a);
    return velkor_test::run_shell(cmd + " <stdin.txt", dir + "/out.txt", dir + "/err.txt");
}

// The plot file DIR/NAME equals the committed expected file byte for byte,
// and an outside reader takes every line of it.
void expect_plot(const std::string& dir, const std::string& name) {
    ASSERT_TRUE(exists(dir + "/" + name)) << name << " not written";
    EXPECT_TRUE(slurp(dir + "/" + name) == slurp(DATA + "expected/" + name))
        << name << " differs from tests/data/programs/expected/" << name;
    EXPECT_TRUE(velkor::HpglReadable(dir + "/" + name));
    EXPECT_TRUE(velkor::SizeBeforeFirstLabel(dir + "/" + name)) << name;
}

// No plot file at all in DIR.
void expect_no_plot(const std::string& dir) {
    const std::string cmd = "ls " + quote(dir) + " | grep -q '\\.plt$'";
    EXPECT_NE(std::system(cmd.c_str()), 0) << "a plot file was written in " << dir;
}

}  // namespace

TEST(ProgramsRun, GraphTwoTracesOnOnePage) {
    const std::string dir = fresh_dir();
    RunResult r = run(dir, GRAPH,
                {"--answers", EXAMPLES + "swr.ans", EXAMPLES + "swr-model.dat",
                 EXAMPLES + "swr-measured.dat"});
    EXPECT_EQ(r.status, 0) << r.console;
    expect_plot(dir, "swr.plt");
    // Answers from the file are echoed after their prompts.
    EXPECT_NE(r.console.find(" Enter Plot File Name swr.plt"), std::string::npos) << r.console;
    EXPECT_NE(r.console.find(" Plot on Same Page? y"), std::string::npos) << r.console;
    // "100,500,50" answers "start,stop,label increment": a list, no decimal comma.
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
}

TEST(ProgramsRun, GraphNewPageSameLayoutAtTheConsole) {
    // Typed answers; the second trace goes on a new page with the first
    // page's axes, into a second plot file.
    const std::string dir = fresh_dir();
    RunResult r = run(dir, GRAPH, {EXAMPLES + "swr-model.dat", EXAMPLES + "swr-measured.dat"},
                slurp(DATA + "graph-pages.txt"));
    EXPECT_EQ(r.status, 0) << r.console;
    expect_plot(dir, "page1.plt");
    expect_plot(dir, "page2.plt");
    EXPECT_EQ(r.console.find("swr.plt"), std::string::npos);
}

TEST(ProgramsRun, PatternsOverlaidOnOneChart) {
    const std::string dir = fresh_dir();
    RunResult r = run(dir, PATTERN,
                {"--answers", EXAMPLES + "pattern.ans", EXAMPLES + "eplane.dat",
                 EXAMPLES + "hplane.dat"});
    EXPECT_EQ(r.status, 0) << r.console;
    expect_plot(dir, "pattern.plt");
    EXPECT_NE(r.console.find(" Plot on same page? y"), std::string::npos) << r.console;
}

// --title and --key: each chart gets its title with the level of its
// outer circle, and each trace a key row in its own pen, the row count
// starting again on a new chart; without them the plot is as before.
TEST(ProgramsRun, PatternTitleAndKeyInTheTracePens) {
    const std::string dir = fresh_dir();
    RunResult r = run(dir, PATTERN,
                      {"--title", "E and H", "--key", "--answers", EXAMPLES + "pattern.ans",
                       EXAMPLES + "eplane.dat", EXAMPLES + "hplane.dat"});
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string plot = slurp(dir + "/pattern.plt");
    EXPECT_TRUE(velkor::HpglReadable(dir + "/pattern.plt"));
    const size_t title = plot.find("LBE and H - 0 dB = ");
    EXPECT_NE(title, std::string::npos);
    // Each name after its own trace's pen select, none after pen 1.
    for (const char* pen_and_name : {"SP2;", "SP4;"}) {  // the answers' pens
        const std::string name = std::string(pen_and_name) == "SP2;" ? "LBeplane.dat" : "LBhplane.dat";
        const size_t at = plot.find(name);
        ASSERT_NE(at, std::string::npos) << name;
        EXPECT_EQ(plot.rfind("SP", at), plot.rfind(pen_and_name, at)) << name;
    }
    // Two charts: a title on each, each key beginning at its first row.
    const std::string two = fresh_dir("-two");
    r = run(two, PATTERN,
            {"--straight", "--key", "-a", DATA + "straight.ans", EXAMPLES + "eplane.dat",
             EXAMPLES + "hplane.dat"});
    ASSERT_EQ(r.status, 0) << r.console;
    for (const char* f : {"/straight1.plt", "/straight2.plt"}) {
        const std::string p = slurp(two + f);
        EXPECT_NE(p.find("LB0 dB = "), std::string::npos) << f;
        EXPECT_NE(p.find("LB-3 dB"), std::string::npos) << f;
    }
    EXPECT_EQ(slurp(two + "/straight1.plt").find("hplane"), std::string::npos);
    EXPECT_NE(slurp(two + "/straight2.plt").find("LBhplane.dat"), std::string::npos);
    // The first trace row of each chart stands at the same place.
    auto row_of = [](const std::string& p, const std::string& name) {
        const size_t at = p.find(name);
        const size_t pa = p.rfind("PA", at);
        return p.substr(pa, p.find(';', pa) - pa);
    };
    EXPECT_EQ(row_of(slurp(two + "/straight1.plt"), "LBeplane.dat"),
              row_of(slurp(two + "/straight2.plt"), "LBhplane.dat"));
}

TEST(ProgramsRun, PatternStraightAndHalfCharts) {
    // The straight-segment dialogue, a new chart for the second pattern;
    // then the half chart with a reference level from the command line.
    const std::string dir = fresh_dir();
    RunResult r = run(dir, PATTERN,
                {"--straight", "-a", DATA + "straight.ans", EXAMPLES + "eplane.dat",
                 EXAMPLES + "hplane.dat"});
    EXPECT_EQ(r.status, 0) << r.console;
    expect_plot(dir, "straight1.plt");
    expect_plot(dir, "straight2.plt");
    r = run(dir, PATTERN,
            {"--half", "--ref", "10", "--answers", DATA + "half.ans", DATA + "front.dat"});
    EXPECT_EQ(r.status, 0) << r.console;
    expect_plot(dir, "half.plt");
}

TEST(ProgramsRun, HelpSaysWhatTheProgramsDo) {
    const std::string dir = fresh_dir();
    RunResult g = run(dir, GRAPH, {"--help"});
    EXPECT_EQ(g.status, 0);
    EXPECT_EQ(g.out.rfind("Usage: velkor-graph [--answers FILE] [--columns X,Y]", 0), 0u)
        << g.out;
    for (const char* what : {"increase", "32768", "'#'", "semicolons", "decimal", "--columns",
                             "Touchstone", "VSWR", "--xmult", "exit status"})
        EXPECT_NE(g.out.find(what), std::string::npos) << what;
    RunResult p = run(dir, PATTERN, {"-h"});
    EXPECT_EQ(p.status, 0);
    for (const char* what : {"--straight", "--half", "--ref", "--answers", "--columns",
                             "equally spaced", "(not with --straight)", "-90 to 90",
                             "largest level of the file that began the chart", "thinned"})
        EXPECT_NE(p.out.find(what), std::string::npos) << what;
    // Every line fits a terminal of 80 columns.
    for (const std::string& text : {g.out, p.out}) {
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
    }
    expect_no_plot(dir);
}

TEST(ProgramsRun, BadDataFilesAreRefusedBeforeAnyPlot) {
    const std::string dir = fresh_dir();
    // More points than a trace holds: one past the graph library's storage.
    {
        std::ofstream g(dir + "/many.dat");
        for (int i = 0; i <= 32768; ++i) g << i << ' ' << (i % 7) << '\n';
    }
    struct Case {
        std::string prog;
        std::vector<std::string> files;
        std::string message;
    } cases[] = {
        {GRAPH, {DATA + "good.dat", "missing.dat"},
         "missing.dat: cannot open the data file: No such file or directory\n"},
        {GRAPH, {DATA + "badnumber.dat"}, "" + DATA + "badnumber.dat line 4: '1.2.3' "
                                          "is not a number\n"},
        {GRAPH, {DATA + "good.dat", DATA + "falling.dat"},
         "" + DATA + "falling.dat line 5: abscissa does not increase\n"},
        {GRAPH, {"many.dat"},
         "many.dat line 32769: more than 32768 points, the most a trace can hold\n"},
        {PATTERN, {DATA + "front.dat", DATA + "uneven.dat"},
         "" + DATA + "uneven.dat line 6: angles are not equally spaced\n"},
        {PATTERN, {DATA + "badnumber.dat"}, "" + DATA + "badnumber.dat line 4: '1.2.3' "
                                            "is not a number\n"},
        {PATTERN, {DATA + "front.dat", "."},
         ".: cannot read the data file: Is a directory\n"},
        {GRAPH, {"/dev/zero"},
         "/dev/zero line 1: line longer than 1048576 characters: not a file of lines\n"},
        {GRAPH, {DATA + "files/stray-text.dat"},
         "" + DATA + "files/stray-text.dat line 4: 'Marker' is not a number\n"},
        {GRAPH, {DATA + "files/decimal-comma.csv"},
         "" + DATA + "files/decimal-comma.csv line 2: decimal comma in '1,5': write "
                            "numbers with a decimal point\n"},
    };
    for (const Case& k : cases) {
        std::vector<std::string> args = {"--answers", EXAMPLES + "pattern.ans"};
        if (k.prog == GRAPH) args[1] = EXAMPLES + "swr.ans";
        args.insert(args.end(), k.files.begin(), k.files.end());
        RunResult r = run(dir, k.prog, args);
        EXPECT_EQ(r.status, 1) << k.message;
        // The message alone on the standard error, after the program's name.
        const std::string name = k.prog == GRAPH ? "velkor-graph: " : "velkor-pattern: ";
        EXPECT_EQ(r.err, name + k.message);
        EXPECT_EQ(r.out, "");
    }
    expect_no_plot(dir);
}

// A stream of short valid lines that never ends (a pipe, a FIFO an
// instrument feeds) is refused at the first row past the program's limit,
// long before the memory runs out.
TEST(ProgramsRun, EndlessStreamStopsAtTheLimit) {
    const std::string dir = fresh_dir();
    struct Case {
        std::string prog, answers, message;
    } cases[] = {
        {GRAPH, "swr.ans", "/dev/stdin line 32769: more than 32768 points, the most a trace can hold"},
        {PATTERN, "pattern.ans",
         "/dev/stdin line 1048577: more than 1048576 levels, the most a pattern can hold"},
    };
    for (const Case& k : cases) {
        // Bounded in time: a reader that kept the stream whole would run
        // until the timeout (or the memory) ends it.
        const std::string cmd = "cd " + quote(dir) + " && yes '1 2' | timeout 60 " +
                                quote(k.prog) + " --answers " + quote(EXAMPLES + k.answers) +
                                " /dev/stdin >out.txt 2>err.txt";
        const int rc = std::system(("bash -c " + quote(cmd)).c_str());
        EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, 1) << k.prog;
        const std::string name = k.prog == GRAPH ? "velkor-graph: " : "velkor-pattern: ";
        EXPECT_EQ(slurp(dir + "/err.txt"), name + k.message + "\n");
        EXPECT_EQ(slurp(dir + "/out.txt"), "");
    }
    expect_no_plot(dir);
}

TEST(ProgramsRun, StraightTraceTakesAnyNumberOfLevels) {
    // The smoothed trace's limit does not bind the straight one.
    const std::string dir = fresh_dir();
    {
        std::ofstream p(dir + "/fine.dat");
        for (int i = 0; i < 1440 * 2; ++i) p << i * 0.125 << " -3\n";
    }
    RunResult r = run(dir, PATTERN, {"--straight", "fine.dat"}, "fine.plt\n1\n1\n");
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_TRUE(exists(dir + "/fine.plt"));
}

TEST(ProgramsRun, BadCommandLinesAndAnswers) {
    const std::string dir = fresh_dir();
    RunResult r = run(dir, GRAPH, {});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "velkor-graph: no data file given\n"
              "Try 'velkor-graph --help' for more information.\n");
    r = run(dir, PATTERN, {"--ref", "high", DATA + "front.dat"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("velkor-pattern: --ref: 'high' is not a number\n", 0),
              0u);
    r = run(dir, PATTERN, {"--answers", "nothere.ans", DATA + "front.dat"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("velkor-pattern: cannot open the answer file 'nothere.ans'\n"),
              std::string::npos)
        << r.console;
    // Answers that run out end the program with the read error and a status
    // of 1; what was drawn so far stays in the plot file.
    r = run(dir, PATTERN, {DATA + "front.dat"}, "short.plt\n1\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("velkor-pattern: end of input reading console"), std::string::npos)
        << r.console;
    r = run(dir, GRAPH, {DATA + "good.dat"}, "0,10,1\nten\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("velkor-graph: input syntax error"), std::string::npos) << r.console;
}

TEST(ProgramsRun, InstrumentFilesArePlotted) {
    // A Touchstone file and an analyser's CSV on one page: the console says
    // what was read and skipped before the first question.
    const std::string dir = fresh_dir();
    const std::string answers =
        "100,200,20\n1,4,.5\ntouch.plt\nFrequency (MHz)\nVSWR\nn\nn\n4,1\n2\nn\ny\n0,2\n3\n";
    RunResult r = run(dir, GRAPH,
                      {"--columns", "1,2", DATA + "files/db-mhz.s1p", DATA + "files/sheet.csv"},
                      answers);
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(r.err.rfind("NOTE: " + DATA +
                                  "files/db-mhz.s1p: Touchstone S11 (DB, MHz, 50 ohms): VSWR "
                                  "against frequency in MHz\nNOTE: " +
                                  DATA + "files/sheet.csv: the header line (line 1) skipped\n",
                              0),
              0u)
        << r.console;
    EXPECT_TRUE(velkor::HpglReadable(dir + "/touch.plt"));
}

TEST(ProgramsRun, AxisNumbersThatRunTogetherAreTold) {
    // An axis in Hz with eight-digit numbers 0.62 inch apart; the same page
    // with the multiplier the note names is told nothing.
    const std::string dir = fresh_dir();
    {
        std::ofstream f(dir + "/hz.csv");
        f << "Frequency (Hz);SWR\n14000000;1.5\n17000000;1.2\n20000000;1.6\n";
    }
    RunResult r = run(dir, GRAPH, {"hz.csv"},
                      "14000000,20000000,500000\n1,2,.5\nhz.plt\nF\nS\nn\nn\n4,1\n2\nn\n");
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_NE(r.err.find("NOTE: the X-axis numbers run together: \"13999999\" is 0.91 inch "
                             "wide, the numbers 0.62 inch apart. Run again with --xmult 1e-06 "
                             "and give the X axis in the multiplied unit.\n"),
              std::string::npos)
        << r.console;
    EXPECT_EQ(r.console.find("Y-axis"), std::string::npos) << r.console;
    r = run(dir, GRAPH, {"--xmult", "1e-06", "hz.csv"},
            "14,20,.5\n1,2,.5\nmhz.plt\nF\nS\nn\nn\n4,1\n2\nn\n");
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(r.console.find("run together"), std::string::npos) << r.console;
    EXPECT_TRUE(velkor::HpglReadable(dir + "/mhz.plt"));
    // A spacing far too small for the axis (the numbers 0.01 inch apart)
    // is still told the one that fits.
    r = run(dir, GRAPH, {"--xmult", "1e-06", "hz.csv"},
            "14,20,1\n1,2,.001\ntiny.plt\nF\nS\nn\nn\n4,1\n2\nn\n");
    EXPECT_NE(r.err.find("NOTE: the Y-axis numbers run together: \"1.0010\" is 0.68 inch "
                             "wide, the numbers 0.01 inch apart. Answer a label increment of 0.2 "
                             "or more.\n"),
              std::string::npos)
        << r.console;
    // A zero spacing piles the numbers on one spot: the library's own limit
    // says so, and no multiplier is offered.
    r = run(dir, GRAPH, {"--xmult", "1e-06", "hz.csv"},
            "14,20,0\n1,2,.5\nzero.plt\nF\nS\nn\nn\n4,1\n2\nn\n");
    EXPECT_NE(r.console.find("Number of X-axis labels exceeds 100"), std::string::npos);
    EXPECT_EQ(r.console.find("run together"), std::string::npos) << r.console;
}

TEST(ProgramsRun, EachChartTakesItsOwnReference) {
    // Two files 13 dB apart.  On a new chart the second is drawn as it is
    // alone; overlaid on the first chart its levels above the first's peak
    // are cut to the outer circle, and the console counts them.
    const std::string dir = fresh_dir();
    {
        std::ofstream low(dir + "/low.dat"), high(dir + "/high.dat");
        for (int a = 0; a < 360; a += 5) {
            const double c = std::cos(a * 3.14159265 / 180.0);
            low << a << ' ' << -9 + 6 * c << '\n';
            high << a << ' ' << 4 + 6 * c << '\n';
        }
    }
    RunResult r = run(dir, PATTERN, {"low.dat", "high.dat"}, "c1.plt\n1\n1\nn\nc2.plt\n1\n1\n");
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(r.console.find("NOTE"), std::string::npos) << r.console;
    r = run(dir, PATTERN, {"high.dat"}, "alone.plt\n1\n1\n");
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_TRUE(slurp(dir + "/c2.plt") == slurp(dir + "/alone.plt"));

    r = run(dir, PATTERN, {"low.dat", "high.dat"}, "over.plt\n1\n1\ny\n1 2\n");
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_NE(r.err.find("NOTE: high.dat: 72 levels above the chart's reference of -3 dB "
                             "are drawn on the outer circle\n"),
              std::string::npos)
        << r.console;
    r = run(dir, PATTERN, {"--ref", "9.99", "high.dat"}, "one.plt\n1\n1\n");
    EXPECT_NE(r.err.find("NOTE: high.dat: 1 level above the chart's reference of 9.99 dB is "
                             "drawn on the outer circle\n"),
              std::string::npos)
        << r.console;
    // Every point of the plot lies within the outer circle (3.75 inch about
    // (5.1, 4.0)), with a unit's play.
    std::istringstream lines(slurp(dir + "/over.plt"));
    std::string l;
    int points = 0;
    while (std::getline(lines, l)) {
        if (l.compare(0, 5, "PD;PA") != 0) continue;
        const double x = std::stoi(l.substr(5, 6)) / 1016.0 - 5.1;
        const double y = std::stoi(l.substr(12, 6)) / 1016.0 - 4.0;
        EXPECT_LE(std::sqrt(x * x + y * y), 3.75 + 0.01) << l;
        ++points;
    }
    EXPECT_GT(points, 1000);
    // --ref holds for every chart: the second chart cuts the high file too.
    r = run(dir, PATTERN, {"--ref", "0", "low.dat", "high.dat"}, "r1.plt\n1\n1\nn\nr2.plt\n1\n1\n");
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_NE(r.err.find("NOTE: high.dat: 53 levels above the chart's reference of 0 dB"),
              std::string::npos)
        << r.console;
}

TEST(ProgramsRun, HalfChartDrawsTheFrontOnly) {
    // Data over the full circle on a half chart: the rear is left out, and
    // the chart equals that of the front half alone.
    const std::string dir = fresh_dir();
    {
        std::ofstream full(dir + "/full.dat"), front(dir + "/front.dat");
        for (int a = 0; a < 360; a += 5) full << a << ' ' << -(a % 50) / 5.0 << '\n';
        for (int a = -90; a <= 90; a += 5) front << a << ' ' << -(((a + 360) % 360) % 50) / 5.0 << '\n';
    }
    RunResult r = run(dir, PATTERN, {"--half", "full.dat"}, "full.plt\n1 0\n1\n");
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(r.err.rfind("NOTE: full.dat: 35 of 72 levels lie outside -90 to 90 degrees "
                              "and are left out of the half chart\n",
                              0),
              0u)
        << r.console;
    r = run(dir, PATTERN, {"--half", "front.dat"}, "front.plt\n1 0\n1\n");
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_TRUE(slurp(dir + "/full.plt") == slurp(dir + "/front.plt"));
    r = run(dir, PATTERN, {"--half", "--straight", "full.dat"});
    EXPECT_EQ(r.status, 2);
}

TEST(ProgramsRun, LongSmoothedPatternIsThinned) {
    const std::string dir = fresh_dir();
    {
        std::ofstream p(dir + "/fine.dat");
        for (int i = 0; i < 3600; ++i) p << i / 10 << '.' << i % 10 << " -3\n";
    }
    RunResult r = run(dir, PATTERN, {"fine.dat"}, "fine.plt\n1\n1\n");
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(r.err.rfind("NOTE: fine.dat: 3600 levels, more than the 1442 a smoothed "
                              "trace holds: one level in 3 is drawn, 1200 in all\n",
                              0),
              0u)
        << r.console;
    // The note is talk: the dialogue on the standard output carries none.
    EXPECT_EQ(r.out.find("NOTE"), std::string::npos) << r.out;
    EXPECT_TRUE(velkor::HpglReadable(dir + "/fine.plt"));
}

TEST(ProgramsRun, PlotFileNamedLikeAnInputIsRefused) {
    // The plot file answered is the data file, or the answer file: the run
    // fails and the input stays as it was.
    const std::string dir = fresh_dir();
    std::ofstream(dir + "/d.dat") << "0 1\n1 2\n2 3\n";
    std::ofstream(dir + "/p.dat") << "-90 0\n0 -1\n90 0\n";
    RunResult r = run(dir, GRAPH, {"d.dat"}, "0,2,1\n0,3,1\nd.dat\nX\nY\nn\nn\n4,1\n2\nn\n");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.console.find("'d.dat'"), std::string::npos) << r.console;
    EXPECT_EQ(slurp(dir + "/d.dat"), "0 1\n1 2\n2 3\n");
    std::ofstream(dir + "/a.ans") << "a.ans\n1\n1\n";
    r = run(dir, PATTERN, {"--answers", "a.ans", "p.dat"});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.console.find("'a.ans'"), std::string::npos) << r.console;
    EXPECT_EQ(slurp(dir + "/a.ans"), "a.ans\n1\n1\n");
    EXPECT_EQ(slurp(dir + "/p.dat"), "-90 0\n0 -1\n90 0\n");
}

// A graph with no title and an unlabelled trace letters only its axis
// numbers: they too come after the size line, not at the reader's default.
TEST(ProgramsRun, EveryPlotFileSetsItsLetterSizeFirst) {
    const std::string dir = fresh_dir();
    std::ofstream(dir + "/s.dat") << "1 1\n2 4\n";
    std::ofstream(dir + "/a") << "0,10,1\n0,10,1\nout.plt\nX\nY\nn\nn\n4,1\n2\nn\n";
    RunResult r = run(dir, GRAPH, {"--answers", "a", "s.dat"});
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_TRUE(velkor::SizeBeforeFirstLabel(dir + "/out.plt"));
    EXPECT_TRUE(velkor::HpglReadable(dir + "/out.plt"));
}

// A plotter increment of 1e-7 inch on the half chart: a file of the size
// a step of one plot unit gives, written at once (under limits of time and
// file size, so that a return of the fault fails instead of filling the
// disk).
TEST(ProgramsRun, PatternTinyIncrementEndsWithABoundedFile) {
    const std::string dir = fresh_dir();
    {
        std::ofstream data(dir + "/p.dat");
        for (int a = 0; a <= 355; a += 5) data << a << " -3\n";
    }
    std::ofstream(dir + "/h") << "p.plt\n2 1e-7\n2\n";
    RunResult r = run(dir, "sh", {"-c", "ulimit -f 16384 && exec timeout -s KILL 60 \"$@\"", "sh",
                                  PATTERN, "--half", "--answers", "h", "p.dat"});
    EXPECT_EQ(r.status, 0) << r.console;
    const std::string plot = slurp(dir + "/p.plt");
    EXPECT_GT(plot.size(), 10000u);
    EXPECT_LT(plot.size(), 2u << 20);
    EXPECT_TRUE(velkor::SizeBeforeFirstLabel(dir + "/p.plt"));
}
