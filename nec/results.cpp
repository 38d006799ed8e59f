// Figures of merit, the results table, and the data files.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>

#include "nec/nec.h"

namespace velkor::nec {

namespace {

// Fw.d without its leading blanks, for numbers inside a sentence.
std::string fnum(float v, int d) {
    std::string s;
    put_f(s, v, 12, d);
    return trim_blanks(s);
}

// The VSWR the data files can hold: no match at all is written as the
// largest value the table's F8.2 column shows.
constexpr float kVswrCap = 9999.99f;

}  // namespace

float vswr(float r, float x, float zref) {
    const double a = std::hypot(double(r) - double(zref), double(x));
    const double b = std::hypot(double(r) + double(zref), double(x));
    const double rho = a / b;
    if (!(rho < 1.0)) return std::numeric_limits<float>::infinity();
    return float((1.0 + rho) / (1.0 - rho));
}

float level(float g) { return g <= -999.0f ? -99.99f : g; }

void figures(const Point& p, float zref, Result& res) {
    res.freq = p.freq;
    res.r = p.r;
    res.x = p.x;
    res.vswr = vswr(p.r, p.x, zref);
    // Forward is theta 0 (toward the shortest element), back theta 180.
    res.gain = p.e[0];
    res.fb = float(double(level(p.e[0])) - double(level(p.e[36])));
}

float beamwidth(const float* cut) {
    const double ref = double(level(cut[0])) - 3.0;
    double half[2];
    for (int side = 0; side < 2; ++side) {
        half[side] = 180.0;
        for (int k = 1; k <= 36; ++k) {
            const double a = double(level(cut[side == 0 ? k - 1 : (72 - k + 1) % 72]));
            const double b = double(level(cut[side == 0 ? k : 72 - k]));
            if (b < ref) {
                half[side] = 5.0 * double(k - 1) + 5.0 * (a - ref) / (a - b);
                break;
            }
        }
    }
    return float(half[0] + half[1]);
}

float median(std::vector<float> v) {
    if (v.empty()) return 0.0f;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    if (n % 2 == 1) return v[n / 2];
    return float((double(v[n / 2 - 1]) + double(v[n / 2])) / 2.0);
}

std::vector<std::string> results_lines(const Options& opt, const Setup& setup,
                                       const Deck& deck, const std::vector<Result>& res) {
    std::vector<std::string> out;
    const Design& design = setup.design;
    const std::string unit = trim_blanks(design.uname);
    out.push_back(" NEC-2 Simulation of Log Periodic Dipole Antenna");
    out.push_back(" Report: " + opt.report + "   Design: " + std::to_string(design.k) +
                  "   Elements: " + std::to_string(design.el.size()) + "   Units: " + unit);
    std::string l = " Element radius:";
    put_f(l, setup.r, 7, 4);
    l += std::string("   Taper: ") + (opt.taper ? "yes" : "no") + "   Feeder Z0:";
    put_f(l, setup.z0, 7, 2);
    l += "   Stub: ";
    if (opt.has_stub)
        l += fnum(opt.stub_len, 3) + " " + unit + ", Z0 " +
             fnum(opt.stub_z0 > 0 ? opt.stub_z0 : setup.z0, 2) + ", VF " + fnum(opt.stub_vf, 2);
    else
        l += "none";
    out.push_back(l);
    l = " Reference impedance:";
    put_f(l, opt.zref, 7, 2);
    l += "   Segments:";
    put_i(l, deck.segments, 4);
    if (opt.has_cond) {
        char b[40];
        std::snprintf(b, sizeof b, "   Conductivity: %.4g S/m", double(opt.cond));
        l += b;
    }
    out.push_back(l);
    out.push_back("");
    out.push_back("  Frequency Resistance Reactance    VSWR    Gain     F/B");
    out.push_back("      (MHz)      (ohm)     (ohm)           (dBi)    (dB)");
    out.push_back("");
    std::vector<float> sw, g, fb;
    int below = 0;
    for (const Result& r : res) {
        l.clear();
        put_f(l, float(r.freq), 11, 2);
        put_f(l, r.r, 11, 2);
        put_f(l, r.x, 10, 2);
        put_f(l, r.vswr, 8, 2);
        put_f(l, r.gain, 8, 2);
        put_f(l, r.fb, 8, 2);
        out.push_back(l);
        sw.push_back(r.vswr);
        g.push_back(r.gain);
        fb.push_back(r.fb);
        if (r.vswr < 2.0f) ++below;
    }
    if (!res.empty()) {
        out.push_back(" VSWR below 2 at " + std::to_string(below) + " of " +
                      std::to_string(res.size()) + " frequencies, median " +
                      fnum(median(sw), 2) + "; gain " +
                      fnum(*std::min_element(g.begin(), g.end()), 2) + " to " +
                      fnum(*std::max_element(g.begin(), g.end()), 2) + " dBi; F/B " +
                      fnum(*std::min_element(fb.begin(), fb.end()), 2) + " to " +
                      fnum(*std::max_element(fb.begin(), fb.end()), 2) + " dB");
    }
    if (opt.has_boom) {
        out.push_back(" Boom for Z0 " + fnum(setup.z0, 2) + ": " +
                      (opt.boom_square ? "square tubes of side " : "round tubes of diameter ") +
                      fnum(opt.boom_d, 4) + ", centre spacing " + fnum(setup.boom_s, 4) +
                      ", gap " + fnum(float(double(setup.boom_s) - double(opt.boom_d)), 4) +
                      " (" + unit + ")");
    }
    return out;
}

std::string freq_tag(double f) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", f);
    return b;
}

std::string sweep_data(const std::vector<Result>& res, int which, const std::string& title) {
    static const char* const head[3] = {"# MHz  VSWR (no match written as 9999.99)",
                                        "# MHz  forward gain, dBi", "# MHz  front to back, dB"};
    std::string t = "# " + title + "\n" + head[which] + "\n";
    for (const Result& r : res) {
        float v = which == 0 ? std::min(r.vswr, kVswrCap) : which == 1 ? level(r.gain) : r.fb;
        char b[64];
        std::snprintf(b, sizeof b, "%.6f %.2f\n", r.freq, double(v));
        t += b;
    }
    return t;
}

std::string cut_data(const Point& p, bool hplane, const std::string& title) {
    std::string t = "# " + title + "\n# degrees  dBi (nulls as -99.99)\n";
    const float* c = hplane ? p.h : p.e;
    for (int k = 0; k < 72; ++k) {
        char b[64];
        std::snprintf(b, sizeof b, "%d %.2f\n", 5 * k, double(level(c[k])));
        t += b;
    }
    return t;
}

std::string cannot_write(const std::string& path, int err) {
    // The files go to the current folder, or where --name points.
    return path + ": cannot be written" + (err != 0 ? std::string(": ") + std::strerror(err) : "") +
           "; choose a folder that can be written with --name";
}

void write_file_atomic(const std::string& path, const std::string& text) {
    const std::string tmp = path + ".tmp";
    check_output_file(path);
    check_output_file(tmp);
    {
        errno = 0;
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f << text;
        f.close();
        if (!f) {
            const int err = errno;
            std::remove(tmp.c_str());
            throw OutputError(cannot_write(path, err));
        }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        std::remove(tmp.c_str());
        throw OutputError(cannot_write(path, err));
    }
}

}  // namespace velkor::nec
