// Faults the fuzz targets found, each pinned down by a direct case.
#include <gtest/gtest.h>

#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "design/design.h"
#include "dialog/dialog.h"
#include "plot/plot.h"
#include "tests/test_util.h"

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

struct ProgramEnd : velkor_test::ConsoleTest {
    std::istringstream& in = con_in;
    std::ostringstream& out = con_out;
    void SetUp() override {
        if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
        ConsoleTest::SetUp();
    }
};

}  // namespace

// A program whose plot file fails only when it is closed (the last buffered
// lines meet a full disk) ended in std::terminate; it must end with the
// write error and status 1.
TEST_F(ProgramEnd, PlotFileFailingAtItsCloseIsReported) {
    ::testing::internal::CaptureStderr();
    const int status = run_program("velkor-pattern", few_lines_on_full_disk, {});
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "velkor-pattern: cannot write the plot file '/dev/full'\n");
    EXPECT_EQ(out.str(), "");
}

// A write that fails while drawing is reported once, not again at the close.
TEST_F(ProgramEnd, PlotFileFailingWhileDrawingIsReportedOnce) {
    ::testing::internal::CaptureStderr();
    const int status = run_program("velkor-graph", many_lines_on_full_disk, {});
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(count_of(err, "velkor-graph: "), 1u) << err;
}

// A report on a full disk: velkor ended with status 0 and no message while
// its report was cut short.  Now the failed write stops the run with a
// message naming the report, once, and every line written before stays.
TEST_F(ProgramEnd, ReportOnFullDiskIsReportedOnce) {
    struct Case {
        const char* what;
        int lines;             // lines written before the close
        bool fails_on_write;   // so many that the buffer meets the disk
    };
    const Case cases[] = {{"a few lines, failing at the close", 3, false},
                          {"a long table, failing while written", 100000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        open_report("/dev/full");
        bool thrown = false;
        try {
            for (int k = 0; k < c.lines; ++k) write_report("  12    1.628     0.130     1.302");
        } catch (const OutputError& e) {
            thrown = true;
            EXPECT_STREQ(e.what(), "cannot write the report file '/dev/full'");
        }
        EXPECT_EQ(thrown, c.fails_on_write);
        if (c.fails_on_write) {
            EXPECT_NO_THROW(close_report());  // said once already
        } else {
            EXPECT_THROW(close_report(), OutputError);
        }
        EXPECT_FALSE(report_open());
        EXPECT_NO_THROW(close_report());
    }
}

TEST_F(ProgramEnd, VelkorEndingOnAFullReportStopsWithAnError) {
    in.str("n\n100 200\n4\n0.9\n1\n0.04\nn\n12\n0\n");
    open_report("/dev/full");  // VELKOR writes on into the report already open
    try {
        VELKOR();
        ADD_FAILURE() << "the run ended normally with its report lost";
    } catch (const OutputError& e) {
        EXPECT_STREQ(e.what(), "cannot write the report file '/dev/full'");
    }
}
