// What velkor-nec's options make of the chosen design: the checks that need
// the design, and the defaults it gives.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "nec/nec.h"

namespace velkor::nec {

namespace {

std::string fmt(const char* f, double v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// The decimal a frequency was typed as: the shortest that reads back as the
// same float.  144.1 is 144.100006 as a float widened to double, which the
// FR cards (9 digits) and the data files would show.
double typed(float v) {
    char b[32];
    for (int p = 1; p < 9; ++p) {
        std::snprintf(b, sizeof b, "%.*g", p, double(v));
        const double d = std::strtod(b, nullptr);
        if (float(d) == v) return d;
    }
    return double(v);
}

}  // namespace

void make_setup(const Options& opt, const std::vector<Design>& designs, Setup& setup) {
    setup = Setup();
    const int ndesigns = int(designs.size());
    if (opt.design > ndesigns)
        throw UsageError("--design " + std::to_string(opt.design) + ": the report has " +
                         std::to_string(ndesigns) + " design" + (ndesigns == 1 ? "" : "s"));
    const Design& design = designs[size_t(opt.design > 0 ? opt.design : ndesigns) - 1];
    check_design(opt.report, design);
    setup.design = design;
    const std::string k = "design " + std::to_string(design.k);
    // Every value the report cannot give is told at once.
    std::vector<std::string> needed;
    if (!opt.has_radius && !design.has_task3) needed.push_back("--radius");
    if (!opt.has_z0 && !design.has_task3) needed.push_back("--z0");
    if (!needed.empty())
        throw UsageError((needed.size() == 1 ? needed[0] + " is" : needed[0] + " and " +
                                                                      needed[1] + " are") +
                         " needed: no task 3 heading follows " + k + " in " + opt.report);
    setup.r = opt.has_radius ? opt.radius : design.radius;
    setup.z0 = opt.has_z0 ? opt.z0 : design.zfeed;
    // A value the report gave is the report's fault, told at its line; a
    // value typed is the command line's.
    const float half = float(double(design.el.back().len) / 2.0);
    const std::string thick =
        "the element radius " + fmt("%.4g", setup.r) +
        " must be above 0 and below the shortest half length (" + fmt("%.4g", half) + ")";
    if (!(setup.r > 0) || !(setup.r < half)) {
        if (opt.has_radius) throw UsageError("--radius: " + thick);
        throw DataError(opt.report, design.task3_line,
                        k + ": " + thick + "; give one with --radius");
    }
    if (!(setup.z0 > 0)) {
        if (opt.has_z0) throw UsageError("--z0: the feeder impedance must be above 0");
        throw DataError(opt.report, design.task3_line,
                        k + ": the feed impedance must be above 0; give one with --z0");
    }

    if (!opt.at.empty()) {
        setup.sweep = false;
        for (float f : opt.at) setup.freq.push_back(typed(f));
    } else {
        const double a = typed(opt.has_freq ? opt.fstart : design.fl);
        const double b = typed(opt.has_freq ? opt.fstop : design.fu);
        const int count = opt.has_freq ? opt.nfreq : 31;
        // The step as the card prints it (9 digits), so that every frequency
        // planned here is the one the card gives.
        setup.fstart = a;
        setup.fstep = std::strtod(fmt("%.9g", (b - a) / double(count - 1)).c_str(), nullptr);
        for (int i = 0; i < count; ++i) setup.freq.push_back(a + double(i) * setup.fstep);
    }
    const int n = int(setup.freq.size());
    std::vector<int> idx;
    if (opt.pattern_freq.empty()) {
        idx = {0, (n - 1) / 2, n - 1};
    } else {
        for (float f : opt.pattern_freq) {
            int best = 0;
            for (int i = 1; i < n; ++i)
                if (std::fabs(setup.freq[size_t(i)] - double(f)) <
                    std::fabs(setup.freq[size_t(best)] - double(f)))
                    best = i;
            idx.push_back(best);
        }
    }
    std::sort(idx.begin(), idx.end());
    idx.erase(std::unique(idx.begin(), idx.end()), idx.end());
    setup.pattern = idx;

    if (opt.has_boom) {
        // Two round tubes of diameter d, centres S apart, in free space:
        // Z0 = 120 acosh(S / d).  A square tube of side D acts as a round
        // one of 1.18 D.
        const double d = opt.boom_square ? 1.18 * double(opt.boom_d) : double(opt.boom_d);
        setup.boom_s = float(d * std::cosh(double(setup.z0) / 120.0));
        if (!(setup.boom_s > opt.boom_d))
            throw UsageError("--boom: the spacing for this Z0 is not above the tube size");
    }
}

}  // namespace velkor::nec
