// The command line of velkor-opt: one table of the shared front end
// (programs/cli.h) for parsing and --help.  The values are kept as typed
// and checked together after the parse, where the mode (a search or
// --yield) is known.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "design/design.h"
#include "opt/opt.h"
#include "programs/cli.h"
#include "render/render.h"

namespace velkor::opt {

namespace {

float positive(const std::string& opt, const std::string& w) {
    const float v = option_real(opt, w);
    if (!(v > 0)) throw UsageError(opt + ": '" + w + "' is not above 0");
    return v;
}

std::vector<float> reals(const std::string& opt, const std::string& arg, size_t lo, size_t hi) {
    std::vector<float> v;
    for (const std::string& s : option_list(opt, arg, lo, hi)) v.push_back(positive(opt, s));
    return v;
}

Range range_of(const std::string& opt, const std::string& arg, std::vector<float>* rest = nullptr,
               size_t extra = 0) {
    const std::vector<float> v = reals(opt, arg, 2, 2 + extra);
    if (!(v[0] < v[1])) throw UsageError(opt + ": LO must be below HI in '" + arg + "'");
    if (rest) rest->assign(v.begin() + 2, v.end());
    return {v[0], v[1]};
}

std::string text(float v) { return decimal_text(v); }

// The options as typed: empty for one not given.
struct Typed {
    std::string band, unit = "m", tau, sigma, z0, stub, term, taper, radius, zref, swr, min_fb,
        max_boom, max_elements, cond, budget, seed, jobs, seg;
};

}  // namespace

Request parse_request(const std::vector<std::string>& args) {
    Request cl;
    Typed t;
    bool svg = false, pdf = false, png = false;
    CommandLine line(
        "velkor-opt",
        {"Usage: velkor-opt --band FL,FU [options]",
         "   or: velkor-opt --yield REPORT [--design K] [model options] [yield options]"},
        {"Finds the log-periodic dipole array that meets the targets, with NEC-2 in the",
         "loop: the Pareto front of the lowest gain over the band against the boom",
         "length, and a pick that velkor and velkor-nec reproduce.  With --yield: how",
         "precisely a design of a report must be built."});
    auto keep = [](std::string& into) {
        return [&into](const std::string&, const std::string& v) { into = v; };
    };
    line.option("--band", "FL,FU", "the band, MHz", keep(t.band));
    line.option("--unit", "UNIT", "length unit: in, ft, cm or m (default m)", keep(t.unit));
    line.option("--zref", "OHM", "reference impedance of the VSWR (default 50)", keep(t.zref));
    line.option("--swr", "S", "highest VSWR over the band (default 2)", keep(t.swr));
    line.option("--min-fb", "DB", "lowest F/B over the band (default 15)", keep(t.min_fb));
    line.option("--max-boom", "L", "longest boom, design units (default: none)", keep(t.max_boom));
    line.option("--max-elements", "N", "most elements (default: none)", keep(t.max_elements));
    line.option("--radius", "R",
                "element radius, design units (default: a 500th of the wavelength at FU)",
                keep(t.radius));
    line.option("--taper", "R1", "element 1's radius, the others in proportion", keep(t.taper));
    line.option("--conductivity", "S", "element conductivity, S/m (default: perfect)", keep(t.cond));
    line.option("--tau", "LO,HI", "scaling factor range (default 0.80,0.97)", keep(t.tau));
    line.option("--sigma", "LO,HI", "spacing constant range (default 0.03,0.20)", keep(t.sigma));
    line.option("--z0", "LO,HI", "feeder impedance range, ohms (default 50,300); with --yield one "
                                 "value",
                keep(t.z0));
    line.option("--stub", "LO,HI[,VF]",
                "a shorted stub of this length range, or none; with --yield LEN[,Z0[,VF]]",
                keep(t.stub));
    line.option("--termination", "LO,HI", "the feeder's end in a resistor of this range, ohms",
                keep(t.term));
    line.option("--budget", "EVALS", "evaluations (default 2000)", keep(t.budget));
    line.option("--seed", "S", "seed of the search and of the yield's samples (default 1)",
                keep(t.seed));
    line.option("--jobs", "N", "nec2c processes at once (default: the cores)", keep(t.jobs));
    line.option("--engine", "E",
                "nec2c (the default), or velkor: the in-process engine for free space, nec2c "
                "for what it does not solve",
                [&cl](const std::string& n, const std::string& v) {
                    if (v == "nec2c")
                        cl.engine = nec::EngineKind::Nec2c;
                    else if (v == "velkor")
                        cl.engine = nec::EngineKind::Velkor;
                    else
                        throw UsageError(n + ": '" + v + "' is neither velkor nor nec2c");
                });
    line.text("--checkpoint", "FILE", "the whole state after each generation to FILE",
              cl.checkpoint);
    line.text("--resume", "FILE", "goes on from the checkpoint FILE", cl.resume);
    line.text("--name", "BASE", "BASE of the files written (default velkor-opt)", cl.name);
    line.flag("--plot", "also BASE-front.plt", [&cl] { cl.plot = true; });
    line.flags({"--svg", "--pdf", "--png"}, "also a picture of each plot file; each implies --plot",
               [&](const std::string& n) {
                   if (n == "--svg") svg = true;
                   if (n == "--pdf") pdf = true;
                   if (n == "--png") png = true;
               });
    line.text("--yield", "REPORT", "Monte Carlo of building errors of a design of REPORT", cl.yield);
    line.integer("--design", "K", "with --yield: the K-th design of the report", cl.design);
    line.option("--seg-per-wl", "N", "with --yield: segments a wavelength", keep(t.seg));
    line.real("--cut-sd", "D", "with --yield: standard deviation of each length", cl.cut_sd);
    line.real("--place-sd", "D", "with --yield: standard deviation of each position", cl.place_sd);
    int samples = int(cl.samples);
    line.integer("--samples", "N", "with --yield: samples (default 1000)", samples);
    line.epilogue({"Under mpirun rank 0 searches and the other ranks solve; the engine is",
                   "$VELKOR_NEC2C, or nec2c on PATH."});
    line.failure("a checkpoint or report that cannot be used, nec2c missing or failing, a file "
                 "that cannot be written");
    if (!line.parse(args)) {
        cl.help = line.help_asked();
        cl.version = line.version_asked();
        cl.answer = line.answer();
        return cl;
    }
    cl.samples = samples;
    if (svg) cl.pictures |= RENDER_SVG;
    if (pdf) cl.pictures |= RENDER_PDF;
    if (png) cl.pictures |= RENDER_PNG;
    if (cl.pictures) cl.plot = true;
    if (!t.jobs.empty()) {
        cl.jobs = option_int("--jobs", t.jobs);
        if (cl.jobs < 1) throw UsageError("--jobs must be 1 or more");
    } else {
        cl.jobs = int(std::max(1u, std::thread::hardware_concurrency()));
    }
    if (cl.name.empty()) throw UsageError("--name must not be empty");
    Problem& p = cl.prob;
    if (!t.zref.empty()) p.zref = positive("--zref", t.zref);
    if (!t.swr.empty()) {
        p.swr = option_real("--swr", t.swr);
        if (!(p.swr > 1)) throw UsageError("--swr must be above 1");
    }
    if (!t.min_fb.empty()) p.min_fb = option_real("--min-fb", t.min_fb);
    if (!t.seed.empty()) {
        const int s = option_int("--seed", t.seed);
        if (s < 0) throw UsageError("--seed must not be below 0");
        cl.settings.seed = unsigned(s);
    }

    if (!cl.yield.empty()) {
        // The model options go to velkor-nec's own reader: the same rules.
        std::vector<std::string> w = {cl.yield};
        if (cl.design) w.insert(w.end(), {"--design", std::to_string(cl.design)});
        if (!t.radius.empty()) w.insert(w.end(), {"--radius", t.radius});
        if (!t.taper.empty()) w.insert(w.end(), {"--radius", t.taper, "--taper"});
        if (!t.z0.empty()) w.insert(w.end(), {"--z0", t.z0});
        if (!t.stub.empty()) w.insert(w.end(), {"--stub", t.stub});
        if (!t.cond.empty()) w.insert(w.end(), {"--conductivity", t.cond});
        if (!t.zref.empty()) w.insert(w.end(), {"--zref", t.zref});
        if (!t.seg.empty()) w.insert(w.end(), {"--seg-per-wl", t.seg});
        nec::parse_options(w, cl.model);
        if (cl.samples < 2) throw UsageError("--samples must be 2 or more");
        if (cl.cut_sd < 0 || cl.place_sd < 0)
            throw UsageError("--cut-sd and --place-sd must not be below 0");
        return cl;
    }

    if (t.band.empty()) throw UsageError("--band FL,FU is needed");
    const std::vector<float> b = reals("--band", t.band, 2, 2);
    p.fl = std::min(b[0], b[1]);
    p.fu = std::max(b[0], b[1]);
    if (!(p.fl < p.fu))
        throw UsageError("--band: '" + t.band + "' is no band: FL and FU are the same");
    const char* units[] = {"in", "ft", "cm", "m"};
    p.iunit = 0;
    for (int i = 0; i < 4; ++i)
        if (t.unit == units[i]) p.iunit = i + 1;
    if (p.iunit == 0) throw UsageError("--unit: '" + t.unit + "' is not in, ft, cm or m");
    if (!t.tau.empty()) p.tau = range_of("--tau", t.tau);
    if (!(p.tau.lo > 0) || !(p.tau.hi < 1)) throw UsageError("--tau: the range must lie in (0, 1)");
    if (!t.sigma.empty()) p.sigma = range_of("--sigma", t.sigma);
    if (!t.z0.empty()) p.z0 = range_of("--z0", t.z0);
    if (!t.stub.empty()) {
        std::vector<float> vf;
        p.has_stub = true;
        p.stub = range_of("--stub", t.stub, &vf, 1);
        if (!vf.empty()) p.stub_vf = vf[0];
        if (p.stub_vf > 1) throw UsageError("--stub: a velocity factor above 1");
    }
    if (!t.term.empty()) {
        p.has_term = true;
        p.term = range_of("--termination", t.term);
    }
    if (!t.radius.empty() && !t.taper.empty())
        throw UsageError("--radius and --taper exclude each other");
    if (!t.radius.empty()) p.radius = positive("--radius", t.radius);
    if (!t.taper.empty()) {
        p.radius = positive("--taper", t.taper);
        p.taper = true;
    }
    if (t.radius.empty() && t.taper.empty()) {
        // A 500th of the shortest wavelength: stiff enough to build, thin
        // enough for the thin-wire model on the shortest element.
        const double lam = double(CLIGHT) / double(p.fu) / double(UNITFC(p.iunit));
        char s[32];
        std::snprintf(s, sizeof s, "%.3g", lam / 500.0);
        p.radius = std::strtof(s, nullptr);
    }
    if (!t.cond.empty()) {
        p.cond = positive("--conductivity", t.cond);
        p.has_cond = true;
    }
    if (!t.max_boom.empty()) p.max_boom = positive("--max-boom", t.max_boom);
    if (!t.max_elements.empty()) {
        p.max_elements = option_int("--max-elements", t.max_elements);
        if (p.max_elements < 3) throw UsageError("--max-elements must be 3 or more");
    }
    if (!t.budget.empty()) cl.settings.budget = option_int("--budget", t.budget);
    if (cl.settings.budget < cl.settings.population)
        throw UsageError("--budget " + std::to_string(cl.settings.budget) +
                         " is below one generation (" + std::to_string(cl.settings.population) +
                         " evaluations)");

    // What a checkpoint must agree with: every option that changes the
    // search, as the run took it (not --jobs, the files or the pictures).
    auto put = [&cl](const std::string& k, const std::string& v) { cl.fingerprint.emplace_back(k, v); };
    put("--band", text(p.fl) + "," + text(p.fu));
    put("--unit", t.unit);
    put("--zref", text(p.zref));
    put("--swr", text(p.swr));
    put("--min-fb", text(p.min_fb));
    put("--max-boom", text(p.max_boom));
    put("--max-elements", std::to_string(p.max_elements));
    put(p.taper ? "--taper" : "--radius", text(p.radius));
    put("--conductivity", p.has_cond ? text(p.cond) : "none");
    put("--tau", text(p.tau.lo) + "," + text(p.tau.hi));
    put("--sigma", text(p.sigma.lo) + "," + text(p.sigma.hi));
    put("--z0", text(p.z0.lo) + "," + text(p.z0.hi));
    put("--stub", p.has_stub ? text(p.stub.lo) + "," + text(p.stub.hi) + "," + text(p.stub_vf) : "none");
    put("--termination", p.has_term ? text(p.term.lo) + "," + text(p.term.hi) : "none");
    put("--budget", std::to_string(cl.settings.budget));
    put("--seed", std::to_string(cl.settings.seed));
    return cl;
}

}  // namespace velkor::opt
