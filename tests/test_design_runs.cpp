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
