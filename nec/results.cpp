// Figures of merit, the results table, and the data files.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

#include "nec/nec.h"

namespace velkor {

namespace {

// Fw.d without its leading blanks, for numbers inside a sentence.
std::string fnum(float v, int d) {
    std::string s;
    put_f(s, v, 12, d);
    return trim_blanks(s);
}

// The VSWR the data files can hold: no match at all is written as the
// largest value the table's F8.2 column shows.
constexpr float VSWR_CAP = 9999.99f;

}  // namespace

float vswr(const float& R, const float& X, const float& ZREF) {
    const double a = std::hypot(double(R) - double(ZREF), double(X));
    const double b = std::hypot(double(R) + double(ZREF), double(X));
    const double rho = a / b;
    if (!(rho < 1.0)) return std::numeric_limits<float>::infinity();
    return float((1.0 + rho) / (1.0 - rho));
}

float level(const float& G) { return G <= -999.0f ? -99.99f : G; }

void figures(const NecPoint& P, const float& ZREF, NecResult& RES) {
    RES.freq = P.freq;
    RES.R = P.R;
    RES.X = P.X;
    RES.VSWR = vswr(P.R, P.X, ZREF);
    // Forward is theta 0 (toward the shortest element), back theta 180.
    RES.GAIN = P.E[0];
    RES.FB = float(double(level(P.E[0])) - double(level(P.E[36])));
}

float beamwidth(const float* CUT) {
    const double ref = double(level(CUT[0])) - 3.0;
    double half[2];
    for (int side = 0; side < 2; ++side) {
        half[side] = 180.0;
        for (int k = 1; k <= 36; ++k) {
            const double a = double(level(CUT[side == 0 ? k - 1 : (72 - k + 1) % 72]));
            const double b = double(level(CUT[side == 0 ? k : 72 - k]));
            if (b < ref) {
                half[side] = 5.0 * double(k - 1) + 5.0 * (a - ref) / (a - b);
                break;
            }
        }
    }
    return float(half[0] + half[1]);
}

float median(std::vector<float> V) {
    if (V.empty()) return 0.0f;
    std::sort(V.begin(), V.end());
    const size_t n = V.size();
    if (n % 2 == 1) return V[n / 2];
    return float((double(V[n / 2 - 1]) + double(V[n / 2])) / 2.0);
}

std::vector<std::string> results_lines(const NecOptions& OPT, const NecSetup& SETUP,
                                       const NecDeck& DECK, const std::vector<NecResult>& RES) {
    std::vector<std::string> out;
    const NecDesign& D = SETUP.D;
    const std::string unit = trim_blanks(D.UNAME);
    out.push_back(" NEC-2 Simulation of Log Periodic Dipole Antenna");
    out.push_back(" Report: " + OPT.report + "   Design: " + std::to_string(D.K) +
                  "   Elements: " + std::to_string(D.EL.size()) + "   Units: " + unit);
    std::string l = " Element radius:";
    put_f(l, SETUP.R, 7, 4);
    l += std::string("   Taper: ") + (OPT.taper ? "yes" : "no") + "   Feeder Z0:";
    put_f(l, SETUP.Z0, 7, 2);
    l += "   Stub: ";
    if (OPT.has_stub)
        l += fnum(OPT.stub_len, 3) + " " + unit + ", Z0 " +
             fnum(OPT.stub_z0 > 0 ? OPT.stub_z0 : SETUP.Z0, 2) + ", VF " + fnum(OPT.stub_vf, 2);
    else
        l += "none";
    out.push_back(l);
    l = " Reference impedance:";
    put_f(l, OPT.zref, 7, 2);
    l += "   Segments:";
    put_i(l, DECK.segments, 4);
    if (OPT.has_cond) {
        char b[40];
        std::snprintf(b, sizeof b, "   Conductivity: %.4g S/m", double(OPT.cond));
        l += b;
    }
    out.push_back(l);
    out.push_back("");
    out.push_back("  Frequency Resistance Reactance    VSWR    Gain     F/B");
    out.push_back("      (MHz)      (ohm)     (ohm)           (dBi)    (dB)");
    out.push_back("");
    std::vector<float> sw, g, fb;
    int below = 0;
    for (const NecResult& r : RES) {
        l.clear();
        put_f(l, float(r.freq), 11, 2);
        put_f(l, r.R, 11, 2);
        put_f(l, r.X, 10, 2);
        put_f(l, r.VSWR, 8, 2);
        put_f(l, r.GAIN, 8, 2);
        put_f(l, r.FB, 8, 2);
        out.push_back(l);
        sw.push_back(r.VSWR);
        g.push_back(r.GAIN);
        fb.push_back(r.FB);
        if (r.VSWR < 2.0f) ++below;
    }
    if (!RES.empty()) {
        out.push_back(" VSWR below 2 at " + std::to_string(below) + " of " +
                      std::to_string(RES.size()) + " frequencies, median " +
                      fnum(median(sw), 2) + "; gain " +
                      fnum(*std::min_element(g.begin(), g.end()), 2) + " to " +
                      fnum(*std::max_element(g.begin(), g.end()), 2) + " dBi; F/B " +
                      fnum(*std::min_element(fb.begin(), fb.end()), 2) + " to " +
                      fnum(*std::max_element(fb.begin(), fb.end()), 2) + " dB");
    }
    if (OPT.has_boom) {
        out.push_back(" Boom for Z0 " + fnum(SETUP.Z0, 2) + ": " +
                      (OPT.boom_square ? "square tubes of side " : "round tubes of diameter ") +
                      fnum(OPT.boom_d, 4) + ", centre spacing " + fnum(SETUP.boom_s, 4) +
                      ", gap " + fnum(float(double(SETUP.boom_s) - double(OPT.boom_d)), 4) +
                      " (" + unit + ")");
    }
    return out;
}

std::string freq_tag(double F) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", F);
    return b;
}

std::string sweep_data(const std::vector<NecResult>& RES, int WHICH, const std::string& TITLE) {
    static const char* const head[3] = {"# MHz  VSWR (no match written as 9999.99)",
                                        "# MHz  forward gain, dBi", "# MHz  front to back, dB"};
    std::string t = "# " + TITLE + "\n" + head[WHICH] + "\n";
    for (const NecResult& r : RES) {
        float v = WHICH == 0 ? std::min(r.VSWR, VSWR_CAP) : WHICH == 1 ? level(r.GAIN) : r.FB;
        char b[64];
        std::snprintf(b, sizeof b, "%.6f %.2f\n", r.freq, double(v));
        t += b;
    }
    return t;
}

std::string cut_data(const NecPoint& P, bool HPLANE, const std::string& TITLE) {
    std::string t = "# " + TITLE + "\n# degrees  dBi (nulls as -99.99)\n";
    const float* c = HPLANE ? P.H : P.E;
    for (int k = 0; k < 72; ++k) {
        char b[64];
        std::snprintf(b, sizeof b, "%d %.2f\n", 5 * k, double(level(c[k])));
        t += b;
    }
    return t;
}

void write_file_atomic(const std::string& PATH, const std::string& TEXT) {
    const std::string tmp = PATH + ".tmp";
    check_output_file(PATH);
    check_output_file(tmp);
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f << TEXT;
        f.close();
        if (!f) {
            std::remove(tmp.c_str());
            throw OutputError("cannot write " + PATH);
        }
    }
    if (std::rename(tmp.c_str(), PATH.c_str()) != 0) {
        std::remove(tmp.c_str());
        throw OutputError("cannot write " + PATH);
    }
}

}  // namespace velkor
