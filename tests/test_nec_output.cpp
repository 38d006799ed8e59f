// Reading nec2c's output, on outputs of real runs (tests/data/nec/two.out
// is nec2c's output for two.nec from its first frequency on, its timings
// zeroed; error.out a run stopped on "GW 1 23.0"), whole and cut; the
// figures of merit and the results table made of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "nec/nec.h"
#include "tests/test_nec_util.h"

using namespace velkor;
using namespace velkor::nec;
using namespace nec_test;

namespace {

const std::vector<double> TWO = {100, 120};

// TEXT with its first WHAT replaced by WITH.
std::string replaced(std::string text, const std::string& what, const std::string& with) {
    const size_t at = text.find(what);
    if (at != std::string::npos) text.replace(at, what.size(), with);
    return text;
}

std::string engine_error(const std::string& text, const std::vector<double>& freq) {
    std::vector<Point> p;
    try {
        read_nec2c_output(text, "x.out", freq, PatternGrid(), p);
    } catch (const EngineError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(NecOutput, RealRunWithNulls) {
    std::vector<Point> p;
    read_nec2c_output(slurp(DATA + "two.out"), "two.out", TWO, PatternGrid(), p);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].freq, 100.0);
    EXPECT_EQ(p[1].freq, 120.0);
    // The second run's input row: 2 8 ... 6.3194E+00 8.3956E+01 ...
    EXPECT_FLOAT_EQ(p[1].r, 6.3194f);
    EXPECT_FLOAT_EQ(p[1].x, 83.956f);
    // Along the wires (theta 90 and 270 at phi 0) the gain is a null, its
    // row without the SENSE word; across them (phi 90) it is not.
    // Phi 0 is the first 72 levels, phi 90 the next.
    EXPECT_EQ(p[0].gain[18], kNull);
    EXPECT_EQ(p[0].gain[54], kNull);
    EXPECT_EQ(p[1].gain[18], kNull);
    EXPECT_GT(p[0].gain[72 + 18], -50.0f);
    EXPECT_EQ(level(p[0].gain[18]), -99.99f);
    EXPECT_EQ(p[0].gain[0], p[0].gain[72]);  // theta 0 lies in both cuts
    // No averaging card in that deck: no average gain.
    EXPECT_EQ(p[0].avg_gain, -1.0);
}

TEST(NecOutput, FailedOrCutRunsAreEngineFailures) {
    const std::string two = slurp(DATA + "two.out");
    const size_t pat2 = two.rfind("RADIATION PATTERNS");
    const struct {
        const char* what;
        std::string text;
        std::vector<double> freq;
        const char* says;
    } cases[] = {
        {"error only", slurp(DATA + "error.out"), TWO, "holds 0 results for 2"},
        {"cut inside a pattern", two.substr(0, pat2 + 2000), TWO, "ends inside"},
        {"cut after the first result", two.substr(0, pat2), TWO, "holds 1 results for 2"},
        {"more results than planned", two, {100}, "holds 2 results for 1"},
        {"empty", "", TWO, "holds 0 results"},
        // Angles that are not numbers or far beyond any index.
        {"angle NaN", replaced(two, "   90.00      0.00", "     NAN      0.00"), TWO,
         "angles other than planned"},
        {"angle huge", replaced(two, "   90.00      0.00", "  1E+300      0.00"), TWO,
         "angles other than planned"},
    };
    for (const auto& c : cases) {
        const std::string m = engine_error(c.text, c.freq);
        EXPECT_NE(m.find(c.says), std::string::npos) << c.what << ": " << m;
        EXPECT_NE(m.find("x.out"), std::string::npos) << c.what << ": " << m;
    }
    EXPECT_EQ(last_lines(slurp(DATA + "error.out"), 2),
              "  GEOMETRY DATA CARD \"GW\" ERROR:\n"
              "  NON-NUMERICAL CHARACTER '.' IN INTEGER FIELD AT CHAR. 8");
}

TEST(NecFigures, VswrGainFrontToBackAverageGain) {
    EXPECT_FLOAT_EQ(vswr(50, 0, 50), 1.0f);
    EXPECT_FLOAT_EQ(vswr(100, 0, 50), 2.0f);
    EXPECT_FLOAT_EQ(vswr(25, 0, 50), 2.0f);
    EXPECT_NEAR(vswr(50, 50, 50), 2.618f, 1e-3);
    EXPECT_TRUE(std::isinf(vswr(0, 10, 50)));
    EXPECT_TRUE(std::isinf(vswr(-5, 0, 50)));

    Model m;
    Point p;
    p.gain.assign(144, 1.0f);
    p.gain[0] = 7.0f;
    p.gain[36] = kNull;
    p.r = 50;
    p.x = 0;
    // Half the input power radiated (a lossy structure) and an average
    // power gain of a half: the model conserves power, the test is 0 dB.
    p.p_in = 2e-3;
    p.p_rad = 1e-3;
    p.avg_gain = 0.5;
    Row r = figures(p, m, 50);
    EXPECT_EQ(r.gain, 7.0f);
    EXPECT_FLOAT_EQ(r.fb, 7.0f + 99.99f);  // a null behind counts as -99.99 dBi
    EXPECT_FLOAT_EQ(r.vswr, 1.0f);
    EXPECT_NEAR(r.agt, 0.0f, 1e-6);
    p.avg_gain = 0.6;
    EXPECT_NEAR(figures(p, m, 50).agt, 10 * std::log10(1.2), 1e-5);
    // Figures that are not numbers are refused, not tabled.
    for (int k : {0, 1, 2}) {
        Point q = p;
        const float nan = std::numeric_limits<float>::quiet_NaN();
        if (k == 0) q.r = nan;
        if (k == 1) q.gain[5] = nan;
        if (k == 2) q.avg_gain = -1;
        EXPECT_THROW(figures(q, m, 50), EngineError) << k;
    }
    EXPECT_FLOAT_EQ(median({3, 1, 2}), 2.0f);
    EXPECT_FLOAT_EQ(median({4, 1, 2, 3}), 2.5f);
}

TEST(NecFigures, OverGroundTakeOffAndFrontToBack) {
    // An elevation cut peaking at 20.4 degrees forward (a parabola in dB),
    // 15 dB lower behind.
    Model m;
    m.ground = Ground::Real;
    Point p;
    p.r = 50;
    p.gain.assign(182, kNull);
    for (int a = 0; a <= 90; ++a) {
        const float v = float(10.0 - 0.01 * (a - 20.4) * (a - 20.4));
        p.gain[size_t(90 - a)] = v;             // forward: theta 90 - a at phi 0
        p.gain[size_t(91 + 90 - a)] = v - 15.0f;  // behind: theta 90 - a at phi 180
    }
    const Row r = figures(p, m, 50);
    EXPECT_NEAR(r.elev, 20.4f, 0.01f);
    EXPECT_NEAR(r.gain, 10.0f, 0.01f);
    EXPECT_NEAR(r.fb, 15.0f, 0.05f);
    const std::vector<float> el = cut_levels(p, m, 0);
    ASSERT_EQ(el.size(), 181u);
    EXPECT_FLOAT_EQ(el[20], p.gain[70]);
    EXPECT_FLOAT_EQ(el[160], p.gain[91 + 70]);
}

TEST(NecFigures, RefinementFindsWhereNeighboursDiffer) {
    // Rows of a period of 0.1 in ln f: neighbours 100 and 104 MHz differ by
    // 7 dB of F/B, 104 and 108 by 2 dB of gain, 108 and 112 by little.
    std::vector<Row> rows(4);
    const double f[4] = {100, 104, 108, 112};
    const float fb[4] = {20, 13, 13, 13.5f};
    const float g[4] = {6, 6, 8, 8.2f};
    for (int i = 0; i < 4; ++i) {
        rows[size_t(i)].freq = f[i];
        rows[size_t(i)].vswr = 1.5f;
        rows[size_t(i)].fb = fb[i];
        rows[size_t(i)].gain = g[i];
    }
    EXPECT_EQ(refinement_points(rows, 0.1, 10), (std::vector<double>{101.98, 105.98}));
    // The budget keeps the largest difference (2 dB of gain is twice its
    // limit, 7 dB of F/B less).
    EXPECT_EQ(refinement_points(rows, 0.1, 1), (std::vector<double>{105.98}));
    // Neighbours already 1/64 period apart are not split.
    EXPECT_TRUE(refinement_points(rows, 5.0, 10).empty());
    // A reflection coefficient jump of more than 0.1.
    rows[3].vswr = 2.0f;
    rows[2].vswr = 1.2f;
    EXPECT_EQ(refinement_points(rows, 0.1, 10).size(), 3u);
    // A resonance: |rho| 0.32 and 0.37, the impedance swung from -j39 to
    // +j31 ohm (the reflection turned 138 degrees), gain and F/B alike.
    std::vector<Row> swing(2);
    swing[0].freq = 84.54;
    swing[1].freq = 85.29;
    Model m;
    Point p;
    p.gain.assign(144, 7.0f);
    p.avg_gain = p.p_in = p.p_rad = 1;
    p.r = 55.56f;
    p.x = -38.76f;
    swing[0] = figures(p, m, 75);
    p.r = 42.62f;
    p.x = 31.01f;
    swing[1] = figures(p, m, 75);
    swing[0].freq = 84.54;
    swing[1].freq = 85.29;
    EXPECT_NEAR(swing[0].phase, -100.1f, 0.5f);
    EXPECT_NEAR(swing[1].phase, 121.5f, 0.5f);
    EXPECT_EQ(refinement_points(swing, std::log(1 / 0.9), 10), (std::vector<double>{84.91}));
    // A turn near a match means nothing.
    p.r = 74;
    p.x = -1;
    swing[0] = figures(p, m, 75);
    p.r = 76;
    p.x = 1;
    swing[1] = figures(p, m, 75);
    swing[0].freq = 84.54;
    swing[1].freq = 85.29;
    EXPECT_TRUE(refinement_points(swing, std::log(1 / 0.9), 10).empty());
}

TEST(NecFigures, DesignSweepHasTwelvePointsAPeriod) {
    // 100 to 200 MHz with tau 0.9: 6.58 periods, 80 points on the 0.01 grid.
    const std::vector<double> f = design_sweep(100, 200, std::log(1 / 0.9));
    ASSERT_EQ(f.size(), 80u);
    EXPECT_EQ(f.front(), 100.0);
    EXPECT_EQ(f.back(), 200.0);
    for (size_t i = 1; i < f.size(); ++i) {
        EXPECT_GT(f[i], f[i - 1]);
        EXPECT_LE(std::log(f[i] / f[i - 1]), std::log(1 / 0.9) / 12 + 1e-4);
        EXPECT_NEAR(f[i] * 100, std::round(f[i] * 100), 1e-6);
    }
    // A narrow band still gets 31.
    EXPECT_EQ(design_sweep(144, 146, 0.1).size(), 31u);
}

TEST(NecResults, TableRowsAndSummary) {
    Options opt;
    nec::Setup s;
    s.design.k = 2;
    s.design.uname = " in.";
    s.design.el.resize(3);
    s.r = 0.2f;
    s.r_text = "0.2000";
    s.z0 = 100;
    Model m;
    m.segments = 1002;
    const float inf = std::numeric_limits<float>::infinity();
    Sweep w;
    w.rows = {{100.0, 52.5f, -17.95f, 1.42f, 6.56f, 18.57f, -0.03f, 0},
              {150.0, 1.0e9f, 1.0e8f, inf, -123456.0f, 5.0f, 0.25f, 0},
              {200.0, 40.0f, -185.88f, 25279.83f, 5.0f, 30.0f, 0.01f, 0}};
    summarise(w, m);
    const std::vector<std::string> l = results_lines(opt, s, m, w);
    const std::vector<std::string> want = {
        " NEC-2 Simulation of Log Periodic Dipole Antenna",
        " Report: velkor.out   Design: 2   Elements: 3   Units: in.",
        " Element radius: 0.2000   Taper: no   Feeder Z0: 100.00   Stub: none",
        " Reference impedance:  50.00   Segments: 1002",
        "",
        "  Frequency Resistance Reactance    VSWR    Gain     F/B     AGT",
        "      (MHz)      (ohm)     (ohm)           (dBi)    (dB)    (dB)",
        "",
        "     100.00      52.50    -17.95    1.42    6.56   18.57   -0.03",
        // Too wide for its field: asterisks, a blank before each field.
        "     150.00 ********** *********     Inf *******    5.00    0.25",
        "     200.00      40.00   -185.88 *******    5.00   30.00    0.01",
        " VSWR below 2 at 1 of 3 frequencies, median 25279.83; gain -123456.00 to 6.56 dBi; "
        "F/B 5.00 to 30.00 dB",
        " Worst VSWR Inf at 150.00 MHz; lowest gain -123456.00 dBi at 150.00 MHz; lowest F/B "
        "5.00 dB at 150.00 MHz",
        " Average gain test: 1 of 3 frequencies outside 0.2 dB, worst 0.25 dB at 150.00 MHz"};
    EXPECT_EQ(l, want);
    const std::string swr = sweep_data(w.rows, SweepColumn::Vswr, "t");
    EXPECT_NE(swr.find("\n150.000000 9999.99\n"), std::string::npos) << swr;
    EXPECT_EQ(freq_tag(146.666666), "146.67");
}

TEST(NecResults, OverGroundColumns) {
    Options opt;
    opt.has_height = true;
    opt.height = 10;
    opt.ground = Ground::Real;
    nec::Setup s;
    s.design.uname = " m. ";
    s.design.el.resize(3);
    s.r_text = "0.005";
    s.z0 = 100;
    Model m;
    m.ground = Ground::Real;
    Sweep w;
    w.rows = {{14.0, 52.5f, -17.95f, 1.42f, 11.56f, 18.57f, 0, 12.34f}};
    summarise(w, m);
    const std::vector<std::string> l = results_lines(opt, s, m, w);
    ASSERT_GE(l.size(), 10u);
    EXPECT_EQ(l[4], " Boom height: 10.000 m. over ground of permittivity 13, conductivity 0.005 "
                    "S/m (Sommerfeld-Norton)");
    EXPECT_EQ(l[6], "  Frequency Resistance Reactance    VSWR    Gain     F/B    Elev");
    EXPECT_EQ(l[9], "      14.00      52.50    -17.95    1.42   11.56   18.57    12.3");
}

TEST(NecPlots, SmithChartPointsAndAxis) {
    // Matched: the centre; a short: the left end; an open (very large R):
    // the right; R = X = Zref: gamma (1 + 2j) / 5.
    const struct {
        float r, x;
        float gx, gy;  // reflection
    } cases[] = {{50, 0, 0, 0}, {0, 0, -1, 0}, {5e9f, 0, 1, 0}, {50, 50, 0.2f, 0.4f},
                 {50, -50, 0.2f, -0.4f}, {-10, 0, -1, 0}};
    for (const auto& c : cases) {
        float px, py;
        smith_point(c.r, c.x, 50, 5, 4, 2, px, py);
        EXPECT_NEAR(px, 5 + 2 * c.gx, 1e-4) << c.r << " " << c.x;
        EXPECT_NEAR(py, 4 + 2 * c.gy, 1e-4) << c.r << " " << c.x;
    }
    // The VSWR axis: --swr-max wins; otherwise a spike of one point in 20
    // does not set it, and it never ends below 2.
    std::vector<Row> rows(20);
    for (Row& r : rows) r.vswr = 1.5f;
    rows[7].vswr = 40;
    EXPECT_EQ(swr_axis_top(rows, 5), 5.0f);
    EXPECT_EQ(swr_axis_top(rows, 0), 2.25f);
    for (Row& r : rows) r.vswr = 3;
    EXPECT_EQ(swr_axis_top(rows, 0), 3.0f);
    EXPECT_EQ(swr_axis_top({}, 0), 2.0f);
}

// The rational fit: a known function of two poles (one a narrow
// resonance between the samples) is fitted within the tolerance, found
// again between the samples, and its poles come back.
TEST(NecRational, FitsAndFindsThePoles) {
    using cx = std::complex<double>;
    const cx p1(84.99, 0.004), p2(300, 40);
    auto g = [&](double f) { return cx(0.2, -0.1) + cx(0.0, 0.003) / (f - p1) + cx(8, 5) / (f - p2); };
    std::vector<double> x;
    std::vector<cx> v;
    for (int i = 0; i <= 60; ++i) {
        x.push_back(50.0 + 400.0 * i / 60.0 + (i % 7 == 3 ? 1.3 : 0.0));
        v.push_back(g(x.back()));
    }
    const Rational r = rational_fit(x, v, 1e-9, 30);
    for (double f : {51.0, 84.99, 84.995, 123.4, 299.0, 449.0})
        EXPECT_LT(std::abs(r(f) - g(f)), 1e-6) << f;
    std::vector<cx> near;
    for (const Pole& p : r.poles())
        if (std::abs(p.at - p1) < 1e-4 || std::abs(p.at - p2) < 1e-3) near.push_back(p.at);
    ASSERT_EQ(near.size(), 2u);
    // Too few samples for any pole: a constant; one sample: itself.
    const Rational c = rational_fit({1, 2, 3}, {cx(0.5), cx(0.5), cx(0.5)}, 1e-9, 10);
    EXPECT_LT(std::abs(c(2.5) - cx(0.5)), 1e-12);
    const Rational one = rational_fit({7}, {cx(0.1, 0.2)}, 1e-9, 10);
    EXPECT_EQ(one(9.0), cx(0.1, 0.2));
}

// Where the rational refinement asks for samples, on rows made from a
// known reflection: a smooth one asks nothing, a resonance between two
// samples is sampled at its centre, and one narrower than the grid is
// also named.
TEST(NecRational, FitPointsAtResonancesOnly) {
    using cx = std::complex<double>;
    auto rows_of = [](const std::function<cx(double)>& g) {
        std::vector<Row> rows;
        for (int i = 0; i <= 40; ++i) {
            Row r;
            r.freq = std::round((100.0 + 2.5 * i) * 100.0) / 100.0;
            const cx z = 50.0 * (1.0 + g(r.freq)) / (1.0 - g(r.freq));
            r.r = float(z.real());
            r.x = float(z.imag());
            r.gain = 6;
            r.fb = 20;
            rows.push_back(r);
        }
        return rows;
    };
    // A slow turn of 0.2 a period of about 10 MHz.
    auto smooth = [](double f) { return 0.2 * std::exp(cx(0, f / 10.0)); };
    EXPECT_TRUE(fit_points(rows_of(smooth), 50, nullptr).freq.empty());
    // A resonance swinging the reflection by 0.5: one 0.2 MHz wide between
    // samples 2.5 MHz apart; one of 0.004 MHz, 0.03 MHz from a sample.
    for (double at : {151.23, 150.03}) {
        const double width = at > 151 ? 0.2 : 0.004;
        SCOPED_TRACE(width);
        const cx pole(at, width / 2);
        auto res = [&](double f) { return smooth(f) + cx(0, 0.5 * width / 2) / (f - pole); };
        const FitPlan plan = fit_points(rows_of(res), 50, nullptr);
        EXPECT_NE(std::find_if(plan.freq.begin(), plan.freq.end(),
                               [&](double f) { return std::fabs(f - at) < 1e-9; }),
                  plan.freq.end())
            << ::testing::PrintToString(plan.freq);
        ASSERT_EQ(plan.predicted.size(), plan.freq.size());
        EXPECT_EQ(plan.narrow.size(), width < kFreqGrid ? 1u : 0u);
    }
}

// A notch of the gain or a peak of the VSWR a grid step from a neighbour
// that still stands out from both neighbours is narrower than the grid;
// one whose neighbours are near it, or far from it (the refinement's to
// close), is not named.
TEST(NecRational, NarrowExtremesOnTheGrid) {
    struct Case {
        const char* what;
        std::vector<double> f;
        std::vector<float> gain, vswr;
        std::vector<double> named;
    } cases[] = {
        {"gain notch", {84.97, 84.98, 84.99, 85.00}, {-1.3f, -6.5f, -20.4f, -10.3f},
         {1.5f, 1.5f, 1.5f, 1.5f}, {84.99}},
        {"resolved notch", {84.97, 84.98, 84.99, 85.00}, {-1.3f, -6.5f, -7.0f, -6.2f},
         {1.5f, 1.5f, 1.5f, 1.5f}, {}},
        {"VSWR peak", {14.12, 14.13, 14.14}, {6, 6, 6}, {20.0f, 35.3f, 18.0f}, {14.13}},
        {"far neighbours", {14.0, 14.13, 14.3}, {6, 6, 6}, {2.0f, 35.3f, 2.0f}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Row> rows;
        for (size_t i = 0; i < c.f.size(); ++i) {
            Row r;
            r.freq = c.f[i];
            r.gain = c.gain[i];
            r.vswr = c.vswr[i];
            rows.push_back(r);
        }
        EXPECT_EQ(narrow_extremes(rows), c.named);
    }
}
