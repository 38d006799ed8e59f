// Whole runs of the velkor program: console input and answer file in, the
// console output, the report "velkor.out" and the exit status compared in
// full with the expected files of each case under data/design; its command
// line, and input that is not a file of lines.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/test_util.h"

namespace {

const std::string kData = std::string(VELKOR_TEST_DATA) + "/design/";

using velkor_test::exists;
using velkor_test::slurp;
using velkor_test::spit;

using velkor_test::RunResult;

// A whole run and the files it left: the console on its standard output.
struct CaseResult : RunResult {
    bool report;         // whether velkor.out was written
    std::string rep;     // its contents
    bool answers;        // whether velkor.ans was written
    std::string ans;     // its contents
};

// Runs the program in a fresh folder of its own, holding the case's answer
// file; PREPARE is a shell command run there first.
CaseResult run_case(const std::string& name, const std::string& prepare = "") {
    const std::string dir = "run_" + name;
    const std::string src = kData + name;
    std::string cmd = "rm -rf '" + dir + "' && mkdir '" + dir + "'";
    if (exists(src + "/answers.txt")) cmd += " && cp '" + src + "/answers.txt' '" + dir + "/'";
    if (!prepare.empty()) cmd += " && (cd '" + dir + "' && " + prepare + ")";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    CaseResult r;
    static_cast<RunResult&>(r) =
        velkor_test::run_shell("cd '" + dir + "' && '" VELKOR_PROGRAM "' < '" + src + "/stdin.txt'",
                               dir + "/stdout.txt", dir + "/stderr.txt");
    r.report = exists(dir + "/velkor.out");
    r.rep = r.report ? slurp(dir + "/velkor.out") : "";
    r.answers = exists(dir + "/velkor.ans");
    r.ans = r.answers ? slurp(dir + "/velkor.ans") : "";
    return r;
}

// EXPECTED names the case whose expected files apply, when not NAME's own.
void expect_case(const std::string& name, const std::string& prepare = "",
                 const std::string& expected = "") {
    SCOPED_TRACE(name);
    const std::string src = kData + (expected.empty() ? name : expected);
    const CaseResult r = run_case(name, prepare);
    EXPECT_EQ(r.status, std::atoi(slurp(src + "/expected.status").c_str()));
    EXPECT_EQ(r.out, slurp(src + "/expected.stdout"));
    // The standard error holds the messages and warnings alone, and nothing
    // else in a run that ends well.  A case's own names its answer file.
    const std::string own = kData + name + "/expected.stderr";
    EXPECT_EQ(r.err, slurp(exists(own) ? own : src + "/expected.stderr"));
    ASSERT_EQ(r.report, exists(src + "/expected.velkor.out"));
    if (r.report) {
        EXPECT_EQ(r.rep, slurp(src + "/expected.velkor.out"));
    }
    ASSERT_EQ(r.answers, exists(src + "/expected.velkor.ans"));
    if (r.answers) {
        EXPECT_EQ(r.ans, slurp(src + "/expected.velkor.ans"));
    }
}

// Runs COMMAND (with "velkor" standing for the program) in the folder DIR,
// made afresh after PREPARE has run in it: the console on its standard
// output.
RunResult run(const std::string& dir, const std::string& prepare, const std::string& command) {
    std::string cmd = "rm -rf '" + dir + "' && mkdir '" + dir + "'";
    if (!prepare.empty()) cmd += " && cd '" + dir + "' && " + prepare;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return velkor_test::run_shell("cd '" + dir + "' && velkor() { '" VELKOR_PROGRAM
                                  "' \"$@\"; } && { " + command + "; }",
                                  dir + "/stdout.txt", dir + "/stderr.txt");
}

// The first line of TEXT, without its line end.
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }


const char* const kWorked = "100 200\\n4\\n0.9\\n1\\n0.04\\nn\\n12\\n0\\n";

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
    const CaseResult r = run_case("worked_100_200", "mkdir velkor.out");
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(first_line(r.err),
              "velkor: cannot create the report file 'velkor.out': Is a directory");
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

// /dev/zero and a folder as the answers, the report named like the answer
// file: a bounded message naming the input, no report that empties it.
TEST(Cli, InputThatIsNotAFileOfLines) {
    struct Case {
        const char* prepare;
        const char* command;
        const char* last;  // the message's first line
    } cases[] = {
        {"", "velkor < /dev/zero",
         "velkor: a line longer than 1048576 characters reading console line 1"},
        {"", "printf 'y\\n/dev/zero\\n' | velkor",
         "velkor: a line longer than 1048576 characters reading answer file /dev/zero line 1"},
        {"mkdir d", "printf 'y\\nd\\n' | velkor", "velkor: cannot read answer file d line 1: Is a directory"},
        {"mkdir d", "velkor < d", "velkor: cannot read console line 1: Is a directory"},
    };
    for (const Case& c : cases) {
        const RunResult r = run("not_lines", c.prepare, c.command);
        EXPECT_EQ(r.status, 1) << c.command;
        EXPECT_EQ(first_line(r.err), c.last) << c.command;
    }

    const std::string answers = std::string("printf '") + kWorked + "' > velkor.out";
    const RunResult r = run("answers_as_report", answers, "printf 'y\\nvelkor.out\\n' | velkor");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(first_line(r.err),
              "velkor: refusing to write 'velkor.out': it is 'velkor.out', which this run reads");
    EXPECT_EQ(slurp("answers_as_report/velkor.out"), "100 200\n4\n0.9\n1\n0.04\nn\n12\n0\n");
}

// "velkor ANSWERS" is "y" and ANSWERS typed at the first two questions: the
// same console and the same report, byte for byte; --report only renames
// the report.
TEST(Cli, AnswerFileOnTheCommandLine) {
    const std::string tour = "cp '" VELKOR_TEST_DATA "/../../examples/tour.answers' tour.answers";
    const RunResult typed = run("typed", tour, "printf 'y\\ntour.answers\\n' | velkor");
    ASSERT_EQ(typed.status, 0);
    const std::string report = slurp("typed/velkor.out");
    ASSERT_NE(report, "");

    const RunResult named = run("named", tour, "velkor tour.answers < /dev/null");
    EXPECT_EQ(named.status, 0);
    EXPECT_EQ(named.out, typed.out);
    EXPECT_EQ(slurp("named/velkor.out"), report);

    const RunResult renamed = run("renamed", tour, "velkor --report tour.rep tour.answers");
    EXPECT_EQ(renamed.status, 0);
    EXPECT_EQ(renamed.out, typed.out);
    EXPECT_EQ(slurp("renamed/tour.rep"), report);
    EXPECT_EQ(run("renamed_check", "", "ls ../renamed").out,
              "stderr.txt\nstdout.txt\ntour.answers\ntour.rep\n");

    // The report named like the answer file: refused, the answers kept.
    const RunResult same = run("same", tour, "velkor --report tour.answers tour.answers");
    EXPECT_EQ(same.status, 1);
    EXPECT_EQ(first_line(same.err), "velkor: refusing to write 'tour.answers': it is "
                                    "'tour.answers', which this run reads");
    EXPECT_EQ(slurp("same/tour.answers"),
              slurp(VELKOR_TEST_DATA "/../../examples/tour.answers"));

    // A missing answer file: the message of the typed form.
    const RunResult missing = run("missing", "", "velkor nothing.ans");
    EXPECT_EQ(missing.status, 1);
    const RunResult typed_missing = run("missing", "", "printf 'y\\nnothing.ans\\n' | velkor");
    EXPECT_EQ(missing.out, typed_missing.out);
    EXPECT_EQ(missing.err, typed_missing.err);
}

// A name longer than 40 characters opens the file of that name, not the
// one named by its first 40.
TEST(Cli, LongAnswerFileName) {
    const std::string name(50, 'a');
    const std::string prepare = std::string("printf '") + kWorked + "' > " + name +
                                " && printf '100 200\\n3\\n' > " + name.substr(0, 40);
    for (const std::string& command : {"printf 'y\\n" + name + "\\n' | velkor", "velkor " + name}) {
        const RunResult r = run("long_name", prepare, command);
        EXPECT_EQ(r.status, 0) << command << r.out;
        EXPECT_NE(slurp("long_name/velkor.out").find(" Length units: m"), std::string::npos)
            << command;
    }
}

// --help and --version print and stop; a bad command line is refused with
// status 2 before anything is asked or written.
TEST(Cli, HelpVersionAndBadCommandLines) {
    RunResult r = run("help", "", "velkor --help");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(first_line(r.out), "Usage: velkor [--report FILE] [--save-answers FILE] [ANSWERS]");
    EXPECT_EQ(run("help", "", "velkor -h").out, r.out);
    r = run("version", "", "velkor --version");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "velkor " VELKOR_VERSION "\n");

    struct Case {
        const char* command;
        const char* first;  // the first line of the console
    } cases[] = {
        {"velkor --bogus", "velkor: unknown option --bogus"},
        {"velkor -x a.ans", "velkor: unknown option -x"},
        {"velkor --report", "velkor: option --report needs a value"},
        {"velkor a.ans b.ans", "velkor: more than one answer file given"},
        {"velkor --report= a.ans", "velkor: the report needs a name"},
    };
    for (const Case& c : cases) {
        r = run("bad", "", c.command);
        EXPECT_EQ(r.status, 2) << c.command;
        EXPECT_EQ(r.out, "") << c.command;
        EXPECT_EQ(r.err, std::string(c.first) + "\nTry 'velkor --help' for more information.\n")
            << c.command;
        EXPECT_EQ(run("bad_check", "", "ls ../bad").out, "stderr.txt\nstdout.txt\n") << c.command;
    }
}

// A console session that ends on an error leaves its answers in velkor.ans
// beside the report, one a line, and the message names the line in error
// and the command that goes on.
TEST(Answers, ConsoleSessionKeepsItsAnswers) {
    // The scaling factor typed with a letter O for the zero.
    const char* typed = "n\\n100 200\\n4\\n0.9O\\n";
    const RunResult s = run("kept", "", std::string("printf '") + typed + "' | velkor");
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(slurp("kept/velkor.ans"), "100 200\n4\n0.9O\n");
    EXPECT_EQ(s.err,
              "velkor: input syntax error reading console line 4: '0.9O' is not a real number\n"
              "The answers typed so far are in velkor.ans, one a line; its line 3 (answer 3) "
              "is the one in error.\nFix that line and run: velkor velkor.ans\n");
    // The console keeps its bytes, the prompt the answer followed last (a
    // terminal gets the line end from the message on the standard error).
    const std::string prompt = " Enter Scaling Factor (.LT. 1) ";
    ASSERT_GE(s.out.size(), prompt.size());
    EXPECT_EQ(s.out.substr(s.out.size() - prompt.size()), prompt);
    EXPECT_EQ(s.out.find("input syntax error"), std::string::npos);

    // Replayed, the file reads as the typed answers did: the same report,
    // and the console of the same lines given as an answer file.
    const std::string report = slurp("kept/velkor.out");
    ASSERT_NE(report, "");
    const RunResult replay = run("replay", "cp ../kept/velkor.ans .", "velkor velkor.ans");
    EXPECT_EQ(replay.status, 1);
    EXPECT_EQ(slurp("replay/velkor.out"), report);
    const RunResult as_file =
        run("as_file", "printf '100 200\\n4\\n0.9O\\n' > a.ans", "velkor a.ans");
    EXPECT_EQ(replay.out, as_file.out);
    EXPECT_FALSE(exists("replay/velkor-1.ans"));  // an answer-file run keeps nothing more

    // Mended, the run goes on from there as a session typed right would.
    const RunResult mended =
        run("mended",
            "cp ../kept/velkor.ans . && sed -i 's/0.9O/0.9/' velkor.ans && "
            "printf '1\\n0.04\\nn\\n12\\n0\\n' >> velkor.ans",
            "velkor velkor.ans");
    EXPECT_EQ(mended.status, 0) << mended.err;
    const RunResult right = run("right", "", std::string("printf 'n\\n") + kWorked + "' | velkor");
    EXPECT_EQ(right.status, 0);
    EXPECT_EQ(slurp("mended/velkor.out"), slurp("right/velkor.out"));
    EXPECT_FALSE(exists("right/velkor.ans"));  // a run that ends well leaves none
}

TEST(Answers, WhereTheAnswersGo) {
    struct Case {
        const char* what;
        const char* prepare;
        const char* command;
        const char* file;     // where the answers must be ("": nowhere)
        const char* content;  // what it holds
        const char* advice;   // the message's last line
    } cases[] = {
        {"a file of that name is not written over", "echo mine > velkor.ans",
         "printf 'n\\n100 200\\n4\\n' | velkor", "velkor-1.ans", "100 200\n4\n",
         "Add the answers still to come at its end and run: velkor velkor-1.ans"},
        {"beside the report", "mkdir out",
         "printf 'n\\n100 200\\nx\\n' | velkor --report out/r.out", "out/velkor.ans",
         "100 200\nx\n", "Fix that line and run: velkor --report out/r.out out/velkor.ans"},
        {"a name quoted for the shell", "mkdir 'a b'",
         "printf 'n\\n100 200\\n' | velkor --report 'a b/r.out'", "a b/velkor.ans", "100 200\n",
         "Add the answers still to come at its end and run: "
         "velkor --report 'a b/r.out' 'a b/velkor.ans'"},
        {"a line too long is no answer", "",
         "{ printf 'n\\n100 200\\n'; head -c 1100000 /dev/zero | tr '\\\\0' 1; } | velkor",
         "velkor.ans", "100 200\n",
         "Write it as line 2, and the answers after it, and run: velkor velkor.ans"},
        {"nothing typed: nothing kept", "", "printf 'n\\n' | velkor", "", "",
         "velkor: end of input reading console"},
        {"an answer-file run: the file holds them", "printf '100 200\\nx\\n' > a.ans",
         "velkor a.ans", "", "",
         "velkor: input syntax error reading answer file a.ans line 2: 'x' is not an integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult r = run("where", c.prepare, c.command);
        EXPECT_EQ(r.status, 1);
        std::string err = r.err;
        if (!err.empty() && err.back() == '\n') err.pop_back();
        EXPECT_EQ(err.substr(err.rfind('\n') + 1), c.advice) << r.err;
        if (*c.file) {
            EXPECT_EQ(slurp(std::string("where/") + c.file), c.content);
        } else {
            EXPECT_EQ(run("where_check", "", "ls ../where | grep -c '[.]ans$'").out,
                      std::string(c.command).find("a.ans") != std::string::npos ? "1\n" : "0\n");
        }
    }
}

// --save-answers keeps the answers of any run; replayed, the file gives the
// same console and report as the run it was saved from, up to its error.
TEST(Answers, SavedAnswersReplayTheRun) {
    const std::string tour = "cp '" VELKOR_TEST_DATA "/../../examples/tour.answers' tour.answers";
    const RunResult whole = run("saved", tour, "velkor --save-answers s.ans tour.answers");
    EXPECT_EQ(whole.status, 0);
    const RunResult replay = run("resaved", "cp ../saved/s.ans .", "velkor s.ans");
    EXPECT_EQ(replay.status, 0);
    EXPECT_EQ(replay.out, whole.out);
    EXPECT_EQ(slurp("resaved/velkor.out"), slurp("saved/velkor.out"));

    // Cut short by a bad answer: the saved lines end with the one in error.
    const std::string bad = tour + " && sed -i '12s/.*/twelve/' tour.answers";
    const RunResult broken = run("saved_bad", bad, "velkor --save-answers s.ans tour.answers");
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.err.find("its line 12 (answer 12) is the one in error.\n"
                              "Fix that line and run: velkor s.ans\n"),
              std::string::npos)
        << broken.err;
    const RunResult again = run("resaved_bad", "cp ../saved_bad/s.ans .", "velkor s.ans");
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.out, broken.out);
    EXPECT_EQ(slurp("resaved_bad/velkor.out"), slurp("saved_bad/velkor.out"));
    EXPECT_EQ(first_line(again.err), "velkor: input syntax error reading answer file s.ans line 12: "
                                     "'twelve' is not a real number");

    // A console session saved: the same lines as velkor.ans would hold.
    const RunResult typed =
        run("saved_typed", "",
            std::string("printf 'n\\n") + kWorked + "' | velkor --save-answers t.ans");
    EXPECT_EQ(typed.status, 0);
    EXPECT_EQ(slurp("saved_typed/t.ans"), "100 200\n4\n0.9\n1\n0.04\nn\n12\n0\n");

    // Not over the answers being read, nor the report.
    RunResult r = run("save_over", tour, "velkor --save-answers tour.answers tour.answers");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(first_line(r.err), "velkor: refusing to write 'tour.answers': it is "
                                 "'tour.answers', which this run reads");
    EXPECT_EQ(slurp("save_over/tour.answers"),
              slurp(VELKOR_TEST_DATA "/../../examples/tour.answers"));
    r = run("save_report", tour + " && echo earlier > velkor.out",
            "velkor --save-answers velkor.out tour.answers");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(first_line(r.err), "velkor: refusing to write the answers to 'velkor.out': it is "
                                 "'velkor.out', the report; name another file");
    EXPECT_EQ(slurp("save_report/velkor.out"), "earlier\n");
    // Named like the report before there is one: refused, and nothing left.
    r = run("save_new_report", tour, "velkor --save-answers velkor.out tour.answers");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("the report; name another file"), std::string::npos) << r.err;
    EXPECT_FALSE(exists("save_new_report/velkor.out"));
    r = run("save_nowhere", tour, "velkor --save-answers no/such/s.ans tour.answers");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(first_line(r.err),
              "velkor: cannot create the answers file 'no/such/s.ans': No such file or directory");
    r = run("save_empty", "", "velkor --save-answers= a.ans");
    EXPECT_EQ(r.status, 2);
}

// Answers that cannot make an antenna, and commas that look like decimal
// ones, are warned of on the standard error; the console and the report
// are those of the same answers without a warning.
TEST(Warnings, OnTheStandardErrorOnly) {
    struct Case {
        const char* what;
        const char* answers;  // an answer file
        const char* plain;    // the same values, nothing to warn of ("": not compared)
        const char* warned;   // the whole standard error
    } cases[] = {
        {"a decimal comma in the band", "13,5 30\n4\n0.9\n1\n0.04\nn\n14\n0\n",
         "13 5 30\n4\n0.9\n1\n0.04\nn\n14\n0\n",
         "velkor: warning: answer file a.ans line 1: '13,5' is read as 13 and 5; write 13.5 for a "
         "decimal\n"},
        {"a decimal comma for one value", "13.5 30\n4\n0,9\n1\n0.04\nn\n8\n0\n",
         "13.5 30\n4\n0 9\n1\n0.04\nn\n8\n0\n",
         "velkor: warning: answer file a.ans line 3: '0,9' is read as 0 (what follows the comma is "
         "passed over); write 0.9 for a decimal\n"
         "velkor: warning: answer file a.ans line 3: a scaling factor of 0 cannot make an antenna: it "
         "must lie between 0 and 1 (the design goes on with it)\n"},
        {"commas that separate", "13.5,30\n4\n0.9\n1\n0.04\nn\n14\n3\n0.005,50\n6\n1.5\n"
         "2,8,2\n5\n13, 30, 5\n0\n", "", ""},
        {"the band", "-13.5 0\n4\n0.9\n1\n0.04\nn\n8\n0\n", "",
         "velkor: warning: answer file a.ans line 1: a lower frequency of -13.5 cannot make an antenna: "
         "it must be above 0 (the design goes on with it)\n"
         "velkor: warning: answer file a.ans line 1: an upper frequency of 0 cannot make an antenna: "
         "it must be above 0 (the design goes on with it)\n"},
        {"scaling factor, angle and constants", "13.5 30\n4\n1\n2\n90\ny\n0.5 -0.4\n8\n2\n"
         "1.05\n1\n0\nn\n8\n0\n", "",
         "velkor: warning: answer file a.ans line 3: a scaling factor of 1 cannot make an antenna: it "
         "must lie between 0 and 1 (the design goes on with it)\n"
         "velkor: warning: answer file a.ans line 5: a half apex angle of 90 cannot make an antenna: "
         "it must lie between 0 and 90 (the design goes on with it)\n"
         "velkor: warning: answer file a.ans line 7: an upper truncation constant of -0.4 cannot make "
         "an antenna: it must be above 0 (the design goes on with it)\n"
         "velkor: warning: answer file a.ans line 10: a scaling factor of 1.05 cannot make an antenna: "
         "it must lie between 0 and 1 (the design goes on with it)\n"
         "velkor: warning: answer file a.ans line 12: a spacing constant of 0 cannot make an antenna: "
         "it must be above 0 (the design goes on with it)\n"},
        // 11.5 elements are required: 10 leave the top of the band uncovered,
        // 12 cover it.
        {"too few elements for the band", "14 30\n4\n0.9\n1\n0.04\nn\n10\n0\n", "",
         "velkor: warning: answer file a.ans line 7: 10 elements reach only up to 25.6 MHz, short "
         "of the upper frequency of 30: the band needs 11.5 (the design goes on with 10)\n"},
        {"enough elements for the band", "14 30\n4\n0.9\n1\n0.04\nn\n12\n0\n", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        spit("warned.ans", c.answers);
        const RunResult w = run("warned", "cp ../warned.ans a.ans", "velkor a.ans");
        EXPECT_EQ(w.status, 0);
        EXPECT_EQ(w.err, c.warned);
        EXPECT_EQ(w.out.find("warning"), std::string::npos);
        if (!*c.plain) continue;
        const std::string report = slurp("warned/velkor.out");
        spit("plain.ans", c.plain);
        const RunResult p = run("plain", "cp ../plain.ans a.ans", "velkor a.ans");
        EXPECT_EQ(p.err.find("read as"), std::string::npos);
        // The echo shows the values read, the same whichever way written.
        EXPECT_EQ(w.out, p.out);
        EXPECT_EQ(report, slurp("plain/velkor.out"));
    }
    // Typed at the console, the line is the console's.
    const RunResult t = run("typed_comma", "", "printf 'n\\n13,5 30\\n' | velkor");
    EXPECT_EQ(first_line(t.err),
              "velkor: warning: console line 2: '13,5' is read as 13 and 5; write 13.5 for a decimal");
}

// Two runs on one report wrote one file of NUL bytes.  The report is locked
// for the run: a second run on it is refused, status 1, naming the report
// and --report, and the report is left as it was.
TEST(Lock, SecondRunOnTheReportIsRefused) {
    const std::string refused =
        "velkor: r.out: the report is in use by another velkor run; let it finish, or choose "
        "another report with --report FILE";
    ASSERT_EQ(std::system("rm -rf lock && mkdir lock"), 0);
    spit("lock/a.ans", std::string("100 200\n4\n0.9\n1\n0.04\nn\n12\n0\n"));
    spit("lock/r.out", "an earlier report\n");
    {
        // This process holds the lock, as a running velkor would.
        const int fd = ::open("lock/r.out", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        const RunResult r = run("lock_run", "", "cd ../lock && velkor --report r.out a.ans");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(first_line(r.err), refused);
        EXPECT_EQ(r.out, "");  // refused before the first question
        EXPECT_EQ(slurp("lock/r.out"), "an earlier report\n");
        ::close(fd);
    }
    const RunResult r = run("lock_run", "", "cd ../lock && velkor --report r.out a.ans");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(slurp("lock/r.out"), "an earlier report\n");

    // Two velkor runs: the first waits at a question with its report open,
    // its answers coming through a pipe that this shell holds open; once
    // closed, the first run ends at the end of its input.
    const RunResult two = run(
        "lock_two", "mkfifo in",
        "{ velkor --report r.out < in > first.txt 2>&1 & } && exec 3> in && "
        "printf 'n\\n100 200\\n4\\n' >&3 && "
        "for i in $(seq 400); do [ -s r.out ] && break; sleep 0.025; done && cp r.out before && "
        "printf 'n\\n100 200\\n4\\n' | velkor --report r.out; echo $? > rc; cmp -s r.out before "
        "&& echo same > same; exec 3>&-; wait");
    EXPECT_EQ(slurp("lock_two/rc"), "1\n");
    EXPECT_EQ(first_line(two.err), refused);
    EXPECT_EQ(slurp("lock_two/same"), "same\n");
}
