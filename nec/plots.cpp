// The plot files of --plot, drawn through the library's own routines with
// no dialogue: two rectangular graphs over the sweep and a polar chart a
// pattern frequency.
//
// Each file is drawn under a temporary name and renamed when closed, so a
// failure never leaves half a plot under the real name.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "graph/graph.h"
#include "plot/plot.h"
#include "polar/polar.h"
#include "nec/nec.h"
#include "render/render.h"

namespace velkor {

namespace {

std::string temp_name(const std::string& PATH) { return PATH + ".tmp"; }

void open_plot(const std::string& PATH) {
    check_output_file(PATH);
    PINITL(2, temp_name(PATH));  // ready for lettering
}

// The formats of the pictures drawn beside each plot file (0: none).
int g_pictures = 0;

// Where every plot file ends: closed, put under its name, and drawn as the
// pictures asked for.
void finish_plot(const std::string& PATH) {
    close_plot_file();
    if (std::rename(temp_name(PATH).c_str(), PATH.c_str()) != 0) {
        std::remove(temp_name(PATH).c_str());
        throw OutputError("cannot write " + PATH);
    }
    if (g_pictures != 0) render_beside(PATH, g_pictures);
}

// A label running along +x from (X, Y), inches: the chart labels leave the
// direction turned, so it is set each time.
void label(float x, float y, const std::string& TEXT) {
    MOVEAP(-1, x, y);
    LBREC(LB_ACROSS, TEXT);
    PLREC(REC_LB_END);
}

// An axis over LO to HI in steps of 1, 2 or 5 times a power of ten, five to
// ten of them, its ends on whole steps.
void nice_axis(double LO, double HI, float& START, float& INC, float& STOP) {
    if (!(HI > LO)) {
        const double w = std::max(1.0, std::fabs(LO) * 0.1);
        LO -= w;
        HI += w;
    }
    const double raw = (HI - LO) / 6.0;
    const double p = std::pow(10.0, std::floor(std::log10(raw)));
    double inc = 10.0 * p;
    for (double m : {1.0, 2.0, 5.0})
        if (m * p >= raw) {
            inc = m * p;
            break;
        }
    START = float(std::floor(LO / inc + 1e-9) * inc);
    STOP = float(std::ceil(HI / inc - 1e-9) * inc);
    INC = float(inc);
}

// One trace over the sweep, with border, grid, numbers and titles.
void sweep_graph(const std::string& PATH, const std::vector<float>& X, const std::vector<float>& Y,
                 float YSTRT, float YINC, float YSTOP, const std::string& YTITLE,
                 const std::string& TITLE) {
    float XSTRT, XINC, XSTOP;
    nice_axis(X.front(), X.back(), XSTRT, XINC, XSTOP);
    open_plot(PATH);
    PLOTIF_t& P = PLOTIF;
    P.XORG = 1.5f;
    P.YORG = 1.2f;
    P.XEND = 9.0f;
    P.YEND = 6.2f;
    P.PINCR = 0.0f;
    PPEN(2);
    const int NDAT = int(X.size());
    // Straight between the computed points (no intermediate points): a
    // spline through a sweep with a sharp dip shows gains and VSWRs that no
    // frequency has.
    RAPLC(X.data(), Y.data(), NDAT, XSTRT, YSTRT, XSTOP, YSTOP, 0, 1);
    PPEN(1);
    GRIDL(XINC, YINC, XSTRT, YSTRT, XSTOP, YSTOP, 1);
    XSCALE(XSTRT, XINC, XSTOP);
    YSCALE(YSTRT, YINC, YSTOP);
    GRDLB(XINC, YINC, XSTRT, YSTRT, XSTOP, YSTOP, 1.0f, 1.0f);
    const std::string xt = "Frequency (MHz)";
    XNAME(xt, int(xt.size()));
    YNAME(YTITLE, int(YTITLE.size()));
    label(float(double(P.XORG) + double(P.CHWID)), float(double(P.YEND) + double(P.CHHGT) / 3.0),
          TITLE);
    finish_plot(PATH);
}

}  // namespace

void write_plots(const std::string& BASE, const NecSetup& SETUP, const float& ZREF,
                 const std::vector<NecResult>& RES, const std::vector<NecPoint>& PTS,
                 const int& PICTURES) {
    g_pictures = PICTURES;
    const std::string design = "Design " + std::to_string(SETUP.D.K);
    std::vector<float> f, s, g;
    for (const NecResult& r : RES) {
        f.push_back(float(r.freq));
        s.push_back(std::min(r.VSWR, 9999.99f));
        g.push_back(level(r.GAIN));
    }
    // VSWR from 1 (a match) to the worst point, shown up to 10.
    float YS, YI, YE;
    nice_axis(1.0, std::min(10.0, std::max(2.0, double(*std::max_element(s.begin(), s.end())))),
              YS, YI, YE);
    char t[128];
    std::snprintf(t, sizeof t, " - VSWR against %.2f ohm, feeder Z0 %.2f ohm", double(ZREF),
                  double(SETUP.Z0));
    sweep_graph(BASE + "-swr.plt", f, s, 1.0f, YI, YE, "VSWR", design + t);
    // A tenth of the range to spare each side: the trace clear of the frame.
    const double glo = *std::min_element(g.begin(), g.end());
    const double ghi = *std::max_element(g.begin(), g.end());
    nice_axis(glo - (ghi - glo) / 10.0, ghi + (ghi - glo) / 10.0, YS, YI, YE);
    sweep_graph(BASE + "-gain.plt", f, g, YS, YI, YE, "Forward gain (dBi)",
                design + " - forward gain");

    const float XC = 5.1f, YC = 4.0f, RC = 3.75f;
    for (int k : SETUP.pattern) {
        const NecPoint& p = PTS[size_t(k)];
        float e[72], h[72];
        float peak = -99.99f;
        for (int i = 0; i < 72; ++i) {
            e[i] = level(p.E[i]);
            h[i] = level(p.H[i]);
            peak = std::max(peak, std::max(e[i], h[i]));
        }
        const std::string path = BASE + "-pattern-" + freq_tag(p.freq) + ".plt";
        open_plot(path);
        PPEN(1);
        SACHART(XC, YC, RC);
        // Theta as the chart's angle, forward (theta 0) to the right; the
        // E-plane solid, the H-plane dashed, both against the larger peak.
        const float TH1 = 0.0f, TH2 = 355.0f, DTH = 5.0f, ROT = 0.0f;
        const int NPAT = 72, ITYPE = 1;
        PLOTIF.PINCR = 0.0f;
        PPEN(2);
        APPLP(TH1, TH2, DTH, e, NPAT, ITYPE, peak, 1, RC, XC, YC, ROT);
        PLOTIF.PINCR = 0.05f;
        PPEN(3);
        APPLP(TH1, TH2, DTH, h, NPAT, ITYPE, peak, 2, RC, XC, YC, ROT);
        PPEN(1);
        std::snprintf(t, sizeof t, "%s - %.2f MHz - 0 dB = %.2f dBi", design.c_str(), p.freq,
                      double(peak));
        label(0.3f, 8.8f, t);
        label(0.3f, 8.5f, "E-plane solid, H-plane dashed");
        finish_plot(path);
    }
}

}  // namespace velkor
