// --yield: how precisely a design must be built, by Monte Carlo over
// building errors, solved on the same farm as the search.
//
// Every element's length and its place on the boom get independent normal
// errors (design units); all samples are drawn first, in element order, from
// one generator seeded with --seed, so the samples are the same for any
// --jobs and any number of MPI processes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "graph/graph.h"
#include "opt/opt.h"
#include "plot/plot.h"
#include "render/render.h"

namespace velkor::opt {

namespace {

// The poorest figures of one antenna over its band: highest VSWR, lowest gain and lowest F/B. The
// sensitivity table reuses the type for differences from the nominal design.
struct Worst {
    float vswr = 0, gain = 0, fb = 0;
};

Worst worst_of(const Model& m, const std::vector<nec::Point>& pts, float zref) {
    const Figures f = sweep_figures(m, pts, zref);
    // A sweep without valid figures gets values that miss the VSWR target and sort last, the same
    // ones solve gives a model that cannot be built, so the sample still counts in the total.
    if (!f.valid) return {1e9f, -99.99f, -99.99f};
    return {f.vswr, f.gain, f.fb};
}

std::string f2(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}

// Draws the cumulative curve of the samples' worst VSWR. The values must be in rising order and
// there must be at least one, since the axis is scaled from the last point.
void yield_plot(const std::string& path, const std::vector<float>& sorted, float swr, int pictures) {
    std::vector<float> x, y;
    for (size_t i = 0; i < sorted.size(); ++i) {
        // Equal values share one point that keeps the highest percentage: 1.2, 1.2, 1.5, 2.0 gives
        // x 1.2, 1.5, 2.0 with y 50, 75, 100.
        if (!x.empty() && sorted[i] <= x.back()) {
            y.back() = float(double(i + 1) / double(sorted.size()) * 100.0);
            continue;
        }
        x.push_back(sorted[i]);
        y.push_back(float(double(i + 1) / double(sorted.size()) * 100.0));
    }
    // From a match to past the worst sample and the VSWR limit, up to 10.
    const double top = std::min(10.0, std::max(double(x.back()), double(swr)));
    // The axis ends on a half unit at least 0.25 past top, and never before 2: top 1.8 gives
    // ceil(4.1) / 2 = 2.5, top 10 gives 10.5.
    const float XS = 1, XE = float(std::max(2.0, std::ceil(top * 2.0 + 0.5) / 2.0));
    const float XI = XE - XS > 5 ? 1.0f : 0.5f;
    const float YS = 0, YI = 10, YE = 100;
    // Samples beyond the axis, failed ones included, are drawn on its right edge, so the curve
    // still climbs to 100 % inside the frame.
    for (float& v : x) v = std::min(v, XE);
    nec::write_plot_file(path, [&] {
        nec::graph_frame();
        PLOTIF_t& pl = PLOTIF;
        PPEN(2);
        RAPLC(x.data(), y.data(), int(x.size()), XS, YS, XE, YE, 0, 1);
        PPEN(1);
        GRIDL(XI, YI, XS, YS, XE, YE, 1);
        XSCALE(XS, XI, XE);
        YSCALE(YS, YI, YE);
        nec::axis_numbers(XS, XI, XE, YS, YI, YE);
        const std::string xt = "Worst VSWR over the band", yt = "Samples at or below (%)";
        XNAME(xt, int(xt.size()));
        YNAME(yt, int(yt.size()));
        // The VSWR limit is a vertical line in pen 3, moved to with the pen up and drawn with it
        // down. It is left out when it falls outside the axis.
        if (swr > XS && swr <= XE) {
            const float bx = float(double(pl.XORG) + (double(swr) - double(XS)) * double(pl.XFAC));
            PPEN(3);
            MOVEAP(-1, bx, pl.YORG);
            MOVEAP(1, bx, pl.YEND);
            PPEN(1);
        }
        // The title clear of the top axis number, which stands above the frame.
        MOVEAP(-1, pl.XORG, float(double(pl.YEND) + 0.45));
        LBREC(LB_ACROSS, "velkor-opt: worst VSWR of the built antennas");
        PLREC(REC_LB_END);
    });
    if (pictures != 0) render_beside(path, pictures);
}

}  // namespace

// The 95 % Wilson score interval for k successes in n trials, as fractions. It keeps a width even
// when no sample or every sample passes: 0 of 100 gives 0 to about 0.037. With no trials, nothing
// is known and the whole range 0 to 1 comes back.
Interval wilson(long k, long n) {
    if (n <= 0) return {0, 1};
    const double z = 1.959963984540054;  // the normal quantile of 0.975
    const double p = double(k) / double(n);
    const double d = 1 + z * z / double(n);
    const double c = (p + z * z / (2 * double(n))) / d;
    const double h = z * std::sqrt(p * (1 - p) / double(n) + z * z / (4 * double(n) * double(n))) / d;
    // Rounding could push an end slightly past 0 or 1, hence the clamps.
    return {std::max(0.0, c - h), std::min(1.0, c + h)};
}

int yield_main(const Request& cl, const Farm& farm) {
    nec::Options o = cl.model;
    std::vector<nec::Design> designs;
    nec::read_report(o.report, designs);
    note_input_file(o.report);
    // Every file is checked before the first engine run (the report read
    // among the files it must not be).
    check_outputs(output_paths(cl), "choose another --name");
    nec::Setup nominal;
    // The setup is made twice: this first pass supplies the design's band and tau, from which the
    // sweep is chosen, and the second builds the setup with that sweep in o.at. The reference d
    // points into nominal, so after the second pass it reads the rebuilt design.
    nec::make_setup(o, designs, nominal);
    const nec::Design& d = nominal.design;
    // The sweep of a candidate: log spaced, 12 points a period.
    Problem band;
    band.fl = d.fl;
    band.fu = d.fu;
    // A tau outside 0 to 1 is replaced by the mean length ratio between neighbouring elements:
    // five elements whose last is half the first give 0.5 to the power 1/4, about 0.841.
    o.at = sweep_of(band, d.tau > 0 && d.tau < 1 ? d.tau : float(std::pow(
                                                                double(d.el.back().len) / double(d.el.front().len),
                                                                1.0 / double(d.el.size() - 1))));
    nec::make_setup(o, designs, nominal);
    const size_t n = nominal.design.el.size();
    const float zref = o.zref;

    // The nominal design, a 1 % longer element each, then the samples: in
    // batches, each built, solved and reduced to its worst figures before
    // the next is drawn, so that the memory does not grow with --samples.
    const int nf = int(nominal.freq.size());
    // At most 32 frequencies go into one deck, and a shorter sweep fits in a single one.
    const int chunk = std::max(1, std::min(nf, 32));
    long unbuilt = 0;
    std::string unbuilt_why;
    // Turns setups into worst figures, with worst and the returned flags in the order of setups.
    // The arrays owner and first run parallel to decks and say which setup and which starting
    // frequency each output belongs to, so the farm's outputs must match the decks in order.
    auto solve = [&](const std::vector<nec::Setup>& setups, std::vector<Worst>& worst) {
        std::vector<Model> models(setups.size());
        std::vector<bool> ok(setups.size(), true);
        std::vector<std::string> decks;
        std::vector<size_t> owner;
        std::vector<int> first;
        for (size_t k = 0; k < setups.size(); ++k) {
            std::vector<int> at;
            std::vector<std::string> d;
            try {
                models[k] = setup_model(o, setups[k]);
                d = chunk_decks(models[k], chunk, at);
            } catch (const UsageError& e) {
                // Nothing has been added to decks yet when either call throws, so the setup simply
                // has no outputs to read. Other exceptions pass through and end the run.
                ok[k] = false;  // an element built shorter than the model can hold
                if (unbuilt++ == 0) unbuilt_why = e.what();
                continue;
            }
            models[k].text.clear();  // the decks hold it
            for (size_t j = 0; j < d.size(); ++j) {
                decks.push_back(std::move(d[j]));
                owner.push_back(k);
                first.push_back(at[j]);
            }
        }
        std::vector<std::string> out = farm(decks);
        // Swapping with an empty vector releases the memory at once, where clear() would keep the
        // capacity. The outputs are released in the same way as they are read.
        std::vector<std::string>().swap(decks);
        std::vector<std::vector<nec::Point>> pts(setups.size());
        for (size_t j = 0; j < out.size(); ++j) {
            // The last chunk may be short: with 70 frequencies, a chunk starting at 64 holds
            // min(32, 6) = 6.
            read_chunk(models[owner[j]], out[j], first[j], std::min(chunk, nf - first[j]), pts[owner[j]]);
            std::string().swap(out[j]);
        }
        worst.clear();
        for (size_t k = 0; k < setups.size(); ++k)
            worst.push_back(ok[k] ? worst_of(models[k], pts[k], zref) : Worst{1e9f, -99.99f, -99.99f});
        return ok;
    };

    // The design itself first: a model that cannot be built is said before
    // any engine run.
    std::vector<nec::Setup> setups = {nominal};
    // Inside solve the same error would only be counted, and the run would go on with a nominal
    // design that has no figures.
    try {
        (void)setup_model(o, nominal);
    } catch (const UsageError& e) {
        throw UsageError(std::string("the design's model cannot be built: ") + e.what());
    }
    // Entry 0 is the nominal design and entry i + 1 has element i lengthened, with all places
    // unchanged. The sensitivity table relies on this offset.
    for (size_t i = 0; i < n; ++i) {
        nec::Setup s = nominal;
        s.design.el[i].len = float(double(s.design.el[i].len) * 1.01);
        setups.push_back(s);
    }
    std::vector<Worst> first_worst;
    const std::vector<bool> first_ok = solve(setups, first_worst);
    const Worst nom = first_worst[0];

    std::mt19937_64 rng(cl.settings.seed);
    std::normal_distribution<double> cut(0.0, double(cl.cut_sd)), place(0.0, double(cl.place_sd));
    // Sixteen samples per job, held between 64 and 1024: 1 job gives 64, 8 jobs give 128, 100 jobs
    // give 1024. The size only groups the work, because the random numbers are drawn here one
    // sample after another.
    const long batch = std::max(64L, std::min(1024L, 16L * std::max(1, cl.jobs)));
    long good = 0;
    std::vector<float> sw;
    sw.reserve(size_t(cl.samples));
    // The count restarts so that the trial designs above are left out. The first sample that fails
    // then also replaces the stored reason.
    unbuilt = 0;  // of the samples
    for (long done = 0; done < cl.samples;) {
        setups.clear();
        for (long k = done; k < std::min(cl.samples, done + batch); ++k) {
            // Each sample starts from a fresh copy of the nominal design, so errors do not add up
            // from one sample to the next.
            nec::Setup s = nominal;
            for (nec::Element& e : s.design.el) {
                // A zero SD takes nothing from the generator, so place errors drawn with cut_sd at
                // 0 differ from those of the same seed with cut_sd above 0.
                const double dl = cl.cut_sd > 0 ? cut(rng) : 0.0;
                const double dp = cl.place_sd > 0 ? place(rng) : 0.0;
                e.len = float(double(e.len) + dl);
                e.dist = float(double(e.dist) + dp);
            }
            setups.push_back(s);
        }
        std::vector<Worst> worst;
        const std::vector<bool> ok = solve(setups, worst);
        for (size_t k = 0; k < worst.size(); ++k) {
            // Failed samples are kept too, so the median and the percentages refer to all samples,
            // not just the solved ones.
            sw.push_back(worst[k].vswr);
            // Feasible means both targets are met, VSWR and F/B. Gain is reported but not tested.
            if (ok[k] && worst[k].vswr <= cl.prob.swr && worst[k].fb >= cl.prob.min_fb) ++good;
        }
        done += long(setups.size());
    }

    std::vector<std::string> lines;
    lines.push_back(" Yield of design " + std::to_string(d.k) + " of " + o.report + ": " +
                    std::to_string(cl.samples) + " samples, length error SD " +
                    decimal_text(cl.cut_sd) + ", position error SD " + decimal_text(cl.place_sd) +
                    " (" + nec::trim_blanks(d.uname) + "), seed " + std::to_string(cl.settings.seed));
    lines.push_back(" Targets: VSWR up to " + decimal_text(cl.prob.swr) + " against " +
                    decimal_text(zref) + " ohm, F/B from " + decimal_text(cl.prob.min_fb) + " dB; " +
                    std::to_string(nf) + " frequencies, log spaced");
    lines.push_back(" As designed: worst VSWR " + f2(nom.vswr) + ", lowest gain " + f2(nom.gain) +
                    " dBi, lowest F/B " + f2(nom.fb) + " dB");
    const Interval iv = wilson(good, cl.samples);
    lines.push_back(" Feasible: " + std::to_string(good) + " of " + std::to_string(cl.samples) + " (" +
                    f2(100.0 * double(good) / double(cl.samples)) + " %), 95 % interval " +
                    f2(100.0 * iv.lo) + " to " + f2(100.0 * iv.hi) + " %");
    if (unbuilt > 0)
        lines.push_back(" Samples whose model cannot be built, counted as not feasible: " +
                        std::to_string(unbuilt) + " (" + unbuilt_why + ")");
    std::vector<float> sorted = sw;
    std::sort(sorted.begin(), sorted.end());
    // Takes the nearest sample without interpolating: of 5 samples, p = 0.5 gives index floor(2.5)
    // = 2, and p = 0.9 gives floor(4.1) = 4, the highest.
    auto q = [&](double p) { return sorted[size_t(std::min(double(sorted.size() - 1), std::floor(p * double(sorted.size() - 1) + 0.5)))]; };
    lines.push_back(" Worst VSWR of the samples: median " + f2(q(0.5)) + ", 90 % at or below " +
                    f2(q(0.9)) + ", highest " + f2(sorted.back()));
    lines.push_back("");
    lines.push_back(" Sensitivity to a 1 % longer element, largest VSWR change first:");
    lines.push_back("");
    lines.push_back("  Element   Length    dVSWR   dGain");
    std::vector<size_t> rank;
    std::vector<Worst> sens(n);
    for (size_t i = 0; i < n; ++i) {
        // A lengthened design that could not be built takes the nominal figures, so its row shows
        // no change.
        const Worst w = first_ok[i + 1] ? first_worst[i + 1] : nom;
        sens[i] = {float(double(w.vswr) - double(nom.vswr)), float(double(w.gain) - double(nom.gain)), 0};
        rank.push_back(i);
    }
    // Ordered by the size of the VSWR change whatever its sign, then by the gain change. The sort
    // is stable, so remaining ties stay in element order.
    std::stable_sort(rank.begin(), rank.end(), [&](size_t a, size_t b) {
        const double x = std::fabs(double(sens[a].vswr)), y = std::fabs(double(sens[b].vswr));
        if (x != y) return x > y;
        return std::fabs(double(sens[a].gain)) > std::fabs(double(sens[b].gain));
    });
    for (size_t i : rank) {
        std::string l;
        put_i(l, int(i + 1), 9);
        put_f(l, nominal.design.el[i].len, 9, 3);
        put_f(l, sens[i].vswr, 9, 3);
        put_f(l, sens[i].gain, 8, 3);
        lines.push_back(l);
    }
    std::string text;
    for (const std::string& l : lines) {
        write_console(l);
        text += l + "\n";
    }
    const std::string base = cl.name;
    replace_file(base + "-yield.out", text, "the file", nec::kNameHint);
    std::string dat = "# velkor-opt yield: worst VSWR of each sample, rising, and the fraction at or below (%)\n";
    char b[64];
    for (size_t i = 0; i < sorted.size(); ++i) {
        // The cap keeps the column narrow: a failed sample's 1e9 is written as 9999.9902, the
        // nearest float to 9999.99. Unlike the plot, equal values keep a row each.
        std::snprintf(b, sizeof b, "%.4f %.2f\n", double(std::min(sorted[i], 9999.99f)),
                      100.0 * double(i + 1) / double(sorted.size()));
        dat += b;
    }
    replace_file(base + "-yield-swr.dat", dat, "the file", nec::kNameHint);
    yield_plot(base + "-yield-swr.plt", sorted, cl.prob.swr, cl.pictures);
    return 0;
}

}  // namespace velkor::opt
