// Figures of merit of the engine's points, the summary figures of a sweep,
// and where the refinement adds frequencies.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "nec/nec.h"

namespace velkor::nec {

namespace {

// The refinement's limits between neighbours, and its finest step: a
// period of the design's figures (ln(1/tau) in ln f) over kFinest.
constexpr float kRefineRho = 0.1f;
constexpr float kRefineGain = 1.0f;  // dB
constexpr float kRefineFb = 6.0f;    // dB
// An LPDA's reflection turns about once a period, 30 degrees a step of the
// default sweep; three times that between neighbours is a resonance.
constexpr float kRefineTurn = 90.0f;   // degrees
constexpr float kTurnRho = 0.1f;       // |rho| below which the angle means little
constexpr double kFinest = 64.0;

std::string mhz(double f) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", f);
    return b;
}

float rho_of(const Row& r) {
    if (!(r.vswr < std::numeric_limits<float>::infinity())) return 1.0f;
    return float((double(r.vswr) - 1.0) / (double(r.vswr) + 1.0));
}

// How far the reflection turns between A and B against the limit (0 where
// either is too near a match for its angle to mean anything).
double turn(const Row& a, const Row& b) {
    if (!(rho_of(a) > kTurnRho) || !(rho_of(b) > kTurnRho)) return 0.0;
    double d = std::fabs(double(a.phase) - double(b.phase));
    if (d > 180.0) d = 360.0 - d;
    return d / double(kRefineTurn);
}

}  // namespace

float reflection(float r, float x, float zref) {
    const double a = std::hypot(double(r) - double(zref), double(x));
    const double b = std::hypot(double(r) + double(zref), double(x));
    return float(a / b);
}

float vswr(float r, float x, float zref) {
    const double rho = double(reflection(r, x, zref));
    if (!(rho < 1.0)) return std::numeric_limits<float>::infinity();
    return float((1.0 + rho) / (1.0 - rho));
}

float level(float g) { return g <= -999.0f ? -99.99f : g; }

Row figures(const Point& p, const Model& model, float zref) {
    Row res;
    res.freq = p.freq;
    res.r = p.r;
    res.x = p.x;
    const PatternGrid g = pattern_grid(model);
    bool numbers = std::isfinite(p.r) && std::isfinite(p.x) &&
                   p.gain.size() == size_t(g.ntheta) * size_t(g.nphi);
    for (float v : p.gain) numbers = numbers && !std::isnan(v);
    if (!numbers)
        throw EngineError("at " + mhz(p.freq) + " MHz the engine's figures are not numbers; "
                          "the design's geometry cannot be modelled (check its lengths)");
    res.vswr = vswr(p.r, p.x, zref);
    {
        const double zr = double(p.r) / double(zref), zx = double(p.x) / double(zref);
        const double den = (zr + 1.0) * (zr + 1.0) + zx * zx;
        res.phase = float(std::atan2(2.0 * zx / den, ((zr - 1.0) * (zr + 1.0) + zx * zx) / den) *
                          180.0 / M_PI);
    }
    if (model.ground == Ground::None) {
        // Forward is theta 0 (toward the shortest element), back theta 180.
        res.gain = p.gain[0];
        res.fb = float(double(level(p.gain[0])) - double(level(p.gain[kCutLevels / 2])));
        // The average power gain over the sphere is radiated over input
        // power; over radiated power it is 1 for a model that conserves
        // power.
        const double agt = p.avg_gain * p.p_in / p.p_rad;
        res.agt = float(10.0 * std::log10(agt));
        if (!(p.avg_gain > 0) || !(p.p_rad > 0) || !std::isfinite(res.agt))
            throw EngineError("at " + mhz(p.freq) + " MHz the engine gave no average gain or "
                              "power budget that reads");
    } else {
        const std::vector<float> el = cut_levels(p, model, 0);
        // The forward maximum over elevations 0 to 90, to a tenth of a
        // degree by the parabola through the grid's best three levels; in
        // the field strengths' five digits where they read (the gain
        // columns' hundredths of a dB leave a flat top).
        const bool fine = p.power.size() == p.gain.size();
        auto db = [&](int a) {
            const double w = fine ? p.power[size_t(90 - a)] : 0.0;
            return w > 0 ? 10.0 * std::log10(w) : double(el[size_t(a)]);
        };
        int k = 0;
        for (int a = 1; a <= 90; ++a)
            if (db(a) > db(k)) k = a;
        double at = k, peak = el[size_t(k)];
        if (k > 0 && k < 90) {
            const double a = db(k - 1), b = db(k), c = db(k + 1);
            const double den = a - 2.0 * b + c;
            if (den < 0) {
                const double d = 0.5 * (a - c) / den;
                at = k + d;
                peak = double(el[size_t(k)]) - 0.25 * (a - c) * d;
            }
        }
        // Behind, at the same elevation: linear between the grid's levels.
        const double bk = 180.0 - at;
        const int i0 = std::min(179, int(std::floor(bk)));
        const double t = bk - i0;
        const double back =
            (1.0 - t) * double(el[size_t(i0)]) + t * double(el[size_t(i0 + 1)]);
        res.gain = float(peak);
        res.elev = float(at);
        res.fb = float(peak - back);
    }
    return res;
}

std::vector<float> cut_levels(const Point& p, const Model& model, int cut) {
    const PatternGrid g = pattern_grid(model);
    std::vector<float> out;
    if (model.ground == Ground::None) {
        for (int k = 0; k < kCutLevels; ++k)
            out.push_back(level(p.gain[size_t(cut * g.ntheta + k)]));
        return out;
    }
    // Elevation A forward is theta 90 - A at phi 0; beyond the zenith,
    // theta A - 90 at phi 180.
    for (int a = 0; a <= 180; ++a)
        out.push_back(level(a <= 90 ? p.gain[size_t(90 - a)]
                                    : p.gain[size_t(g.ntheta + (a - 90))]));
    return out;
}

float median(std::vector<float> v) {
    if (v.empty()) return 0.0f;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    if (n % 2 == 1) return v[n / 2];
    return float((double(v[n / 2 - 1]) + double(v[n / 2])) / 2.0);
}

void summarise(Sweep& sweep, const Model& model) {
    const std::vector<Row>& rows = sweep.rows;
    sweep.agt_outside = 0;
    if (rows.empty()) return;
    sweep.worst_vswr = {rows[0].vswr, rows[0].freq};
    sweep.lowest_gain = {rows[0].gain, rows[0].freq};
    sweep.lowest_fb = {rows[0].fb, rows[0].freq};
    sweep.worst_agt = {rows[0].agt, rows[0].freq};
    for (const Row& r : rows) {
        if (r.vswr > sweep.worst_vswr.value) sweep.worst_vswr = {r.vswr, r.freq};
        if (level(r.gain) < level(sweep.lowest_gain.value)) sweep.lowest_gain = {r.gain, r.freq};
        if (r.fb < sweep.lowest_fb.value) sweep.lowest_fb = {r.fb, r.freq};
        if (model.ground == Ground::None) {
            if (std::fabs(r.agt) > std::fabs(sweep.worst_agt.value)) sweep.worst_agt = {r.agt, r.freq};
            if (std::fabs(r.agt) > kAgtLimit) ++sweep.agt_outside;
        }
    }
}

std::vector<double> refinement_points(const std::vector<Row>& rows, double period, int budget) {
    struct Gap {
        double score, mid;
    };
    std::vector<Gap> gaps;
    for (size_t i = 0; i + 1 < rows.size(); ++i) {
        const Row& a = rows[i];
        const Row& b = rows[i + 1];
        const double score = std::max(
            {std::fabs(double(rho_of(a)) - double(rho_of(b))) / double(kRefineRho),
             std::fabs(double(level(a.gain)) - double(level(b.gain))) / double(kRefineGain),
             std::fabs(double(a.fb) - double(b.fb)) / double(kRefineFb), turn(a, b)});
        if (!(score > 1.0)) continue;
        // Halves no finer than the finest step.
        if (std::log(b.freq / a.freq) / 2.0 < period / kFinest) continue;
        // On the 0.01 MHz grid the table prints, so that --at with a printed
        // frequency solves the very point.
        const double mid = std::round(std::sqrt(a.freq * b.freq) * 100.0) / 100.0;
        if (mid > a.freq && mid < b.freq) gaps.push_back({score, mid});
    }
    // The largest differences first when the budget cannot take them all;
    // ties in frequency order, so that the points never depend on the runs.
    std::stable_sort(gaps.begin(), gaps.end(),
                     [](const Gap& x, const Gap& y) { return x.score > y.score; });
    if (int(gaps.size()) > budget) gaps.resize(size_t(std::max(0, budget)));
    std::vector<double> out;
    for (const Gap& g : gaps) out.push_back(g.mid);
    std::sort(out.begin(), out.end());
    return out;
}

std::complex<double> gamma_of(float r, float x, float zref) {
    const std::complex<double> z{double(r), double(x)};
    return (z - double(zref)) / (z + double(zref));
}

FitPlan fit_points(const std::vector<Row>& rows, float zref, const std::vector<double>* near) {
    FitPlan plan;
    const size_t n = rows.size();
    if (n < 4) return plan;
    std::vector<double> f;
    std::vector<std::complex<double>> g;
    for (const Row& r : rows) {
        f.push_back(r.freq);
        g.push_back(gamma_of(r.r, r.x, zref));
    }
    // Within a tenth of the agreement asked, with up to half the samples
    // as support points: the other half keep the fit honest.
    const Rational fit = rational_fit(f, g, 0.1 * kFitAgree, int(std::min<size_t>(n / 2, 60)));
    const double lo = f.front(), hi = f.back();
    auto gap_of = [&f](double x) {
        const size_t k = size_t(std::upper_bound(f.begin(), f.end(), x) - f.begin());
        return k == 0 ? 0 : k - 1;
    };
    auto taken = [&](double x) {
        const size_t k = gap_of(x);
        for (size_t j = k; j <= std::min(k + 1, f.size() - 1); ++j)
            if (std::fabs(f[j] - x) < 0.5 * kFreqGrid) return true;
        for (double c : plan.freq)
            if (std::fabs(c - x) < 0.5 * kFreqGrid) return true;
        return false;
    };
    auto add = [&](double x) {
        const double s = std::round(x / kFreqGrid) * kFreqGrid;
        for (double c : {s, x > s ? s + kFreqGrid : s - kFreqGrid}) {
            if (!(c > lo + 0.5 * kFreqGrid) || !(c < hi - 0.5 * kFreqGrid) || taken(c)) continue;
            plan.freq.push_back(c);
            return;
        }
    };
    // The resonances: where each reaches, its centre and three half-widths
    // about it.
    std::vector<std::pair<double, double>> reach;
    for (const Pole& p : fit.poles()) {
        const double at = p.at.real(), half = std::fabs(p.at.imag());
        if (!(at > lo) || !(at < hi)) continue;
        // What the pole moves the reflection by on the frequency axis.
        const double swing = std::abs(p.residue) / std::max(half, 1e-12);
        if (!(swing > kFitAgree)) continue;
        reach.push_back({at - 3.0 * half - kFreqGrid, at + 3.0 * half + kFreqGrid});
        // A resonance wider than the gap it lies in is sampled already.
        const size_t k = gap_of(at);
        if (!(half < f[k + 1] - f[k])) continue;
        if (2.0 * half < kFreqGrid) plan.narrow.push_back(at);
        add(at);
    }
    // Within a resonance's reach the far field may notch where the
    // reflection hardly shows it (the rear elements' currents): the
    // neighbour rules of gain and F/B there, down to the grid.
    for (size_t k = 0; k + 1 < n; ++k) {
        if (!(f[k + 1] - f[k] > 1.5 * kFreqGrid)) continue;
        const bool inside = std::any_of(reach.begin(), reach.end(), [&](const auto& r) {
            return f[k + 1] >= r.first && f[k] <= r.second;
        });
        if (!inside) continue;
        const Row& a = rows[k];
        const Row& b = rows[k + 1];
        if (std::fabs(double(level(a.gain)) - double(level(b.gain))) > double(kRefineGain) ||
            std::fabs(double(a.fb) - double(b.fb)) > double(kRefineFb))
            add(0.5 * (f[k] + f[k + 1]));
    }
    for (size_t k = 0; k + 1 < n; ++k) {
        if (near && std::none_of(near->begin(), near->end(), [&](double x) {
                return x >= f[k > 0 ? k - 1 : 0] && x <= f[std::min(n - 1, k + 2)];
            }))
            continue;
        if (!(f[k + 1] - f[k] > 2.0 * kFreqGrid)) continue;
        double most = 0, at = 0;
        for (int j = 1; j < 8; ++j) {
            const double t = j / 8.0;
            const double x = f[k] + t * (f[k + 1] - f[k]);
            const double d = std::abs(fit(x) - ((1.0 - t) * g[k] + t * g[k + 1]));
            if (d > most) {
                most = d;
                at = x;
            }
        }
        if (most > kFitAgree) add(at);
    }
    std::sort(plan.freq.begin(), plan.freq.end());
    for (double x : plan.freq) plan.predicted.push_back(fit(x));
    std::sort(plan.narrow.begin(), plan.narrow.end());
    return plan;
}

}  // namespace velkor::nec
