// Solving a model: every batch of frequencies through one call, the sweep,
// its refinement and the convergence check.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "nec/nec.h"
#include "programs/programs.h"

namespace velkor::nec {

namespace {

std::string mhz(double f) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", f);
    return b;
}

std::string fixed(double v, int d) {
    char b[32];
    std::snprintf(b, sizeof b, "%.*f", d, v);
    return b;
}

// The limits of a converged model: what the finer one may change.
constexpr float kConvergedGain = 0.2f;  // dB
constexpr float kConvergedRho = 0.05f;

std::vector<Row> rows_of(const std::vector<Point>& pts, const Model& model, float zref) {
    std::vector<Row> rows;
    for (const Point& p : pts) rows.push_back(figures(p, model, zref));
    return rows;
}

float rho(float vswr) {
    return std::isfinite(vswr) ? float((double(vswr) - 1.0) / (double(vswr) + 1.0)) : 1.0f;
}

}  // namespace

std::vector<Point> solve_frequencies(const std::string& engine, const Model& model,
                                     const std::vector<double>& freq, int jobs,
                                     const std::vector<std::vector<std::string>>& cards,
                                     const PatternGrid& grid, std::string* output) {
    if (freq.empty()) return {};
    // A queue of runs of a few frequencies each (run_size: on the engine's
    // measured costs), taken by the workers as each ends.
    const int n = int(freq.size());
    const int workers = engine_jobs(jobs, model.segments, n, false);
    std::vector<std::string> first_cards(cards[0]);
    const int size = run_size(model.segments, n, workers, deck_text(model.cards, first_cards).size());
    std::vector<EngineRun> runs;
    for (int a = 0; a < n; a += size) {
        std::vector<std::string> fc;
        for (int i = a; i < std::min(n, a + size); ++i)
            fc.insert(fc.end(), cards[size_t(i)].begin(), cards[size_t(i)].end());
        runs.push_back({deck_text(model.cards, fc),
                        std::vector<double>(freq.begin() + a, freq.begin() + std::min(n, a + size))});
    }
    // The in-process engine takes the batch when its deck is within its
    // subset (the runs differ only in their frequency cards).
    std::string why;
    if (engine_kind() == EngineKind::Velkor && in_process_subset(runs[0].deck, why)) {
        std::vector<Point> points = solve_runs_in_process(runs, grid, workers);
        tally_engine(true, long(freq.size()), "");
        return points;
    }
    tally_engine(false, long(freq.size()), why);
    EngineSettings es;
    std::vector<std::string> texts;
    if (output) es.texts = &texts;
    // Figures that are not numbers fail the run while its output is there
    // for a look (figures refuses them too).
    es.read = [&grid](const std::string& text, const std::string& name,
                      const std::vector<double>& f, std::vector<Point>& points) {
        const size_t from = points.size();
        read_nec2c_output(text, name, f, grid, points);
        for (size_t i = from; i < points.size(); ++i) {
            const Point& p = points[i];
            bool numbers = std::isfinite(p.r) && std::isfinite(p.x);
            for (float v : p.gain) numbers = numbers && !std::isnan(v);
            if (!numbers)
                throw EngineError("at " + mhz(p.freq) + " MHz the engine's figures are not "
                                  "numbers; the design's geometry cannot be modelled (check "
                                  "its lengths)");
        }
    };
    std::vector<Point> points;
    try {
        points = solve_runs(engine, runs, workers, es);
    } catch (const EngineFailure& e) {
        if (output) *output += e.look;
        throw;
    }
    if (output)
        for (const std::string& t : texts) *output += t;
    return points;
}

std::vector<Point> solve_frequencies(const std::string& engine, const Model& model,
                                     const std::vector<double>& freq, int jobs,
                                     std::string* output) {
    std::vector<std::vector<std::string>> cards;
    for (double f : freq) cards.push_back(freq_cards(model, {f}));
    return solve_frequencies(engine, model, freq, jobs, cards, pattern_grid(model), output);
}

std::vector<Point> solve_azimuth(const std::string& engine, const Model& model, const Sweep& sweep,
                                 const std::vector<int>& rows, int jobs) {
    std::vector<Point> all;
    // One batch a take-off angle: each has its own pattern grid.
    for (int k : rows) {
        const Row& r = sweep.rows[size_t(k)];
        const double elev = std::round(double(r.elev) * 10.0) / 10.0;
        PatternGrid g;
        g.theta0 = 90.0 - elev;
        g.dtheta = 1;
        g.ntheta = 1;
        g.phi0 = 0;
        g.dphi = double(kCutStep);
        g.nphi = kCutLevels;
        const std::vector<std::vector<std::string>> cards = {
            {freq_cards(model, {r.freq}).front(), azimuth_card(elev)}};
        std::vector<Point> p = solve_frequencies(engine, model, {r.freq}, jobs, cards, g, nullptr);
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

Sweep solve_model(const Options& opt, const Setup& setup, const Model& model,
                  const std::string& engine, int jobs, std::string* output) {
    Sweep sw;
    // Each batch's output is kept whole only for --keep: a long sweep's
    // output is far larger than its figures.  A batch that fails is kept
    // for a look.
    auto batch = [&](const std::vector<double>& f, std::vector<Row>& r) {
        std::string text;
        try {
            std::vector<Point> p =
                solve_frequencies(engine, model, f, jobs, output && opt.keep ? &text : nullptr);
            r = rows_of(p, model, opt.zref);
            if (output && opt.keep) *output += text;
            return p;
        } catch (const EngineFailure& e) {
            // The end of the failed run's output, after the others' with --keep.
            if (output) *output += opt.keep ? text : e.look;
            throw;
        } catch (const EngineError&) {
            if (output) *output += text;
            throw;
        }
    };
    std::vector<Row> rows;
    std::vector<Point> pts = batch(setup.freq, rows);
    if (setup.refine) {
        const int budget = 4 * int(setup.freq.size());
        while (true) {
            const std::vector<double> mid =
                refinement_points(rows, setup.period, budget - int(rows.size()));
            if (mid.empty()) break;
            std::vector<Row> more_rows;
            const std::vector<Point> more = batch(mid, more_rows);
            // Merge, rising.
            std::vector<size_t> order(rows.size() + more_rows.size());
            std::vector<Row> r2 = rows;
            r2.insert(r2.end(), more_rows.begin(), more_rows.end());
            std::vector<Point> p2 = pts;
            p2.insert(p2.end(), more.begin(), more.end());
            for (size_t i = 0; i < order.size(); ++i) order[i] = i;
            std::stable_sort(order.begin(), order.end(),
                             [&r2](size_t a, size_t b) { return r2[a].freq < r2[b].freq; });
            rows.clear();
            pts.clear();
            for (size_t i : order) {
                rows.push_back(r2[i]);
                pts.push_back(p2[i]);
            }
            sw.refined += int(more_rows.size());
        }
    }
    sw.rows = rows;
    sw.points = pts;
    summarise(sw, model);

    // Above the design's band the same model holds fewer segments a
    // wavelength: say so once, with what gives the rule's count there.
    const double ftop = rows.empty() ? 0.0 : rows.back().freq;
    if (ftop > model.f_model * 1.0000001) {
        const double have = double(model.seg_per_wl) * model.f_model / ftop;
        const int need = int(std::ceil(double(model.seg_per_wl) * ftop / model.f_model));
        sw.warnings.push_back("at " + mhz(ftop) + " MHz, above the design's band, the model has " +
                              fixed(have, 1) + " segments a wavelength, fewer than " +
                              std::to_string(model.seg_per_wl) + "; --seg-per-wl " +
                              std::to_string(need) + " gives " +
                              std::to_string(model.seg_per_wl) + " there");
    }
    if (model.ground == Ground::None && sw.agt_outside > 0)
        sw.warnings.push_back("the average gain test is outside 0.2 dB at " +
                              std::to_string(sw.agt_outside) + " of " +
                              std::to_string(rows.size()) + " frequencies (worst " +
                              fixed(sw.worst_agt.value, 2) + " dB at " + mhz(sw.worst_agt.freq) +
                              " MHz): the model does not conserve power there; more segments "
                              "(--seg-per-wl) or a thinner radius may mend it");

    if (!opt.no_check && !rows.empty()) {
        std::vector<double> f = {sw.worst_vswr.freq, sw.lowest_gain.freq, sw.lowest_fb.freq};
        std::sort(f.begin(), f.end());
        f.erase(std::unique(f.begin(), f.end()), f.end());
        const int finer = int(std::ceil(1.5 * double(model.seg_per_wl)));
        Model fine;
        try {
            fine = make_model(opt, setup, finer);
        } catch (const UsageError& e) {
            sw.warnings.push_back(std::string("no convergence check: ") + e.what());
            return sw;
        }
        const std::vector<Row> again =
            rows_of(solve_frequencies(engine, fine, f, jobs, nullptr), fine, opt.zref);
        Convergence& c = sw.conv;
        c.done = true;
        c.segments = fine.segments;
        c.freq = f;
        for (const Row& b : again) {
            const Row& a = *std::find_if(rows.begin(), rows.end(),
                                         [&b](const Row& r) { return r.freq == b.freq; });
            const float dv = float(std::fabs(double(std::min(a.vswr, kVswrCap)) -
                                             double(std::min(b.vswr, kVswrCap))));
            const float dg = float(std::fabs(double(level(a.gain)) - double(level(b.gain))));
            const float df = float(std::fabs(double(a.fb) - double(b.fb)));
            const float dr = float(std::fabs(double(rho(a.vswr)) - double(rho(b.vswr))));
            c.d_vswr = std::max(c.d_vswr, dv);
            c.d_fb = std::max(c.d_fb, df);
            if (dg > c.d_gain) {
                c.d_gain = dg;
                c.f_gain = b.freq;
            }
            if (dr > c.d_rho) {
                c.d_rho = dr;
                c.f_rho = b.freq;
            }
        }
        c.converged = !(c.d_gain > kConvergedGain) && !(c.d_rho > kConvergedRho);
        if (!c.converged) {
            const double at = c.d_gain > kConvergedGain ? c.f_gain : c.f_rho;
            sw.warnings.push_back(
                "the model is not converged at " + mhz(at) + " MHz: with 1.5 x the segments a "
                "wavelength (" + std::to_string(fine.segments) + " segments) the gain moves " +
                fixed(c.d_gain, 2) + " dB and |rho| " + fixed(c.d_rho, 3) +
                "; its figures there are not to be built on (try a larger --seg-per-wl)");
        }
    }
    return sw;
}

}  // namespace velkor::nec
