// velkor-calls on recorded call scripts: the console output, the exit
// status and every plot file, byte for byte.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/test_plot_util.h"

namespace velkor {
namespace {

namespace fs = std::filesystem;

class CallScript : public ::testing::TestWithParam<const char*> {};

TEST_P(CallScript, RunsAsRecorded) {
    const std::string name = GetParam();
    const fs::path from = fs::path(VELKOR_TEST_DATA) / "plot" / "calls" / name;
    const fs::path dir = fs::current_path() / ("calls_" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The inputs: every file that is not an expected output.
    for (const fs::directory_entry& e : fs::directory_iterator(from)) {
        std::string f = e.path().filename().string();
        if (f.compare(0, 9, "expected.") != 0) fs::copy_file(e.path(), dir / f);
    }
    const std::string cmd = "cd '" + dir.string() + "' && '" + VELKOR_CALLS +
                            "' script.txt <stdin.txt >run.stdout 2>run.stderr";
    int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc)) << cmd;
    EXPECT_EQ(std::to_string(WEXITSTATUS(rc)) + "\n", slurp((from / "expected.status").string()))
        << slurp((dir / "run.stderr").string());
    std::string out = slurp((dir / "run.stdout").string());
    const std::string want = slurp((from / "expected.stdout").string());
    if (WEXITSTATUS(rc) == 1) {
        // A failed read: the run's text up to the ERROR line, which starts
        // on a line of its own, is what counts.
        std::size_t at = out.find("\nERROR: ");
        ASSERT_NE(at, std::string::npos) << out;
        out.resize(at + 1);
    }
    EXPECT_EQ(out, want);
    const fs::path files = from / "expected.files";
    if (!fs::exists(files)) return;
    for (const fs::directory_entry& e : fs::directory_iterator(files)) {
        std::string f = e.path().filename().string();
        SCOPED_TRACE(f);
        std::string got = slurp((dir / f).string());
        EXPECT_EQ(got, slurp(e.path().string()));
        // A file with a coordinate overflowing into asterisks is refused by
        // any reader; the rest must read cleanly.
        if (got.find("******") == std::string::npos) {
            EXPECT_TRUE(HpglReadable((dir / f).string()));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Recorded, CallScript,
                         ::testing::Values("device_02", "device_03", "device_06", "device_11",
                                           "vga_stop", "pattern_01", "pattern_06", "pattern_11",
                                           "numbh_01", "numbh_03", "editor_01", "editor_04",
                                           "editor_07", "title_eof"));

}  // namespace
}  // namespace velkor
