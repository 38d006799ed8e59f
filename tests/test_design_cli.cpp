// The velkor program as a shell runs it: its command line, and input that
// is not a file of lines.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Outcome {
    int status;
    std::string out;  // the console
    std::string err;  // standard error
};

// Runs COMMAND (with "velkor" standing for the program) in the folder DIR,
// made afresh after PREPARE has run in it.
Outcome run(const std::string& dir, const std::string& prepare, const std::string& command) {
    std::string cmd = "rm -rf '" + dir + "' && mkdir '" + dir + "' && cd '" + dir + "'";
    if (!prepare.empty()) cmd += " && " + prepare;
    cmd += " && velkor() { '" VELKOR_PROGRAM "' \"$@\"; } && { " + command +
           "; } > stdout.txt 2> stderr.txt";
    const int rc = std::system(cmd.c_str());
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, slurp(dir + "/stdout.txt"),
            slurp(dir + "/stderr.txt")};
}

// The last line of TEXT, without its line end.
std::string last_line(std::string text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    const size_t p = text.rfind('\n');
    return p == std::string::npos ? text : text.substr(p + 1);
}

const char* const kWorked = "100 200\\n4\\n0.9\\n1\\n0.04\\nn\\n12\\n0\\n";

}  // namespace

// /dev/zero and a folder as the answers, the report named like the answer
// file: a bounded message naming the input, no report that empties it.
TEST(Cli, InputThatIsNotAFileOfLines) {
    struct Case {
        const char* prepare;
        const char* command;
        const char* last;  // the console's last line
    } cases[] = {
        {"", "velkor < /dev/zero",
         "ERROR: a line longer than 1048576 characters reading console line 1"},
        {"", "printf 'y\\n/dev/zero\\n' | velkor",
         "ERROR: a line longer than 1048576 characters reading answer file /dev/zero line 1"},
        {"mkdir d", "printf 'y\\nd\\n' | velkor", "ERROR: cannot read answer file d line 1: Is a directory"},
        {"mkdir d", "velkor < d", "ERROR: cannot read console line 1: Is a directory"},
    };
    for (const Case& c : cases) {
        const Outcome r = run("not_lines", c.prepare, c.command);
        EXPECT_EQ(r.status, 1) << c.command;
        EXPECT_EQ(last_line(r.out), c.last) << c.command;
    }

    const std::string answers = std::string("printf '") + kWorked + "' > velkor.out";
    const Outcome r = run("answers_as_report", answers, "printf 'y\\nvelkor.out\\n' | velkor");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(last_line(r.out),
              "ERROR: refusing to write 'velkor.out': it is 'velkor.out', which this run reads");
    EXPECT_EQ(slurp("answers_as_report/velkor.out"), "100 200\n4\n0.9\n1\n0.04\nn\n12\n0\n");
}
