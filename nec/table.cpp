// The results table and its summary, as the console and BASE.out show them.
//
// Every field after the first begins with a blank of its own and holds the
// value in the columns left: a value too wide for them is asterisks, so two
// numbers never run together (a VSWR of 25279.83 beside a reactance).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "nec/nec.h"

namespace velkor::nec {

namespace {

// Fw.d without its leading blanks, for numbers inside a sentence.
std::string fnum(float v, int d) {
    std::string s;
    put_f(s, v, 12, d);
    return trim_blanks(s);
}

std::string mhz(double f) { return fnum(float(f), 2); }

// A field of width W: a blank, then Fw-1.d.
void field(std::string& l, float v, int w, int d) {
    l += ' ';
    put_f(l, v, w - 1, d);
}

}  // namespace

std::vector<std::string> results_lines(const Options& opt, const Setup& setup,
                                       const Model& model, const Sweep& sweep) {
    std::vector<std::string> out;
    const Design& design = setup.design;
    const std::string unit = trim_blanks(design.uname);
    const bool ground = model.ground != Ground::None;
    const std::vector<Row>& res = sweep.rows;
    out.push_back(" NEC-2 Simulation of Log Periodic Dipole Antenna");
    out.push_back(" Report: " + opt.report + "   Design: " + std::to_string(design.k) +
                  "   Elements: " + std::to_string(design.el.size()) + "   Units: " + unit);
    std::string l = " Element radius: " + setup.r_text;
    l += std::string("   Taper: ") + (opt.taper ? "yes" : "no") + "   Feeder Z0:";
    put_f(l, setup.z0, 7, 2);
    l += "   Stub: ";
    if (opt.has_stub)
        l += fnum(opt.stub_len, 3) + " " + unit + ", Z0 " +
             fnum(opt.stub_z0 > 0 ? opt.stub_z0 : setup.z0, 2) + ", VF " + fnum(opt.stub_vf, 2);
    else
        l += "none";
    if (opt.has_termination) l += "   Termination: " + fnum(opt.termination, 2) + " ohm";
    out.push_back(l);
    l = " Reference impedance:";
    put_f(l, opt.zref, 7, 2);
    l += "   Segments: " + std::to_string(model.segments);
    if (opt.has_cond) {
        char b[40];
        std::snprintf(b, sizeof b, "   Conductivity: %.4g S/m", double(opt.cond));
        l += b;
    }
    if (model.extended_kernel) l += "   Kernel: extended thin-wire";
    out.push_back(l);
    if (model.ground == Ground::Perfect) {
        out.push_back(" Boom height: " + fnum(opt.height, 3) + " " + unit + " over perfect ground");
    } else if (model.ground == Ground::Real) {
        char b[160];
        std::snprintf(b, sizeof b,
                      " Boom height: %s %s over ground of permittivity %.4g, conductivity "
                      "%.4g S/m (Sommerfeld-Norton)",
                      fnum(opt.height, 3).c_str(), unit.c_str(), double(opt.ground_eps),
                      double(opt.ground_sigma));
        out.push_back(b);
    }
    out.push_back("");
    out.push_back(std::string("  Frequency Resistance Reactance    VSWR    Gain     F/B") +
                  (ground ? "    Elev" : "     AGT"));
    out.push_back(std::string("      (MHz)      (ohm)     (ohm)           (dBi)    (dB)") +
                  (ground ? "   (deg)" : "    (dB)"));
    out.push_back("");
    std::vector<float> sw, g, fb;
    int below = 0;
    for (const Row& r : res) {
        l.clear();
        put_f(l, float(r.freq), 11, 2);
        field(l, r.r, 11, 2);
        field(l, r.x, 10, 2);
        field(l, r.vswr, 8, 2);
        field(l, r.gain, 8, 2);
        field(l, r.fb, 8, 2);
        if (ground)
            field(l, r.elev, 8, 1);
        else  // no "-0.00" for a test that rounds to nothing
            field(l, std::fabs(r.agt) < 0.005f ? 0.0f : r.agt, 8, 2);
        out.push_back(l);
        sw.push_back(r.vswr);
        g.push_back(r.gain);
        fb.push_back(r.fb);
        if (r.vswr < 2.0f) ++below;
    }
    if (!res.empty()) {
        out.push_back(" VSWR below 2 at " + std::to_string(below) + " of " +
                      std::to_string(res.size()) + " frequencies, median " + fnum(median(sw), 2) +
                      "; gain " + fnum(*std::min_element(g.begin(), g.end()), 2) + " to " +
                      fnum(*std::max_element(g.begin(), g.end()), 2) + " dBi; F/B " +
                      fnum(*std::min_element(fb.begin(), fb.end()), 2) + " to " +
                      fnum(*std::max_element(fb.begin(), fb.end()), 2) + " dB");
        out.push_back(" Worst VSWR " + fnum(sweep.worst_vswr.value, 2) + " at " +
                      mhz(sweep.worst_vswr.freq) + " MHz; lowest gain " +
                      fnum(sweep.lowest_gain.value, 2) + " dBi at " + mhz(sweep.lowest_gain.freq) +
                      " MHz; lowest F/B " + fnum(sweep.lowest_fb.value, 2) + " dB at " +
                      mhz(sweep.lowest_fb.freq) + " MHz");
        if (sweep.refined > 0 && sweep.limit == 0)
            out.push_back(" Refinement: " + std::to_string(sweep.refined) + " of the " +
                          std::to_string(res.size()) +
                          " frequencies added where neighbours differ");
        if (sweep.limit > 0) {
            const int between = sweep.refined - sweep.fitted;
            out.push_back(" Refinement: " + std::to_string(sweep.refined) + " of the " +
                          std::to_string(res.size()) + " frequencies added, " +
                          std::to_string(between) + " where neighbours differ and " +
                          std::to_string(sweep.fitted) +
                          " where the rational fit of the reflection asked; " +
                          (sweep.resolved ? "the fit agrees (its last new samples within 0.01 of it)"
                                          : int(res.size()) < sweep.limit
                                                ? std::string("stopped after its last round")
                                                : "stopped at its limit of " +
                                                      std::to_string(sweep.limit) +
                                                      " frequencies"));
            for (const auto& u : sweep.unresolved)
                out.push_back(" Refinement: unresolved from " + mhz(u.first) + " to " +
                              mhz(u.second) + " MHz");
            for (double f : sweep.narrow)
                out.push_back(" Refinement: a resonance near " + mhz(f) +
                              " MHz narrower than 0.01 MHz: not resolved");
        }
        if (!ground)
            out.push_back(" Average gain test: " +
                          (sweep.agt_outside == 0
                               ? std::string("every frequency within 0.2 dB")
                               : std::to_string(sweep.agt_outside) + " of " +
                                     std::to_string(res.size()) + " frequencies outside 0.2 dB") +
                          ", worst " + fnum(sweep.worst_agt.value, 2) + " dB at " +
                          mhz(sweep.worst_agt.freq) + " MHz");
        const Convergence& c = sweep.conv;
        if (c.done) {
            int settled = 0;
            for (char u : c.unsettled) settled += u ? 0 : 1;
            char ratio[32];
            std::snprintf(ratio, sizeof ratio, "%g", c.ratio);
            out.push_back(" Convergence, " + std::to_string(c.segments) + " segments (" + ratio +
                          " x) at every frequency: settled at " + std::to_string(settled) +
                          " of " + std::to_string(res.size()) + "; largest change VSWR " +
                          fnum(c.d_vswr, 2) + " at " + mhz(c.f_vswr) + " MHz, gain " +
                          fnum(c.d_gain, 2) + " dB at " + mhz(c.f_gain) + " MHz, |rho| " +
                          fnum(c.d_rho, 3) + " at " + mhz(c.f_rho) + " MHz" +
                          (c.f_fb > 0 ? ", F/B " + fnum(c.d_fb, 1) + " dB at " + mhz(c.f_fb) +
                                            " MHz"
                                      : ""));
            for (const UnsettledRange& r : c.ranges) {
                // Each figure with the frequency it belongs to; one row
                // needs none.
                const bool one = r.count == 1;
                auto part = [one](const std::string& what, const std::string& v, double f) {
                    return what + (one ? " " : " up to ") + v + (one ? "" : " at " + mhz(f) + " MHz");
                };
                std::string t = one ? " Convergence: not converged at " + mhz(r.from) + " MHz: "
                                    : " Convergence: not converged from " + mhz(r.from) + " to " +
                                          mhz(r.to) + " MHz (" + std::to_string(r.count) +
                                          " frequencies): ";
                t += part("gain moves", fnum(r.d_gain, 2) + " dB", r.f_gain) + ", " +
                     part("|rho|", fnum(r.d_rho, 3), r.f_rho);
                if (r.f_fb > 0) t += ", " + part("F/B", fnum(r.d_fb, 1) + " dB", r.f_fb);
                out.push_back(t);
            }
        } else if (!c.not_done.empty()) {
            out.push_back(" Convergence: not checked: " + c.not_done);
        }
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

}  // namespace velkor::nec
