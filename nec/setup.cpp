// What the options make of the chosen design: its radius and feeder, the
// frequencies to solve first, the pattern frequencies, the boom.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "design/design.h"
#include "nec/nec.h"

namespace velkor::nec {

namespace {

std::string fmt(const char* f, double v) {
    char b[64];
    std::snprintf(b, sizeof b, f, v);
    return b;
}

// The decimal a value was typed as: the shortest that reads back as the
// same float.  144.1 is 144.100006 as a float widened to double, which the
// FR cards (9 digits) and the data files would show.
std::string typed_text(float v) {
    char b[32];
    for (int p = 1; p < 9; ++p) {
        std::snprintf(b, sizeof b, "%.*g", p, double(v));
        if (float(std::strtod(b, nullptr)) == v && !std::strchr(b, 'e')) return b;
    }
    std::snprintf(b, sizeof b, "%.9g", double(v));
    return b;
}

double typed(float v) { return std::strtod(typed_text(v).c_str(), nullptr); }

// V as the FR card prints it (9 significant digits): the frequency the
// engine solves is then the one planned.
double card_value(double v) { return std::strtod(fmt("%.9g", v).c_str(), nullptr); }

// The scaling factor of DESIGN: the summary's, else the mean ratio of
// neighbouring lengths.
double tau_of(const Design& design) {
    if (design.tau > 0 && design.tau < 1) return double(design.tau);
    const size_t n = design.el.size();
    const double t = std::pow(double(design.el.back().len) / double(design.el.front().len),
                              1.0 / double(n - 1));
    return t > 0 && t < 1 ? t : 0.9;
}

}  // namespace

std::vector<double> design_sweep(double fl, double fu, double period) {
    const double span = std::log(fu / fl);
    const int n = std::max(31, int(std::ceil(12.0 * span / period - 1e-9)) + 1);
    std::vector<double> f;
    for (int i = 0; i < n; ++i) {
        double v = i == 0 ? fl : i == n - 1 ? fu : fl * std::exp(span * double(i) / double(n - 1));
        if (i > 0 && i < n - 1) v = std::round(v * 100.0) / 100.0;
        if (f.empty() || v > f.back()) f.push_back(v);
    }
    return f;
}

void make_setup(const Options& opt, const std::vector<Design>& designs, Setup& setup) {
    setup = Setup();
    if (opt.radius_unit != 0 || opt.stub_unit != 0 || opt.height_unit != 0 || opt.boom_unit != 0)
        throw std::logic_error("make_setup: lengths with a unit not turned into the design's");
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
    if (opt.has_radius) {
        setup.r = opt.radius;
        setup.r_text = typed_text(opt.radius);
    } else {
        setup.r = design.radius;
        // The task 3 heading's digits (F7.4): the deck and the table carry
        // the radius as the report gave it.
        setup.r_text = design.radius_text.empty() ? fmt("%.4f", double(design.radius))
                                                  : design.radius_text;
    }
    setup.z0 = opt.has_z0 ? opt.z0 : design.zfeed;
    // A table whose apex distances do not step by its spacings is no
    // design's geometry (an edited row, 3e38 for a distance): refused, not
    // modelled into figures of nothing.
    for (size_t i = 0; i + 1 < design.el.size(); ++i) {
        const Element& a = design.el[i];
        const Element& b = design.el[i + 1];
        const double step = double(a.dist) - double(b.dist);
        if (!(std::fabs(step - double(a.spac)) <= 0.01 * double(a.spac) + 0.002) ||
            !(b.len <= a.len * 1.001f))
            throw DataError(opt.report, b.line,
                            k + ": element " + std::to_string(i + 2) + " does not follow element " +
                                std::to_string(i + 1) + " (apex distance " + fmt("%.6g", b.dist) +
                                " against " + fmt("%.6g", a.dist) + " less the spacing " +
                                fmt("%.6g", a.spac) + "); the table is not a design's geometry");
    }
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
    // Elements level at the boom's height: one no higher than their radius
    // runs through the ground, which no engine can model.
    if (opt.ground != Ground::None && !(opt.height > setup.r))
        throw UsageError("--height " + typed_text(opt.height) + ": the elements (radius " +
                         setup.r_text + ") would reach into the ground; give a height above " +
                         "the radius");
    setup.period = std::log(1.0 / tau_of(design));

    if (!opt.at.empty()) {
        setup.kind = SweepKind::At;
        for (float f : opt.at) setup.freq.push_back(typed(f));
    } else if (opt.has_freq) {
        const double a = typed(opt.fstart), b = typed(opt.fstop);
        const int count = opt.nfreq;
        if (opt.log_freq) {
            setup.kind = SweepKind::Log;
            for (int i = 0; i < count; ++i)
                setup.freq.push_back(i == 0 ? a : i == count - 1 ? b
                                     : card_value(a * std::pow(b / a, double(i) / (count - 1))));
        } else {
            setup.kind = SweepKind::Linear;
            // The step as the card prints it, so that every frequency planned
            // here is the one the sweep card of the deck file gives.
            setup.fstart = a;
            setup.fstep = card_value((b - a) / double(count - 1));
            for (int i = 0; i < count; ++i) setup.freq.push_back(a + double(i) * setup.fstep);
        }
    } else {
        setup.kind = SweepKind::Design;
        setup.freq = design_sweep(typed(design.fl), typed(design.fu), setup.period);
    }
    setup.refine = setup.kind == SweepKind::Design || opt.refine;
    // Refinement of a sweep planned in steps far finer than the period adds
    // nothing it could see; the rounds stop at 1/64 period anyway.

    const double lo = setup.freq.front(), hi = setup.freq.back();
    for (float f : opt.pattern_freq) {
        if (double(f) < lo - 0.005 || double(f) > hi + 0.005)
            throw UsageError("--pattern-freq " + typed_text(f) + ": outside the swept band " +
                             fmt("%.2f", lo) + " to " + fmt("%.2f", hi) + " MHz");
        setup.pattern_at.push_back(typed(f));
    }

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

std::vector<int> pattern_rows(const Setup& setup, const std::vector<Row>& rows) {
    std::vector<int> idx;
    const int n = int(rows.size());
    if (n == 0) return idx;
    std::vector<double> want = setup.pattern_at;
    if (want.empty()) want = {rows.front().freq, (rows.front().freq + rows.back().freq) / 2.0,
                              rows.back().freq};
    for (double f : want) {
        int best = 0;
        for (int i = 1; i < n; ++i)
            if (std::fabs(rows[size_t(i)].freq - f) < std::fabs(rows[size_t(best)].freq - f))
                best = i;
        idx.push_back(best);
    }
    std::sort(idx.begin(), idx.end());
    idx.erase(std::unique(idx.begin(), idx.end()), idx.end());
    return idx;
}

double highest_frequency(const Model& model) {
    return model.longest_segment > 0 ? double(CLIGHT) / (5.0 * model.longest_segment) : 0.0;
}

void check_frequencies(const Setup& setup, const Model& model) {
    const double top = highest_frequency(model);
    if (setup.freq.empty() || !(setup.freq.back() > top) || !(top > 0)) return;
    const double f = setup.freq.back();
    const std::string name = setup.kind == SweepKind::At    ? "--at"
                             : setup.kind == SweepKind::Log ? "--log-freq"
                                                            : "--freq";
    // The segments a wavelength at the band's top that give 5 at F, and
    // whether a model of them stays within what a model holds.
    const double need = std::ceil(5.0 * f / model.f_model * model.longest_segment * model.f_model /
                                  (double(CLIGHT) / double(model.seg_per_wl)) - 1e-9);
    const double segments = double(model.segments) * need / double(model.seg_per_wl);
    std::string fix = need <= double(std::numeric_limits<int>::max()) && segments <= double(kMaxSegments)
                          ? "; --seg-per-wl " + fmt("%.0f", need) + " gives it 5"
                          : "; no model of this design holds the segments that would (at most " +
                                std::to_string(kMaxSegments) + ")";
    // A frequency typed far beyond any band (3e38) in a few figures, not
    // forty digits.
    const std::string at = f < 1e7 ? fmt("%.2f", f) : fmt("%.4g", f);
    throw UsageError(name + ": at " + at + " MHz the model has fewer than 5 "
                     "segments a wavelength (its longest segment, " +
                     fmt("%.4g", model.longest_segment) + " m, against a wavelength of " +
                     fmt("%.4g", double(CLIGHT) / f) + " m), which the engine cannot solve; this "
                     "model solves up to " + fmt("%.2f", top) + " MHz" + fix);
}

}  // namespace velkor::nec
