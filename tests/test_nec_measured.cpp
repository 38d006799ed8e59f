// The antenna as measured: analyser sweeps read (Touchstone and CSV, any
// reference), the feed line's transformation, the model as a Touchstone
// file read back, and fits that bring a perturbed model's parameters back.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <complex>
#include <cstdlib>

#include "nec/nec.h"
#include "programs/programs.h"
#include "tests/test_nec_util.h"

using namespace velkor;
using namespace velkor::nec;
using namespace nec_test;

namespace {

std::string data_error(const std::function<void()>& f) {
    try {
        f();
    } catch (const RunError& e) {
        return e.what();
    }
    return "";
}

Setup setup_in(const std::string& unit_m) {
    Setup s;
    s.design.fl = 100;
    s.design.fu = 200;
    s.design.ufact = std::stof(unit_m);
    return s;
}

// A design of the worked example made and set up with ARGS.
struct Worked {
    std::string dir;
    Options opt;
    Setup setup;
};
Worked worked(const std::vector<std::string>& args) {
    Worked w;
    w.dir = fresh_dir();
    make_report(w.dir, WORKED);
    std::vector<std::string> a = args;
    a.insert(a.begin(), w.dir + "/velkor.out");
    parse_options(a, w.opt);
    std::vector<Design> designs;
    read_report(w.opt.report, designs);
    make_setup(w.opt, designs, w.setup);
    return w;
}

// A "measurement" of the model of W with its feeder of Z0 ohms and its
// elements SCALE times as long, at N frequencies over the band, through
// LINE.
Measurement perturbed(const Worked& w, float z0, float scale, int n,
                      const Feedline& line = Feedline(), float stub = 0) {
    Options o = w.opt;
    if (stub > 0) o.stub_len = stub;
    Setup s = w.setup;
    s.z0 = z0;
    for (Element& e : s.design.el) e.len = float(double(e.len) * double(scale));
    std::vector<double> f;
    for (int k = 0; k < n; ++k) f.push_back(100.0 * std::pow(2.0, k / double(n - 1)));
    const std::vector<Point> p = solve_frequencies(find_nec2c(), make_model(o, s), f, 0);
    Measurement m;
    m.file = "synthetic";
    for (const Point& q : p) {
        double r = double(q.r), x = double(q.x), gr, gi;
        through_line(line, q.freq, double(o.zref), false, r, x);
        gamma_of(r, x, double(o.zref), gr, gi);
        m.mhz.push_back(q.freq);
        m.re.push_back(gr);
        m.im.push_back(gi);
        m.usable.push_back(1);
    }
    return m;
}

}  // namespace

TEST(NecMeasured, FeedlineTransformsAndTakesOut) {
    using C = std::complex<double>;
    Feedline l;
    l.present = true;
    l.vf = 0.66;
    l.f_loss = 150;
    // A quarter wave at 150 MHz, lossless, 50 ohms: Z becomes 2500 / Z.
    l.len = 299792458.0 * 0.66 / 150e6 / 4;
    double r = 25, x = 10;
    through_line(l, 150, 50, false, r, x);
    const C want = 2500.0 / C(25, 10);
    EXPECT_NEAR(r, want.real(), 1e-6);
    EXPECT_NEAR(x, want.imag(), 1e-6);
    through_line(l, 150, 50, true, r, x);  // and back
    EXPECT_NEAR(r, 25, 1e-6);
    EXPECT_NEAR(x, 10, 1e-6);
    // 10 m of 5 dB per 100 m: an open end shows |Gamma| down by twice the
    // line's 0.5 dB; at 4 times the frequency, by twice as much (sqrt f).
    l.len = 10;
    l.loss = 5;
    for (double f : {150.0, 600.0}) {
        double ro = 1e12, xo = 0, gr, gi;
        through_line(l, f, 50, false, ro, xo);
        gamma_of(ro, xo, 50, gr, gi);
        EXPECT_NEAR(20 * std::log10(std::hypot(gr, gi)), -1.0 * std::sqrt(f / 150), 1e-6) << f;
    }
}

TEST(NecMeasured, FeedlineOption) {
    struct Case {
        std::string text;
        double len, vf, z0, loss;  // metres, -, ohms (0: zref), dB/100 m at the band's centre
        std::string error;
    } cases[] = {
        {"10m,RG-58", 10, 0.66, 50, 20.0 * std::sqrt(std::sqrt(2e4) / 150), ""},
        {"33ft,lmr400", 33 * 0.3048, 0.85, 50, 4.9 * std::sqrt(std::sqrt(2e4) / 150), ""},
        {"2,0.8", 2 * 0.5, 0.8, 0, 0, ""},  // the design's unit: half a metre here
        {"250cm,0.7,6", 2.5, 0.7, 0, 6, ""},
        {"10m,RG-9999", 0, 0, 0, 0, "--feedline: 'RG-9999' is neither a velocity factor nor a "
                                    "cable type (RG-58, RG-213, RG-8X, LMR-400, RG-174, RG-59)"},
        {"10m,1.5", 0, 0, 0, 0, "--feedline: the velocity factor must be above 0 and at most 1"},
        {"10m,RG-58,3", 0, 0, 0, 0, "--feedline: a cable type takes no loss after it"},
    };
    for (const Case& k : cases) {
        Options o;
        o.feedline = k.text;
        Feedline l;
        const std::string err = data_error([&] { l = feedline_of(o, setup_in("0.5")); });
        EXPECT_EQ(err, k.error) << k.text;
        if (!k.error.empty()) continue;
        EXPECT_NEAR(l.len, k.len, 1e-6) << k.text;
        EXPECT_NEAR(l.vf, k.vf, 1e-6) << k.text;
        EXPECT_NEAR(l.z0, k.z0, 1e-9) << k.text;
        EXPECT_NEAR(l.loss, k.loss, 1e-6) << k.text;
    }
}

// Each kind of file a builder brings gives the same reflection against the
// run's 50 ohms: 75 + j0 ohms is 0.2, 50 - j50 is (1 - 2j) / 5.
TEST(NecMeasured, ReadsAnalyserFilesOfEveryKind) {
    const std::string dir = fresh_dir() + "/";
    struct Case {
        std::string name, text, what;
    } cases[] = {
        {"ri75.s1p", "# MHz S RI R 75\n100 0 0\n200 -0.0344828 -0.4137931\n",
         "Touchstone S11 (RI, MHz, 75 ohms)"},
        {"db.s1p", "# GHz S DB R 50\n0.1 -13.9794 0\n0.2 -6.9897 -63.4349\n",
         "Touchstone S11 (DB, GHz, 50 ohms)"},
        {"rx.csv", "! exported\nFrequency (kHz),R (ohm),X (ohm)\n100000,75,0\n200000,50,-50\n",
         "CSV of R and X against frequency"},
        {"gamma.csv", "freq_MHz;Re(S11);Im(S11)\n100;0.2;0\n200;0.2;-0.4\n",
         "CSV of the reflection against frequency"},
        // An analyser's export: return loss before the series R and X.
        {"export.csv", "Frequency (Hz)\tReturn Loss (dB)\tRs\tXs\n1e8\t13.98\t75\t0\n"
                       "2e8\t6.99\t50\t-50\n",
         "CSV of R and X against frequency"},
    };
    for (const Case& k : cases) {
        spit(dir + k.name, k.text);
        const Measurement m = read_measurement(dir + k.name, 50);
        EXPECT_EQ(m.what, k.what) << k.name;
        ASSERT_EQ(m.mhz.size(), 2u) << k.name;
        EXPECT_NEAR(m.mhz[0], 100, 1e-9);
        EXPECT_NEAR(m.mhz[1], 200, 1e-9);
        EXPECT_NEAR(m.re[0], 0.2, 1e-5) << k.name;
        EXPECT_NEAR(m.im[0], 0.0, 1e-5) << k.name;
        EXPECT_NEAR(m.re[1], 0.2, 1e-5) << k.name;
        EXPECT_NEAR(m.im[1], -0.4, 1e-5) << k.name;
    }
    // An imperfect sweep is read whole, its bad points counted; one that
    // misses the band, falls, or names no columns is refused.
    spit(dir + "bad.s1p", "# MHz S MA R 50\n90 1.01 0\n100 0.5 0\n100 0.5 0\n150 nan nan\n300 0.5 0\n");
    const Measurement m = read_measurement(dir + "bad.s1p", 50);
    EXPECT_EQ(m.usable, (std::vector<char>{0, 1, 0, 0, 1}));
    EXPECT_EQ(m.unusable, 3);
    EXPECT_EQ(m.unusable_line, 2);
    const Comparison c = compare(m, {}, 50, Feedline(), 100, 200);
    EXPECT_EQ(c.counted, 0);
    struct Bad {
        std::string text, error;
    } bad[] = {
        {"# MHz S MA R 50\n300 0.1 0\n400 0.1 0\n",
         "%: the measurement's 300.00 to 400.00 MHz do not overlap the band of the model, 100.00 "
         "to 200.00 MHz"},
        {"# MHz S MA R 50\n150 0.1 0\n140 0.1 0\n",
         "% line 3: the frequency falls: a sweep's frequencies rise"},
    };
    for (const Bad& b : bad) {
        spit(dir + "b.s1p", b.text);
        std::string want = b.error;
        want.replace(want.find('%'), 1, dir + "b.s1p");
        EXPECT_EQ(data_error([&] { check_overlap(read_measurement(dir + "b.s1p", 50), 100, 200); }),
                  want);
    }
    spit(dir + "n.csv", "a,b,c\n1,2,3\n");
    EXPECT_EQ(data_error([&] { read_measurement(dir + "n.csv", 50); }),
              dir + "n.csv line 1: the header must name a frequency column and either R and X or "
                    "the real and imaginary parts of the reflection");
}

// The model's file reads back through our own reader to the same
// reflection, through a feed line too; the spline of the comparison puts
// the model back on frequencies between its rows.
TEST(NecMeasured, ModelFileReadsBackAndInterpolates) {
    std::vector<Row> rows;
    for (int k = 0; k <= 40; ++k) {
        Row w;
        w.freq = 100 * std::pow(2.0, k / 40.0);
        // A reflection turning 1.5 times an octave: 27 degrees a step of
        // every other row, as an array's does over the design sweep.
        const double a = 2 * M_PI * std::log2(w.freq / 100) * 1.5, g = 0.3;
        const std::complex<double> z = 50.0 * (1.0 + std::polar(g, a)) / (1.0 - std::polar(g, a));
        w.r = float(z.real());
        w.x = float(z.imag());
        rows.push_back(w);
    }
    Feedline l;
    l.present = true;
    l.len = 1.3;
    l.vf = 0.66;
    l.loss = 10;
    l.f_loss = 141;
    const std::string dir = fresh_dir() + "/";
    spit(dir + "m.s1p", s1p_text(rows, 50, l, {"design 1", "radius 0.005"}));
    const Measurement m = read_measurement(dir + "m.s1p", 50);
    ASSERT_EQ(m.mhz.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        double r = double(rows[i].r), x = double(rows[i].x), gr, gi;
        through_line(l, rows[i].freq, 50, false, r, x);
        gamma_of(r, x, 50, gr, gi);
        EXPECT_NEAR(m.re[i], gr, 2e-9);
        EXPECT_NEAR(m.im[i], gi, 2e-9);
    }
    Comparison c = compare(m, rows, 50, l, 100, 200);
    EXPECT_EQ(c.counted, 41);  // the band's ends included
    EXPECT_LT(c.worst, 1e-6);
    // Every other row left out of the model: the spline's error stays far
    // below what a builder's measurement differs by.
    std::vector<Row> half;
    for (size_t i = 0; i < rows.size(); i += 2) half.push_back(rows[i]);
    c = compare(m, half, 50, l, 100, 200);
    EXPECT_LT(c.worst, 0.005);
    EXPECT_GT(c.worst, 0);
}

// Measurements made from perturbed models: the fit brings the parameter
// back within its stated confidence; the unperturbed one changes nothing.
TEST(NecMeasured, FitBringsPerturbedParametersBack) {
    const Worked w = worked({"--no-check"});
    struct Case {
        float z0, scale;
        double metres;  // of RG-58 between analyser and antenna (0: none)
        std::vector<std::string> fit;
    } cases[] = {
        {88, 1, 0, {"z0"}},
        {100, 1.015f, 0, {"scale"}},
        {100, 1, 0, {"z0", "scale"}},
        {100, 1, 3.3, {"feedline"}},  // fitted from 2.5 m
    };
    for (const Case& k : cases) {
        Feedline line;
        if (k.metres > 0) {
            Options o;
            o.feedline = "2.5m,RG-58";
            line = feedline_of(o, w.setup);
        }
        Feedline truth_line = line;
        truth_line.len = k.metres;
        const Measurement m = perturbed(w, k.z0, k.scale, 11, truth_line);
        Options o = w.opt;
        o.fit = k.fit;
        const FitResult f = fit_model(o, w.setup, m, line, find_nec2c(), 0);
        ASSERT_EQ(f.params.size(), k.fit.size());
        for (const FitParameter& p : f.params) {
            const double truth = p.name == "z0" ? k.z0 : p.name == "scale" ? k.scale : k.metres;
            ASSERT_GT(p.confidence, 0) << p.name;
            EXPECT_NEAR(p.fitted, truth, p.confidence) << p.name;
            EXPECT_LT(p.confidence, p.name == "z0" ? 1.0 : 0.01) << p.name;
        }
        EXPECT_LT(f.rms_after, 0.002);
        if (k.z0 == 88) {
            EXPECT_GT(f.rms_before, 0.03);
            EXPECT_EQ(f.params[0].meaning.substr(0, 43), "the feeder behaves as 88 ohm, not 100: the ");
        }
        const std::vector<std::string> lines = fit_lines(f);
        EXPECT_EQ(lines.size(), k.fit.size() + 2);
        EXPECT_EQ(lines.back().substr(0, 28), "RMS |\xCE\x94\xCE\x93| before the fit 0.");
        EXPECT_EQ(fit_csv(f).substr(0, 35), "parameter,design,fitted,confidence\n");
    }
}

// The stub's resonances are sharp: its length comes back from a fifth off.
TEST(NecMeasured, FitFindsTheStubsLength) {
    const Worked w = worked({"--no-check", "--stub", "0.5"});
    const Measurement m = perturbed(w, 100, 1, 11, Feedline(), 0.6f);
    Options o = w.opt;
    o.fit = {"stub"};
    const FitResult f = fit_model(o, w.setup, m, Feedline(), find_nec2c(), 0);
    ASSERT_EQ(f.params.size(), 1u);
    EXPECT_NEAR(f.params[0].fitted, 0.6, std::max(f.params[0].confidence, 1e-3));
    EXPECT_EQ(f.params[0].meaning, "the stub behaves as 0.600 m., not 0.500: 0.100 m. longer");
}

// The program: a measurement beside the model on every sweep chart, its
// summary, the model's file, and a measurement off the band refused
// before the engine runs.
TEST(NecMeasured, ProgramComparesAndRefuses) {
    const std::string dir = fresh_dir();
    make_report(dir, WORKED);
    auto run = [&](const std::string& args) {
        const std::string cmd = "cd " + quote(dir) + " && " + quote(VELKOR_NEC_EXE) + " " + args +
                                " >out.txt 2>err.txt";
        const int rc = std::system(cmd.c_str());
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    };
    ASSERT_EQ(run("--no-check --s1p --name model"), 0) << slurp(dir + "/err.txt");
    spit(dir + "/off.s1p", "# MHz S MA R 50\n400 0.1 0\n500 0.1 0\n");
    EXPECT_EQ(run("--measured off.s1p --name off"), 1);
    EXPECT_NE(slurp(dir + "/err.txt").find("off.s1p: the measurement's 400.00 to 500.00 MHz do not "
                                           "overlap the band of the model, 100.00 to 200.00 MHz"),
              std::string::npos)
        << slurp(dir + "/err.txt");
    EXPECT_FALSE(exists(dir + "/off.nec"));
    ASSERT_EQ(run("--no-check --plot --measured model.s1p --name cmp"), 0) << slurp(dir + "/err.txt");
    const std::string out = slurp(dir + "/out.txt");
    EXPECT_NE(out.find(" Model against measurement: RMS |\xCE\x94\xCE\x93| 0.0000, worst 0.0000 at "),
              std::string::npos)
        << out;
    for (const char* f : {"-swr.plt", "-z.plt", "-smith.plt"})
        EXPECT_NE(slurp(dir + "/cmp" + f).find("measured"), std::string::npos) << f;
}
