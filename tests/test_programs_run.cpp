// velkor-graph and velkor-pattern end to end: the example files through the
// programs, plot files compared byte for byte and read by hp2xx; every bad
// input refused with a message naming the file and line, a status other
// than 0, and no plot file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/hp2xx_check.h"
#include "tests/letter_size_check.h"

namespace {

const std::string DATA = std::string(VELKOR_TEST_DATA) + "/programs/";
const std::string EXAMPLES = std::string(VELKOR_EXAMPLES) + "/";
const std::string GRAPH = VELKOR_GRAPH_EXE;
const std::string PATTERN = VELKOR_PATTERN_EXE;

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string quote(const std::string& s) { return "'" + s + "'"; }

// A folder of the test's own, emptied: the cases run side by side.
std::string fresh_dir() {
    const std::string name =
        ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::system(("rm -rf " + quote(name) + " && mkdir " + quote(name)).c_str());
    return name;
}

struct RunResult {
    int status;           // exit status, -1 when not a normal exit
    std::string console;  // everything written to standard output and error
};

// Runs PROG with ARGS in DIR, standard input from STDIN_TEXT.
RunResult run(const std::string& dir, const std::string& prog, const std::vector<std::string>& args,
        const std::string& stdin_text = "") {
    std::ofstream(dir + "/stdin.txt", std::ios::binary) << stdin_text;
    std::string cmd = "cd " + quote(dir) + " && " + quote(prog);
    for (const std::string& a : args) cmd += " " + quote(a);
    cmd += " <stdin.txt >console.txt 2>&1";
    const int rc = std::system(cmd.c_str());
    RunResult r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.console = slurp(dir + "/console.txt");
    return r;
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
    EXPECT_EQ(g.console.rfind("Usage: velkor-graph [--answers FILE] DATAFILE...\n", 0), 0u)
        << g.console;
    for (const char* what : {"increase", "32768", "'#'", "exit status"})
        EXPECT_NE(g.console.find(what), std::string::npos) << what;
    RunResult p = run(dir, PATTERN, {"-h"});
    EXPECT_EQ(p.status, 0);
    for (const char* what : {"--straight", "--half", "--ref", "--answers", "equally spaced",
                             "largest level of the first file"})
        EXPECT_NE(p.console.find(what), std::string::npos) << what;
    expect_no_plot(dir);
}

TEST(ProgramsRun, BadDataFilesAreRefusedBeforeAnyPlot) {
    const std::string dir = fresh_dir();
    // More points than a trace holds: one past the graph library's storage,
    // one past the smoothed trace's.
    {
        std::ofstream g(dir + "/many.dat");
        for (int i = 0; i <= 32768; ++i) g << i << ' ' << (i % 7) << '\n';
        std::ofstream p(dir + "/fine.dat");
        for (int i = 0; i <= 1442; ++i) p << i * 0.25 << " -3\n";
    }
    struct Case {
        std::string prog;
        std::vector<std::string> files;
        std::string message;
    } cases[] = {
        {GRAPH, {DATA + "good.dat", "missing.dat"},
         "ERROR: missing.dat: cannot open the data file\n"},
        {GRAPH, {DATA + "badnumber.dat"}, "ERROR: " + DATA + "badnumber.dat line 4: '1.2.3' "
                                          "is not a number\n"},
        {GRAPH, {DATA + "good.dat", DATA + "falling.dat"},
         "ERROR: " + DATA + "falling.dat line 5: abscissa does not increase\n"},
        {GRAPH, {"many.dat"},
         "ERROR: many.dat line 32769: more than 32768 points, the most a trace can hold\n"},
        {PATTERN, {DATA + "front.dat", DATA + "uneven.dat"},
         "ERROR: " + DATA + "uneven.dat line 6: angles are not equally spaced\n"},
        {PATTERN, {DATA + "badnumber.dat"}, "ERROR: " + DATA + "badnumber.dat line 4: '1.2.3' "
                                            "is not a number\n"},
        {PATTERN, {"fine.dat"},
         "ERROR: fine.dat line 1443: more than 1442 levels, the most this chart's trace "
         "can hold\n"},
        {PATTERN, {DATA + "front.dat", "."}, "ERROR: .: cannot read the data file\n"},
    };
    for (const Case& k : cases) {
        std::vector<std::string> args = {"--answers", EXAMPLES + "pattern.ans"};
        if (k.prog == GRAPH) args[1] = EXAMPLES + "swr.ans";
        args.insert(args.end(), k.files.begin(), k.files.end());
        RunResult r = run(dir, k.prog, args);
        EXPECT_EQ(r.status, 1) << k.message;
        EXPECT_EQ(r.console, k.message);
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
    EXPECT_EQ(r.console,
              "velkor-graph: no data file given\n"
              "Try 'velkor-graph --help' for more information.\n");
    r = run(dir, PATTERN, {"--ref", "high", DATA + "front.dat"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.console.rfind("velkor-pattern: reference level 'high' is not a number\n", 0),
              0u);
    r = run(dir, PATTERN, {"--answers", "nothere.ans", DATA + "front.dat"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.console.find("ERROR: cannot open the answer file 'nothere.ans'\n"),
              std::string::npos)
        << r.console;
    // Answers that run out end the program with the read error and a status
    // of 1; what was drawn so far stays in the plot file.
    r = run(dir, PATTERN, {DATA + "front.dat"}, "short.plt\n1\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.console.find("ERROR: end of input reading console"), std::string::npos)
        << r.console;
    r = run(dir, GRAPH, {DATA + "good.dat"}, "0,10,1\nten\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.console.find("ERROR: input syntax error"), std::string::npos) << r.console;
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
