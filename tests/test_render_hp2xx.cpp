// velkor-render against hp2xx, the outside reader: the same plot files at
// the same scale give the same line ink within two pixels, and each label's
// ink box where hp2xx puts it.  labels.plt holds a 6000-unit frame with
// every label inside it; both pictures are tied to plotter units by the
// middle of the frame's lines, so a pixel more or less of page does not
// shift the comparison.
#include <cmath>
#include <sstream>
#include <vector>

#include "render/render_internal.h"

#include "render/render.h"
#include "tests/test_render_util.h"

#ifndef VELKOR_HP2XX
#define VELKOR_HP2XX "hp2xx"
#endif

namespace {

using namespace velkor_test;

constexpr double FRAME = 6000.0;  // the frame's side, plotter units
constexpr double DPI = 150.0;

// A picture with the plotter units of its pixels: pixel columns CX0 and
// CX1 are plotter x U0 and U1, rows CY1 and CY0 plotter y V0 and V1.
struct Placed {
    Picture pic;
    double cx0 = 0, cx1 = 0, cy0 = 0, cy1 = 0;
    double u0 = 0, u1 = FRAME, v0 = 0, v1 = FRAME;
    double px_x(double u) const { return cx0 + (u - u0) / (u1 - u0) * (cx1 - cx0); }
    double px_y(double v) const { return cy1 - (v - v0) / (v1 - v0) * (cy1 - cy0); }
    double u_of(double px) const { return u0 + (px - cx0) / (cx1 - cx0) * (u1 - u0); }
    double v_of(double py) const { return v0 + (cy1 - py) / (cy1 - cy0) * (v1 - v0); }
};

// Ties PIC to plotter units by its outermost ink, the frame: the middle of
// each frame line is half its thickness inside the ink's edge.  (Any
// picture whose ink box is known in plotter units can be placed so.)
bool place(const std::string& png, Placed& p) {
    if (!load_picture(png, p.pic)) return false;
    PixelBox b;
    if (!ink_box(p.pic, b)) return false;
    const int mid_y = (b.y0 + b.y1) / 2, mid_x = (b.x0 + b.x1) / 2;
    int tx = 0, ty = 0;  // frame line thickness
    while (p.pic.at(b.x0 + tx, mid_y)) ++tx;
    while (p.pic.at(mid_x, b.y0 + ty)) ++ty;
    p.cx0 = b.x0 + (tx - 1) / 2.0;
    p.cx1 = b.x1 - (tx - 1) / 2.0;
    p.cy0 = b.y0 + (ty - 1) / 2.0;
    p.cy1 = b.y1 - (ty - 1) / 2.0;
    return true;
}

// A box in plotter units.
struct Box {
    double x0, y0, x1, y1;
    bool holds(double u, double v) const { return u >= x0 && u <= x1 && v >= y0 && v <= y1; }
};

// Where a label of N cells and LINES lines starts, its direction and its
// letter size (SI, centimetres): the region its ink can take, with room
// for either font.
struct Label {
    const char* text;
    double x, y, ux, uy, w_cm, h_cm;
    int n, lines;
    Box region() const {
        const double w = w_cm * 400.0, h = h_cm * 400.0;
        const double vx = -uy, vy = ux;
        const double a0 = -0.5 * w, a1 = n * 1.5 * w;
        const double b0 = -(lines - 1) * 2.0 * h - 0.6 * h, b1 = 1.6 * h;
        Box r{1e9, 1e9, -1e9, -1e9};
        for (double a : {a0, a1})
            for (double b : {b0, b1}) {
                const double u = x + ux * a + vx * b, v = y + uy * a + vy * b;
                r.x0 = std::min(r.x0, u);
                r.x1 = std::max(r.x1, u);
                r.y0 = std::min(r.y0, v);
                r.y1 = std::max(r.y1, v);
            }
        return r;
    }
};

// The labels of labels.plt.
const Label LABELS[] = {
    {"EAST 0.5", 500, 5200, 1, 0, 0.190, 0.250, 8, 1},
    {"NORTH 1.5", 5500, 2000, 0, 1, 0.190, 0.250, 9, 1},
    {"SOUTH", 2000, 4600, 0, -1, 0.190, 0.250, 5, 1},
    {"WEST", 5400, 4000, -1, 0, 0.190, 0.250, 4, 1},
    {"TWO / LINES", 500, 4400, 1, 0, 0.127, 0.167, 5, 2},
    {"LEFT RIGHT", 500, 3800, 1, 0, 0.127, 0.167, 10, 1},
    {"TITLE 1990", 500, 2600, 1, 0, 0.285, 0.375, 10, 1},
};

std::vector<Box> label_regions() {
    std::vector<Box> out;
    for (const Label& l : LABELS) out.push_back(l.region());
    return out;
}

// The ink of P inside REGION, as a box in plotter units.
bool ink_in(const Placed& p, const Box& region, Box& ink) {
    bool any = false;
    for (int y = 0; y < p.pic.h; ++y)
        for (int x = 0; x < p.pic.w; ++x) {
            if (!p.pic.at(x, y)) continue;
            const double u = p.u_of(x), v = p.v_of(y);
            if (!region.holds(u, v)) continue;
            if (!any) ink = Box{u, v, u, v};
            ink.x0 = std::min(ink.x0, u);
            ink.x1 = std::max(ink.x1, u);
            ink.y0 = std::min(ink.y0, v);
            ink.y1 = std::max(ink.y1, v);
            any = true;
        }
    return any;
}

// Ink pixels of A, outside the regions SKIP, with no ink of B within
// REACH pixels of the same plotter point.
long strays(const Placed& a, const Placed& b, const std::vector<Box>& skip, int reach,
            long& total) {
    long lost = 0;
    total = 0;
    for (int y = 0; y < a.pic.h; ++y)
        for (int x = 0; x < a.pic.w; ++x) {
            if (!a.pic.at(x, y)) continue;
            const double u = a.u_of(x), v = a.v_of(y);
            bool skipped = false;
            for (const Box& r : skip) skipped = skipped || r.holds(u, v);
            if (skipped) continue;
            ++total;
            const int bx = int(std::lround(b.px_x(u))), by = int(std::lround(b.px_y(v)));
            bool near = false;
            for (int dy = -reach; dy <= reach && !near; ++dy)
                for (int dx = -reach; dx <= reach && !near; ++dx) near = b.pic.at(bx + dx, by + dy);
            if (!near) ++lost;
        }
    return lost;
}

// Runs hp2xx on PLOT with the window (X0, Y0)-(X1, Y1), plotter units, at
// DPI, pens 0.2 mm, into PNG.
::testing::AssertionResult run_hp2xx(const std::string& plot, double x0, double y0, double x1,
                                     double y1, const std::string& png) {
    std::ostringstream cmd;
    cmd << "ulimit -v 2000000 && timeout -s KILL 60 " << VELKOR_HP2XX << " -q -m png -d " << DPI
        << " -p 22222222 -x " << x0 << " -X " << x1 << " -y " << y0 << " -Y " << y1 << " -w "
        << (x1 - x0) / 1016.0 * 25.4 << " -h " << (y1 - y0) / 1016.0 * 25.4 << " -f "
        << quote(png) << " " << quote(plot) << " >hp2xx.log 2>&1";
    if (shell(cmd.str()) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "hp2xx failed: " << slurp("hp2xx.log");
}

TEST(RenderAgainstHp2xx, LinesAndLabelBoxesAgree) {
    const std::string plot = RENDER_DATA + "labels.plt";
    velkor::RenderOptions opt;
    opt.dpi = DPI;
    velkor::RenderCounts counts;
    velkor::render_plot(plot, "ours.png", opt, counts);
    EXPECT_EQ(counts.unknown_instructions, 0);

    // hp2xx on the window of our fit page (the frame and a quarter inch
    // round it), at the same resolution.
    ASSERT_TRUE(run_hp2xx(plot, -260.0, -260.0, FRAME + 260.0, FRAME + 260.0, "theirs.png"));

    Placed ours, theirs;
    ASSERT_TRUE(place("ours.png", ours));
    ASSERT_TRUE(place("theirs.png", theirs));
    // The same scale: the frames agree to within a pixel or two.
    EXPECT_NEAR(ours.cx1 - ours.cx0, theirs.cx1 - theirs.cx0, 3.0);
    EXPECT_NEAR(ours.cy1 - ours.cy0, theirs.cy1 - theirs.cy0, 3.0);

    long total = 0;
    const std::vector<Box> labels = label_regions();
    EXPECT_EQ(strays(ours, theirs, labels, 2, total), 0) << "of " << total << " ink pixels of ours";
    EXPECT_GT(total, 1000);
    EXPECT_EQ(strays(theirs, ours, labels, 2, total), 0) << "of " << total
                                                         << " ink pixels of hp2xx";

    // Each label's ink box: every edge within a fifth of a letter height
    // and two pixels of where hp2xx has it (the two fonts draw their
    // letters a little differently inside the same cells).
    for (const Label& l : LABELS) {
        SCOPED_TRACE(l.text);
        Box a{}, b{};
        ASSERT_TRUE(ink_in(ours, l.region(), a));
        ASSERT_TRUE(ink_in(theirs, l.region(), b));
        const double tol = 0.2 * l.h_cm * 400.0 + 2 * 1016.0 / DPI;
        EXPECT_NEAR(a.x0, b.x0, tol);
        EXPECT_NEAR(a.x1, b.x1, tol);
        EXPECT_NEAR(a.y0, b.y0, tol);
        EXPECT_NEAR(a.y1, b.y1, tol);
    }
}

// The example charts with their labels taken out (hp2xx letters with its
// own default sizes): every line, grid, tick and dashed trace agrees.
// Both pictures are tied to plotter units by their ink boxes, which are
// the drawing's extent.
TEST(RenderAgainstHp2xx, ChartLinesAgree) {
    for (const char* name : {"swr.plt", "pattern.plt", "half.plt"}) {
        SCOPED_TRACE(name);
        std::string plot = slurp(std::string(VELKOR_TEST_DATA) + "/programs/expected/" + name);
        for (std::size_t at; (at = plot.find("LB")) != std::string::npos;)
            plot.erase(at, plot.find('\x03', at) + 1 - at);
        spit("lines.plt", plot);

        velkor::render::load_letter_font();
        std::istringstream in(plot);
        velkor::render::Canvas measure;
        velkor::RenderCounts counts;
        velkor::render::walk_plot(in, "lines.plt", measure, counts);
        const velkor::render::Extent e = measure.extent;
        ASSERT_FALSE(e.empty);
        velkor::RenderOptions opt;
        opt.dpi = DPI;
        velkor::render_plot("lines.plt", "ours.png", opt, counts);
        ASSERT_TRUE(run_hp2xx("lines.plt", e.x0 - 254, e.y0 - 254, e.x1 + 254, e.y1 + 254,
                              "theirs.png"));

        Placed ours, theirs;
        for (Placed* p : {&ours, &theirs}) {
            ASSERT_TRUE(load_picture(p == &ours ? "ours.png" : "theirs.png", p->pic));
            PixelBox b;
            ASSERT_TRUE(ink_box(p->pic, b));
            p->cx0 = b.x0;
            p->cx1 = b.x1;
            p->cy0 = b.y0;
            p->cy1 = b.y1;
            p->u0 = e.x0;
            p->u1 = e.x1;
            p->v0 = e.y0;
            p->v1 = e.y1;
        }
        // hp2xx widens a line with a square brush: at a steep short dash an
        // odd corner pixel of its stands a little further out.  One in five
        // thousand is let pass.
        long total = 0;
        long lost = strays(ours, theirs, {}, 2, total);
        EXPECT_LE(lost, total / 5000) << "of " << total << " ink pixels of ours";
        EXPECT_GT(total, 5000);
        lost = strays(theirs, ours, {}, 2, total);
        EXPECT_LE(lost, total / 5000) << "of " << total << " ink pixels of hp2xx";
    }
}

}  // namespace
