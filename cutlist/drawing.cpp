// The workshop drawing of the sheet, through the plotting library's device
// layer: a top view of the array to a stated scale, every element labelled
// with its number, half length and sections; a side view of the two booms
// with every hole's position from the front hole and its drill; a title
// block.  The page is 10 by 7.5 inches, which prints whole on letter and A4
// paper (velkor-render --page), so a ruler on the paper reads the scale.
//
// Top view: front to the left; "left" seen from the front is up on the
// page.  Halves on the upper boom are solid (pen 1), on the lower boom
// dashed (pen 2): the alternation along the boom is the transposition.
//
// No label is printed over another: the labels of the elements and of the
// holes stand upright in slots of their own, one a part, spread along the
// page as little as their letters need and joined to their part by a
// leader; the title block has a box of its own.  A label's box, for the
// layout: its letters advance the letter width W each, and reach from a
// third of the capital height below the baseline to the capital height
// (LTSIZE(W, 1.5 W) gives capitals W high).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cutlist/cutlist.h"
#include "plot/plot.h"

namespace velkor::cutlist {

namespace {

// The frame, inches: everything is drawn inside it.
constexpr float kFrameX0 = 0.2f, kFrameY0 = 0.2f, kFrameX1 = 9.8f, kFrameY1 = 7.3f;
// The bottom strip: the side view on the left, the title block on the right.
constexpr float kStripY0 = 0.3f, kStripY1 = 2.15f;
constexpr float kSideX0 = 0.35f, kSideX1 = 6.3f;
constexpr float kTitleX0 = 6.45f, kTitleX1 = 9.7f;
// The top view above it: the boom from kBoomX0 to kBoomX1 at most.
constexpr float kTopY0 = 2.35f, kTopY1 = 7.15f;
constexpr float kBoomX0 = 0.95f, kBoomX1 = 9.05f;
// Letters: the largest width used, and the least a label may shrink to.
constexpr float kLetter = 0.07f, kLeast = 0.04f;
// Space between neighbouring labels' boxes, inches.
constexpr float kGap = 0.025f;

void size(float w) { LTSIZE(w, 1.5f * w); }

// A label along +x from (X, Y), inches.  Its terminator follows the text
// on its line: a line end inside the label would letter a blank a line
// below, in the next label's place.
void label(float x, float y, const std::string& text) {
    PLREC(REC_DI_ACROSS);
    MOVEAP(-1, x, y);
    LBREC(LB_SHORT, text);
}

// A label reading upward, its box's left side at X and its first letter at
// Y, inches, W the letter width.  Upright letters stand to the left of
// their baseline, so the baseline is at X plus the capital height (W): the
// box is [X, X + 4/3 W] across.
void label_up(float x, float y, float w, const std::string& text) {
    PLREC(REC_DI_UP);
    MOVEAP(-1, x + w, y);
    LBREC(LB_SHORT, text);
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

void box(float x0, float y0, float x1, float y1) {
    MOVEAP(-1, x0, y0);
    MOVEAP(1, x1, y0);
    MOVEAP(1, x1, y1);
    MOVEAP(1, x0, y1);
    MOVEAP(1, x0, y0);
}

// The thickness across an upright label of letter width W: 4/3 W.
float thickness(float w) { return w * 4 / 3; }

// Slots for labels of thickness T wanted at WANT (in, rising), inches, in
// [LO, HI]: each as near its part as the others allow, KGAP apart.  The
// slot is the label's left side.  When they do not fit, they are spread
// evenly (the caller shrinks the letters first so that they do).
std::vector<float> slots(const std::vector<float>& want, float t, float lo, float hi) {
    const size_t n = want.size();
    std::vector<float> s(n);
    const float pitch = t + kGap;
    for (size_t i = 0; i < n; ++i) {
        const float a = std::max(lo, want[i] - t / 2);
        s[i] = i == 0 ? a : std::max(a, s[i - 1] + pitch);
    }
    for (size_t i = n; i-- > 0;) {
        const float b = i + 1 == n ? hi - t : s[i + 1] - pitch;
        s[i] = std::min(s[i], b);
    }
    return s;
}

// The letter width for N upright labels of up to CHARS letters in a band
// SPAN wide and LENGTH long, inches.
float upright_letter(size_t n, size_t chars, float span, float length) {
    float w = kLetter;
    if (n > 0) w = std::min(w, (span / float(n) - kGap) * 3 / 4);
    if (chars > 0) w = std::min(w, length / float(chars));
    return std::max(w, kLeast);
}

// The scale ratio R (1:R) of a nice series at or above NEED: 1, 1.25, 1.5,
// 2, 2.5, 3, 4, 5, 6, 8 times a power of ten, which a ruler divides by eye.
double nice_ratio(double need) {
    static const double steps[] = {1, 1.25, 1.5, 2, 2.5, 3, 4, 5, 6, 8, 10};
    const double p = std::pow(10.0, std::floor(std::log10(need)));
    for (double s : steps)
        if (s * p >= need * (1 - 1e-9)) return s * p;
    return 10 * p;
}

std::string fmt(const char* f, double a) {
    char b[64];
    std::snprintf(b, sizeof b, f, a);
    return b;
}

// A tube size as the sheet gives it: millimetres, or inches to thousandths.
std::string tube_size(double metres, const Unit& unit) {
    return unit.imperial ? fmt("%.3f", metres / 0.0254) : fmt("%.1f", metres * 1000);
}

// The label of an element: "12: 255.5", or for a telescoped one
// "1: 3303.5 = 4 x 1509.5 (20.0/18.0/16.0/14.0)": its sections' cut length
// and diameters from the boom outward.
std::string element_label(const Half& h, const Unit& unit) {
    std::string t = std::to_string(h.element) + ": " + format_length(h.length, unit, false);
    if (h.sections.size() > 1) {
        t += " = " + std::to_string(h.sections.size()) + " x " +
             format_length(h.sections.front().cut, unit, false) + " (";
        for (size_t s = 0; s < h.sections.size(); ++s)
            t += (s ? "/" : "") + tube_size(h.sections[s].tube.od, unit);
        t += ")";
    }
    return t;
}

// TEXT cut to CHARS letters.
std::string fit(const std::string& text, size_t chars) {
    return text.size() <= chars ? text : text.substr(0, chars > 3 ? chars - 3 : 0) + "...";
}

// The halves of the top view, each from the boom's centre line (at CENTRE
// across it, inches) at its hole's place ALONG(position), SCALE inches a
// metre: solid on the upper boom, dashed on the lower, a tick where a
// section ends.  DOWN: the boom runs down the page (across is x), else
// along it (across is y).  Pen 1 after.
template <class Along>
void draw_halves(const Plan& plan, int first, float centre, double scale, bool down,
                 const Along& along) {
    // A stroke from (A0, C0) to (A1, C1), A along the boom and C across it.
    auto stroke = [down](float a0, float c0, float a1, float c1, bool dash) {
        if (down)
            dash ? dashed(c0, a0, c1, a1) : line(c0, a0, c1, a1);
        else
            dash ? dashed(a0, c0, a1, c1) : line(a0, c0, a1, c1);
    };
    for (const Half& h : plan.halves) {
        const float a = along(plan.holes[size_t(h.element - first)].position);
        const float dir = h.left ? 1.0f : -1.0f;
        PPEN(h.upper ? 1 : 2);
        const float tip = float(double(centre) + double(dir) * h.length * scale);
        stroke(a, centre, a, tip, !h.upper);
        double at = 0;
        for (size_t s = 0; s + 1 < h.sections.size(); ++s) {
            at += h.sections[s].exposed;
            const float c = float(double(centre) + double(dir) * at * scale);
            stroke(a - 0.03f, c, a + 0.03f, c, false);
        }
    }
    PPEN(1);
}


// The part of the boom a page draws, metres from the front hole, and the
// page's place among the drawing's pages.
struct Window {
    double lo = 0, hi = 0;
    int page = 1, pages = 1;
    double ratio = 0;  // the scale of every page (0: one page, chosen for it)
};

// Draws the page of PLAN (in: its elements those of the page, their
// numbers and positions the antenna's) in WINDOW (in).
void draw(const Plan& plan, const Window& win, const Unit& unit, const std::string& source) {
    const nec::Design& d = plan.design;
    const double span = double(d.el.front().len) * double(d.ufact);
    const size_t n = plan.holes.size();
    const double length = win.hi - win.lo;
    const int first = plan.holes.front().element;  // the page's element 1
    PPEN(1);
    box(kFrameX0, kFrameY0, kFrameX1, kFrameY1);

    // Top view.  The element labels: "K: half" and the sections.
    std::vector<std::string> names;
    size_t longest = 0;
    for (const Half& h : plan.halves)
        if (h.upper) {
            names.push_back(element_label(h, unit));
            longest = std::max(longest, names.back().size());
        }
    // Across the page (the boom along it, front at the left, the labels
    // upright in a band above), or down it (the boom down the page, front at
    // the top, the labels in a column on the right): whichever draws the
    // antenna larger.  Inches a metre at 1:R: 1 / (0.0254 R).
    const float band_max = 2.0f;
    const float w_across = upright_letter(n, longest, kBoomX1 - kBoomX0 + 0.6f, band_max);
    const float band = std::min(band_max, float(longest) * w_across) + 0.05f;
    const float band_y0 = kTopY1 - band;
    const float view_y1 = band_y0 - 0.25f;  // leaders between
    const float view_h = view_y1 - kTopY0;
    const double ratio_across =
        win.ratio > 0 ? win.ratio
                      : nice_ratio(std::max(length / double(kBoomX1 - kBoomX0),
                                            span / double(view_h)) / 0.0254);
    const float down_y1 = kTopY1 - 0.2f, down_y0 = kTopY0 + 0.2f;  // room for front, rear
    float w_down = kLetter;
    if (n > 0) w_down = std::min(w_down, ((kTopY1 - kTopY0) / float(n) - kGap) * 3 / 4);
    w_down = std::max(kLeast, std::min(w_down, 4.0f / float(std::max<size_t>(longest, 1))));
    const float column = float(longest) * w_down;
    const float down_w = kFrameX1 - kFrameX0 - 0.4f - column - 0.35f;
    const double ratio_down =
        down_w > 1 && win.pages == 1 ? nice_ratio(std::max(length / double(down_y1 - down_y0),
                                         span / double(down_w)) / 0.0254)
                   : 1e300;
    // Down the page holds fewer labels: only while they fit at its letters.
    const bool down = ratio_down < ratio_across &&
                      float(n) * (thickness(w_down) + kGap) <= kTopY1 - kTopY0;
    const double ratio = down ? ratio_down : ratio_across;
    const double scale = 1 / (0.0254 * ratio);
    if (!down) {
        const float yc = float(double(kTopY0) + double(view_h) / 2);
        const float left = float((double(kBoomX0 + kBoomX1) - length * scale) / 2);
        auto X = [&](double pos) { return float(double(left) + (pos - win.lo) * scale); };
        const float x0 = left, x1 = float(double(left) + length * scale);
        line(x0, yc, x1, yc);
        draw_halves(plan, first, yc, scale, false, X);
        // The holes run from the rear (element 1) to the front: the slots
        // want rising x, front first.
        std::vector<float> want;
        for (size_t i = n; i-- > 0;) want.push_back(X(plan.holes[i].position));
        const float t = thickness(w_across);
        const std::vector<float> at = slots(want, t, kBoomX0 - 0.3f, kBoomX1 + 0.3f);
        size(w_across);
        for (size_t k = 0; k < n; ++k) {
            const size_t i = n - 1 - k;  // element i + 1
            const float x = want[k];
            const float tip = float(double(yc) + plan.halves[2 * i].length * scale);
            line(x, tip + 0.03f, x, view_y1 + 0.05f);
            line(x, view_y1 + 0.05f, at[k] + t / 2, band_y0 - 0.04f);
            label_up(at[k], band_y0, w_across, names[i]);
        }
        size(kLetter);
        if (win.page == 1) label(std::max(0.3f, x0 - 0.5f), yc + 0.05f, "front");
        if (win.page == win.pages) label(std::min(x1, kBoomX1) + 0.12f, yc + 0.05f, "rear");
        // Match lines where the boom goes on on the page before or after,
        // lettered alike on both pages.
        for (int end = 0; end < 2; ++end) {
            if (end == 0 ? win.page == 1 : win.page == win.pages) continue;
            const float x = end == 0 ? x0 : x1;
            const std::string m = std::string("match ") + char('A' + win.page - 2 + end);
            dashed(x, kTopY0, x, view_y1);
            label(end == 0 ? x + 0.06f : x - 0.06f - float(m.size()) * kLetter, kTopY0 + 0.05f, m);
        }
    } else {
        // Seen from above with the front at the top, "left" seen from the
        // front is to the right on the page.
        const float width = float(span * scale) + 0.35f + column;
        const float xc = (kFrameX0 + kFrameX1 - width) / 2 + float(span * scale / 2);
        const float col = xc + float(span * scale / 2) + 0.35f;
        auto Y = [&](double pos) { return float(double(down_y1) - (pos - win.lo) * scale); };
        const float y0 = down_y1, y1 = float(double(down_y1) - length * scale);
        line(xc, y0, xc, y1);
        draw_halves(plan, first, xc, scale, true, Y);
        // Element 1 at the rear, lowest: the slots want rising y.
        std::vector<float> want;
        for (size_t i = 0; i < n; ++i) want.push_back(Y(plan.holes[i].position));
        const float t = thickness(w_down);
        const std::vector<float> at = slots(want, t, kTopY0, kTopY1);
        size(w_down);
        for (size_t i = 0; i < n; ++i) {
            const float y = want[i];
            const float tip = float(double(xc) + plan.halves[2 * i].length * scale);
            line(tip + 0.03f, y, col - 0.2f, y);
            line(col - 0.2f, y, col - 0.04f, at[i] + t / 2);
            label(col, at[i] + w_down / 3, names[i]);
        }
        size(kLetter);
        label(xc - 0.18f, y0 + 0.07f, "front");
        label(xc - 0.14f, y1 - 0.15f, "rear");
    }

    // Side view: the two booms on the strip's width, each hole through
    // both, its position from the front hole and its drill above it.
    const double side_scale = double(kSideX1 - kSideX0 - 0.1f) / length;
    auto S = [&](double pos) {
        return float(double(kSideX0) + 0.05 + (pos - win.lo) * side_scale);
    };
    const float lower = 0.65f, upper = 0.8f;
    line(S(win.lo), lower, S(win.hi), lower);
    line(S(win.lo), upper, S(win.hi), upper);
    std::vector<std::string> holes;
    std::vector<float> at;
    longest = 0;
    for (size_t i = n; i-- > 0;) {
        const Hole& h = plan.holes[i];
        holes.push_back(format_length(h.position, unit, false) + " : " + h.drill.name);
        longest = std::max(longest, holes.back().size());
        at.push_back(S(h.position));
        line(at.back(), lower - 0.05f, at.back(), upper + 0.05f);
    }
    if (plan.options.stub > 0 && win.page == win.pages) {
        const float xs = S(plan.holes.front().position + plan.options.stub);
        line(xs, lower, xs, upper);
    }
    const float label_y0 = 1.08f;
    const float w_side = upright_letter(n, longest, kSideX1 - kSideX0, kStripY1 - label_y0 - 0.03f);
    const float t_side = thickness(w_side);
    const std::vector<float> side_slots = slots(at, t_side, kSideX0, kSideX1);
    size(w_side);
    for (size_t k = 0; k < n; ++k) {
        const float sx = side_slots[k] + t_side / 2;
        line(at[k], upper + 0.07f, at[k], upper + 0.12f);
        line(at[k], upper + 0.12f, sx, label_y0 - 0.04f);
        label_up(side_slots[k], label_y0, w_side, holes[k]);
    }
    size(0.06f);
    label(kSideX0, 0.36f, fit("Side view, front at the left, feed there: the holes from the "
                              "front hole (" + unit.name + ") : drill", 97));

    // The title block.
    box(kTitleX0, kStripY0, kTitleX1, kStripY1);
    const size_t chars = size_t((kTitleX1 - kTitleX0 - 0.1f) / 0.06f);
    char t[200];
    std::vector<std::string> title;
    title.push_back("velkor-build: design " + std::to_string(d.k) + " of " + source);
    std::snprintf(t, sizeof t, "%zu elements, %.3f to %.3f MHz", d.el.size(), double(d.fl),
                  double(d.fu));
    title.push_back(t);
    std::snprintf(t, sizeof t, "tau %.3f, sigma %.3f", double(d.tau), double(d.sigma));
    title.push_back(t);
    title.push_back("Booms: two " + tube_size(plan.options.boom, unit) +
                    (unit.imperial ? " in " : " mm ") +
                    (plan.options.boom_square ? "square" : "round") + ", " +
                    format_length(plan.spacing, unit) + " apart (centres)");
    title.push_back("Top view 1:" + fmt("%g", ratio) + ", front at the " +
                    (down ? "top" : "left") + "; lengths in " + unit.name);
    title.push_back("Element: half length = sections x cut (diameters)");
    title.push_back("Solid halves: upper boom; dashed: lower boom");
    title.push_back(win.pages > 1 ? "Page " + std::to_string(win.page) + " of " +
                                        std::to_string(win.pages) + "  Date: _______  Drawn: _______"
                                  : "Date: ______________  Drawn: ______________");
    for (size_t k = 0; k < title.size(); ++k)
        label(kTitleX0 + 0.05f, kStripY1 - 0.22f - 0.2f * float(k), fit(title[k], chars));
}

}  // namespace

int drawing_pages(const Plan& plan) {
    // Upright labels of the least letters, side by side across the side view.
    const size_t fit = size_t((kSideX1 - kSideX0) / (thickness(kLeast) + kGap));
    return int((plan.holes.size() + fit - 1) / fit);
}

std::vector<std::string> drawing_files(const std::string& path, const Plan& plan) {
    std::vector<std::string> out = {path};
    const std::string stem =
        path.size() > 4 && path.compare(path.size() - 4, 4, ".plt") == 0 ? path.substr(0, path.size() - 4)
                                                                        : path;
    for (int p = 2; p <= drawing_pages(plan); ++p)
        out.push_back(stem + "-" + std::to_string(p) + ".plt");
    return out;
}

void write_drawing(const std::string& path, const Plan& plan, const Unit& unit,
                   const std::string& source) {
    const int pages = drawing_pages(plan);
    const std::vector<std::string> files = drawing_files(path, plan);
    const size_t n = plan.holes.size();
    if (pages == 1) {
        Window w;
        w.lo = -plan.overhang;
        w.hi = plan.boom_length - plan.overhang;
        nec::write_plot_file(path, [&] { draw(plan, w, unit, source); });
        return;
    }
    // Pages of the front elements first, as many a page as the others; the
    // boom cut halfway between the last hole of a page and the next's first.
    const size_t per = (n + size_t(pages) - 1) / size_t(pages);
    std::vector<Window> wins(static_cast<size_t>(pages));
    std::vector<Plan> parts(static_cast<size_t>(pages));
    double longest = 0;
    for (int p = 0; p < pages; ++p) {
        const size_t k0 = size_t(p) * per, k1 = std::min(n, k0 + per);  // front-first
        const size_t i0 = n - k1, i1 = n - k0;                          // element order
        Plan& part = parts[size_t(p)];
        part = plan;
        part.holes.assign(plan.holes.begin() + long(i0), plan.holes.begin() + long(i1));
        part.halves.assign(plan.halves.begin() + long(2 * i0), plan.halves.begin() + long(2 * i1));
        Window& w = wins[size_t(p)];
        w.page = p + 1;
        w.pages = pages;
        w.lo = p == 0 ? -plan.overhang
                      : (plan.holes[i1 - 1].position + plan.holes[i1].position) / 2;
        w.hi = p + 1 == pages ? plan.boom_length - plan.overhang
                              : (plan.holes[i0].position + plan.holes[i0 - 1].position) / 2;
        longest = std::max(longest, w.hi - w.lo);
    }
    // One scale for every page, so that the pages join at their match lines.
    const double span = double(plan.design.el.front().len) * double(plan.design.ufact);
    const double ratio = nice_ratio(std::max(longest / double(kBoomX1 - kBoomX0),
                                             span / 2.5) / 0.0254);  // the least view height
    for (int p = 0; p < pages; ++p) {
        wins[size_t(p)].ratio = ratio;
        nec::write_plot_file(files[size_t(p)],
                             [&] { draw(parts[size_t(p)], wins[size_t(p)], unit, source); });
    }
}

}  // namespace velkor::cutlist
