// Faults the fuzz targets found, each pinned down by a direct case.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "dialog/dialog.h"
#include "plot/plot.h"
#include "programs/programs.h"

using namespace velkor;

namespace {

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// /dev/full takes the open and fails every write: a disk that is full.
int few_lines_on_full_disk(const std::vector<std::string>&) {
    PINITF(2, "/dev/full");
    PPEN(1);
    MOVEAP(-1, 1.0f, 1.0f);
    return 0;  // the lines are still in the stream's buffer: they fail at the close
}

int many_lines_on_full_disk(const std::vector<std::string>&) {
    PINITF(2, "/dev/full");
    for (int k = 0; k < 100000; ++k) MOVEAP(1, 1.0f, float(k % 7));
    return 0;
}

struct ProgramEnd : ::testing::Test {
    std::istringstream in;
    std::ostringstream out;
    void SetUp() override {
        if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
        reset_dialog();
        reset_plot_state();
        bind_console(in, out);
    }
    void TearDown() override {
        reset_dialog();
        reset_plot_state();
    }
};

}  // namespace

// A program whose plot file fails only when it is closed (the last buffered
// lines meet a full disk) ended in std::terminate; it must end with the
// write error and status 1.
TEST_F(ProgramEnd, PlotFileFailingAtItsCloseIsReported) {
    const int status = run_program("velkor-pattern", few_lines_on_full_disk, {});
    EXPECT_EQ(status, 1);
    EXPECT_EQ(count_of(out.str(), "ERROR: cannot write the plot file '/dev/full'"), 1u)
        << out.str();
}

// A write that fails while drawing is reported once, not again at the close.
TEST_F(ProgramEnd, PlotFileFailingWhileDrawingIsReportedOnce) {
    const int status = run_program("velkor-graph", many_lines_on_full_disk, {});
    EXPECT_EQ(status, 1);
    EXPECT_EQ(count_of(out.str(), "ERROR:"), 1u) << out.str();
}
