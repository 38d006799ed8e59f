// The command line of velkor-nec, and what it makes of the chosen design.
#include <getopt.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "nec/nec.h"
#include "render/render.h"
#include "programs/programs.h"

namespace velkor::nec {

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

int int_of(const std::string& opt, const std::string& w) {
    int v;
    if (!parse_int(w, v)) throw UsageError("--" + opt + ": '" + w + "' is not a whole number");
    return v;
}

float positive(const std::string& opt, const std::string& w) {
    const float v = real_of(opt, w);
    if (!(v > 0)) throw UsageError("--" + opt + " must be above 0");
    return v;
}

std::vector<std::string> values(const std::string& opt, const std::string& arg, size_t lo,
                                size_t hi) {
    std::vector<std::string> v = split(arg);
    if (v.size() < lo || v.size() > hi)
        throw UsageError("--" + opt + ": '" + arg + "' has the wrong number of values");
    return v;
}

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

void parse_options(const std::vector<std::string>& args, Options& opt) {
    opt = Options();
    enum {
        O_DESIGN = 1000, O_RADIUS, O_TAPER, O_Z0, O_ZREF, O_FREQ, O_AT, O_STUB, O_COND, O_BOOM,
        O_SEG, O_PFREQ, O_JOBS, O_NAME, O_DECK, O_PLOT, O_KEEP, O_HELP, O_SVG, O_PDF, O_PNG
    };
    static const struct option longopts[] = {
        {"design", required_argument, nullptr, O_DESIGN},
        {"radius", required_argument, nullptr, O_RADIUS},
        {"taper", no_argument, nullptr, O_TAPER},
        {"z0", required_argument, nullptr, O_Z0},
        {"zref", required_argument, nullptr, O_ZREF},
        {"freq", required_argument, nullptr, O_FREQ},
        {"at", required_argument, nullptr, O_AT},
        {"stub", required_argument, nullptr, O_STUB},
        {"conductivity", required_argument, nullptr, O_COND},
        {"boom", required_argument, nullptr, O_BOOM},
        {"seg-per-wl", required_argument, nullptr, O_SEG},
        {"pattern-freq", required_argument, nullptr, O_PFREQ},
        {"jobs", required_argument, nullptr, O_JOBS},
        {"name", required_argument, nullptr, O_NAME},
        {"deck-only", no_argument, nullptr, O_DECK},
        {"plot", no_argument, nullptr, O_PLOT},
        {"keep", no_argument, nullptr, O_KEEP},
        {"svg", no_argument, nullptr, O_SVG},
        {"pdf", no_argument, nullptr, O_PDF},
        {"png", no_argument, nullptr, O_PNG},
        {"help", no_argument, nullptr, O_HELP},
        {nullptr, 0, nullptr, 0}};
    std::vector<std::string> words(1, "velkor-nec");
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(&w[0]);
    argv.push_back(nullptr);
    // getopt_long keeps its place in globals: 0 starts it afresh.  It
    // moves the words that are not options behind the others (in our own
    // copy); ':' first reports a missing value as ':'.
    optind = 0;
    opterr = 0;
    const int argc = int(words.size());
    int c;
    while ((c = getopt_long(argc, argv.data(), ":", longopts, nullptr)) != -1) {
        const std::string word = argv[optind - 1];
        const std::string arg = optarg ? optarg : "";
        switch (c) {
        case O_DESIGN:
            opt.design = int_of("design", arg);
            if (opt.design < 1) throw UsageError("--design must be 1 or more");
            break;
        case O_RADIUS: opt.has_radius = true; opt.radius = positive("radius", arg); break;
        case O_TAPER: opt.taper = true; break;
        case O_Z0: opt.has_z0 = true; opt.z0 = positive("z0", arg); break;
        case O_ZREF: opt.zref = positive("zref", arg); break;
        case O_FREQ: {
            std::vector<std::string> v = values("freq", arg, 3, 3);
            opt.has_freq = true;
            opt.fstart = positive("freq", v[0]);
            opt.fstop = positive("freq", v[1]);
            opt.nfreq = int_of("freq", v[2]);
            if (!(opt.fstart < opt.fstop)) throw UsageError("--freq: START must be below STOP");
            if (opt.nfreq < 2) throw UsageError("--freq: N must be 2 or more");
            opt.at.clear();
            break;
        }
        case O_AT: {
            opt.at.clear();
            for (const std::string& w : values("at", arg, 1, 100000)) {
                const float f = positive("at", w);
                if (!opt.at.empty() && !(f > opt.at.back()))
                    throw UsageError("--at: the frequencies must rise");
                opt.at.push_back(f);
            }
            opt.has_freq = false;
            break;
        }
        case O_STUB: {
            std::vector<std::string> v = values("stub", arg, 1, 3);
            opt.has_stub = true;
            opt.stub_len = positive("stub", v[0]);
            opt.stub_z0 = v.size() > 1 ? positive("stub", v[1]) : 0.0f;
            opt.stub_vf = v.size() > 2 ? positive("stub", v[2]) : 1.0f;
            break;
        }
        case O_COND: opt.has_cond = true; opt.cond = positive("conductivity", arg); break;
        case O_BOOM: {
            std::vector<std::string> v = values("boom", arg, 1, 2);
            opt.has_boom = true;
            opt.boom_d = positive("boom", v[0]);
            if (v.size() > 1 && v[1] != "square")
                throw UsageError("--boom: '" + v[1] + "' is not 'square'");
            opt.boom_square = v.size() > 1;
            break;
        }
        case O_SEG:
            opt.seg_per_wl = int_of("seg-per-wl", arg);
            if (opt.seg_per_wl < 1) throw UsageError("--seg-per-wl must be 1 or more");
            break;
        case O_PFREQ: opt.pattern_freq.push_back(positive("pattern-freq", arg)); break;
        case O_JOBS:
            opt.jobs = int_of("jobs", arg);
            if (opt.jobs < 1) throw UsageError("--jobs must be 1 or more");
            break;
        case O_NAME:
            if (arg.empty()) throw UsageError("--name must not be empty");
            opt.name = arg;
            break;
        case O_DECK: opt.deck_only = true; break;
        case O_PLOT: opt.plot = true; break;
        case O_KEEP: opt.keep = true; break;
        // A picture is of a plot file: asking for one asks for the plots.
        case O_SVG: opt.plot = true; opt.pictures |= RENDER_SVG; break;
        case O_PDF: opt.plot = true; opt.pictures |= RENDER_PDF; break;
        case O_PNG: opt.plot = true; opt.pictures |= RENDER_PNG; break;
        case O_HELP: opt.help = true; break;
        case ':': throw UsageError("option " + word + " needs a value");
        default: throw UsageError("unknown option " + word);
        }
    }
    std::vector<std::string> files(argv.begin() + optind, argv.end() - 1);
    if (files.size() > 1) throw UsageError("more than one report named");
    if (!files.empty()) opt.report = files[0];
}

std::vector<std::string> help_lines() {
    return {
        "Usage: velkor-nec [REPORT] [options]",
        "Simulates a design of a velkor report (default velkor.out) with NEC-2 (nec2c)",
        "and writes its results table, data files and, with --plot, plot files.",
        "",
        "  --design K            the K-th element table of the report (default: the last)",
        "  --radius R            element radius, in the design's unit (default: task 3's)",
        "  --taper               radius in proportion to the element length",
        "  --z0 OHM              feeder impedance (default: task 3's feed impedance)",
        "  --zref OHM            reference impedance of the VSWR (default 50)",
        "  --freq START,STOP,N   sweep in MHz (default: the design's band, 31 points)",
        "  --at F1,F2,...        these frequencies instead, rising",
        "  --stub LEN[,Z0[,VF]]  shorted stub behind the longest element",
        "  --conductivity S      element conductivity, S/m (default: perfect)",
        "  --boom D[,square]     boom tubes of diameter (side) D: their spacing for Z0",
        "  --seg-per-wl N        segments a wavelength at the top frequency (default 20)",
        "  --pattern-freq F      pattern files at the swept frequency nearest F (repeatable)",
        "  --jobs N              engine runs at once (default: the number of cores)",
        "  --name BASE           names of the files written (default velkor-nec)",
        "  --deck-only           write BASE.nec only",
        "  --plot                also write BASE-swr.plt, BASE-gain.plt, BASE-pattern-*.plt",
        "  --svg, --pdf, --png   also draw each plot file as a picture beside it (same",
        "                        name, that extension); each implies --plot",
        "  --keep                keep the engine's output as BASE-nec2c.out",
        "  --help                this text",
        "",
        "The engine is $VELKOR_NEC2C, or nec2c on PATH.",
    };
}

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
    if (opt.has_radius)
        setup.r = opt.radius;
    else if (design.has_task3)
        setup.r = design.radius;
    else
        throw UsageError("--radius is needed: no task 3 heading follows " + k);
    if (opt.has_z0)
        setup.z0 = opt.z0;
    else if (design.has_task3)
        setup.z0 = design.zfeed;
    else
        throw UsageError("--z0 is needed: no task 3 heading follows " + k);
    const float half = float(double(design.el.back().len) / 2.0);
    if (!(setup.r > 0) || !(setup.r < half))
        throw UsageError("the element radius must be above 0 and below the shortest half length (" +
                         fmt("%.4g", half) + ")");
    if (!(setup.z0 > 0)) throw UsageError("the feeder impedance must be above 0");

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
