// The plot files of --plot, drawn through the library's own routines with
// no dialogue: rectangular graphs over the sweep, a Smith chart of the input
// reflection, and polar charts at the pattern frequencies.
//
// Each file is drawn under a temporary name and renamed when closed
// (write_plot_file), so a failure never leaves half a plot under the real
// name.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "graph/graph.h"
#include "plot/plot.h"
#include "polar/polar.h"
#include "nec/nec.h"
#include "render/render.h"

namespace velkor::nec {

void graph_frame() {
    PLOTIF_t& p = PLOTIF;
    p.XORG = 1.5f;
    p.YORG = 1.2f;
    p.XEND = 9.0f;
    p.YEND = 6.2f;
    p.PINCR = 0.0f;
}

// An axis over LO to HI in steps of 1, 2 or 5 times a power of ten, five to
// ten of them, its ends on whole steps.
void nice_axis(double lo, double hi, float& start, float& step, float& stop) {
    if (!(hi > lo)) {
        const double w = std::max(1.0, std::fabs(lo) * 0.1);
        lo -= w;
        hi += w;
    }
    const double raw = (hi - lo) / 6.0;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    double inc = 10.0 * p;
    for (double m : {1.0, 2.0, 5.0})
        if (m * p >= raw) {
            inc = m * p;
            break;
        }
    start = float(std::floor(lo / inc + 1e-9) * inc);
    stop = float(std::ceil(hi / inc - 1e-9) * inc);
    step = float(inc);
}

namespace {

// The pattern charts' line patterns, which must not be mistaken for one
// another with every pen black: the E-plane solid, the H-plane dash-dot
// (pattern 5 of MOVEPP in steps of kHStep inches: a long dash, a gap, a
// short dash, a gap),
// the chart's -3 dB ring its own dashes of 1 degree.
constexpr int kHPattern = 5;
constexpr float kHStep = 0.12f;

// The files of one write_plots: where each goes, drawn as pictures.
struct PlotFiles {
    int pictures = 0;  // RENDER_* or-ed; 0: plot files only
    std::vector<std::string> written;
};

// Where every plot file ends once written: noted, and drawn as the
// pictures asked for, each picture noted after it.
void plotted(const std::string& path, PlotFiles& files) {
    files.written.push_back(path);
    if (files.pictures == 0) return;
    render_beside(path, files.pictures);
    for (const auto& [format, ext] : {std::pair<int, const char*>{RENDER_SVG, ".svg"},
                                      {RENDER_PDF, ".pdf"}, {RENDER_PNG, ".png"}})
        if ((files.pictures & format) != 0) files.written.push_back(beside_name(path, ext));
}

// A label running along +x from (X, Y), inches: the chart labels leave the
// direction turned, so it is set each time.
void label(float x, float y, const std::string& text) {
    MOVEAP(-1, x, y);
    LBREC(LB_ACROSS, text);
    PLREC(REC_LB_END);
}


// The room a label takes on the page, inches: letter cells across, one
// cell high from its start.
struct Box {
    double x0, y0, x1, y1;
};

bool meet(const Box& a, const Box& b) {
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

Box label_box(double x, double y, const std::string& text) {
    return {x, y, x + double(text.size()) * double(PLOTIF.CHWID), y + double(PLOTIF.CHHGT)};
}

// A label whose box joins BOXES (in/out), so later ones keep clear of it.
void boxed_label(double x, double y, const std::string& text, std::vector<Box>& boxes) {
    label(float(x), float(y), text);
    boxes.push_back(label_box(x, y, text));
}

// The plot field every chart keeps inside: P1 to P2 of the plot file,
// 10 by 10 inches.
constexpr double kPageSize = 10.0;

// Where a label of TEXT goes near the point (PX, PY), inches: the first
// place around it, nearest first and across DIR (the trace's direction, a
// unit vector or none) before along it, whose box meets none of BOXES and
// stays on the page.  False when every place is taken.
bool free_place(double px, double py, double dx, double dy, const std::string& text,
                const std::vector<Box>& boxes, double& x, double& y) {
    const double w = double(text.size()) * double(PLOTIF.CHWID), h = double(PLOTIF.CHHGT);
    std::vector<std::pair<double, double>> dirs;
    if (dx != 0.0 || dy != 0.0) {
        dirs.push_back({-dy, dx});
        dirs.push_back({dy, -dx});
    }
    for (int k = 0; k < 16; ++k)
        dirs.push_back({std::cos(M_PI * k / 8.0), std::sin(M_PI * k / 8.0)});
    for (double gap : {0.08, 0.2, 0.4, 0.7})
        for (const auto& u : dirs) {
            // The box's centre as far out along U as its half-extent there.
            const double d = gap + std::fabs(u.first) * w / 2.0 + std::fabs(u.second) * h / 2.0;
            const double cx = px + u.first * d, cy = py + u.second * d;
            const Box b = {cx - w / 2.0, cy - h / 2.0, cx + w / 2.0, cy + h / 2.0};
            if (b.x0 < 0.0 || b.y0 < 0.0 || b.x1 > kPageSize || b.y1 > kPageSize) continue;
            if (std::any_of(boxes.begin(), boxes.end(), [&](const Box& o) { return meet(b, o); }))
                continue;
            x = b.x0;
            y = b.y0;
            return true;
        }
    return false;
}

// A trace of a sweep graph: its values and its legend.
struct Trace {
    std::vector<float> y;
    int lpat = 1;
    std::string name;  // legend (empty: none)
    std::vector<float> x = {};  // abscissae of its own (empty: the graph's)
};

// The key of a sweep graph: each named trace's sample and name in the
// trace's own pen (trace K is drawn in pen K + 2), its pattern at half the
// trace's step so the sample stays clear of the page's edge; the black pen
// again after.
void key_entries(const std::vector<Trace>& traces) {
    int n = 0;
    for (size_t k = 0; k < traces.size(); ++k)
        if (!traces[k].name.empty()) {
            PPEN(int(k) + 2);
            PLOTIF.PINCR = 0.05f;
            TRACEL(++n, traces[k].lpat, traces[k].name, "");
        }
    PPEN(1);
    PLOTIF.PINCR = 0.0f;
}

// The decimals that write every number START + k STEP exactly: the most
// either needs, six at most.
int axis_decimals(double start, double step) {
    int d = 0;
    for (double v : {start, step})
        for (int k = 0; k <= 6; ++k) {
            const double m = std::fabs(v) * std::pow(10.0, k);
            if (std::fabs(m - std::round(m)) <= 1e-6 * std::max(1.0, m)) {
                d = std::max(d, k);
                break;
            }
            if (k == 6) d = 6;
        }
    return d;
}

// The numbers START, START + STEP, ... up to STOP, each with the axis's
// one count of decimals and no point after a whole number.
std::vector<std::pair<double, std::string>> axis_texts(double start, double step, double stop) {
    std::vector<std::pair<double, std::string>> out;
    if (!(step > 0) || !(stop >= start)) return out;
    const int d = axis_decimals(start, step);
    for (int k = 0; k <= 100; ++k) {
        const double v = start + k * step;
        if (v > stop + step * 1e-6) break;
        char b[48];
        std::snprintf(b, sizeof b, "%.*f", d, v + 0.0);
        std::string t = b;
        if (t.find_first_not_of("-0.") == std::string::npos) t = d == 0 ? "0" : t.substr(t[0] == '-');
        out.push_back({v, t});
    }
    return out;
}

// The axis of a sweep graph.
struct Axis {
    float start, step, stop;
};

// Whether step PHASE (0 to LPAT - 1) of line pattern LPAT lifts the pen,
// as the library's patterned lines do: 2 dashes, 3 long dashes, 5 a dash
// and a dot, so that traces still tell apart printed in black.
bool pattern_up(int phase, int lpat) {
    return (phase == 1 && lpat == 2) || (phase == 2 && lpat == 3) || (phase == 3 && lpat == 4) ||
           (phase == 2 && lpat >= 5 && lpat <= 7) || phase == 4 || phase == 6;
}

// A patterned trace straight through its points: line pattern LPAT in
// steps of STEP inches laid along the lines between the points, turning at
// each point (the library's patterned line steps on from where its last
// whole step ended, which cuts the corners of a trace of short lines: the
// reactance strayed by ohms from the table).  Values beyond the axes are
// drawn at the frame, as RAPLC draws them; RAPLC has set the mapping.
void dashed_trace(const std::vector<float>& x, const std::vector<float>& y, float xs, float ys,
                  float xe, float ye, double step, int lpat) {
    const PLOTIF_t& p = PLOTIF;
    auto inch = [&](size_t i, double& u, double& v) {
        const float cx = PLIMIT(x[i], xs, xe, p.XFAC), cy = PLIMIT(y[i], ys, ye, p.YFAC);
        u = double(p.XORG) + (double(cx) - double(p.XMIN)) * double(p.XFAC);
        v = double(p.YORG) + (double(cy) - double(p.YMIN)) * double(p.YFAC);
    };
    if (x.empty()) return;
    const int cycle = std::max(2, lpat);
    double u0, v0;
    inch(0, u0, v0);
    MOVEAP(-1, float(u0), float(v0));
    int phase = 0;
    bool down = !pattern_up(phase, cycle);
    double left = step;  // of the current step, inches
    for (size_t i = 1; i < x.size(); ++i) {
        double u1, v1;
        inch(i, u1, v1);
        double len = std::hypot(u1 - u0, v1 - v0);
        double at = 0;
        while (len - at > left) {
            at += left;
            phase = (phase + 1) % cycle;
            left = step;
            const bool next = !pattern_up(phase, cycle);
            if (next == down) continue;  // the same stroke goes on
            const double t = at / len;
            MOVEAP(down ? 1 : -1, float(u0 + t * (u1 - u0)), float(v0 + t * (v1 - v0)));
            down = next;
        }
        left -= len - at;
        MOVEAP(down ? 1 : -1, float(u1), float(v1));
        u0 = u1;
        v0 = v1;
    }
}

// One graph over the sweep: border, grid, numbers, the traces, titles.
void sweep_graph(const std::string& path, const std::vector<float>& x,
                 const std::vector<Trace>& traces, const Axis& ya, const std::string& ytitle,
                 const std::string& title, PlotFiles& files) {
    float xs, xi, xe;
    float lo = x.front(), hi = x.back();
    for (const Trace& t : traces)
        if (!t.x.empty()) {
            lo = std::min(lo, t.x.front());
            hi = std::max(hi, t.x.back());
        }
    nice_axis(lo, hi, xs, xi, xe);
    write_plot_file(path, [&] {
        graph_frame();
        PLOTIF_t& p = PLOTIF;
        for (size_t k = 0; k < traces.size(); ++k) {
            p.PINCR = traces[k].lpat == 1 ? 0.0f : 0.1f;
            PPEN(int(k) + 2);
            // Straight between the computed points (no intermediate points): a
            // spline through a sweep with a sharp dip shows gains and VSWRs that
            // no frequency has.  Values beyond the axis are drawn at the frame.
            const std::vector<float>& tx = traces[k].x.empty() ? x : traces[k].x;
            if (tx.empty()) continue;
            if (traces[k].lpat == 1)
                RAPLC(tx.data(), traces[k].y.data(), int(tx.size()), xs, ya.start, xe, ya.stop, 0,
                      traces[k].lpat);
            else  // dashes of the pattern's step, as the legend's
                dashed_trace(tx, traces[k].y, xs, ya.start, xe, ya.stop, double(p.PINCR),
                             traces[k].lpat);
        }
        PPEN(1);
        p.PINCR = 0.0f;
        GRIDL(xi, ya.step, xs, ya.start, xe, ya.stop, 1);
        XSCALE(xs, xi, xe);
        YSCALE(ya.start, ya.step, ya.stop);
        axis_numbers(xs, xi, xe, ya.start, ya.step, ya.stop);
        const std::string xt = "Frequency (MHz)";
        XNAME(xt, int(xt.size()));
        YNAME(ytitle, int(ytitle.size()));
        key_entries(traces);
        // Two letter heights above the frame: clear of the top axis number,
        // which reaches half a letter width above it.
        label(float(double(p.XORG) + double(p.CHWID)),
              float(double(p.YEND) + 2.0 * double(p.CHHGT)),
              title);
    });
    plotted(path, files);
}

// An axis with a tenth of the range to spare each side: the trace clear of
// the frame.
Axis spare_axis(const std::vector<float>& v) {
    const double lo = *std::min_element(v.begin(), v.end());
    const double hi = *std::max_element(v.begin(), v.end());
    Axis a;
    nice_axis(lo - (hi - lo) / 10.0, hi + (hi - lo) / 10.0, a.start, a.step, a.stop);
    return a;
}

// A polar chart of one or two traces, levels against the larger peak.
void polar_chart(const std::string& path, const std::vector<float>& a, float da,
                 const std::vector<float>& b, float db, const std::string& title,
                 const std::string& name_a, const std::string& name_b, PlotFiles& files) {
    const float xc = 5.1f, yc = 4.0f, rc = 3.75f;
    float peak = -99.99f;
    for (float v : a) peak = std::max(peak, v);
    for (float v : b) peak = std::max(peak, v);
    write_plot_file(path, [&] {
        PPEN(1);
        SACHART(xc, yc, rc);
        // Theta (or elevation, azimuth) as the chart's angle, forward to the
        // right.
        const float rot = 0.0f, th1 = 0.0f;
        const int ITYPE = 1;
        PLOTIF.PINCR = 0.0f;
        PPEN(2);
        const float th2a = float(double(da) * double(a.size() - 1));
        APPLP(th1, th2a, da, a.data(), int(a.size()), ITYPE, peak, 1, rc, xc, yc, rot);
        if (!b.empty()) {
            PLOTIF.PINCR = kHStep;
            PPEN(3);
            const float th2b = float(double(db) * double(b.size() - 1));
            APPLP(th1, th2b, db, b.data(), int(b.size()), ITYPE, peak, kHPattern, rc, xc, yc, rot);
        }
        PPEN(1);
        PLOTIF.PINCR = 0.0f;
        char t[160];
        std::snprintf(t, sizeof t, "%s - 0 dB = %.2f dBi", title.c_str(), double(peak));
        label(0.3f, 8.8f, t);
        // The legend: a sample of each line beside its name, in the line's
        // pen; the ring's in the chart's.
        float y = 8.5f;
        PPEN(2);
        draw_line_sample(0.3f, float(double(y) + 0.05), 1, 0.0f);
        label(1.05f, y, name_a);
        if (!b.empty()) {
            y = float(double(y) - 0.25);
            PPEN(3);
            draw_line_sample(0.3f, float(double(y) + 0.05), kHPattern, kHStep);
            label(1.05f, y, name_b);
        }
        PPEN(1);
        y = float(double(y) - 0.25);
        draw_ring_sample(0.3f, float(double(y) + 0.05), rc);
        label(1.05f, y, "-3 dB");
    });
    plotted(path, files);
}

// The elevation chart over ground: the upper half of a polar chart, 0
// degrees (forward, along the ground) at the right, 90 the zenith, 180
// behind, the ground line at the bottom; rings every 5 dB of APPLP's 40 dB
// scale with the -3 dB ring dashed as on the full chart, the angles every
// 15 degrees outside the rim and the ring levels under the ground line.
void half_chart(float xc, float yc, float rc, std::vector<Box>& boxes) {
    auto at = [&](double r, double deg, int pen) {
        const double a = deg * M_PI / 180.0;
        MOVEAP(pen, float(double(xc) + r * std::cos(a)), float(double(yc) + r * std::sin(a)));
    };
    const double dr = double(rc) / 8.0;
    for (int k = 0; k <= 12; ++k) {
        at(dr, 15.0 * k, -1);
        at(double(rc), 15.0 * k, 1);
    }
    for (int i = 0; i < 8; ++i) {
        const double r = double(rc) - i * dr;
        for (int k = 0; k <= 90; ++k) at(r, 2.0 * k, k == 0 ? -1 : 1);
    }
    const double r3 = double(rc) * 37.0 / 40.0;
    for (int k = 0; k <= 180; ++k) at(r3, double(k), k % 2 == 0 ? -1 : 1);
    // The ground: the diameter, a little beyond the rim each side.
    MOVEAP(-1, float(double(xc) - double(rc) - 0.25), yc);
    MOVEAP(1, float(double(xc) + double(rc) + 0.25), yc);
    const double w = double(PLOTIF.CHWID), h = double(PLOTIF.CHHGT);
    for (int k = 0; k <= 12; ++k) {
        const double a = 15.0 * k * M_PI / 180.0, ux = std::cos(a), uy = std::sin(a);
        const std::string t = std::to_string(15 * k);
        const double tw = double(t.size()) * w;
        // The ends sit above the ground line, the others out along their radius.
        const double d = double(rc) + 0.06 + std::fabs(ux) * tw / 2.0 + uy * h / 2.0;
        const double y0 = k == 0 || k == 12 ? double(yc) + 0.06 : double(yc) + uy * d - h / 2.0;
        boxed_label(double(xc) + ux * d - tw / 2.0, y0, t, boxes);
    }
    for (int i = 0; i < 4; ++i) {
        const std::string t = i == 0 ? "0 dB" : std::to_string(-10 * i);
        const double x = double(xc) + double(rc) - 2.0 * i * dr;
        boxed_label(x - double(t.size()) * w / 2.0, double(yc) - 0.08 - h, t, boxes);
    }
    boxed_label(double(xc) - double(rc) / 2.0 - 3.0 * w, double(yc) - 0.08 - h, "ground", boxes);
}

// The elevation pattern over ground at one frequency: LEVELS every STEP
// degrees from 0 (forward) over the zenith to 180, on the half chart, the
// take-off angle ELEV marked from the centre to the rim and labelled.
void elevation_chart(const std::string& path, const std::vector<float>& levels, float step,
                     float elev, const std::string& title, PlotFiles& files) {
    const float xc = 5.0f, yc = 1.8f, rc = 4.2f;
    float peak = -99.99f;
    for (float v : levels) peak = std::max(peak, v);
    write_plot_file(path, [&] {
        std::vector<Box> boxes;
        PPEN(1);
        half_chart(xc, yc, rc, boxes);
        PLOTIF.PINCR = 0.0f;
        PPEN(2);
        const float th2 = float(double(step) * double(levels.size() - 1));
        APPLP(0.0f, th2, step, levels.data(), int(levels.size()), 1, peak, 1, rc, xc, yc, 0.0f);
        // The take-off angle: a dash-dot radius in the black pen, unlike the
        // -3 dB ring's dashes.
        PPEN(1);
        const double a = double(elev) * M_PI / 180.0, ux = std::cos(a), uy = std::sin(a);
        PLOTIF.PINCR = kHStep;
        MOVEPP(-1, xc, yc, kHPattern);
        MOVEPP(1, float(double(xc) + double(rc) * ux), float(double(yc) + double(rc) * uy),
               kHPattern);
        PLOTIF.PINCR = 0.0f;
        char t[160];
        std::snprintf(t, sizeof t, "%s - 0 dB = %.2f dBi", title.c_str(), double(peak));
        boxed_label(0.3, 8.8, t, boxes);
        // Its figure out beyond the rim along the radius, where the angle
        // labels leave room (the key names it in any case).
        char e[48];
        std::snprintf(e, sizeof e, "%.1f", double(elev));
        const double ew = double(std::strlen(e)) * double(PLOTIF.CHWID), eh = double(PLOTIF.CHHGT);
        for (double gap : {0.06, 0.3, 0.55}) {
            const double d = double(rc) + gap + std::fabs(ux) * ew / 2.0 + uy * eh / 2.0;
            const Box b = {double(xc) + ux * d - ew / 2.0, double(yc) + uy * d - eh / 2.0,
                           double(xc) + ux * d + ew / 2.0, double(yc) + uy * d + eh / 2.0};
            if (b.x0 < 0.0 || b.x1 > kPageSize || b.y0 < double(yc) || b.y1 > kPageSize ||
                std::any_of(boxes.begin(), boxes.end(), [&](const Box& o) { return meet(b, o); }))
                continue;
            // A leader on from the rim to the figure's nearest point.
            const double rx = double(xc) + double(rc) * ux, ry = double(yc) + double(rc) * uy;
            MOVEAP(-1, float(rx), float(ry));
            MOVEAP(1, float(std::clamp(rx, b.x0, b.x1)), float(std::clamp(ry, b.y0, b.y1)));
            boxed_label(b.x0, b.y0, e, boxes);
            break;
        }
        PPEN(2);
        draw_line_sample(0.3f, 8.55f, 1, 0.0f);
        boxed_label(1.05, 8.5, "elevation", boxes);
        PPEN(1);
        draw_ring_sample(0.3f, 8.3f, rc);
        boxed_label(1.05, 8.25, "-3 dB", boxes);
        draw_line_sample(0.3f, 8.05f, kHPattern, kHStep);
        char k[48];
        std::snprintf(k, sizeof k, "take-off %.1f deg", double(elev));
        boxed_label(1.05, 8.0, k, boxes);
    });
    plotted(path, files);
}

// The overlay's traces on the VSWR and impedance graphs over the model's
// frequencies F: its points up to half F's span beyond it, in pens and
// dashes of their own; SWR and Z (in/out) gain them and their names in the
// key.  A point of no usable reflection is drawn at the VSWR graph's top.
void overlay_traces(const Overlay& o, float zref, const std::vector<float>& f,
                    std::vector<Trace>& swr, std::vector<Trace>& z) {
    Trace s{{}, 3, o.name, {}}, r{{}, 3, "R " + o.name, {}}, x{{}, 5, "X " + o.name, {}};
    for (size_t i = 0; i < o.mhz.size(); ++i) {
        const float fi = float(o.mhz[i]);
        // The chart reaches half the model's span beyond its ends: farther,
        // the model would be squeezed.
        if (f.empty()) continue;
        const float half = float((double(f.back()) - double(f.front())) / 2.0);
        if (fi < f.front() - half || fi > f.back() + half) continue;
        if (!s.x.empty() && !(fi > s.x.back())) continue;  // a repeated frequency
        const double gr = o.re[i], gi = o.im[i];
        const double m = std::hypot(gr, gi);
        s.x.push_back(fi);
        s.y.push_back(o.usable[i] && m < 1.0 ? std::min(float((1.0 + m) / (1.0 - m)), kVswrCap)
                                             : kVswrCap);
        // Z = zref (1 + G) / (1 - G); at |G| = 1 and G = 1 no finite value.
        const double dr = 1.0 - gr, den = dr * dr + gi * gi;
        const float rv = float(double(zref) * ((1.0 - gr * gr - gi * gi) / den));
        const float xv = float(double(zref) * (2.0 * gi / den));
        if (den > 0 && std::isfinite(rv) && std::isfinite(xv) && (r.x.empty() || fi > r.x.back())) {
            r.x.push_back(fi);
            x.x.push_back(fi);
            r.y.push_back(rv);
            x.y.push_back(xv);
        }
    }
    if (!swr.empty()) swr[0].name = "model";
    swr.push_back(s);
    z.push_back(r);
    z.push_back(x);
}

// The overlay on the Smith chart at (XC, YC), radius RC: a small cross at
// each point (on the rim when |Gamma| is 1 or more), pen 3, and the key.
void smith_overlay(const Overlay& o, float xc, float yc, float rc) {
    PPEN(3);
    const float h = 0.04f;
    for (size_t i = 0; i < o.mhz.size(); ++i) {
        double gr = o.re[i], gi = o.im[i];
        const double m = std::hypot(gr, gi);
        if (std::isnan(m)) continue;
        if (m > 1.0) {
            gr /= m;
            gi /= m;
        }
        const float px = float(double(xc) + double(rc) * gr);
        const float py = float(double(yc) + double(rc) * gi);
        MOVEAP(-1, float(double(px) - h), float(double(py) - h));
        MOVEAP(1, float(double(px) + h), float(double(py) + h));
        MOVEAP(-1, float(double(px) - h), float(double(py) + h));
        MOVEAP(1, float(double(px) + h), float(double(py) - h));
    }
    PPEN(1);
}

void smith_grid(float xc, float yc, float rc, std::vector<Box>& boxes);

// The round frequencies along a sweep from F0 to F1 MHz: 1, 2, 2.5 or 5
// times a power of ten apart, the finest step that gives ten or fewer (five
// at least, the steps being at most twice apart).
std::vector<double> round_marks(double f0, double f1) {
    std::vector<double> out;
    if (!(f1 > f0)) return out;
    const double p = std::pow(10.0, std::floor(std::log10((f1 - f0) / 10.0)));
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0, 20.0}) {
        const double step = m * p;
        out.clear();
        for (double k = std::ceil(f0 / step - 1e-9); k * step <= f1 * (1.0 + 1e-12); k += 1.0)
            out.push_back(k * step);
        if (out.size() <= 10) break;
    }
    return out;
}

// The sweep's impedance at F MHz, straight between its neighbours as the
// trace is drawn; false outside the sweep.
bool impedance_at(const std::vector<Row>& rows, double f, float& r, float& x) {
    for (size_t i = 0; i + 1 < rows.size(); ++i)
        if (rows[i].freq <= f && f <= rows[i + 1].freq) {
            const double span = rows[i + 1].freq - rows[i].freq;
            const double t = span > 0 ? (f - rows[i].freq) / span : 0.0;
            r = float(double(rows[i].r) + t * (double(rows[i + 1].r) - double(rows[i].r)));
            x = float(double(rows[i].x) + t * (double(rows[i + 1].x) - double(rows[i].x)));
            return true;
        }
    if (!rows.empty() && rows.back().freq == f) {
        r = rows.back().r;
        x = rows.back().x;
        return true;
    }
    return false;
}

// The Smith chart of the input reflection over the sweep, OVERLAY (may be
// null) beside it: the trace straight through the computed points, the
// round frequencies marked along it and labelled where no other label is.
void smith_plot(const std::string& path, const std::vector<Row>& rows, float zref,
                const std::string& title, PlotFiles& files, const Overlay* overlay = nullptr) {
    const float xc = 5.0f, yc = 4.2f, rc = 3.6f;
    write_plot_file(path, [&] {
        std::vector<Box> boxes;
        PPEN(1);
        smith_grid(xc, yc, rc, boxes);
        char t[200];
        std::snprintf(t, sizeof t, "%s - normalised to %.2f ohm; dashed: VSWR 2; marks: MHz",
                      title.c_str(), double(zref));
        boxed_label(0.3, 8.8, t, boxes);
        PPEN(2);
        for (size_t i = 0; i < rows.size(); ++i) {
            float px, py;
            smith_point(rows[i].r, rows[i].x, zref, xc, yc, rc, px, py);
            MOVEAP(i == 0 ? -1 : 1, px, py);
        }
        boxed_label(0.3, 8.5, "model", boxes);
        if (overlay != nullptr) {
            smith_overlay(*overlay, xc, yc, rc);
            PPEN(3);
            boxed_label(1.1, 8.5, "x: " + overlay->name, boxes);
        }
        // The marks: a small square each, its box kept clear of the labels.
        PPEN(1);
        const float s = 0.04f;
        struct Mark {
            double f, px, py, dx, dy;
        };
        std::vector<Mark> marks;
        if (!rows.empty())
            for (double f : round_marks(rows.front().freq, rows.back().freq)) {
                float r, x, px, py, qx, qy;
                if (!impedance_at(rows, f, r, x)) continue;
                smith_point(r, x, zref, xc, yc, rc, px, py);
                // The trace's direction there (either way), for a label
                // across it.
                const double df = (rows.back().freq - rows.front().freq) / 200.0;
                const double g = f + df <= rows.back().freq ? f + df : f - df;
                impedance_at(rows, g, r, x);
                smith_point(r, x, zref, xc, yc, rc, qx, qy);
                double dx = double(qx) - double(px), dy = double(qy) - double(py);
                const double n = std::hypot(dx, dy);
                dx = n > 0 ? dx / n : 0.0;
                dy = n > 0 ? dy / n : 0.0;
                MOVEAP(-1, float(double(px) - s), float(double(py) - s));
                MOVEAP(1, float(double(px) + s), float(double(py) - s));
                MOVEAP(1, float(double(px) + s), float(double(py) + s));
                MOVEAP(1, float(double(px) - s), float(double(py) + s));
                MOVEAP(1, float(double(px) - s), float(double(py) - s));
                boxes.push_back({double(px) - s, double(py) - s, double(px) + s, double(py) + s});
                marks.push_back({f, double(px), double(py), dx, dy});
            }
        for (const Mark& m : marks) {
            char b[32];
            std::snprintf(b, sizeof b, "%g", m.f);
            double x, y;
            if (!free_place(m.px, m.py, m.dx, m.dy, b, boxes, x, y)) continue;
            boxed_label(x, y, b, boxes);
            // A label pushed away from its mark by others gets a leader from
            // the mark to the nearest point of its box.
            const Box& l = boxes.back();
            const double nx = std::clamp(m.px, l.x0, l.x1), ny = std::clamp(m.py, l.y0, l.y1);
            const double far = std::hypot(nx - m.px, ny - m.py);
            if (far > 0.15) {
                const double ux = (nx - m.px) / far, uy = (ny - m.py) / far;
                MOVEAP(-1, float(m.px + ux * 0.06), float(m.py + uy * 0.06));
                MOVEAP(1, float(nx), float(ny));
            }
        }
    });
    plotted(path, files);
}

}  // namespace

void axis_numbers(float xs, float xi, float xe, float ys, float yi, float ye) {
    const PLOTIF_t& p = PLOTIF;
    const double w = double(p.CHWID), h = double(p.CHHGT);
    for (const auto& n : axis_texts(xs, xi, xe)) {
        const double len = double(n.second.size()) * w;
        // A letter is two thirds of its cell, the space after it.
        double x = double(p.XORG) + (n.first - double(p.XMIN)) * double(p.XFAC) - len / 2.0 +
                   w / 6.0;
        x = std::max(double(p.XORG), std::min(x, double(p.XEND) - len));
        MOVEAP(-1, float(x), float(double(p.YORG) - 1.1 * h));
        LBREC(LB_ACROSS, n.second);
        PLREC(REC_LB_END);
    }
    for (const auto& n : axis_texts(ys, yi, ye)) {
        const double len = double(n.second.size()) * w;
        double y = double(p.YORG) + (n.first - double(p.YMIN)) * double(p.YFAC) - len / 2.0 +
                   w / 6.0;
        y = std::max(double(p.YORG), std::min(y, double(p.YEND) - len));
        MOVEAP(-1, float(double(p.XORG) - 0.3 * h), float(y));
        LBREC({"DI0.,1.;LB", ""}, n.second);
        PLREC(REC_LB_END);
    }
    PLREC(REC_DI_ACROSS);
}


float swr_axis_top(const std::vector<Row>& rows, float swr_max) {
    if (swr_max > 1.0f) return swr_max;
    // The in-band values' 90th percentile with half again to spare: a spike
    // of a few points is clipped, the rest stays readable; never below 2.
    std::vector<float> v;
    for (const Row& r : rows) v.push_back(std::min(r.vswr, kVswrCap));
    if (v.empty()) return 2.0f;
    std::sort(v.begin(), v.end());
    const float p90 = v[size_t(std::floor(0.9 * double(v.size() - 1)))];
    const float top = std::min(v.back(), float(1.5 * double(p90)));
    return std::max(2.0f, top);
}

void smith_point(float r, float x, float zref, float xc, float yc, float rc, float& px,
                 float& py) {
    // Gamma = (z - 1) / (z + 1) of the normalised impedance.
    const double zr = double(r) / double(zref), zx = double(x) / double(zref);
    const double den = (zr + 1.0) * (zr + 1.0) + zx * zx;
    double gr = ((zr - 1.0) * (zr + 1.0) + zx * zx) / den;
    double gi = 2.0 * zx / den;
    const double m = std::hypot(gr, gi);
    if (!(m <= 1.0)) {  // a negative resistance or no number: on the rim
        gr = m > 0 ? gr / m : 1.0;
        gi = m > 0 ? gi / m : 0.0;
    }
    px = float(double(xc) + double(rc) * gr);
    py = float(double(yc) + double(rc) * gi);
}

void smith_chart(float xc, float yc, float rc) {
    std::vector<Box> boxes;
    smith_grid(xc, yc, rc, boxes);
}

namespace {

void smith_grid(float xc, float yc, float rc, std::vector<Box>& boxes) {
    auto at = [&](double gr, double gi, int pen) {
        MOVEAP(pen, float(double(xc) + double(rc) * gr), float(double(yc) + double(rc) * gi));
    };
    // The rim (resistance 0) and the circles of constant resistance: centre
    // r / (1 + r), radius 1 / (1 + r) in the reflection plane.
    for (double r : {0.0, 0.2, 0.5, 1.0, 2.0, 5.0}) {
        const double c = r / (1.0 + r), rr = 1.0 / (1.0 + r);
        for (int k = 0; k <= 180; ++k) {
            const double a = 2.0 * M_PI * k / 180.0;
            at(c + rr * std::cos(a), rr * std::sin(a), k == 0 ? -1 : 1);
        }
    }
    // The real axis, then the arcs of constant reactance from the rim
    // (resistance 0) toward the open circuit, resistance tan(phi).
    at(-1, 0, -1);
    at(1, 0, 1);
    for (double x : {0.2, 0.5, 1.0, 2.0, 5.0, -0.2, -0.5, -1.0, -2.0, -5.0}) {
        for (int k = 0; k <= 88; ++k) {
            const double r = std::tan(M_PI / 2.0 * k / 90.0);
            const double den = (r + 1.0) * (r + 1.0) + x * x;
            at(((r - 1.0) * (r + 1.0) + x * x) / den, 2.0 * x / den, k == 0 ? -1 : 1);
        }
    }
    // The VSWR 2 circle, |Gamma| = 1/3, dashed: 2 degrees drawn, 2 not.
    for (int k = 0; k <= 180; ++k) {
        const double a = 2.0 * M_PI * k / 180.0;
        at(std::cos(a) / 3.0, std::sin(a) / 3.0, k % 2 == 0 ? -1 : 1);
    }
    // Resistance labels along the real axis, the short circuit's 0 at its
    // left end.
    for (double r : {0.0, 0.2, 0.5, 1.0, 2.0, 5.0}) {
        char b[16];
        std::snprintf(b, sizeof b, "%g", r);
        const double g = (r - 1.0) / (r + 1.0);
        boxed_label(double(xc) + double(rc) * g + 0.03, double(yc) + 0.05, b, boxes);
    }
    // Reactance labels outside the rim where each arc meets it, at
    // reflection (x^2 - 1 + 2jx) / (x^2 + 1): the box as far out along the
    // radius as its half-extent there, clear of the rim.
    for (double x : {0.2, 0.5, 1.0, 2.0, 5.0, -0.2, -0.5, -1.0, -2.0, -5.0}) {
        char b[16];
        std::snprintf(b, sizeof b, "%sj%g", x > 0 ? "+" : "-", std::fabs(x));
        const double ux = (x * x - 1.0) / (x * x + 1.0), uy = 2.0 * x / (x * x + 1.0);
        const double w = double(std::strlen(b)) * double(PLOTIF.CHWID), h = double(PLOTIF.CHHGT);
        const double d = double(rc) + 0.06 + std::fabs(ux) * w / 2.0 + std::fabs(uy) * h / 2.0;
        boxed_label(double(xc) + ux * d - w / 2.0, double(yc) + uy * d - h / 2.0, b, boxes);
    }
}

}  // namespace

std::vector<std::string> write_plots(const std::string& base, const Options& opt,
                                     const Setup& setup, const Model& model, const Sweep& sweep,
                                     const std::vector<int>& pattern,
                                     const std::vector<Point>& azimuth,
                                     std::vector<std::string>& notes) {
    return write_plots(base, opt, setup, model, sweep, pattern, azimuth, notes, nullptr);
}

std::vector<std::string> write_plots(const std::string& base, const Options& opt,
                                     const Setup& setup, const Model& model, const Sweep& sweep,
                                     const std::vector<int>& pattern,
                                     const std::vector<Point>& azimuth,
                                     std::vector<std::string>& notes, const Overlay* overlay) {
    PlotFiles files;
    files.pictures = opt.pictures;
    const std::vector<Row>& rows = sweep.rows;
    const std::string design = "Design " + std::to_string(setup.design.k);
    std::vector<float> f, s, g, fb, r, x;
    std::vector<Row> inband;
    for (const Row& w : rows) {
        f.push_back(float(w.freq));
        s.push_back(std::min(w.vswr, kVswrCap));
        g.push_back(level(w.gain));
        fb.push_back(w.fb);
        r.push_back(w.r);
        x.push_back(w.x);
        if (w.freq >= double(setup.design.fl) && w.freq <= double(setup.design.fu))
            inband.push_back(w);
    }
    // VSWR from 1 (a match) to where the in-band values can be read.
    const float top = swr_axis_top(inband.empty() ? rows : inband, opt.swr_max);
    Axis sa;
    nice_axis(1.0, double(top), sa.start, sa.step, sa.stop);
    sa.start = 1.0f;
    int clipped = 0;
    for (float v : s) clipped += v > sa.stop ? 1 : 0;
    if (clipped > 0 && sweep_charts(setup)) {
        char b[200];
        std::snprintf(b, sizeof b,
                      "%s-swr.plt: %d VSWR value%s above %g drawn at the frame (--swr-max V "
                      "sets the axis)",
                      base.c_str(), clipped, clipped == 1 ? "" : "s", double(sa.stop));
        notes.push_back(b);
    }
    char t[128];
    std::snprintf(t, sizeof t, " - VSWR against %.2f ohm, feeder Z0 %.2f ohm", double(opt.zref),
                  double(setup.z0));
    const bool ground = model.ground != Ground::None;
    if (!sweep_charts(setup)) {
        notes.push_back(std::to_string(rows.size()) + " frequenc" +
                        (rows.size() == 1 ? "y" : "ies") +
                        ": no VSWR, gain, F/B or impedance chart (a sweep chart needs 3 or "
                        "more); the Smith chart marks " + (rows.size() == 1 ? "it" : "them"));
    } else {
        std::vector<Trace> swr = {{s, 1, ""}};
        std::vector<Trace> z = {{r, 1, "R"}, {x, 2, "X"}};
        if (overlay != nullptr) overlay_traces(*overlay, opt.zref, f, swr, z);
        sweep_graph(base + "-swr.plt", f, swr, sa, "VSWR", design + t, files);
        sweep_graph(base + "-gain.plt", f, {{g, 1, ""}}, spare_axis(g),
                    ground ? "Gain at take-off (dBi)" : "Forward gain (dBi)",
                    design + (ground ? " - gain at the take-off angle" : " - forward gain"), files);
        sweep_graph(base + "-fb.plt", f, {{fb, 1, ""}}, spare_axis(fb), "Front to back (dB)",
                    design + " - front to back ratio", files);
        std::vector<float> both = r;
        both.insert(both.end(), x.begin(), x.end());
        sweep_graph(base + "-z.plt", f, z, spare_axis(both),
                    "Impedance (ohm)", design + " - input resistance R and reactance X", files);
    }
    smith_plot(base + "-smith.plt", rows, opt.zref, design + " - input reflection", files,
               overlay);

    for (size_t j = 0; j < pattern.size(); ++j) {
        const Point& p = sweep.points[size_t(pattern[j])];
        const std::string tag = freq_tag(p.freq);
        if (!ground) {
            polar_chart(base + "-pattern-" + tag + ".plt", cut_levels(p, model, 0), kCutStep,
                        cut_levels(p, model, 1), kCutStep, design + " - " + tag + " MHz",
                        "E-plane", "H-plane", files);
        } else {
            const float elev = rows[size_t(pattern[j])].elev;
            elevation_chart(base + "-elev-" + tag + ".plt", cut_levels(p, model, 0), kElevStep,
                            elev, design + " - " + tag + " MHz - elevation, forward at 0", files);
            std::vector<float> az;
            for (float v : azimuth[j].gain) az.push_back(level(v));
            char e[32];
            std::snprintf(e, sizeof e, "%.1f", double(elev));
            polar_chart(base + "-az-" + tag + ".plt", az, kCutStep, {}, 0.0f,
                        design + " - " + tag + " MHz - azimuth at " + e + " deg",
                        "azimuth", "", files);
        }
    }
    return files.written;
}

std::vector<std::string> write_vswr_compare(const std::string& path,
                                            const std::vector<std::vector<Row>>& sweeps,
                                            const std::vector<std::string>& names, float zref,
                                            float fl, float fu, const std::string& title,
                                            int pictures) {
    PlotFiles files;
    files.pictures = pictures;
    std::vector<float> f;
    for (const Row& w : sweeps.front()) f.push_back(float(w.freq));
    std::vector<Row> inband;
    std::vector<Trace> traces;
    for (size_t k = 0; k < sweeps.size(); ++k) {
        Trace t;
        t.lpat = int(k) + 1;
        t.name = names[k];
        for (const Row& w : sweeps[k]) {
            t.y.push_back(std::min(w.vswr, kVswrCap));
            if (w.freq >= double(fl) && w.freq <= double(fu)) inband.push_back(w);
        }
        traces.push_back(t);
    }
    Axis sa;
    nice_axis(1.0, double(swr_axis_top(inband.empty() ? sweeps.front() : inband, 0)), sa.start,
              sa.step, sa.stop);
    sa.start = 1.0f;
    char t[128];
    std::snprintf(t, sizeof t, " - VSWR against %.2f ohm", double(zref));
    sweep_graph(path, f, traces, sa, "VSWR", title + t, files);
    return files.written;
}

bool sweep_charts(const Setup& setup) { return setup.freq.size() >= 3 || setup.refine; }

}  // namespace velkor::nec
