// The routines of the design calculator, run in-process on a design record
// with the console, the answer file and the report bound to strings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "design/design.h"
#include "tests/test_util.h"

using namespace velkor;

namespace {

struct Design : velkor_test::ConsoleTest {
    std::ostringstream rep;
    DESIGN_t D{};

    void SetUp() override {
        ConsoleTest::SetUp();
        bind_report(rep);
        // The worked design: 100 to 200 MHz in metres, TAU 0.9, SIGMA
        // 0.04, fitted constants, 12 elements.
        D.FL = 100;
        D.FU = 200;
        D.BW = 2;
        D.IUNIT = 4;
        D.TAU = 0.9f;
        D.SIGMA = 0.04f;
        D.ALPHA = 32.0054f;
        SCALK(D.TAU, D.SIGMA, D.K1, D.K2);
        D.NEL = 12;
    }
    // Answers from the file (echoed), the outputs cleared.
    void give(const std::string& text) {
        answer_file(text);
        INPUTL.INUNIT = UNIT_ANSWERS;
        con_out.str("");
        rep.str("");
    }
    static std::vector<std::string> lines(const std::string& s) {
        std::vector<std::string> v;
        std::istringstream in(s);
        for (std::string l; std::getline(in, l);) v.push_back(l);
        return v;
    }
    std::vector<std::string> console_lines() const { return lines(con_out.str()); }
    std::vector<std::string> report_lines() const { return lines(rep.str()); }
};

}  // namespace

TEST(Scalk, StraightLineUpToAndIncluding095) {
    float K1 = 0, K2 = 0;
    SCALK(0.95f, 0.05f, K1, K2);
    EXPECT_NEAR(K1, 0.51695, 1e-6);
    EXPECT_NEAR(K2, 0.4246, 1e-4);
    std::string s;
    put_f(s, K1, 6, 3);
    EXPECT_EQ(s, " 0.517");
    SCALK(0.96f, 0.05f, K1, K2);
    EXPECT_NEAR(K1, 0.5110, 1e-4);
    EXPECT_NEAR(K2, 0.4332, 1e-4);
    // The worked design's fit prints 0.543 and 0.379 at SIGMA 0.05.
    SCALK(0.9f, 0.05f, K1, K2);
    s.clear();
    put_f(s, K1, 6, 3);
    put_f(s, K2, 6, 3);
    EXPECT_EQ(s, " 0.543 0.379");
    // An undefined factor is not above 0.95: the straight line.
    SCALK(std::nanf(""), 0.05f, K1, K2);
    EXPECT_TRUE(std::isnan(K1) && std::isnan(K2));
}

TEST(Units, TableAndUnknownCodes) {
    EXPECT_EQ(UNITNM(1), " in.");
    EXPECT_EQ(UNITNM(2), " ft ");
    EXPECT_EQ(UNITNM(3), " cm ");
    EXPECT_EQ(UNITNM(4), " m. ");
    EXPECT_EQ(UNITFC(1), 0.0254f);
    EXPECT_EQ(UNITFC(4), 1.0f);
    for (int code : {0, 5, -1, 2147483647, -2147483647 - 1}) {
        EXPECT_EQ(UNITNM(code), " ???") << code;
        EXPECT_TRUE(std::isnan(UNITFC(code))) << code;
    }
}

TEST_F(Design, ElementTableRowsAndTotal) {
    give("");
    ELTAB(D);
    const auto c = console_lines();
    ASSERT_EQ(c.size(), 4u + 12u + 2u);
    EXPECT_EQ(c[1], "      Element                Apex");
    EXPECT_EQ(c[2], " NO   Length    Spacing   Distance");
    EXPECT_EQ(c[4], "  1     1.628     0.130     1.302");
    EXPECT_EQ(c[14], " 11     0.567     0.045     0.454");
    EXPECT_EQ(c[15], " 12     0.511               0.409");
    EXPECT_EQ(c[17], " Total Length =     0.893");
    EXPECT_EQ(rep.str(), con_out.str());
    EXPECT_NEAR(D.DISTN, 0.409, 5e-4);

    D.IUNIT = 1;  // inches: every length over 0.0254
    give("");
    ELTAB(D);
    EXPECT_EQ(console_lines()[4], "  1    64.078     5.126    51.262");
}

TEST_F(Design, ElementTableSingleRowCounts) {
    for (int nel : {1, 0, -5}) {
        D.NEL = nel;
        give("");
        ELTAB(D);
        const auto c = console_lines();
        ASSERT_EQ(c.size(), 4u + 1u + 2u) << nel;
        std::string row;
        put_i(row, nel, 3);
        EXPECT_EQ(c[4], row + "     1.628               1.302") << nel;
        EXPECT_EQ(c[6], " Total Length =     0.000") << nel;
    }
    // Element numbers from 1000 on print as asterisks; the row stays aligned.
    D.NEL = 1001;
    give("");
    ELTAB(D);
    const auto c = console_lines();
    EXPECT_EQ(c[4 + 999].substr(0, 5), "***  ");
    EXPECT_EQ(c[4 + 999].size(), 33u);
    EXPECT_EQ(c[4 + 1000].substr(0, 3), "***");
    EXPECT_EQ(c[4 + 1000].size(), 33u);
}

TEST_F(Design, ImpedanceTasks) {
    give("0.005 50\n");
    ANTIMP(D);
    auto c = console_lines();
    ASSERT_EQ(c.size(), 2u + 4u + 12u);
    EXPECT_EQ(c[1], " Enter Element Radius, Feed Impedance     5.000000E-03       50.00000");
    EXPECT_EQ(c[3], "       Antenna");
    EXPECT_EQ(c[6], "  1     36.57");
    EXPECT_EQ(c[17], " 12     31.83");
    auto r = report_lines();
    ASSERT_EQ(r.size(), 3u + 4u + 12u);
    EXPECT_EQ(r[1], " Task 3: Antenna Impedance");
    EXPECT_EQ(r[2], " Element Radius: 0.0050   Feed Impedance:  50.00");
    // The report heading never reaches the console.
    EXPECT_EQ(con_out.str().find("Task 3"), std::string::npos);

    give("0.005\n75\n");
    FEEDIM(D);
    c = console_lines();
    ASSERT_EQ(c.size(), 2u + 4u + 12u);
    EXPECT_EQ(c[3], "       Feed");
    EXPECT_EQ(c[6], "  1    138.42");
    EXPECT_EQ(c[17], " 12    194.09");
    r = report_lines();
    EXPECT_EQ(r[2], " Element Radius: 0.0050   Antenna Impedance:  75.00");

    // No elements: the headings, no rows.
    D.NEL = 0;
    give("0.005 50\n");
    ANTIMP(D);
    EXPECT_EQ(console_lines().size(), 6u);
    give("0.005 75\n");
    FEEDIM(D);
    EXPECT_EQ(report_lines().size(), 7u);
}

// Task 4 inverts task 3: the antenna impedance task 3 gives an element for
// a feed impedance, handed to task 4, gives that feed impedance back, and
// the other way round, over radii and impedances where either the 64 A^2
// term or the 1 beside it dominates.  The tables print two decimals, so
// the tolerance is that rounding carried through the inverse (whose
// logarithmic slope is at most 2), not the digits themselves.
TEST_F(Design, ImpedanceTasksInvertEachOther) {
    const struct Case {
        float radius;  // metres
        float z;       // the impedance given, ohms
    } cases[] = {{0.0005f, 50}, {0.0005f, 300}, {0.003f, 75},
                 {0.01f, 50},   {0.01f, 300},   {0.02f, 150}};
    const auto answer = [](float radius, double z) {
        std::ostringstream s;
        s.precision(9);
        s << radius << " " << z << "\n";
        return s.str();
    };
    // The impedance in row I of the table just written.
    const auto row = [this](int I) { return std::stod(console_lines().at(5 + I).substr(6)); };
    using Task = void (*)(const DESIGN_t&);
    const struct Direction {
        const char* name;
        Task there, back;
    } directions[] = {{"feed to antenna and back", ANTIMP, FEEDIM},
                      {"antenna to feed and back", FEEDIM, ANTIMP}};
    for (const Direction& d : directions)
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(d.name) + " at radius " + std::to_string(c.radius) +
                         ", " + std::to_string(c.z) + " ohms");
            give(answer(c.radius, c.z));
            d.there(D);
            std::vector<double> other(D.NEL + 1);
            for (int I = 1; I <= D.NEL; ++I) other[I] = row(I);
            for (int I = 1; I <= D.NEL; ++I) {
                ASSERT_GT(other[I], 0) << "element " << I;
                give(answer(c.radius, other[I]));
                d.back(D);
                EXPECT_NEAR(row(I), c.z, c.z * (2 * 0.005 / other[I]) + 0.006) << "element " << I;
            }
        }
}

TEST_F(Design, PhaseCentreRowCounts) {
    give("");
    ELTAB(D);  // sets DISTN
    struct Case {
        const char* answer;
        std::vector<std::string> rows;
    } cases[] = {
        {"100 200 25", {"    100.00     0.624     0.639", "    125.00     0.418     0.430",
                        "    150.00     0.280     0.290", "    175.00     0.182     0.190",
                        "    200.00     0.108     0.115"}},
        {"100 200 35", {"    100.00", "    135.00", "    170.00", "    205.00"}},
        {"100 200 40", {"    100.00     0.624     0.639", "    140.00     0.329     0.340",
                        "    180.00     0.165     0.174"}},
        {"200 100 25", {}},
        {"200 195 25", {"    200.00     0.108     0.115"}},
        {"200 100 -50", {"    200.00     0.108     0.115", "    150.00     0.280     0.290",
                         "    100.00     0.624     0.639"}},
        {"100 200 100000", {"    100.00"}},
        {"100 200 0", {}},
        {"100 140 25", {"    100.00     0.624     0.639", "    125.00     0.418     0.430"}},
        {"1 1e30 1e-30", {}},  // more rows than a 32-bit count holds
    };
    for (const Case& k : cases) {
        give(std::string(k.answer) + "\n");
        PHASEC(D);
        const auto c = console_lines();
        ASSERT_EQ(c.size(), 3u + 3u + k.rows.size()) << k.answer;
        // A row given by its frequency alone is checked in that column.
        for (size_t i = 0; i < k.rows.size(); ++i)
            EXPECT_EQ(c[6 + i].substr(0, k.rows[i].size()), k.rows[i]) << k.answer;
        const auto r = report_lines();
        ASSERT_EQ(r.size(), 2u + 3u + k.rows.size()) << k.answer;
        EXPECT_EQ(r[1], " Phase Center Distance from Shortest Element");
    }
    // The fixed echo of the three frequencies: 27 characters.
    give("100,200,25\n");
    PHASEC(D);
    EXPECT_EQ(console_lines()[2],
              " Enter Frequency (MHz)  Start,Stop,Step    100.00   200.00    25.00");
}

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

using velkor_test::same_bits;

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

}  // namespace

// Task 6 with fitted constants: the fit of each row stops at the first pass
// that leaves K1 and K2 unchanged, and the table is the one of every pass.
TEST_F(Design, GivenLengthFitStopsWhereItSettles) {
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
        // Long enough to be computed in parts side by side: the fit moves
        // in a round's last part; it runs away in the first rows, and every
        // later part starts where it went.
        {0.893f, 60000, 10, -1},
        {1.5f, 8, 30000, 1},
        {0.893f, 5, 30000, 3},
    };
    const float K1 = D.K1, K2 = D.K2;
    int late = 0, never = 0, dropped = 0;
    for (const Case& c : cases) {
        D.K1 = K1;
        D.K2 = K2;
        const Table want = all_passes(D, c.length, c.start, c.stop, c.step);

        std::ostringstream given;
        given << c.length << '\n' << c.start << ' ' << c.stop << ' ' << c.step << '\n';
        give(given.str());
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
    // The table reaches every kind of row: settled late, never settled,
    // dropped.
    EXPECT_GT(late, 0);
    EXPECT_GT(never, 0);
    EXPECT_GT(dropped, 0);
}

TEST_F(Design, GivenLengthRows) {
    const float K1 = D.K1, K2 = D.K2;
    give("0.893\n10 14 1\n");
    GIVLEN(D);
    auto c = console_lines();
    // The counts are not echoed: the heading's empty line ends their prompt.
    EXPECT_EQ(c[1], " Enter Length        0.8930000");
    EXPECT_EQ(c[2], " Enter Number of Elements, Start,Stop,Step ");
    ASSERT_EQ(c.size(), 2u + 4u + 5u);
    EXPECT_EQ(c[6], "  10    0.8847   0.04667    31.70    0.551    0.366");
    EXPECT_EQ(c[10], "  14    0.9313   0.03219    28.08    0.527    0.418");
    EXPECT_EQ(report_lines()[1], " Task 6: Design to Length:    0.893");
    // The design keeps the fit of the last row.
    std::string k;
    put_f(k, D.K1, 7, 3);
    put_f(k, D.K2, 7, 3);
    EXPECT_EQ(k, "  0.527  0.418");

    struct Case {
        const char* answer;
        std::vector<int> counts;
    } cases[] = {
        {"0.893\n14 10 -1\n", {14, 13, 12, 11, 10}},
        {"0.893\n10 14 3\n", {10, 13}},
        {"0.893\n14 10 1\n", {}},
    };
    for (const Case& t : cases) {
        D.K1 = K1;
        D.K2 = K2;
        give(t.answer);
        GIVLEN(D);
        c = console_lines();
        ASSERT_EQ(c.size(), 2u + 4u + t.counts.size()) << t.answer;
        for (size_t i = 0; i < t.counts.size(); ++i)
            EXPECT_EQ(std::stoi(c[6 + i].substr(0, 4)), t.counts[i]) << t.answer;
    }

    // The fit runs away: every row dropped, K1 and K2 left by the last pass.
    D.K1 = K1;
    D.K2 = K2;
    give("1.5\n8 12 2\n");
    GIVLEN(D);
    EXPECT_EQ(console_lines().size(), 2u + 4u);
    EXPECT_NEAR(D.K1, 0.722, 5e-4);
    EXPECT_NEAR(D.K2, -0.240, 5e-4);

    // A step of 0: the report line, nothing more.
    give("1.5\n8 12 0\n");
    GIVLEN(D);
    EXPECT_EQ(con_out.str(), "\n Enter Length         1.500000\n"
                             " Enter Number of Elements, Start,Stop,Step ");
    EXPECT_EQ(rep.str(), "\n Task 6: Design to Length:    1.500\n");

    // Typed constants are used as they are, and never change.
    D.KGIVEN = 1;
    D.K1 = 0.55f;
    D.K2 = 0.38f;
    give("1.5\n14 10 -1\n");
    GIVLEN(D);
    c = console_lines();
    ASSERT_EQ(c.size(), 2u + 4u + 5u);
    EXPECT_EQ(c[6], "  14    0.9215   0.05456    19.79    0.550    0.380");
    EXPECT_EQ(D.K1, 0.55f);
    EXPECT_EQ(D.K2, 0.38f);
    // A table long enough to be computed in parts: every count once, in
    // order (the widest that I4 shows), and the rows those of the short
    // table.
    give("1.5\n10 9999 1\n");
    GIVLEN(D);
    c = console_lines();
    ASSERT_EQ(c.size(), 2u + 4u + 9990u);
    for (size_t i = 0; i < 9990u; ++i)
        ASSERT_EQ(std::stoi(c[6 + i].substr(0, 4)), 10 + int(i)) << i;
    EXPECT_EQ(c[10], "  14    0.9215   0.05456    19.79    0.550    0.380");

    // Counts spanning the whole 32-bit range: three rows, the difference of
    // the counts not wrapped around.
    give("0.893\n-2147483648 2147483647 2147483647\n");
    GIVLEN(D);
    c = console_lines();
    ASSERT_EQ(c.size(), 2u + 4u + 3u);
    EXPECT_EQ(c[6].substr(0, 4), "****");
    EXPECT_EQ(c[7].substr(0, 4), "  -1");
}

TEST_F(Design, DesignProcedureQuestions) {
    D.K1 = D.K2 = 0;
    D.NEL = 0;
    // KOPT 0 asks the scaling factor again; KOPT 7 asks the half apex angle;
    // "oui" is no recognised answer, so the constants are fitted.
    give("0.8\n0\n0.9\n7\n26.565\noui\n11\n");
    LPDES(D);
    const auto c = console_lines();
    EXPECT_EQ(c[0], " Enter Scaling Factor (.LT. 1)        0.8000000");
    EXPECT_EQ(c[1], " Enter K (1) Give Spacing Constant, (2) Half Apex Angle             0");
    EXPECT_EQ(c[2], " Enter Scaling Factor (.LT. 1)        0.9000000");
    EXPECT_EQ(c[4], " Enter Half Apex Angle         26.56500");
    EXPECT_EQ(c[5], " Enter Lower and Upper Truncation Constants? oui                 ");
    EXPECT_EQ(c[7], " Spacing Constant = 0.0500");
    EXPECT_EQ(c[11], "");
    EXPECT_EQ(c[12], " Enter Number of Elements            11");
    EXPECT_EQ(c[13], " Upper Frequency (MHz) =   200.2");
    EXPECT_EQ(c[14], " Lower Truncation Constant K1 =  0.543");
    EXPECT_EQ(c[15], " Upper Truncation Constant K2 =  0.379");
    EXPECT_EQ(c[16], " Number of Elements in Active Region =    4.4");
    EXPECT_NE(D.KGIVEN, 1);
    const auto r = report_lines();
    EXPECT_EQ(r[0], " Scaling Factor =  0.900");
    EXPECT_EQ(r[5], "");
    EXPECT_EQ(r[6], " Number of Elements:  11");
    EXPECT_EQ(r[7], " Upper Frequency (MHz) =   200.2");

    // One element: FUPPER = K2 x FL / K1.
    give("0.9\n1\n0.05\ny\n0.5 0.4\n1\n");
    LPDES(D);
    EXPECT_EQ(console_lines()[12], " Upper Frequency (MHz) =    80.0");
    EXPECT_EQ(D.KGIVEN, 1);
}

TEST_F(Design, UpperFrequencyPowersOfHugeCounts) {
    // (1 / -2) to the power 2000000001 underflows to -0 and the quotient
    // becomes -Inf; one power less gives +0 and +Inf.  Settled at once, not
    // by two thousand million multiplications.
    give("-2\n1\n0.05\ny\n0.5 0.4\n-2000000000\n");
    LPDES(D);
    EXPECT_EQ(console_lines()[12], " Upper Frequency (MHz) =    -Inf");
    give("-2\n1\n0.05\ny\n0.5 0.4\n-1999999999\n");
    LPDES(D);
    EXPECT_EQ(console_lines()[12], " Upper Frequency (MHz) =     Inf");
    // TAU 1: the power stays 1.
    give("1\n1\n0.05\ny\n0.5 0.4\n-2147483647\n");
    LPDES(D);
    EXPECT_EQ(console_lines()[12], " Upper Frequency (MHz) =    80.0");
}
