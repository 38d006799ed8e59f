// Whole runs of the velkor program: console input and answer file in, the
// console output, the report "velkor.out" and the exit status compared in
// full with the expected files of each case under data/design.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/test_util.h"

namespace {

const std::string kData = std::string(VELKOR_TEST_DATA) + "/design/";

using velkor_test::exists;
using velkor_test::slurp;

struct RunResult {
    int status;
    std::string out;     // the console output
    bool report;         // whether velkor.out was written
    std::string rep;     // its contents
};

// Runs the program in a fresh folder of its own, holding the case's answer
// file; PREPARE is a shell command run there first.
RunResult run_case(const std::string& name, const std::string& prepare = "") {
    const std::string dir = "run_" + name;
    const std::string src = kData + name;
    std::string cmd = "rm -rf '" + dir + "' && mkdir '" + dir + "'";
    if (exists(src + "/answers.txt")) cmd += " && cp '" + src + "/answers.txt' '" + dir + "/'";
    if (!prepare.empty()) cmd += " && (cd '" + dir + "' && " + prepare + ")";
    cmd += " && cd '" + dir + "' && '" VELKOR_PROGRAM "' < '" + src +
           "/stdin.txt' > stdout.txt 2> stderr.txt";
    const int rc = std::system(cmd.c_str());
    RunResult r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = slurp(dir + "/stdout.txt");
    r.report = exists(dir + "/velkor.out");
    r.rep = r.report ? slurp(dir + "/velkor.out") : "";
    return r;
}

// EXPECTED names the case whose expected files apply, when not NAME's own.
void expect_case(const std::string& name, const std::string& prepare = "",
                 const std::string& expected = "") {
    SCOPED_TRACE(name);
    const std::string src = kData + (expected.empty() ? name : expected);
    const RunResult r = run_case(name, prepare);
    EXPECT_EQ(r.status, std::atoi(slurp(src + "/expected.status").c_str()));
    EXPECT_EQ(r.out, slurp(src + "/expected.stdout"));
    ASSERT_EQ(r.report, exists(src + "/expected.velkor.out"));
    if (r.report) {
        EXPECT_EQ(r.rep, slurp(src + "/expected.velkor.out"));
    }
}

}  // namespace

// The worked 100 to 200 MHz designs: task 2 again, tasks 3 to 6.
TEST(Runs, WorkedDesigns) { expect_case("worked_100_200"); }

// Every task, the echo exceptions, slashes, task numbers outside 0 to 6,
// a second band with its second report header.
TEST(Runs, TourOfEveryTask) { expect_case("tour"); }

// The annotated tour in examples/ answers like the plain one: every note
// stands where the reading rules discard it.
TEST(Runs, AnnotatedExampleTour) {
    expect_case("example_tour",
                "cp '" VELKOR_TEST_DATA "/../../examples/tour.answers' tour.answers", "tour");
}

// The answers end before the last question: the end-of-file message, a
// status that is not 0, and the report holding every line written.
TEST(Runs, ErrorEndings) {
    expect_case("early_eof");
    expect_case("eof_before_report");  // no report was opened: none is left
    expect_case("syntax_answer_file");
    expect_case("syntax_console");
    expect_case("missing_answer_file");
}

// A unit code outside the table: named " ???", every length undefined.
TEST(Runs, UnknownUnit) { expect_case("unknown_unit"); }

TEST(Runs, ReportThatCannotBeCreated) {
    // A folder of the report's name stands in the way.
    const RunResult r = run_case("worked_100_200", "mkdir velkor.out");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.out.find("ERROR: cannot create the report file 'velkor.out'"), std::string::npos);
}

// A second VELKOR in the same process starts where a fresh process starts
// once reset_all has run: the answers a slash leaves (the band, the unit,
// the values of tasks 3 to 6) are zero again, not the first run's.
using SecondRun = velkor_test::ConsoleTest;

TEST_F(SecondRun, AfterResetIsAFreshRun) {
    // Every value the second runs leave with a slash is given here.
    const std::string first =
        "n\n150 300\n3\n0.9\n1\n0.04\nn\n12\n3\n0.5 50\n4\n0.5 70\n5\n150 300 50\n"
        "6\n90\n10 12 1\n0\n";
    const struct Case {
        const char* name;
        const char* second;
    } cases[] = {
        {"band", "n\n/\n/\n0.9\n1\n0.04\nn\n12\n0\n"},
        {"tasks", "n\n100 200\n4\n0.9\n1\n0.04\nn\n12\n3\n/\n4\n/\n5\n/\n6\n/\n/\n0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string fresh = std::string("fresh_") + c.name;
        std::ofstream(fresh + ".in") << c.second;
        ASSERT_EQ(std::system(("rm -rf " + fresh + " && mkdir " + fresh + " && cd " + fresh +
                               " && '" VELKOR_PROGRAM "' < ../" + fresh + ".in > stdout.txt")
                                  .c_str()),
                  0);

        velkor::reset_all();
        velkor::bind_console(con_in, con_out);
        console_input(first);
        velkor::VELKOR();
        shown();
        velkor::reset_all();
        const std::string first_report = slurp("velkor.out");
        velkor::bind_console(con_in, con_out);
        console_input(c.second);
        velkor::VELKOR();
        velkor::close_report();
        EXPECT_EQ(shown(), slurp(fresh + "/stdout.txt"));
        EXPECT_EQ(slurp("velkor.out"), slurp(fresh + "/velkor.out"));
        EXPECT_NE(first_report.find("150.00    300.00"), std::string::npos);  // it ran
    }
}
