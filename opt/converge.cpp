// The convergence check of the front's best designs: velkor-nec's check,
// every frequency of a design's sweep solved again on a model of 1.5 times
// the segments a wavelength, and the design converged when no gain moves
// more than 0.2 dB and no |rho| more than 0.05 (velkor-nec's limits).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "opt/opt.h"

namespace velkor::opt {

namespace {

constexpr float kConvergedGain = 0.2f;  // dB
constexpr float kConvergedRho = 0.05f;

float rho(float vswr) {
    if (!std::isfinite(vswr)) return 1;
    return float((double(vswr) - 1.0) / (double(vswr) + 1.0));
}

std::vector<nec::Row> rows_of(const Model& m, const std::vector<nec::Point>& pts, float zref) {
    std::vector<nec::Row> rows;
    for (const nec::Point& p : pts) rows.push_back(nec::figures(p, m.model, zref));
    return rows;
}

}  // namespace

std::vector<ModelCheck> check_convergence(const Problem& prob, const std::vector<Params>& designs,
                                           Evaluator& ev) {
    std::vector<ModelCheck> out(designs.size());
    std::vector<Model> coarse(designs.size()), fine(designs.size());
    std::vector<std::string> decks;
    struct Where {
        size_t design;
        bool fine;
        int first, count;
    };
    std::vector<Where> where;
    const int chunk = 8;
    for (size_t i = 0; i < designs.size(); ++i) {
        try {
            coarse[i] = make_model(prob, designs[i]);
            fine[i] = coarse[i];
            fine[i].model = nec::make_model(coarse[i].opt, coarse[i].setup,
                                            int(std::ceil(1.5 * double(coarse[i].model.seg_per_wl))));
            out[i].segments = fine[i].model.segments;
        } catch (const UsageError& e) {
            out[i].why = e.what();
            continue;
        }
        out[i].done = true;
        for (bool f : {false, true}) {
            std::vector<int> first;
            std::vector<std::string> d = chunk_decks(f ? fine[i] : coarse[i], chunk, first);
            const int n = int(coarse[i].setup.freq.size());
            for (size_t j = 0; j < d.size(); ++j) {
                decks.push_back(std::move(d[j]));
                where.push_back({i, f, first[j], std::min(chunk, n - first[j])});
            }
        }
    }
    const std::vector<std::string> outputs = ev.solve(decks);
    std::vector<std::vector<nec::Point>> pc(designs.size()), pf(designs.size());
    for (size_t j = 0; j < decks.size(); ++j) {
        const Where& w = where[j];
        read_chunk(w.fine ? fine[w.design] : coarse[w.design], outputs[j], w.first, w.count,
                   w.fine ? pf[w.design] : pc[w.design]);
    }
    for (size_t i = 0; i < designs.size(); ++i) {
        ModelCheck& c = out[i];
        if (!c.done) continue;
        std::vector<nec::Row> a, b;
        try {
            a = rows_of(coarse[i], pc[i], prob.zref);
            b = rows_of(fine[i], pf[i], prob.zref);
        } catch (const DataError& e) {
            c.done = false;
            c.why = e.what();
            continue;
        }
        for (size_t k = 0; k < a.size() && k < b.size(); ++k) {
            const float dg = float(std::fabs(double(nec::level(a[k].gain)) - double(nec::level(b[k].gain))));
            const float dr = float(std::fabs(double(rho(a[k].vswr)) - double(rho(b[k].vswr))));
            if (dg > c.d_gain) c.d_gain = dg, c.f_gain = a[k].freq;
            if (dr > c.d_rho) c.d_rho = dr, c.f_rho = a[k].freq;
        }
        c.converged = !(c.d_gain > kConvergedGain) && !(c.d_rho > kConvergedRho);
    }
    return out;
}

std::string convergence_text(const ModelCheck& c) {
    if (!c.done) return "no convergence check (" + c.why + ")";
    char b[200];
    std::snprintf(b, sizeof b, "with 1.5 x the segments a wavelength (%d segments) the gain moves %.2f dB",
                  c.segments, double(c.d_gain));
    std::string t = b;
    if (c.d_gain > 0) std::snprintf(b, sizeof b, " (at %.6g MHz)", c.f_gain), t += b;
    std::snprintf(b, sizeof b, " and |rho| %.3f", double(c.d_rho));
    t += b;
    if (c.d_rho > 0) std::snprintf(b, sizeof b, " (at %.6g MHz)", c.f_rho), t += b;
    return t;
}

void check_pick(const Problem& prob, Evaluator& ev, SearchResult& res) {
    if (res.pick < 0 || res.front.empty()) return;
    // The front rises in gain with the boom: its designs of most gain last.
    std::vector<size_t> best = {size_t(res.pick)};
    for (auto i = res.front.rbegin(); i != res.front.rend() && best.size() < kChecked; ++i)
        if (long(*i) != res.pick) best.push_back(*i);
    std::vector<Params> designs;
    for (size_t i : best) designs.push_back(ev.archive()[i].p);
    const std::vector<ModelCheck> c = check_convergence(prob, designs, ev);
    size_t k = 0;
    while (k < c.size() && !c[k].converged) ++k;
    if (k == 0) {
        res.notes.push_back(" The pick is converged: " + convergence_text(c[0]) + ".");
    } else if (k < c.size()) {
        res.notes.push_back(" The design of most gain is not converged: " + convergence_text(c[0]) +
                            "; the pick is the converged one of most gain of the " +
                            std::to_string(c.size()) + " checked.");
        res.pick = long(best[k]);
        res.polish_gained = false;
    } else {
        res.notes.push_back(" The pick is not converged: " + convergence_text(c[0]) +
                            "; nor is any of the " + std::to_string(c.size()) +
                            " front designs of most gain (a larger --seg-per-wl may mend it).");
    }
}

}  // namespace velkor::opt
