// The command-line front end every program shares, and the conventions it
// gives each of them: -h and --help, --version, --opt=value and --opt value,
// lists with blanks after the commas, the exit statuses, messages on the
// standard error after the program's name.
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <new>
#include <stdexcept>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli.h"
#include "plot/plot.h"
#include "tests/test_util.h"

using velkor::CommandLine;
using velkor::UsageError;
using velkor_test::slurp;

namespace {

// A program's table with one option of each kind.
struct Table {
    std::string out = "default.out";
    float level = 1;
    int count = 0;
    bool loud = false;
    std::vector<float> list;
    std::vector<std::string> seen;  // the order the options came in
    std::vector<std::string> words;
    CommandLine cl{"velkor-test", {"Usage: velkor-test [options] FILE..."}, {"Tests."}};
    Table() {
        cl.text("-o,--output", "FILE", "the output", out);
        cl.real("--level", "DB", "a level", level);
        cl.integer("-n,--count", "N", "a count", count);
        cl.flag("-l,--loud", "say more", [this] { loud = true; });
        cl.option("--at", "F1,F2,...", "frequencies",
                  [this](const std::string& n, const std::string& t) {
                      list = velkor::option_reals(n, t, 1, 100);
                      seen.push_back(n);
                  });
        cl.flags({"--svg", "--pdf"}, "pictures",
                 [this](const std::string& n) { seen.push_back(n); });
        cl.words(words);
    }
};

std::string usage_message(const std::vector<std::string>& args) {
    Table t;
    try {
        t.cl.parse(args);
    } catch (const UsageError& e) {
        EXPECT_EQ(e.status(), velkor::kStatusUsage);
        return e.what();
    }
    return "";
}

}  // namespace

TEST(CommandLine, ValuesInBothSpellingsAndInOrder) {
    Table t;
    ASSERT_TRUE(t.cl.parse({"a.dat", "--output=x.out", "-n", "3", "--level", "-2.5", "-l",
                            "--at", "13.5, 30,31", "--pdf", "--svg", "--", "-b.dat", "-"}));
    EXPECT_EQ(t.out, "x.out");
    EXPECT_EQ(t.count, 3);
    EXPECT_EQ(t.level, -2.5f);
    EXPECT_TRUE(t.loud);
    EXPECT_EQ(t.list, (std::vector<float>{13.5f, 30.0f, 31.0f}));
    EXPECT_EQ(t.seen, (std::vector<std::string>{"--at", "--pdf", "--svg"}));
    EXPECT_EQ(t.words, (std::vector<std::string>{"a.dat", "-b.dat", "-"}));
    EXPECT_FALSE(t.cl.help_asked());

    // The last of a repeated option wins; "--output=" is an empty value,
    // not a request for the next word.
    Table u;
    ASSERT_TRUE(u.cl.parse({"-o", "a", "--output", "b", "--output=", "c.dat"}));
    EXPECT_EQ(u.out, "");
    EXPECT_EQ(u.words, std::vector<std::string>{"c.dat"});
}

TEST(CommandLine, HelpAndVersionAreTheWholeWork) {
    for (const char* h : {"-h", "--help"}) {
        Table t;
        EXPECT_FALSE(t.cl.parse({"a.dat", h}));
        EXPECT_TRUE(t.cl.help_asked());
        EXPECT_EQ(t.cl.answer(), t.cl.help());
    }
    Table v;
    EXPECT_FALSE(v.cl.parse({"--version"}));
    EXPECT_EQ(v.cl.answer(), std::vector<std::string>{"velkor-test " VELKOR_VERSION});
}

TEST(CommandLine, RefusedCommandLines) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--bogus", "a"}, "unknown option --bogus"},
        {{"-x"}, "unknown option -x"},
        {{"a", "-o"}, "option -o needs a value"},
        {{"a", "--output"}, "option --output needs a value"},
        {{"--level", "loud"}, "--level: 'loud' is not a number"},
        {{"--level", "inf"}, "--level: 'inf' is not a number"},
        {{"--level", "0x10"}, "--level: '0x10' is not a number"},
        {{"--level=1e39"}, "--level: '1e39' is out of range (numbers from about 1e-38 to 3e38 in size)"},
        {{"--level", "-1e-300"}, "--level: '-1e-300' is out of range (numbers from about 1e-38 to 3e38 in size)"},
        {{"-n", "2.5"}, "--count: '2.5' is not a whole number"},
        {{"-n", "99999999999"}, "--count: '99999999999' is not a whole number"},
        {{"--at", "13,,30"}, "--at: '13,,30' is not a list of 1 to 100 values between commas"},
        {{"--at", "13.5,"}, "--at: '13.5,' is not a list of 1 to 100 values between commas"},
        {{"--at", "13,5 30"}, "--at: '5 30' is not a number"},
    };
    for (const auto& c : cases) EXPECT_EQ(usage_message(c.args), c.message) << c.args[0];
}

TEST(CommandLine, NumbersReadByTheAnswerRules) {
    EXPECT_EQ(velkor::option_real("--x", " 1.5 "), 1.5f);
    EXPECT_EQ(velkor::option_real("--x", "1d3"), 1000.0f);
    EXPECT_EQ(velkor::option_real("--x", ".5e-1"), 0.05f);
    EXPECT_EQ(velkor::option_int("--n", "+12"), 12);
    EXPECT_EQ(velkor::option_real("--x", "2."), 2.0f);
    for (const char* bad : {"", " ", "nan", "1e", "1,5", "12abc", "0x1p3", "--1"})
        EXPECT_THROW(velkor::option_real("--x", bad), UsageError) << bad;
    EXPECT_THROW(velkor::option_int("--n", "1e3"), UsageError);
    EXPECT_EQ(velkor::option_list("--boom", "0.02, square", 1, 2),
              (std::vector<std::string>{"0.02", "square"}));
}

TEST(CommandLine, HelpComesFromTheTable) {
    Table t;
    const std::vector<std::string> h = t.cl.help();
    std::string all;
    for (const std::string& l : h) {
        EXPECT_LE(l.size(), velkor::kHelpWidth) << l;
        all += l + "\n";
    }
    EXPECT_EQ(h.front(), "Usage: velkor-test [options] FILE...");
    for (const char* row : {"  -o, --output FILE", "      --level DB", "  -n, --count N",
                            "  -l, --loud", "      --svg, --pdf", "  -h, --help",
                            "      --version"})
        EXPECT_NE(all.find(std::string("\n") + row + " "), std::string::npos) << row;
    // The exit statuses come last.
    const size_t exit = all.find("\nExit status:\n  0  ");
    ASSERT_NE(exit, std::string::npos) << all;
    EXPECT_NE(all.find("\n  1  ", exit), std::string::npos);
    EXPECT_NE(all.find("\n  2  ", exit), std::string::npos);
}

TEST(CommandLine, WrapText) {
    EXPECT_EQ(velkor::wrap_text("one two three", 7),
              (std::vector<std::string>{"one two", "three"}));
    EXPECT_EQ(velkor::wrap_text("a verylongword b", 4),
              (std::vector<std::string>{"a", "verylongword", "b"}));
    EXPECT_EQ(velkor::wrap_text("", 10), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------
// The catcher

namespace {

struct Catcher : velkor_test::ConsoleTest {};

// What run_program makes of a main body that throws E.
template <class E>
std::pair<int, std::string> caught(const E& e, const std::string& prompt = "") {
    ::testing::internal::CaptureStderr();
    const int status = velkor::run_program("velkor-test", [&](const std::vector<std::string>&) {
        if (!prompt.empty()) velkor::prompt(prompt);
        throw e;
        return 0;
    }, std::vector<std::string>{});
    return {status, ::testing::internal::GetCapturedStderr()};
}

}  // namespace

// Each kind carries its status; the catcher adds the program's name and,
// for a command line, the pointer to --help.  The order of the kinds in
// the catcher does not matter: there is one catch for the family.
TEST_F(Catcher, EveryKindEndsWithItsStatus) {
    using P = std::pair<int, std::string>;
    EXPECT_EQ(caught(UsageError("no data file given")),
              P(2, "velkor-test: no data file given\n"
                   "Try 'velkor-test --help' for more information.\n"));
    EXPECT_EQ(caught(velkor::DataError("a.dat", 4, "'x' is not a number")),
              P(1, "velkor-test: a.dat line 4: 'x' is not a number\n"));
    EXPECT_EQ(caught(velkor::DataError("a.dat", 0, "no element table")),
              P(1, "velkor-test: a.dat: no element table\n"));
    EXPECT_EQ(caught(velkor::EngineError("nec2c failed")), P(1, "velkor-test: nec2c failed\n"));
    EXPECT_EQ(caught(velkor::InputError(velkor::InputError::EndOfInput, "end of input")),
              P(1, "velkor-test: end of input\n"));
    EXPECT_EQ(caught(velkor::OutputError("cannot write x")), P(1, "velkor-test: cannot write x\n"));
    EXPECT_EQ(caught(velkor::ProgramStop("Stop")), P(0, ""));
    // Memory that runs out ends with a message, not an abort.
    EXPECT_EQ(caught(std::bad_alloc()), P(1, "velkor-test: out of memory\n"));
    EXPECT_EQ(caught(std::runtime_error("odd")), P(1, "velkor-test: odd\n"));
    // The console keeps its bytes: the prompt stays as it was written.
    EXPECT_EQ(caught(UsageError("x"), " Enter N ").first, 2);
    EXPECT_EQ(con_out.str(), " Enter N ");
}

// A plot file a run leaves open keeps every line written, however the run
// ends: the plot layer names its closer to the catcher when it opens the
// file.  A close that fails (a full disk) fails a run that had gone well,
// told once; a run that failed already keeps its own message and status.
TEST_F(Catcher, ClosesThePlotFileTheRunLeftOpen) {
    const std::string dir = velkor_test::fresh_dir("closers");
    const struct {
        std::string file;
        bool fails;
        int status;
        std::string err;
    } cases[] = {
        {dir + "/kept.plt", true, 1, "velkor-test: a.dat line 4: bad\n"},
        {dir + "/kept.plt", false, 0, ""},
        {"/dev/full", false, 1, "velkor-test: "},
        {"/dev/full", true, 1, "velkor-test: a.dat line 4: bad\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file + (c.fails ? " failing" : ""));
        ::testing::internal::CaptureStderr();
        const int status = velkor::run_program("velkor-test", [&](const std::vector<std::string>&) {
            velkor::PINITF(2, c.file);
            velkor::PPEN(1);
            if (c.fails) throw velkor::DataError("a.dat", 4, "bad");
            return 0;
        }, std::vector<std::string>{});
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(err.substr(0, c.err.size()), c.err) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), c.status == 0 ? 0 : 1) << err;
        if (c.file != "/dev/full") {
            EXPECT_EQ(slurp(c.file), "IN;\r\nSP1;\r\n");
        }
    }
}

// ---------------------------------------------------------------------------
// Every program

namespace {

using Outcome = velkor_test::RunResult;

Outcome run(const std::string& command) {
    return velkor_test::run_shell("(" + command + ") </dev/null", "cli.out", "cli.err");
}

const struct Program {
    const char* name;
    const char* exe;
} kPrograms[] = {
    {"velkor", VELKOR_EXE},
    {"velkor-graph", VELKOR_GRAPH_EXE},
    {"velkor-pattern", VELKOR_PATTERN_EXE},
    {"velkor-nec", VELKOR_NEC_EXE},
    {"velkor-render", VELKOR_RENDER_EXE},
    {"velkor-opt", VELKOR_OPT_EXE},
};

std::string q(const std::string& s) { return "'" + s + "'"; }

}  // namespace

TEST(EveryProgram, VersionHelpAndExitStatuses) {
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.name);
        Outcome v = run(q(p.exe) + " --version");
        EXPECT_EQ(v.status, 0);
        EXPECT_EQ(v.out, std::string(p.name) + " " VELKOR_VERSION "\n");
        EXPECT_EQ(v.err, "");

        Outcome h = run(q(p.exe) + " -h");
        EXPECT_EQ(h.status, 0);
        EXPECT_EQ(h.err, "");
        EXPECT_EQ(h.out.rfind(std::string("Usage: ") + p.name + " ", 0), 0u) << h.out;
        EXPECT_EQ(run(q(p.exe) + " --help").out, h.out);
        std::istringstream lines(h.out);
        for (std::string l; std::getline(lines, l);) EXPECT_LE(l.size(), 79u) << l;
        const size_t exit = h.out.find("\nExit status:\n  0  ");
        ASSERT_NE(exit, std::string::npos) << h.out;
        EXPECT_NE(h.out.find("\n  1  ", exit), std::string::npos);
        EXPECT_NE(h.out.find("\n  2  ", exit), std::string::npos);

        // A bad command line: nothing on the standard output, the message
        // and the pointer to --help on the standard error, status 2.
        Outcome b = run(q(p.exe) + " --no-such-option");
        EXPECT_EQ(b.status, 2);
        EXPECT_EQ(b.out, "");
        EXPECT_EQ(b.err, std::string(p.name) + ": unknown option --no-such-option\nTry '" +
                             p.name + " --help' for more information.\n");
    }
}

// A file that cannot be read is status 1 with the program's name before
// the message, once, on the standard error alone.
TEST(EveryProgram, FileFailuresAreStatusOne) {
    const struct {
        std::string command, says;
    } cases[] = {
        {q(VELKOR_EXE) + " nosuch.ans", "velkor: cannot open the answer file 'nosuch.ans'\n"},
        {q(VELKOR_GRAPH_EXE) + " nosuch.dat",
         "velkor-graph: nosuch.dat: cannot open the data file: No such file or directory\n"},
        {q(VELKOR_PATTERN_EXE) + " nosuch.dat",
         "velkor-pattern: nosuch.dat: cannot open the data file: No such file or directory\n"},
        {q(VELKOR_NEC_EXE) + " nosuch.out",
         "velkor-nec: nosuch.out: No such file or directory; velkor writes the report\n"},
        {q(VELKOR_RENDER_EXE) + " nosuch.plt",
         "velkor-render: cannot open the plot file 'nosuch.plt': No such file or directory\n"},
        {q(VELKOR_OPT_EXE) + " --band 14,30 --resume nosuch.ckpt",
         "velkor-opt: nosuch.ckpt: cannot be opened: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const Outcome r = run(c.command);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.says);
    }
}

// The message goes to the standard error; where both streams reach one
// file it starts on a line of its own, and the standard output alone keeps
// the dialogue's bytes, the open prompt included.
TEST(EveryProgram, MessageAfterAnOpenPrompt) {
    const std::string prompt = " Enter Lower, Upper Frequency (MHz) ";
    const std::string says =
        "velkor: input syntax error reading console line 2: 'abc' is not a real number\n"
        "The answers typed so far are in velkor.ans, one a line; its line 1 (answer 1) is the "
        "one in error.\nFix that line and run: velkor velkor.ans\n";
    const std::string typo = "rm -f velkor*.ans && printf 'n\\nabc\\n' | " + q(VELKOR_EXE);
    const Outcome apart = run(typo);
    EXPECT_EQ(apart.status, 1);
    ASSERT_GE(apart.out.size(), prompt.size());
    EXPECT_EQ(apart.out.substr(apart.out.size() - prompt.size()), prompt);
    EXPECT_EQ(apart.err, says);
    const Outcome both = run(typo + " 2>&1");
    EXPECT_EQ(both.status, 1);
    EXPECT_EQ(both.out, apart.out + "\n" + says);
}

// Every option the help lists is one the parser knows: both come from the
// one table.
TEST(EveryProgram, EveryOptionInTheHelpIsParsed) {
    for (const Program& p : kPrograms) {
        SCOPED_TRACE(p.name);
        std::istringstream lines(run(q(p.exe) + " --help").out);
        int options = 0;
        for (std::string l; std::getline(lines, l);) {
            if (l.compare(0, 3, "  -") != 0 && l.compare(0, 7, "      -") != 0) continue;
            // "  -r, --report FILE  help": each name, with a value where the
            // row shows one.
            std::istringstream words(l);
            std::vector<std::string> names;
            std::string w, value;
            while (words >> w) {
                if (w[0] != '-') {
                    if (!names.empty() && w.find_first_of("abcdefghijklmnopqrstuvwxyz") ==
                                              std::string::npos)
                        value = "1";  // an upper-case value name: the option takes one
                    break;
                }
                if (w.back() == ',') w.pop_back();
                names.push_back(w);
            }
            for (const std::string& n : names) {
                if (n == "-h" || n == "--help" || n == "--version") continue;
                ++options;
                const std::string arg = value.empty() ? n : n + "=" + value;
                const Outcome r = run(q(p.exe) + " " + q(arg) + " --help");
                EXPECT_EQ(r.err.find("unknown option"), std::string::npos) << arg << ": " << r.err;
            }
        }
        EXPECT_GT(options, 0);
    }
}
