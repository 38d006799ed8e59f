// The design as values: the element table, the element count and the set-up
// of a design record, each against what the dialogue's routines print for
// the same design.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "design/design.h"
#include "tests/test_util.h"

using namespace velkor;

namespace {

struct Values : velkor_test::ConsoleTest {
    std::ostringstream rep;
    void SetUp() override {
        ConsoleTest::SetUp();
        bind_report(rep);
    }
    // What ELTAB writes to the report for D.
    std::string eltab(DESIGN_t D) {
        rep.str("");
        ELTAB(D);
        return rep.str();
    }
};

// The report text ELTAB would write for TABLE: the rows printed from the
// values, in ELTAB's fields, and the total length.
std::string printed(const std::vector<ELEMENT_t>& table, int nel) {
    std::string s = "\n      Element                Apex\n NO   Length    Spacing   Distance\n\n";
    for (std::size_t i = 0; i < table.size(); ++i) {
        const ELEMENT_t& e = table[i];
        const bool last = i + 1 == table.size();
        std::string line;
        put_i(line, last ? nel : int(i) + 1, 3);
        put_x(line, 2);
        put_f(line, e.LEN, 8, 3);
        if (last) {
            put_x(line, 12);
        } else {
            put_x(line, 2);
            put_f(line, e.SPAC, 8, 3);
            put_x(line, 2);
        }
        put_f(line, e.DIST, 8, 3);
        s += line + "\n";
    }
    std::string line = " Total Length = ";
    put_f(line, total_length(table), 9, 3);
    return s + "\n" + line + "\n";
}

struct Case {
    const char* what;
    float F1, F2;
    int IUNIT;
    float TAU, SIGMA;
    bool fitted;
    float K1, K2;  // when not fitted
    int NEL;
};

using velkor_test::same_bits;

const float kNaN = std::numeric_limits<float>::quiet_NaN();

const Case kCases[] = {
    {"the worked design", 100, 200, 4, 0.9f, 0.04f, true, 0, 0, 12},
    {"band typed high first, inches", 30, 13.5f, 1, 0.88f, 0.06f, true, 0, 0, 14},
    {"feet, a factor above the fit's bend", 3, 30, 2, 0.97f, 0.17f, true, 0, 0, 80},
    {"centimetres, typed constants", 400, 900, 3, 0.85f, 0.05f, false, 0.6f, 0.35f, 9},
    {"two elements", 50, 60, 4, 0.8f, 0.1f, true, 0, 0, 2},
    {"one element", 50, 60, 4, 0.8f, 0.1f, true, 0, 0, 1},
    {"no elements", 50, 60, 4, 0.8f, 0.1f, true, 0, 0, 0},
    {"a negative count", 50, 60, 4, 0.8f, 0.1f, true, 0, 0, -5},
    {"an unknown unit: every length undefined", 100, 200, 7, 0.9f, 0.04f, true, 0, 0, 5},
    {"a factor above 1: the table grows", 100, 200, 4, 1.05f, 0.04f, true, 0, 0, 30},
    {"a negative factor: signs alternate", 100, 200, 4, -0.5f, 0.04f, true, 0, 0, 7},
    {"a factor of 1: infinite distances", 100, 200, 4, 1.0f, 0.04f, true, 0, 0, 4},
    {"an undefined spacing constant", 100, 200, 4, 0.9f, kNaN, true, 0, 0, 4},
    {"lengths that underflow to zero", 1, 2, 4, 1e-3f, 0.04f, false, 0.5f, 0.4f, 40},
    {"a long table, rounding accumulating", 1.8f, 1000, 4, 0.995f, 0.03f, true, 0, 0, 20000},
};

DESIGN_t design_of(const Case& c) {
    DESIGN_t D = fitted_design(c.F1, c.F2, c.IUNIT, c.TAU, c.SIGMA, c.NEL);
    if (!c.fitted) {
        D.KGIVEN = 1;
        D.K1 = c.K1;
        D.K2 = c.K2;
    }
    return D;
}

}  // namespace

TEST_F(Values, ElementTableIsWhatEltabPrints) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        DESIGN_t D = design_of(c);
        const std::vector<ELEMENT_t> table = element_table(D);
        ASSERT_EQ(table.size(), std::size_t(c.NEL < 1 ? 1 : c.NEL));
        EXPECT_EQ(table.back().SPAC, 0.0f);
        EXPECT_EQ(printed(table, c.NEL), eltab(D));
        // The values themselves, not only their printed digits: the last
        // apex distance is the one ELTAB keeps in the record.
        ELTAB(D);
        EXPECT_TRUE(same_bits(table.back().DIST, D.DISTN));
    }
}

TEST_F(Values, RowsSteppedOneAtATimeAreTheTable) {
    const DESIGN_t D = design_of(kCases[2]);
    const std::vector<ELEMENT_t> table = element_table(D);
    ElementRows rows(D);
    for (std::size_t i = 0; i < table.size(); ++i, rows.next()) {
        EXPECT_EQ(rows.number(), int(i) + 1);
        EXPECT_EQ(rows.last(), i + 1 == table.size());
        const ELEMENT_t e = rows.row();
        EXPECT_TRUE(same_bits(e.LEN, table[i].LEN) && same_bits(e.SPAC, table[i].SPAC) &&
                    same_bits(e.DIST, table[i].DIST))
            << i;
    }
    // Past the last row the stepper stays on it.
    rows.next();
    EXPECT_TRUE(rows.last());
    EXPECT_EQ(rows.number(), int(table.size()));
    EXPECT_TRUE(same_bits(rows.first_distance(), table.front().DIST));
    EXPECT_EQ(total_length(std::vector<ELEMENT_t>{}), 0.0f);
}

TEST_F(Values, TheDialogueMakesTheSameRecord) {
    // The design procedure answered by file, against the record set up
    // without it: every field bit for bit, the summary as printed.
    struct Dialogue {
        const char* answers;  // band, unit, then LPDES's questions
        DESIGN_t (*make)();
    };
    const Dialogue kDialogues[] = {
        {"30 13.5\n1\n0.88\n1\n0.06\nn\n14\n",
         [] { return fitted_design(30, 13.5f, 1, 0.88f, 0.06f, 14); }},
        {"100 200\n4\n0.9\n2\n32.0054\nn\n12\n",
         [] {
             // The angle as typed, the spacing constant derived from it.
             DESIGN_t D = fitted_design(100, 200, 4, 0.9f, spacing_constant(0.9f, 32.0054f), 12);
             D.ALPHA = 32.0054f;
             return D;
         }},
        {"3 30\n2\n0.97\n1\n0.17\nn\n80\n",
         [] { return fitted_design(3, 30, 2, 0.97f, 0.17f, 80); }},
    };
    for (const Dialogue& d : kDialogues) {
        SCOPED_TRACE(d.answers);
        answer_file(d.answers);
        INPUTL.INUNIT = UNIT_ANSWERS;
        DESIGN_t D{};
        read_free(UNIT_ANSWERS, {D.FL, D.FU});
        read_free(UNIT_ANSWERS, {D.IUNIT});
        const DESIGN_t band = design_for_band(D.FL, D.FU, D.IUNIT);
        D.FL = band.FL;
        D.FU = band.FU;
        D.BW = band.BW;
        shown();
        LPDES(D);
        const std::string console = shown();
        DESIGN_t M = d.make();
        EXPECT_EQ(std::memcmp(&M, &D, offsetof(DESIGN_t, DISTN)), 0);  // no padding: all 4 bytes
        // ELTAB set DISTN; the rest of the record is as LPDES left it.
        M.DISTN = element_table(M).back().DIST;
        EXPECT_TRUE(same_bits(M.DISTN, D.DISTN));
        std::string line = " Number of Elements Required = ";
        put_f(line, elements_required(M), 5, 1);
        EXPECT_NE(console.find(line + "\n"), std::string::npos) << line;
        line = " Upper Frequency (MHz) = ";
        put_f(line, upper_frequency(M), 7, 1);
        EXPECT_NE(console.find(line + "\n"), std::string::npos) << line;
    }
}
