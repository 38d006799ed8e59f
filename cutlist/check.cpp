// The antenna as built, simulated: every half-element on its own boom side,
// each telescoped section a wire of its own radius, the halves the boom
// spacing apart, against the design's own model over the design's sweep.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cutlist/cutlist.h"

namespace velkor::cutlist {

nec::Design built_design(const Plan& plan) {
    nec::Design d = plan.design;
    const double u = double(d.ufact);
    for (size_t i = 0; i < d.el.size(); ++i) {
        const Half& up = plan.halves[2 * i];
        nec::Element& e = d.el[i];
        e.sections.clear();
        // Electrically a half starts at the boom's centre line: the mount
        // behind it lies inside the boom.
        double skip = plan.options.mount;
        for (const Section& s : up.sections) {
            const double len = std::max(0.0, s.exposed - skip);
            skip = std::max(0.0, skip - s.exposed);
            if (len > 0) e.sections.push_back({float(len / u), float(s.tube.od / 2 / u)});
        }
        // The half toward -x (left, seen from the front) on the upper boom
        // when its offset is positive.
        e.offset = float((up.left ? 1.0 : -1.0) * plan.spacing / u);
    }
    return d;
}

Check check_as_built(const Plan& plan, const nec::Options& opt, const nec::Setup& setup,
                     const std::string& engine, int jobs) {
    nec::Options o = opt;
    o.no_check = true;  // two models compared, not one against a finer one
    Check c;
    const nec::Model md = nec::make_model(o, setup);
    const nec::Sweep sd = nec::solve_model(o, setup, md, engine, jobs);
    nec::Setup sb = setup;
    sb.design = built_design(plan);
    sb.kind = nec::SweepKind::At;
    sb.refine = false;
    sb.freq.clear();
    for (const nec::Row& r : sd.rows) sb.freq.push_back(r.freq);
    const nec::Model mb = nec::make_model(o, sb);
    const nec::Sweep sw = nec::solve_model(o, sb, mb, engine, jobs);
    c.design = sd.rows;
    c.built = sw.rows;
    c.warnings = mb.warnings;
    c.built_setup = sb;
    c.built_model = mb;
    c.built_sweep = sw;
    // A model as built that fails the average gain test gives figures no
    // surer than that: the builder hears of it, with the worst frequency.
    const nec::Row* worst = nullptr;
    for (const nec::Row& r : c.built)
        if (std::fabs(r.agt) > nec::kAgtLimit && (!worst || std::fabs(r.agt) > std::fabs(worst->agt)))
            worst = &r;
    if (worst) {
        char b[200];
        std::snprintf(b, sizeof b, "its average gain test is %+.2f dB at %.2f MHz (a sound model "
                      "stays within %.1f dB): its gains are that much less sure",
                      double(worst->agt), worst->freq, double(nec::kAgtLimit));
        c.warnings.push_back(b);
    }
    for (size_t i = 0; i < c.design.size() && i < c.built.size(); ++i) {
        const nec::Row& a = c.design[i];
        const nec::Row& b = c.built[i];
        const float dv = std::fabs(std::min(b.vswr, nec::kVswrCap) - std::min(a.vswr, nec::kVswrCap));
        if (dv > c.d_vswr) {
            c.d_vswr = dv;
            c.f_vswr = a.freq;
        }
        c.d_gain = std::max(c.d_gain, std::fabs(b.gain - a.gain));
        c.d_fb = std::max(c.d_fb, std::fabs(b.fb - a.fb));
    }
    return c;
}

std::string check_line(const Check& c) {
    char b[160];
    std::snprintf(b, sizeof b, "As built: VSWR within %.2f, gain within %.2f dB, F/B within %.2f dB "
                  "of the design", double(c.d_vswr), double(c.d_gain), double(c.d_fb));
    return b;
}

}  // namespace velkor::cutlist
