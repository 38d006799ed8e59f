// The work of the lettering and patterned-line routines is bounded by what
// they can write: digit counts in the billions, steps finer than a plot
// unit, and lines across the whole integer range end quickly with a file
// of bounded size.
#include <climits>
#include <cmath>
#include <cstdio>
#include <random>

#include "tests/test_plot_util.h"

namespace velkor {
namespace {

TEST_F(PlotTest, NumbhWithCountsInTheBillions) {
    struct Case {
        float value;
        int ndig, ndec;
        const char* text;
    };
    // 10^NDIG has no single-precision value: every integer position is a
    // leading zero, and the decimals fill what the label holds.
    const Case cases[] = {
        {3.25f, INT_MAX, 2, "0.00"},
        {-3.25f, INT_MAX, 2, "-0.00 "},
        {3.25f, INT_MAX, 0, ""},
        {3.25f, 1, INT_MAX, "3.250000000000000000000000000000000000000"},
        {3.25f, INT_MAX, INT_MAX, "0.00000000000000000000000000000000000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ndig) + " " + std::to_string(c.ndec));
        std::string lab(40, '#');
        int nch = -1;
        NUMBH(c.value, lab, c.ndig, c.ndec, nch);
        const std::string want = std::string(c.text).substr(0, 40);
        EXPECT_EQ(lab, want + std::string(40 - want.size(), '#'));
        EXPECT_EQ(nch, int(want.size() / 2));
        // The same text as a count that the digit loop still walks.
        std::string walked(40, '#');
        int n2 = -1;
        NUMBH(c.value, walked, c.ndig == INT_MAX ? 100000 : c.ndig, c.ndec, n2);
        EXPECT_EQ(walked, lab);
    }
}

// MOVEAP cuts to whole plot units: a step finer than one unit gives the
// lines of a one-unit step, at most 1000 steps an inch.
TEST_F(PlotTest, MoveppStepFinerThanAPlotUnit) {
    auto draw = [](float pincr, const std::string& file) {
        reset_plot_state();
        PINITF(2, file);
        PLOTIF.PINCR = pincr;
        MOVEPP(-1, 1.0f, 1.0f, 2);
        MOVEPP(1, 3.0f, 2.0f, 2);
        MOVEPP(1, 3.0f, 2.5f, 2);
        close_plot_file();
        return plot_records(file);
    };
    const std::vector<std::string> unit = draw(0.001f, "unit.plt");
    // sqrt(5) + 0.5 inches at 1000 steps an inch, the move and "IN;".
    EXPECT_LE(unit.size(), 2737u + 2u);
    EXPECT_GE(unit.size(), 2700u);
    for (float tiny : {1e-7f, 1e-30f, 1e-45f, 0.00099f}) {
        SCOPED_TRACE(tiny);
        EXPECT_EQ(draw(tiny, "tiny.plt"), unit);
    }
    // A step just above a unit is its own.
    EXPECT_LT(draw(0.0015f, "coarser.plt").size(), 2000u);
}

// PLPAT's walk of one segment, step by step as the routine defines it:
// step k at the segment start plus k steps, cut to whole units; the walk
// ends within one step of the end; only points inside the file's field
// are written, the first after any left out as a move.  Patterns 1 and 2.
struct WalkRef {
    int step = 0, phase = 0, x = 0, y = 0;
    bool skipped = false;
    std::vector<std::string> records;

    // Device units in six columns, asterisks when wider.
    static std::string device(int u) {
        const float scx = float(9999.0 / 10160.0);
        char buf[24];
        std::snprintf(buf, sizeof buf, "%6lld", (long long)std::trunc(double(u) / double(scx)));
        return std::string(buf).size() > 6 ? "******" : buf;
    }
    void write(int pen, int px, int py) {
        records.push_back(std::string(pen == 1 ? "PD" : "PU") + ";PA" + device(px) + "," +
                          device(py) + ";");
    }
    void segment(int pen, int lpat, int ix, int iy) {
        const double ex = double(ix) - x, ey = double(iy) - y;
        const float dist = float(std::sqrt(ey * ey + ex * ex));
        if (dist < 0.000001f) return;
        const float dx = float(double(step) * ex / double(dist));
        const float dy = float(double(step) * ey / double(dist));
        const int x0 = x, y0 = y;
        const double kmax = double(dist) / double(step) + 2.0;
        for (long long k = 0;;) {
            const double rx = double(ix) - x, ry = double(iy) - y;
            if (std::trunc(std::sqrt(ry * ry + rx * rx)) <= double(step) || double(k) >= kmax)
                return;
            ++k;
            x = int(double(x0) + std::trunc(double(k) * double(dx)));
            y = int(double(y0) + std::trunc(double(k) * double(dy)));
            phase = (phase + 1) % lpat;
            const bool inside = x >= -98415 && x <= 984153 && y >= -98415 && y <= 984153;
            if (!inside) {
                skipped = true;
                continue;
            }
            int p = (lpat == 2 && phase == 1) || pen == -1 ? -1 : 1;
            if (skipped) p = -1;
            skipped = false;
            write(p, x, y);
        }
    }
};

TEST_F(PlotTest, PlpatWalksAsStepByStep) {
    std::mt19937 rng(15);
    auto coord = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int run = 0; run < 12; ++run) {
        SCOPED_TRACE(run);
        // Paper-sized drawings at fine steps, and lines across the field's
        // edges at coarser ones.
        const bool edges = run % 2 == 1;
        const int lo = edges ? -200000 : 0, hi = edges ? 1100000 : 10000;
        WalkRef ref;
        ref.step = edges ? coord(40, 400) : coord(1, 60);
        const int lpat = 1 + run % 4 / 2;
        reset_plot_state();
        PINITF(2, "walk.plt");
        PLPAT(0, lpat, ref.step, 0);
        ref.x = coord(lo, hi);
        ref.y = coord(lo, hi);
        PLPAT(-1, lpat, ref.x, ref.y);
        ref.write(-1, ref.x, ref.y);
        for (int s = 0; s < 8; ++s) {
            const int pen = s == 5 ? -1 : 1;
            const int ix = coord(lo, hi), iy = coord(lo, hi);
            PLPAT(pen, lpat, ix, iy);
            ref.segment(pen, lpat, ix, iy);
        }
        close_plot_file();
        EXPECT_EQ(records_after_in("walk.plt"), ref.records);
    }
}

TEST_F(PlotTest, PlpatAcrossTheIntegerRange) {
    PINITF(2, "range.plt");
    PLPAT(0, 2, 1, 0);
    PLPAT(-1, 2, INT_MIN, 0);
    PLPAT(1, 2, INT_MAX, 0);
    // The walk ended within a step of the end: a short line on from there
    // stays outside the field and writes nothing.
    PLPAT(1, 2, INT_MAX, 1000);
    close_plot_file();
    const std::vector<std::string> r = records_after_in("range.plt");
    // The first point as asked, then one step a unit across the field.
    ASSERT_EQ(r.size(), 1u + (984153u + 98415u + 1u));
    EXPECT_EQ(r[0], "PU;PA******,     0;");
    EXPECT_EQ(r[1], "PU;PA-99999,     0;");  // back from outside: a move
    EXPECT_EQ(r.back(), "PU;PA999999,     0;");
    for (std::size_t k = 1; k < r.size(); ++k) EXPECT_EQ(r[k].find('*'), std::string::npos) << r[k];
    std::remove("range.plt");  // 22 MB
}

}  // namespace
}  // namespace velkor
