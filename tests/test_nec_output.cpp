// Reading nec2c's output, on outputs of real runs (tests/data/nec/two.out
// is nec2c's output for two.nec from its first frequency on, its timings
// zeroed; error.out a run stopped on "GW 1 23.0"), whole and cut; the
// figures of merit and the results table made of them.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "nec/nec.h"
#include "tests/test_nec_util.h"

using namespace velkor;
using namespace velkor::nec;
using namespace nec_test;

namespace {

const std::vector<double> TWO = {100, 120};

std::string engine_error(const std::string& text, const std::vector<double>& freq) {
    std::vector<Point> p;
    try {
        read_nec2c_output(text, "x.out", freq, p);
    } catch (const EngineError& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(NecOutput, RealRunWithNulls) {
    std::vector<Point> p;
    read_nec2c_output(slurp(DATA + "two.out"), "two.out", TWO, p);
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].freq, 100.0);
    EXPECT_EQ(p[1].freq, 120.0);
    // The second run's input row: 2 8 ... 6.3194E+00 8.3956E+01 ...
    EXPECT_FLOAT_EQ(p[1].r, 6.3194f);
    EXPECT_FLOAT_EQ(p[1].x, 83.956f);
    // Along the wires (theta 90 and 270 at phi 0) the gain is a null, its
    // row without the SENSE word; across them (phi 90) it is not.
    EXPECT_EQ(p[0].e[18], kNull);
    EXPECT_EQ(p[0].e[54], kNull);
    EXPECT_EQ(p[1].e[18], kNull);
    EXPECT_GT(p[0].h[18], -50.0f);
    EXPECT_EQ(level(p[0].e[18]), -99.99f);
    EXPECT_EQ(p[0].e[0], p[0].h[0]);  // theta 0 lies in both cuts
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

TEST(NecFigures, VswrGainFrontToBackBeamwidth) {
    EXPECT_FLOAT_EQ(vswr(50, 0, 50), 1.0f);
    EXPECT_FLOAT_EQ(vswr(100, 0, 50), 2.0f);
    EXPECT_FLOAT_EQ(vswr(25, 0, 50), 2.0f);
    EXPECT_NEAR(vswr(50, 50, 50), 2.618f, 1e-3);
    EXPECT_TRUE(std::isinf(vswr(0, 10, 50)));
    EXPECT_TRUE(std::isinf(vswr(-5, 0, 50)));

    Point p;
    // A cut falling 1 dB a step from theta 0 both ways: -3 dB at 15 degrees.
    for (int k = 0; k < 72; ++k) {
        const int d = std::min(k, 72 - k);
        p.e[k] = 7.0f - float(d);
        p.h[k] = 7.0f - 0.5f * float(d);
    }
    p.e[36] = kNull;
    p.r = 50;
    p.x = 0;
    Result r;
    figures(p, 50, r);
    EXPECT_EQ(r.gain, 7.0f);
    EXPECT_FLOAT_EQ(r.fb, 7.0f + 99.99f);  // a null behind counts as -99.99 dBi
    EXPECT_FLOAT_EQ(r.vswr, 1.0f);
    EXPECT_FLOAT_EQ(beamwidth(p.e), 30.0f);
    EXPECT_FLOAT_EQ(beamwidth(p.h), 60.0f);
    for (float& g : p.h) g = 1.0f;
    EXPECT_FLOAT_EQ(beamwidth(p.h), 360.0f);
    EXPECT_FLOAT_EQ(median({3, 1, 2}), 2.0f);
    EXPECT_FLOAT_EQ(median({4, 1, 2, 3}), 2.5f);
}

TEST(NecResults, TableRowsAndSummary) {
    Options opt;
    nec::Setup s;
    s.design.k = 2;
    s.design.uname = " in.";
    s.design.el.resize(3);
    s.r = 0.2f;
    s.z0 = 100;
    Deck DK;
    DK.segments = 27;
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<Result> res = {{100.0, 52.5f, -17.95f, 1.42f, 6.56f, 18.57f},
                                        {150.0, 1.0e9f, 1.0e8f, inf, -123456.0f, 5.0f},
                                        {200.0, 40.0f, 5.0f, 2.5f, 5.0f, 30.0f}};
    const std::vector<std::string> l = results_lines(opt, s, DK, res);
    const std::vector<std::string> want = {
        " NEC-2 Simulation of Log Periodic Dipole Antenna",
        " Report: velkor.out   Design: 2   Elements: 3   Units: in.",
        " Element radius: 0.2000   Taper: no   Feeder Z0: 100.00   Stub: none",
        " Reference impedance:  50.00   Segments:  27",
        "",
        "  Frequency Resistance Reactance    VSWR    Gain     F/B",
        "      (MHz)      (ohm)     (ohm)           (dBi)    (dB)",
        "",
        "     100.00      52.50    -17.95    1.42    6.56   18.57",
        // Too wide for its field: asterisks, the row keeps its columns.
        "     150.00*********************     Inf********    5.00",
        "     200.00      40.00      5.00    2.50    5.00   30.00",
        " VSWR below 2 at 1 of 3 frequencies, median 2.50; gain -123456.00 to 6.56 dBi; "
        "F/B 5.00 to 30.00 dB"};
    EXPECT_EQ(l, want);
    const std::string swr = sweep_data(res, 0, "t");
    EXPECT_NE(swr.find("\n150.000000 9999.99\n"), std::string::npos) << swr;
    EXPECT_EQ(freq_tag(146.666666), "146.67");
}
