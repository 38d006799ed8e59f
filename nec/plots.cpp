// The plot files of --plot, drawn through the library's own routines with
// no dialogue: two rectangular graphs over the sweep and a polar chart a
// pattern frequency.
//
// Each file is drawn under a temporary name and renamed when closed, so a
// failure never leaves half a plot under the real name.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include "graph/graph.h"
#include "plot/plot.h"
#include "polar/polar.h"
#include "nec/nec.h"
#include "render/render.h"

namespace velkor::nec {

namespace {

std::string temp_name(const std::string& path) { return path + ".tmp"; }

void open_plot(const std::string& path) {
    check_output_file(path);
    PINITL(2, temp_name(path));  // ready for lettering
}

// The formats of the pictures drawn beside each plot file (0: none).
int g_pictures = 0;

// Where every plot file ends: closed, put under its name, and drawn as the
// pictures asked for.
void finish_plot(const std::string& path) {
    close_plot_file();
    if (std::rename(temp_name(path).c_str(), path.c_str()) != 0) {
        const int err = errno;
        std::remove(temp_name(path).c_str());
        throw OutputError(cannot_write(path, err));
    }
    if (g_pictures != 0) render_beside(path, g_pictures);
}

// A label running along +x from (X, Y), inches: the chart labels leave the
// direction turned, so it is set each time.
void label(float x, float y, const std::string& text) {
    MOVEAP(-1, x, y);
    LBREC(LB_ACROSS, text);
    PLREC(REC_LB_END);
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

// One trace over the sweep, with border, grid, numbers and titles.
void sweep_graph(const std::string& path, const std::vector<float>& x, const std::vector<float>& Y,
                 float YSTRT, float YINC, float YSTOP, const std::string& YTITLE,
                 const std::string& title) {
    float XSTRT, XINC, XSTOP;
    nice_axis(x.front(), x.back(), XSTRT, XINC, XSTOP);
    open_plot(path);
    PLOTIF_t& p = PLOTIF;
    p.XORG = 1.5f;
    p.YORG = 1.2f;
    p.XEND = 9.0f;
    p.YEND = 6.2f;
    p.PINCR = 0.0f;
    PPEN(2);
    const int NDAT = int(x.size());
    // Straight between the computed points (no intermediate points): a
    // spline through a sweep with a sharp dip shows gains and VSWRs that no
    // frequency has.
    RAPLC(x.data(), Y.data(), NDAT, XSTRT, YSTRT, XSTOP, YSTOP, 0, 1);
    PPEN(1);
    GRIDL(XINC, YINC, XSTRT, YSTRT, XSTOP, YSTOP, 1);
    XSCALE(XSTRT, XINC, XSTOP);
    YSCALE(YSTRT, YINC, YSTOP);
    GRDLB(XINC, YINC, XSTRT, YSTRT, XSTOP, YSTOP, 1.0f, 1.0f);
    const std::string xt = "Frequency (MHz)";
    XNAME(xt, int(xt.size()));
    YNAME(YTITLE, int(YTITLE.size()));
    label(float(double(p.XORG) + double(p.CHWID)), float(double(p.YEND) + double(p.CHHGT) / 3.0),
          title);
    finish_plot(path);
}

}  // namespace

void write_plots(const std::string& base, const Setup& setup, float zref,
                 const std::vector<Result>& res, const std::vector<Point>& pts,
                 int pictures) {
    g_pictures = pictures;
    const std::string design = "Design " + std::to_string(setup.design.k);
    std::vector<float> f, s, g;
    for (const Result& r : res) {
        f.push_back(float(r.freq));
        s.push_back(std::min(r.vswr, 9999.99f));
        g.push_back(level(r.gain));
    }
    // VSWR from 1 (a match) to the worst point, shown up to 10.
    float ys, YI, YE;
    nice_axis(1.0, std::min(10.0, std::max(2.0, double(*std::max_element(s.begin(), s.end())))),
              ys, YI, YE);
    char t[128];
    std::snprintf(t, sizeof t, " - VSWR against %.2f ohm, feeder Z0 %.2f ohm", double(zref),
                  double(setup.z0));
    sweep_graph(base + "-swr.plt", f, s, 1.0f, YI, YE, "VSWR", design + t);
    // A tenth of the range to spare each side: the trace clear of the frame.
    const double glo = *std::min_element(g.begin(), g.end());
    const double ghi = *std::max_element(g.begin(), g.end());
    nice_axis(glo - (ghi - glo) / 10.0, ghi + (ghi - glo) / 10.0, ys, YI, YE);
    sweep_graph(base + "-gain.plt", f, g, ys, YI, YE, "Forward gain (dBi)",
                design + " - forward gain");

    const float xc = 5.1f, yc = 4.0f, rc = 3.75f;
    for (int k : setup.pattern) {
        const Point& p = pts[size_t(k)];
        float e[72], h[72];
        float peak = -99.99f;
        for (int i = 0; i < 72; ++i) {
            e[i] = level(p.e[i]);
            h[i] = level(p.h[i]);
            peak = std::max(peak, std::max(e[i], h[i]));
        }
        const std::string path = base + "-pattern-" + freq_tag(p.freq) + ".plt";
        open_plot(path);
        PPEN(1);
        SACHART(xc, yc, rc);
        // Theta as the chart's angle, forward (theta 0) to the right; the
        // E-plane solid, the H-plane dashed, both against the larger peak.
        const float th1 = 0.0f, th2 = 355.0f, dth = 5.0f, rot = 0.0f;
        const int npat = 72, ITYPE = 1;
        PLOTIF.PINCR = 0.0f;
        PPEN(2);
        APPLP(th1, th2, dth, e, npat, ITYPE, peak, 1, rc, xc, yc, rot);
        PLOTIF.PINCR = 0.05f;
        PPEN(3);
        APPLP(th1, th2, dth, h, npat, ITYPE, peak, 2, rc, xc, yc, rot);
        PPEN(1);
        std::snprintf(t, sizeof t, "%s - %.2f MHz - 0 dB = %.2f dBi", design.c_str(), p.freq,
                      double(peak));
        label(0.3f, 8.8f, t);
        label(0.3f, 8.5f, "E-plane solid, H-plane dashed");
        finish_plot(path);
    }
}

}  // namespace velkor::nec
