// The drawing of the sheet, through the plotting library's device layer: a
// top view of the array to scale, a side view of the two booms with the
// holes dimensioned from the front, and a title block.  The page is 10 by
// 7.5 inches, which prints whole on letter and A4 paper.
//
// Top view: front to the left; "left" seen from the front is up on the
// page.  Halves on the upper boom are solid (pen 1), on the lower boom
// dashed (pen 2): the alternation along the boom is the transposition.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "cutlist/cutlist.h"
#include "plot/plot.h"

namespace velkor::cutlist {

namespace {

constexpr float kLeft = 0.6f, kRight = 10.0f;  // drawing area, inches
constexpr float kTopViewBottom = 3.1f, kTopViewTop = 6.6f;
constexpr float kBoomUpper = 2.1f, kBoomLower = 1.6f;  // side view, not to scale across

// A label along +x from (X, Y), inches.
void label(float x, float y, const std::string& text) {
    PLREC(REC_DI_ACROSS);
    MOVEAP(-1, x, y);
    LBREC(LB_TEXT, text);
    PLREC(REC_LB_END);
}

// A label along +y from (X, Y), inches.
void label_up(float x, float y, const std::string& text) {
    PLREC(REC_DI_UP);
    MOVEAP(-1, x, y);
    LBREC(LB_TEXT, text);
    PLREC(REC_LB_END);
    PLREC(REC_DI_ACROSS);
}

void line(float x1, float y1, float x2, float y2) {
    MOVEAP(-1, x1, y1);
    MOVEAP(1, x2, y2);
}

void dashed(float x1, float y1, float x2, float y2) {
    PLOTIF.PINCR = 0.05f;
    MOVEPP(-1, x1, y1, 2);
    MOVEPP(1, x2, y2, 2);
}

void draw(const Plan& plan, const Unit& unit, const std::string& source) {
    const nec::Design& d = plan.design;
    const double span = double(d.el.front().len) * double(d.ufact);
    const double scale = std::min(double(kRight - kLeft) / plan.boom_length,
                                  double(kTopViewTop - kTopViewBottom) / span);  // inches a metre
    const float yc = (kTopViewBottom + kTopViewTop) / 2;
    std::function<float(double)> X = [&](double pos) {
        return float(double(kLeft) + (plan.overhang + pos) * scale);
    };

    LTSIZE(0.1f, 0.15f);
    PPEN(1);
    char t[200];
    label(kLeft, 7.4f, "velkor-build: design " + std::to_string(d.k) + " of " + source);
    std::snprintf(t, sizeof t, "%zu elements, %.3f to %.3f MHz, tau %.3f, sigma %.3f", d.el.size(),
                  double(d.fl), double(d.fu), double(d.tau), double(d.sigma));
    label(kLeft, 7.1f, t);
    // SCALE is inches a metre: the ratio of the page to the antenna.
    std::snprintf(t, sizeof t, "Booms %s apart (centres), %s long; top view 1:%.0f, lengths in %s",
                  format_length(plan.spacing, unit).c_str(),
                  format_length(plan.boom_length, unit).c_str(), 1.0 / (scale * 0.0254),
                  unit.name.c_str());
    label(kLeft, 6.8f, t);

    // Top view: the boom, then every half with a tick at each joint.
    const float x0 = X(-plan.overhang), x1 = float(double(kLeft) + plan.boom_length * scale);
    line(x0, yc, x1, yc);
    for (const Half& h : plan.halves) {
        const Hole& hole = plan.holes[size_t(h.element - 1)];
        const float x = X(hole.position);
        const float dir = h.left ? 1.0f : -1.0f;
        PPEN(h.upper ? 1 : 2);
        const float tip = float(double(yc) + double(dir) * h.length * scale);
        if (h.upper) line(x, yc, x, tip);
        else dashed(x, yc, x, tip);
        double at = 0;
        for (size_t s = 0; s + 1 < h.sections.size(); ++s) {
            at += h.sections[s].exposed;
            const float y = float(double(yc) + double(dir) * at * scale);
            line(x - 0.03f, y, x + 0.03f, y);
        }
    }
    PPEN(1);
    LTSIZE(0.07f, 0.1f);
    // Element numbers in two rows: close elements at the front stay apart.
    for (const Hole& h : plan.holes)
        label(X(h.position) - 0.04f, kTopViewTop + (h.element % 2 == 0 ? 0.05f : 0.2f),
              std::to_string(h.element));
    label(x0, yc - 0.25f, "front");
    label(x1 - 0.4f, yc - 0.25f, "rear");
    label(kLeft, kTopViewBottom - 0.3f,
          "Top view, front to the left: solid halves on the upper boom, dashed on the lower");

    // Side view: the two booms, the holes through both, and each hole's
    // distance from the front element, along the boom on the whole width.
    const double side_scale = double(kRight - kLeft) / plan.boom_length;
    X = [&](double pos) { return float(double(kLeft) + (plan.overhang + pos) * side_scale); };
    const float s0 = kLeft, s1 = kRight;
    line(s0, kBoomUpper, s1, kBoomUpper);
    line(s0, kBoomLower, s1, kBoomLower);
    for (const Hole& h : plan.holes) {
        const float x = X(h.position);
        line(x, kBoomUpper - 0.06f, x, kBoomUpper + 0.06f);
        line(x, kBoomLower - 0.06f, x, kBoomLower + 0.06f);
        label_up(x + 0.035f, kBoomUpper + 0.1f, format_length(h.position, unit, false));
    }
    if (plan.options.stub > 0) {
        const float xs = X(plan.holes.front().position + plan.options.stub);
        line(xs, kBoomLower, xs, kBoomUpper);
        label(xs - 0.3f, kBoomLower - 0.2f, "short");
    }
    label(s0, kBoomLower - 0.2f, "feed");
    label(kLeft, 0.9f, "Side view: upper and lower boom; holes from the front element (" +
                           unit.name + "), spacing not to scale");
    label(kLeft, 0.7f, "Front element's hole " + format_length(plan.overhang, unit) +
                           " from the boom's front end");
}

}  // namespace

void write_drawing(const std::string& path, const Plan& plan, const Unit& unit,
                   const std::string& source) {
    nec::write_plot_file(path, [&] { draw(plan, unit, source); });
}

}  // namespace velkor::cutlist
