// Task 6 with fitted constants: the fit of each row stops at the first pass
// that leaves K1 and K2 unchanged.  Checked against a plain rendering of the
// task that runs every one of the 20 passes of every row.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "design/design.h"

using namespace velkor;

namespace {

// The table of task 6 as the task defines it, every pass run; also the
// pass after which each kept row's K1 and K2 stopped changing (21: never).
struct Table {
    std::string rows;  // the console rows, each with its line end
    float K1, K2;      // the design's constants afterwards
    std::vector<int> settled;
    int dropped = 0;
};

float f(double v) { return static_cast<float>(v); }

bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

Table all_passes(DESIGN_t D, float GLEN, int start, int stop, int step) {
    Table t;
    const double UF = UNITFC(D.IUNIT);
    const long long nrows = (static_cast<long long>(stop) - start) / step + 1;
    for (long long i = 1; i <= nrows; ++i) {
        const int NN = static_cast<int>((i - 1) * step + start);
        float RATIO = 0, TAUL = 0, SIGL = 0;
        auto pass = [&] {
            RATIO = f((double(D.K2) * double(D.FL)) / (double(D.K1) * double(D.FU)));
            if (!(RATIO > 0)) return false;
            TAUL = f(std::pow(double(RATIO), 1 / (double(NN) - 1)));
            if (!(TAUL < 1)) return false;
            SIGL = f((((1 - double(TAUL)) * double(GLEN)) * double(D.FL)) /
                     ((1 - double(RATIO)) * (((double(CLIGHT) / UF) * 2) * double(D.K1))));
            return true;
        };
        bool dropped = false;
        int settled = 21;
        for (int k = 1; k <= 20; ++k) {
            const float K1 = D.K1, K2 = D.K2;
            if (!pass()) {
                dropped = true;
                break;
            }
            SCALK(TAUL, SIGL, D.K1, D.K2);
            if (settled == 21 && same_bits(K1, D.K1) && same_bits(K2, D.K2)) settled = k;
        }
        if (dropped) {
            ++t.dropped;
            continue;
        }
        t.settled.push_back(settled);
        pass();
        const float ALPL = f(std::atan((1 - double(TAUL)) / (double(SIGL) * 4)) * double(RADDEG));
        std::string line;
        put_i(line, NN, 4);
        put_x(line, 2);
        put_f(line, TAUL, 8, 4);
        put_x(line, 2);
        put_f(line, SIGL, 8, 5);
        put_x(line, 2);
        put_f(line, ALPL, 7, 2);
        put_x(line, 2);
        put_f(line, D.K1, 7, 3);
        put_x(line, 2);
        put_f(line, D.K2, 7, 3);
        t.rows += line + '\n';
    }
    t.K1 = D.K1;
    t.K2 = D.K2;
    return t;
}

TEST(GivenLengthFit, EarlyStopGivesTheTableOfEveryPass) {
    struct Case {
        float length;
        int start, stop, step;
    } cases[] = {
        {0.893f, 10, 14, 1},     // the first rows settle only after many passes
        {0.893f, 14, 10, -1},    // descending
        {0.893f, 2, 400, 1},     // settled from one row to the next
        {0.893f, 1000, 10, -7},
        {1.5f, 8, 12, 2},        // every row dropped
        {1.5f, 2, 60, 1},
        {0.3f, 3, 30, 3},
        {3.0f, 5, 80, 5},
        {0.893f, -5, 5, 1},      // negative counts, and the counts 0 and 1
        {0.893f, 5, -5, -2},
        {10.0f, 2, 200, 9},
    };
    std::istringstream con_in;
    std::ostringstream con_out;
    std::ostringstream rep;
    std::istringstream answers;
    int late = 0, never = 0, dropped = 0;
    for (const Case& c : cases) {
        DESIGN_t D{};
        D.FL = 100;
        D.FU = 200;
        D.BW = 2;
        D.IUNIT = 4;
        D.TAU = 0.9f;
        D.SIGMA = 0.04f;
        SCALK(D.TAU, D.SIGMA, D.K1, D.K2);
        D.NEL = 12;
        const Table want = all_passes(D, c.length, c.start, c.stop, c.step);

        std::ostringstream given;
        given << c.length << '\n' << c.start << ' ' << c.stop << ' ' << c.step << '\n';
        reset_dialog();
        con_out.str("");
        rep.str("");
        bind_console(con_in, con_out);
        bind_report(rep);
        answers.str(given.str());
        answers.clear();
        bind_answer_file(answers, "answers.txt");
        INPUTL.INUNIT = UNIT_ANSWERS;
        GIVLEN(D);
        const std::string out = con_out.str();
        const std::string heading = " NO.   Factor   Constant    Angle     K1       K2\n\n";
        const size_t at = out.find(heading);
        ASSERT_NE(at, std::string::npos) << given.str();
        EXPECT_EQ(out.substr(at + heading.size()), want.rows) << given.str();
        EXPECT_TRUE(same_bits(D.K1, want.K1)) << given.str();
        EXPECT_TRUE(same_bits(D.K2, want.K2)) << given.str();
        for (int s : want.settled) {
            if (s >= 9 && s <= 20) ++late;
            if (s == 21) ++never;
        }
        dropped += want.dropped;
    }
    reset_dialog();
    // The table reaches every kind of row: settled late, never settled,
    // dropped.
    EXPECT_GT(late, 0);
    EXPECT_GT(never, 0);
    EXPECT_GT(dropped, 0);
}

}  // namespace
