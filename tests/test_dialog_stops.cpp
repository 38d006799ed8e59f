// Whatever stops a run, the report keeps its whole lines and a lost
// console is never reported as success: the programs themselves, run on
// small reproducers with a console that closes, signals, a report and a
// console that cannot be written.  Every run is bounded in time (timeout,
// or a kill) and in size (it is stopped long before its table ends).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_util.h"

namespace {

// The worked design, then task 5 with a million rows (or more), then the end.
const std::string kDesign = "100 200\n4\n0.9\n1\n0.04\nn\n12\n";

using velkor_test::lines_of;
using velkor_test::slurp;
using velkor_test::spit;


const char* const kPhaseCentres = " Frequency   E Plane   H Plane";
const char* const kGivenLength = " NO.   Factor   Constant    Angle     K1       K2";

// The rows of the table under HEADING (the phase centres unless said): the
// lines after it and the empty line below it; only whole lines.
std::vector<std::string> table_rows(const std::string& text,
                                    const std::string& heading = kPhaseCentres) {
    std::string whole = text.substr(0, text.rfind('\n') + 1);
    std::vector<std::string> all = lines_of(whole);
    for (size_t k = 0; k < all.size(); ++k)
        if (all[k] == heading && k + 2 <= all.size())
            return std::vector<std::string>(all.begin() + long(k) + 2, all.end());
    return {};
}

// The exit status of a shell command, run by bash (for PIPESTATUS) from a
// script file, so that the command may hold any quotes.
int shell(const std::string& cmd) {
    spit("cmd.sh", cmd + "\n");
    const int rc = std::system("bash cmd.sh");
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

off_t size_of(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

// Starts velkor in DIR with standard input from IN, standard output to OUT
// and the standard error to ERR, with the default signal dispositions.
// FILE_LIMIT, when not 0, is the largest file it can write (bytes): a disk
// that is full at that size.
pid_t start_velkor(const std::string& dir, const std::string& in, const std::string& out,
                   const std::string& err, rlim_t file_limit = 0) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    if (file_limit != 0) {
        const struct rlimit lim = {file_limit, file_limit};
        if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(126);
    }
    const int fi = ::open(in.c_str(), O_RDONLY);
    const int fo = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int fe = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fi < 0 || fo < 0 || fe < 0) ::_exit(126);
    ::dup2(fi, 0);
    ::dup2(fo, 1);
    ::dup2(fe, 2);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) ::signal(sig, SIG_DFL);
    ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execl(VELKOR_PROGRAM, VELKOR_PROGRAM, static_cast<char*>(nullptr));
    ::_exit(127);
}

}  // namespace

// A console pipe that closes in the middle of a long table: the program
// ended by SIGPIPE (status 141) with an empty report.  Now it is a failed
// write: a message on the standard error, status 1, and the report holds
// whole lines, at least every row the console was given.
TEST(Stops, ConsolePipeThatCloses) {
    spit("a.ans", kDesign + "5\n1 1000000 1\n0\n");
    const int rc = shell("printf 'y\\na.ans\\n' | timeout 60 '" VELKOR_PROGRAM
                         "' 2> err.txt | head -c 500000 > con.txt; exit ${PIPESTATUS[1]}");
    EXPECT_EQ(rc, 1);
    EXPECT_NE(slurp("err.txt").find("velkor: cannot write the console: Broken pipe"),
              std::string::npos)
        << slurp("err.txt");
    const std::string rep = slurp("velkor.out");
    ASSERT_FALSE(rep.empty());
    EXPECT_EQ(rep.back(), '\n');
    const std::vector<std::string> con_rows = table_rows(slurp("con.txt"));
    const std::vector<std::string> rep_rows = table_rows(rep);
    ASSERT_GT(con_rows.size(), 1000u);
    EXPECT_LT(rep_rows.size(), 1000000u);  // it stopped
    ASSERT_GE(rep_rows.size(), con_rows.size());
    for (size_t k = 0; k < con_rows.size(); ++k) ASSERT_EQ(rep_rows[k], con_rows[k]) << k;
}

// SIGINT, SIGTERM and SIGHUP in the middle of a long table, the console a
// file: the program ends with the signal, the report ends on a whole line,
// and its rows are the console's, in order.  Task 5's rows are computed one
// by one, task 6's (fitted) a round at a time, side by side.
TEST(Stops, SignalsLeaveTheReportWhole) {
    // A hundred million rows: far more than it writes before the signal.
    const struct {
        const char* task;
        const char* heading;
    } tables[] = {
        {"5\n1 100000000 1\n", kPhaseCentres},
        {"6\n0.893\n10 100000009 1\n", kGivenLength},
    };
    for (const auto& table : tables)
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE(std::string(table.task) + " " + std::to_string(sig));
            const std::string dir = "sig" + std::to_string(sig);
            ASSERT_EQ(shell("rm -rf " + dir + " && mkdir " + dir), 0);
            spit(dir + "/a.ans", kDesign + table.task + "0\n");
            spit(dir + "/in.txt", "y\na.ans\n");
            const pid_t pid = start_velkor(dir, "in.txt", "con.txt", "err.txt");
            ASSERT_GT(pid, 0);
            // Well into the table: a few blocks of rows on their way.
            const auto t0 = std::chrono::steady_clock::now();
            while (size_of(dir + "/velkor.out") < 3000000 &&
                   std::chrono::steady_clock::now() - t0 < std::chrono::seconds(20))
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ::kill(pid, sig);
            int st = 0;
            ASSERT_EQ(::waitpid(pid, &st, 0), pid);
            ASSERT_TRUE(WIFSIGNALED(st)) << st;
            EXPECT_EQ(WTERMSIG(st), sig);
            const std::string rep = slurp(dir + "/velkor.out");
            ASSERT_FALSE(rep.empty());
            EXPECT_EQ(rep.back(), '\n');
            const std::vector<std::string> con_rows =
                table_rows(slurp(dir + "/con.txt"), table.heading);
            const std::vector<std::string> rep_rows = table_rows(rep, table.heading);
            ASSERT_GT(rep_rows.size(), 10000u);
            EXPECT_LT(rep_rows.size(), 100000000u);
            // The console (a file too) holds every row the report holds.
            ASSERT_LE(rep_rows.size(), con_rows.size());
            for (size_t k = 0; k < rep_rows.size(); ++k)
                ASSERT_EQ(rep_rows[k], con_rows[k]) << k;
            shell("rm -rf " + dir);
        }
}

// A stop signal at a console prompt keeps the answers typed so far, as an
// error does: velkor.ans beside the report (velkor-1.ans when that is
// there), and a word on the standard error; the program still ends by the
// signal.
TEST(Stops, SignalAtThePromptKeepsTheAnswersTyped) {
    ASSERT_EQ(shell("rm -rf typed && mkdir typed && mkfifo typed/in"), 0);
    const struct {
        int sig;
        const char* file;
    } cases[] = {{SIGINT, "velkor.ans"}, {SIGTERM, "velkor-1.ans"}, {SIGHUP, "velkor-2.ans"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sig);
        std::remove("typed/con.txt");
        const pid_t pid = start_velkor("typed", "in", "con.txt", "err.txt");
        ASSERT_GT(pid, 0);
        // The pipe stays open: the program waits at the next prompt.
        const int in = ::open("typed/in", O_WRONLY);
        ASSERT_GE(in, 0);
        const std::string typed = "n\n100 200\n4\n";
        ASSERT_EQ(::write(in, typed.data(), typed.size()), ssize_t(typed.size()));
        const auto t0 = std::chrono::steady_clock::now();
        while (slurp("typed/con.txt").find("Scaling Factor") == std::string::npos &&
               std::chrono::steady_clock::now() - t0 < std::chrono::seconds(20))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ::kill(pid, c.sig);
        int st = 0;
        ASSERT_EQ(::waitpid(pid, &st, 0), pid);
        ::close(in);
        ASSERT_TRUE(WIFSIGNALED(st)) << st;
        EXPECT_EQ(WTERMSIG(st), c.sig);
        // The answers proper: not the "n" of the file question.
        EXPECT_EQ(slurp(std::string("typed/") + c.file), "100 200\n4\n");
        EXPECT_EQ(slurp("typed/err.txt"),
                  std::string("velkor: stopped; the answers typed so far are in ") + c.file +
                      ", one a line.\nAdd the answers still to come at its end and run: velkor " +
                      c.file + "\n");
    }
    shell("rm -rf typed");
}

// VELKOR_SERIAL_TABLES=1 writes every table in the program's thread alone:
// the console's and the report's bytes are those the writer and helper
// threads give, for a table of many blocks (task 5) and a fitted task 6
// computed ahead a round at a time.
TEST(Stops, SerialTablesGiveTheSameBytes) {
    for (const char* task : {"5\n1 300000 1\n", "6\n0.893\n10 200009 1\n"}) {
        SCOPED_TRACE(task);
        spit("a.ans", kDesign + task + "0\n");
        std::string out[2];
        for (int serial = 0; serial < 2; ++serial) {
            ASSERT_EQ(shell(std::string(serial ? "export VELKOR_SERIAL_TABLES=1; " : "") +
                            "printf 'y\\na.ans\\n' | timeout 60 '" VELKOR_PROGRAM
                            "' > con.txt 2> err.txt"),
                      0)
                << slurp("err.txt");
            out[serial] = slurp("con.txt") + "|" + slurp("velkor.out");
        }
        EXPECT_GT(out[0].size(), 8u << 20);  // many blocks of rows each
        const auto diff = std::mismatch(out[0].begin(), out[0].end(), out[1].begin(), out[1].end());
        EXPECT_TRUE(out[0] == out[1]) << "first difference at byte " << diff.first - out[0].begin();
    }
}

// A report that cannot be written was told only at task 0, after the whole
// dialogue; it must be told at the next question.
TEST(Stops, ReportThatCannotBeWrittenIsToldAtTheNextQuestion) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
    ASSERT_EQ(shell("rm -f velkor.out velkor*.ans && ln -s /dev/full velkor.out"), 0);
    spit("in.txt", "n\n" + kDesign + "0\n");
    const int rc = shell("timeout 60 '" VELKOR_PROGRAM "' < in.txt > con.txt 2> err.txt");
    EXPECT_EQ(rc, 1);
    const std::string con = slurp("con.txt");
    const std::string err = slurp("err.txt");
    EXPECT_EQ(err.rfind("velkor: cannot write the report file 'velkor.out'\n", 0), 0u) << err;
    // Right behind the first question after the report's first lines; the
    // console keeps its bytes, the message is on the standard error.
    EXPECT_EQ(con.find(" Enter Spacing Constant"), std::string::npos) << con;
    const std::string end = " Enter Scaling Factor (.LT. 1) ";
    EXPECT_EQ(con.substr(con.size() - std::min(con.size(), end.size())), end) << con;
    // The answers typed so far are kept.
    EXPECT_EQ(slurp("velkor.ans"), "100 200\n4\n") << err;
    shell("rm -f velkor.out velkor*.ans");
}

// A console that cannot be written (a full disk, a closed descriptor):
// everything was lost and the programs exited 0.  Now each says so on the
// standard error and exits 1; the programs' --help too.
TEST(Stops, ConsoleThatCannotBeWritten) {
    spit("in.txt", "n\n" + kDesign + "0\n");
    struct Case {
        std::string program;  // with its arguments
        const char* output;   // the redirection of the standard output
        const char* name;     // the program's name, as its messages start
    };
    std::vector<Case> cases;
    for (const char* out : {"> /dev/full", ">&-"}) {
        if (std::string(out) == "> /dev/full" && ::access("/dev/full", W_OK) != 0) continue;
        cases.push_back({"'" VELKOR_PROGRAM "' < in.txt", out, "velkor"});
        cases.push_back({"'" VELKOR_PROGRAM "' --help", out, "velkor"});
        cases.push_back({"'" VELKOR_GRAPH_EXE "' --help", out, "velkor-graph"});
        cases.push_back({"'" VELKOR_PATTERN_EXE "' --help", out, "velkor-pattern"});
        cases.push_back({"'" VELKOR_NEC_EXE "' --help", out, "velkor-nec"});
        cases.push_back({"'" VELKOR_RENDER_EXE "' --help", out, "velkor-render"});
        cases.push_back({"'" VELKOR_RENDER_EXE "' --version", out, "velkor-render"});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program + " " + c.output);
        const int rc = shell("timeout 60 " + c.program + " " + c.output + " 2> err.txt");
        EXPECT_EQ(rc, 1);
        const std::string err = slurp("err.txt");
        EXPECT_EQ(err.rfind(std::string(c.name) + ": cannot write the console: ", 0), 0u) << err;
        EXPECT_EQ(err.find(": cannot write the console", err.find(':') + 30), std::string::npos)
            << err;  // said once
    }
}

// A report that stops taking lines in the middle of a long table (a pipe
// whose reader leaves after 2 MB), the console a file: status 1 and the
// failure said, the console holds every row the report was given and then
// at most the rows that were on their way, in order with none left out.
TEST(Stops, ReportThatFailsInATableLeavesTheConsoleInOrder) {
    ASSERT_EQ(shell("rm -rf fifo && mkdir fifo && mkfifo fifo/velkor.out"), 0);
    spit("fifo/a.ans", kDesign + "5\n1 1000000 1\n0\n");
    spit("fifo/in.txt", "y\na.ans\n");
    const int rc = shell("cd fifo && { timeout 60 head -c 2000000 < velkor.out > rep.txt & } && "
                         "timeout 60 '" VELKOR_PROGRAM "' < in.txt > con.txt 2> err.txt; "
                         "s=$?; wait; exit $s");
    EXPECT_EQ(rc, 1);
    const std::string err = slurp("fifo/err.txt");
    EXPECT_EQ(err.rfind("velkor: cannot write the report file 'velkor.out'\n", 0), 0u) << err;
    const std::string con = slurp("fifo/con.txt");
    ASSERT_FALSE(con.empty());
    EXPECT_EQ(con.back(), '\n');
    const std::vector<std::string> con_rows = table_rows(con);
    const std::vector<std::string> rep_rows = table_rows(slurp("fifo/rep.txt"));
    ASSERT_GT(rep_rows.size(), 1000u);
    ASSERT_GE(con_rows.size(), rep_rows.size());
    // Rows go out in blocks of 1 MiB: beyond the report's rows the console
    // has at most the rest of the block whose report write failed and the
    // block after it, whose console write had started.
    EXPECT_LE(con_rows.size(), rep_rows.size() + 2 * (1u << 20) / 31);
    for (size_t k = 0; k < con_rows.size(); ++k) {
        ASSERT_EQ(con_rows[k].size(), 30u) << k;
        ASSERT_EQ(std::stod(con_rows[k].substr(0, 10)), double(k + 1)) << k;
    }
    for (size_t k = 0; k < rep_rows.size(); ++k) ASSERT_EQ(rep_rows[k], con_rows[k]) << k;
    shell("rm -rf fifo");
}

// A disk that fills in the middle of a long table: the run stops with
// status 1, and the report ends on its last whole line, not in the middle
// of the row that no longer fitted.
TEST(Stops, ReportOnADiskThatFillsEndsOnAWholeLine) {
    ASSERT_EQ(shell("rm -rf full && mkdir full"), 0);
    spit("full/a.ans", kDesign + "5\n1 1000000 1\n0\n");
    spit("full/in.txt", "y\na.ans\n");
    const rlim_t limit = 1500001;  // not at the end of a row
    const pid_t pid = start_velkor("full", "in.txt", "/dev/null", "err.txt", limit);
    ASSERT_GT(pid, 0);
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st)) << st;
    EXPECT_EQ(WEXITSTATUS(st), 1);
    const std::string rep = slurp("full/velkor.out");
    ASSERT_GT(rep.size(), 1000000u);
    EXPECT_LE(rep.size(), size_t(limit));
    EXPECT_EQ(rep.back(), '\n');
    const std::vector<std::string> rows = table_rows(rep);
    ASSERT_GT(rows.size(), 1000u);
    // Every row a whole row of the table, in order.
    for (size_t k = 0; k < rows.size(); ++k) {
        ASSERT_EQ(rows[k].size(), 30u) << k;
        ASSERT_EQ(std::stod(rows[k].substr(0, 10)), double(k + 1)) << k;
    }
    shell("rm -rf full");
}
