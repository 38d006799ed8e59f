// Chart labels: POCLAB and POCLAH.  Record order, label texts and widths,
// the axis placement rules, DANG edge values, the letter size restored.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_polar_util.h"

using namespace velkor;
using namespace polar_test;

namespace {

using velkor_test::label_texts;

std::vector<std::string> run_labels(bool half, float DANG, const std::string& name,
                                    float XC = 5.0f, float YC = 4.0f, float RC = 3.0f) {
    start_plot(name);
    PLOTIF.CHWID = 0.2f;
    PLOTIF.CHHGT = 0.3f;
    if (half)
        POCLAH(RC, XC, YC, DANG);
    else
        POCLAB(RC, XC, YC, DANG);
    // The level labels alone stand on one line: no picture to read.
    return finish_plot(name, DANG > 0.0f);
}

}  // namespace

TEST(PolarLabels, FullChartRecordOrderAndTexts) {
    const std::vector<std::string> lines = run_labels(false, 15.0f, "poclab.plt");
    // IN;, pen, size, direction, 27 pairs of move and label, size restored.
    ASSERT_EQ(lines.size(), 2u + 2u + 54u + 1u);
    EXPECT_EQ(lines[2], "SI 0.190, 0.250;");
    EXPECT_EQ(lines[3], " DI 0,-1;");
    for (size_t i = 4; i < 58; i += 2) {
        EXPECT_EQ(lines[i].substr(0, 5), "PU;PA") << i;
        EXPECT_EQ(lines[i + 1].substr(0, 2), "LB") << i;
    }
    EXPECT_EQ(lines.back(), "SI 0.333, 0.500;");
    const std::vector<std::string> expected = {
        "-165", "-150", "-135", "-120", "-105", "-90", "-75", "-60", "-45", "-30",
        "-15",  " 0",   "15",   "30",   "45",   "60",  "75",  "90",  "105", "120",
        "135",  "150",  "165",  "180",  "10",   "20",  "30"};
    EXPECT_EQ(label_texts(lines), expected);
    EXPECT_FLOAT_EQ(PLOTIF.CHWID, 0.2f);
    EXPECT_FLOAT_EQ(PLOTIF.CHHGT, 0.3f);
}

TEST(PolarLabels, HalfChartRunsFromMinus90To90) {
    const std::vector<std::string> lines = run_labels(true, 15.0f, "poclah.plt");
    const std::vector<std::string> expected = {"-90", "-75", "-60", "-45", "-30", "-15", " 0",
                                               "15",  "30",  "45",  "60",  "75",  "90",
                                               "10",  "20",  "30"};
    EXPECT_EQ(label_texts(lines), expected);
    EXPECT_EQ(lines.back(), "SI 0.333, 0.500;");
}

TEST(PolarLabels, AxisRulesPlaceTheLabelsAt0AndMinus90) {
    const std::vector<std::string> lines = run_labels(false, 15.0f, "axis.plt");
    const std::vector<Move> ms = moves(lines);
    // Label 12 is 0 degrees, label 6 is -90 degrees (moves in label order).
    EXPECT_NEAR(ms[11].x, dev(5.0 + 3.0 + 0.102 - 0.0375), 1);
    EXPECT_NEAR(ms[11].y, dev(4.0 + 0.114), 1);
    EXPECT_NEAR(ms[5].x, dev(5.0 - 0.0375), 1);
    EXPECT_NEAR(ms[5].y, dev(4.0 - (3.0 + 0.19152) + 0.171), 1);
    // Level labels across the 0 degree line at 3/4, 1/2 and 1/4 of RC.
    for (int i = 1; i <= 3; ++i) {
        EXPECT_NEAR(ms[23 + i].x, dev(5.0 + (4 - i) * 0.75 + 0.015), 1);
        EXPECT_NEAR(ms[23 + i].y, dev(4.0 + 0.0912), 1);
    }
}

TEST(PolarLabels, EveryStepGivesEachAngleOnceInItsWidth) {
    struct Case {
        bool half;
        float dang;
        size_t angle_labels;
        std::vector<std::string> present;
    } cases[] = {
        {false, 5.0f, 72, {"100", "-95", "-165", "180", " 0"}},
        {false, 45.0f, 8, {"-165", "-120", "-75", "-30", "15", "60", "105", "150"}},
        {true, 5.0f, 37, {"-90", " -5", " 5", "90"}},
        {false, 0.0f, 0, {}},
        {false, -15.0f, 0, {}},
        {true, 0.0f, 0, {}},
        {true, -15.0f, 0, {}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> texts = label_texts(run_labels(c.half, c.dang, "dang.plt"));
        ASSERT_EQ(texts.size(), c.angle_labels + 3) << c.dang << " half " << c.half;
        EXPECT_EQ(std::vector<std::string>(texts.end() - 3, texts.end()),
                  (std::vector<std::string>{"10", "20", "30"}));
        for (const std::string& p : c.present)
            EXPECT_EQ(std::count(texts.begin(), texts.end() - 3, p), 1) << c.dang << " " << p;
    }
}

TEST(PolarLabels, TinyChartStillPlacesEveryLabel) {
    // Below about 0.3 inch the oblique rule has no real root.
    const std::vector<std::string> lines = run_labels(false, 15.0f, "tiny.plt", 1.0f, 1.0f, 0.1f);
    const std::vector<Move> ms = moves(lines);
    ASSERT_EQ(ms.size(), 27u);
    for (const Move& m : ms) {
        EXPECT_NEAR(m.x, dev(1.0), 600);
        EXPECT_NEAR(m.y, dev(1.0), 600);
    }
}

// An angle label lies on an axis when |sin| or |cos| of its direction is at
// most 0.0874 (about 5 degrees): it then stands a letter height (x axis) or
// a label width (y axis) beyond the rim; else the oblique rule places it.
// Each case puts the second label of the half chart (-90 + DANG) just inside
// or just outside the limit; on a small chart the two rules lie far apart.
TEST(PolarLabels, AxisRuleHoldsUpToAboutFiveDegrees) {
    struct Case {
        float dang;  // the second label's angle is -90 + DANG
        bool axis;   // placed by an axis rule
    };
    const Case cases[] = {
        {94.5f, true},  {95.0f, true},   {95.01f, true},   // 4.5, 5, 5.01 degrees: x axis
        {95.02f, false}, {95.5f, false},                   // 5.02, 5.5: oblique
        {84.99f, true},  {84.98f, false},                  // -5.01, -5.02
        {175.0f, true},  {175.01f, true},                  // 85, 85.01: y axis
        {174.98f, false}, {174.5f, false},                 // 84.98, 84.5: oblique
    };
    const double XC = 5.0, YC = 4.0, RC = 0.5, W = 0.114, H = 0.15;
    for (const Case& c : cases) {
        const std::vector<Move> ms = moves(run_labels(true, c.dang, "axlim.plt", 5.0f, 4.0f, 0.5f));
        ASSERT_GE(ms.size(), 2u) << c.dang;
        const double a = double(float(double(c.dang) - 90.0));
        const double S = std::sin(a * 0.01745329), C = std::cos(a * 0.01745329);
        const double WFAC = int(a) >= 0 ? 1.18 : 1.68;  // label width 2 or 3
        double RLAB;
        if (c.axis) {
            RLAB = std::fabs(S) <= std::fabs(C) ? RC + 0.68 * H : RC + WFAC * W;
        } else {
            const double AX = std::copysign(WFAC * W, S), AY = std::copysign(0.68 * H, C);
            const double T1 = AY * C + AX * S;
            RLAB = T1 + std::sqrt(RC * RC - AX * AX - AY * AY - T1 * T1);
        }
        EXPECT_NEAR(ms[1].x, dev(XC + RLAB * C - 0.25 * H), 1) << c.dang;
        EXPECT_NEAR(ms[1].y, dev(YC + RLAB * S + (WFAC - 0.18) * W), 1) << c.dang;
    }
}
