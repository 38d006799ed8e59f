// What the velkor fuzz target leaves out on purpose: integer answers of
// more than six digits (a count in the billions asks for billions of rows).
// The extreme counts are checked here instead: no overflow in the row
// arithmetic, and a table of two billion rows streams from its first row.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "all/all.h"
#include "design/design.h"
#include "dialog/dialog.h"
#include "harness.h"
#include "plot/plot.h"
#include "tests/test_util.h"

using namespace velkor;

namespace {

// The design of the worked example with typed truncation constants, so
// that task 6 computes every row once and drops none.
const std::string kDesign = "n\n100 200\n4\n0.9\n1\n0.04\ny\n0.55 0.38\n";

using velkor_test::lines_of;

struct RunOutput {
    std::string console, report;
    bool limited = false;  // the console output passed its limit
};

// Runs velkor at the console on ANSWERS, the console output capped at
// LIMIT bytes.
RunOutput run_velkor(const std::string& answers, size_t limit) {
    RunOutput r;
    std::istringstream in(answers);
    velkor_fuzz::LimitStream con(limit);
    std::ostringstream rep;
    reset_all();
    bind_console(in, con.os);
    bind_report(rep);
    try {
        VELKOR();
    } catch (const velkor_fuzz::OutputLimit&) {
        r.limited = true;
    }
    r.console = con.buf.text();
    r.report = rep.str();
    reset_all();
    return r;
}

}  // namespace

// Task 6 with counts at the ends of the 32-bit range: the row count and
// each row's count come out right, with no overflow on the way.
TEST(ExtremeCounts, Task6RowsAtTheEndsOfTheIntegerRange) {
    struct Case {
        const char* counts;
        std::vector<std::string> row_starts;  // the NN field of each row
    };
    const Case cases[] = {
        {"-2147483648 2147483647 2147483647", {"****", "  -1", "****"}},
        {"2147483647 -2147483648 -2147483648", {"****", "  -1"}},
        {"-2147483648 -2147483648 -1", {"****"}},
        {"2147483647 -2147483648 1", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counts);
        const RunOutput r = run_velkor(kDesign + "12\n6\n1.0\n" + c.counts + "\n0\n", 1 << 20);
        ASSERT_FALSE(r.limited);
        const std::vector<std::string> rep = lines_of(r.report);
        size_t head = 0;
        for (size_t k = 0; k < rep.size(); ++k)
            if (rep[k].compare(0, 4, " NO.") == 0) head = k;
        ASSERT_GT(head, 0u);
        ASSERT_EQ(rep.size() - head - 2, c.row_starts.size());
        for (size_t k = 0; k < c.row_starts.size(); ++k)
            EXPECT_EQ(rep[head + 2 + k].substr(0, 4), c.row_starts[k]);
    }
}

// The lowest element count: one row, its number in asterisks.
TEST(ExtremeCounts, LowestElementCountGivesOneRow) {
    const RunOutput r = run_velkor(kDesign + "-2147483648\n0\n", 1 << 20);
    ASSERT_FALSE(r.limited);
    EXPECT_NE(r.report.find(" Number of Elements:****\n"), std::string::npos);
    EXPECT_NE(r.report.find("\n***   "), std::string::npos);
    EXPECT_NE(r.report.find(" Total Length =     0.000\n"), std::string::npos);
}

// Tables that the answers make two billion rows long stream: their first
// rows reach the console and the report long before the end, and the
// report holds whole lines when the run is cut off.
TEST(ExtremeCounts, HugeTablesStream) {
    const char* const runs[] = {
        "2147483647\n",               // the element table itself
        "12\n5\n100 200 0.000001\n",  // task 5, a hundred million rows
    };
    for (const char* tail : runs) {
        SCOPED_TRACE(tail);
        const std::string answers = kDesign + tail;
        const RunOutput r = run_velkor(answers, 1 << 20);
        EXPECT_TRUE(r.limited);
        EXPECT_GT(lines_of(r.report).size(), 10000u);
        ASSERT_FALSE(r.report.empty());
        EXPECT_EQ(r.report.back(), '\n');
    }
}
