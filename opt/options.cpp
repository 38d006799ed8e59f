// The command line of velkor-opt: one CLI11 table for parsing and --help
// (a well-kept parser: its messages and help layout need no code of ours).
#include <CLI/CLI.hpp>
#include <cmath>
#include <cstdio>
#include <thread>

#include "design/design.h"
#include "opt/opt.h"
#include "programs/programs.h"
#include "render/render.h"

namespace velkor::opt {

namespace {

std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    size_t b = 0;
    while (true) {
        const size_t e = s.find(',', b);
        out.push_back(s.substr(b, e == std::string::npos ? std::string::npos : e - b));
        if (e == std::string::npos) return out;
        b = e + 1;
    }
}

float real_of(const std::string& opt, const std::string& w) {
    float v;
    if (!parse_real(w, v) || !std::isfinite(double(v)))
        throw UsageError("--" + opt + ": '" + w + "' is not a number");
    return v;
}

float positive(const std::string& opt, const std::string& w) {
    const float v = real_of(opt, w);
    if (!(v > 0)) throw UsageError("--" + opt + ": '" + w + "' is not above 0");
    return v;
}

std::vector<float> reals(const std::string& opt, const std::string& arg, size_t lo, size_t hi) {
    const std::vector<std::string> w = split(arg);
    if (w.size() < lo || w.size() > hi)
        throw UsageError("--" + opt + ": '" + arg + "' has the wrong number of values");
    std::vector<float> v;
    for (const std::string& s : w) v.push_back(positive(opt, s));
    return v;
}

Range range_of(const std::string& opt, const std::string& arg, std::vector<float>* rest = nullptr,
               size_t extra = 0) {
    const std::vector<float> v = reals(opt, arg, 2, 2 + extra);
    if (!(v[0] < v[1])) throw UsageError("--" + opt + ": LO must be below HI in '" + arg + "'");
    if (rest) rest->assign(v.begin() + 2, v.end());
    return {v[0], v[1]};
}

std::string text(float v) { return decimal_text(v); }

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
    CommandLine cl;
    CLI::App app{"Finds the log-periodic dipole array that meets the targets, with NEC-2 in the "
                 "loop: the Pareto front of lowest gain over the band against boom length, and "
                 "a pick that velkor and velkor-nec reproduce.",
                 "velkor-opt"};
    app.set_help_flag();
    // A value given twice: the last one counts, as in the other programs.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    std::string band, unit = "m", tau, sigma, z0, stub, term, taper, radius;
    app.add_option("--band", band, "the band, MHz")->type_name("FL,FU");
    app.add_option("--unit", unit, "length unit: in, ft, cm or m (default m)")->type_name("UNIT");
    app.add_option("--zref", cl.prob.zref, "reference impedance of the VSWR, ohms (default 50)")->type_name("OHM");
    app.add_option("--swr", cl.prob.swr, "highest VSWR over the band (default 2)")->type_name("S");
    app.add_option("--min-fb", cl.prob.min_fb, "lowest F/B over the band, dB (default 15)")->type_name("DB");
    app.add_option("--max-boom", cl.prob.max_boom, "longest boom, design units (default: none)")->type_name("L");
    app.add_option("--max-elements", cl.prob.max_elements, "most elements (default: none)")->type_name("N");
    app.add_option("--radius", radius, "element radius, design units (default: a 500th of the "
                                       "wavelength at FU)")->type_name("R");
    app.add_option("--taper", taper, "element 1's radius, the others in proportion")->type_name("R1");
    app.add_option("--conductivity", cl.prob.cond, "element conductivity, S/m (default perfect)")->type_name("S/M");
    app.add_option("--tau", tau, "scaling factor range (default 0.80,0.97)")->type_name("LO,HI");
    app.add_option("--sigma", sigma, "spacing constant range (default 0.03,0.20)")->type_name("LO,HI");
    app.add_option("--z0", z0, "feeder impedance range, ohms (default 50,300); with "
                               "--yield one value")->type_name("LO,HI");
    app.add_option("--stub", stub, "a shorted stub of this length range (or none); "
                                   "with --yield LEN[,Z0[,VF]]")->type_name("LO,HI[,VF]");
    app.add_option("--termination", term, "the feeder's end in a resistor of this range, "
                                          "ohms")->type_name("LO,HI");
    app.add_option("--budget", cl.settings.budget, "evaluations (default 2000)")->type_name("EVALS");
    app.add_option("--seed", cl.settings.seed, "seed of the search and the yield (default 1)")->type_name("S");
    app.add_option("--jobs", cl.jobs, "nec2c processes at once (default: the cores)")->type_name("N");
    app.add_option("--checkpoint", cl.checkpoint, "the state after each generation to FILE")->type_name("FILE");
    app.add_option("--resume", cl.resume, "goes on from the checkpoint FILE")->type_name("FILE");
    app.add_option("--name", cl.name, "BASE of the files written (default velkor-opt)")->type_name("BASE");
    app.add_flag("--plot", cl.plot, "also BASE-front.plt");
    bool svg = false, pdf = false, png = false;
    app.add_flag("--svg", svg, "also a picture of each plot file (implies --plot)");
    app.add_flag("--pdf", pdf, "the same as PDF");
    app.add_flag("--png", png, "the same as PNG");
    app.add_option("--yield", cl.yield, "Monte Carlo of building errors of its design")->type_name("REPORT");
    app.add_option("--design", cl.design, "with --yield: the K-th design of the report")->type_name("K");
    app.add_option("--seg-per-wl", cl.seg_per_wl, "with --yield: segments a wavelength")->type_name("N");
    app.add_option("--cut-sd", cl.cut_sd, "with --yield: standard deviation of each length")->type_name("D");
    app.add_option("--place-sd", cl.place_sd, "with --yield: standard deviation of each position")->type_name("D");
    app.add_option("--samples", cl.samples, "with --yield: samples (default 1000)")->type_name("N");
    app.add_flag("--help", cl.help, "this text");
    app.add_flag("--version", cl.version, "the version");
    std::vector<std::string> rev(args.rbegin(), args.rend());
    try {
        app.parse(rev);
    } catch (const CLI::ParseError& e) {
        throw UsageError(e.what());
    }
    cl.help_text = app.help();
    if (cl.help || cl.version) return cl;
    if (svg) cl.pictures |= RENDER_SVG;
    if (pdf) cl.pictures |= RENDER_PDF;
    if (png) cl.pictures |= RENDER_PNG;
    if (cl.pictures) cl.plot = true;
    if (cl.jobs < 0) throw UsageError("--jobs must be 1 or more");
    if (app.count("--jobs") && cl.jobs < 1) throw UsageError("--jobs must be 1 or more");
    if (cl.jobs == 0) cl.jobs = int(std::max(1u, std::thread::hardware_concurrency()));
    if (cl.name.empty()) throw UsageError("--name must not be empty");
    if (!(cl.prob.zref > 0)) throw UsageError("--zref must be above 0");
    if (!(cl.prob.swr > 1)) throw UsageError("--swr must be above 1");

    if (!cl.yield.empty()) {
        // The model options go to velkor-nec's own reader: the same rules.
        std::vector<std::string> w = {cl.yield};
        if (cl.design) w.insert(w.end(), {"--design", std::to_string(cl.design)});
        if (!radius.empty()) w.insert(w.end(), {"--radius", radius});
        if (!taper.empty()) w.insert(w.end(), {"--radius", taper, "--taper"});
        if (!z0.empty()) w.insert(w.end(), {"--z0", z0});
        if (!stub.empty()) w.insert(w.end(), {"--stub", stub});
        if (app.count("--conductivity")) w.insert(w.end(), {"--conductivity", text(cl.prob.cond)});
        if (app.count("--zref")) w.insert(w.end(), {"--zref", text(cl.prob.zref)});
        if (cl.seg_per_wl) w.insert(w.end(), {"--seg-per-wl", std::to_string(cl.seg_per_wl)});
        nec::parse_options(w, cl.model);
        if (cl.samples < 2) throw UsageError("--samples must be 2 or more");
        if (cl.cut_sd < 0 || cl.place_sd < 0) throw UsageError("--cut-sd and --place-sd must not be below 0");
        return cl;
    }

    Problem& p = cl.prob;
    if (band.empty()) throw UsageError("--band FL,FU is needed");
    const std::vector<float> b = reals("band", band, 2, 2);
    p.fl = std::min(b[0], b[1]);
    p.fu = std::max(b[0], b[1]);
    if (!(p.fl < p.fu)) throw UsageError("--band: '" + band + "' is no band: FL and FU are the same");
    const char* units[] = {"in", "ft", "cm", "m"};
    p.iunit = 0;
    for (int i = 0; i < 4; ++i)
        if (unit == units[i]) p.iunit = i + 1;
    if (p.iunit == 0) throw UsageError("--unit: '" + unit + "' is not in, ft, cm or m");
    if (!tau.empty()) p.tau = range_of("tau", tau);
    if (!(p.tau.lo > 0) || !(p.tau.hi < 1)) throw UsageError("--tau: the range must lie in (0, 1)");
    if (!sigma.empty()) p.sigma = range_of("sigma", sigma);
    if (!z0.empty()) p.z0 = range_of("z0", z0);
    if (!stub.empty()) {
        std::vector<float> vf;
        p.has_stub = true;
        p.stub = range_of("stub", stub, &vf, 1);
        if (!vf.empty()) p.stub_vf = vf[0];
        if (p.stub_vf > 1) throw UsageError("--stub: a velocity factor above 1");
    }
    if (!term.empty()) {
        p.has_term = true;
        p.term = range_of("termination", term);
    }
    if (!radius.empty() && !taper.empty()) throw UsageError("--radius and --taper exclude each other");
    if (!radius.empty()) p.radius = positive("radius", radius);
    if (!taper.empty()) {
        p.radius = positive("taper", taper);
        p.taper = true;
    }
    if (radius.empty() && taper.empty()) {
        // A 500th of the shortest wavelength: stiff enough to build, thin
        // enough for the thin-wire model on the shortest element.
        const double lam = double(299.79254f) / double(p.fu) / double(UNITFC(p.iunit));
        char t[32];
        std::snprintf(t, sizeof t, "%.3g", lam / 500.0);
        p.radius = std::strtof(t, nullptr);
    }
    if (app.count("--conductivity")) {
        if (!(p.cond > 0)) throw UsageError("--conductivity must be above 0");
        p.has_cond = true;
    }
    if (app.count("--max-boom") && !(p.max_boom > 0)) throw UsageError("--max-boom must be above 0");
    if (app.count("--max-elements") && p.max_elements < 3)
        throw UsageError("--max-elements must be 3 or more");
    if (!(p.min_fb >= 0) && !(p.min_fb < 0)) throw UsageError("--min-fb is not a number");
    if (cl.settings.budget < cl.settings.population)
        throw UsageError("--budget " + std::to_string(cl.settings.budget) +
                         " is below one generation (" + std::to_string(cl.settings.population) +
                         " evaluations)");

    // What a checkpoint must agree with: every option that changes the
    // search, as the run took it (not --jobs, the files or the pictures).
    auto put = [&cl](const std::string& k, const std::string& v) { cl.fingerprint.emplace_back(k, v); };
    put("--band", text(p.fl) + "," + text(p.fu));
    put("--unit", unit);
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
