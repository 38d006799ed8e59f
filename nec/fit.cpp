// The fit of --fit: named physical parameters of the model adjusted, within
// bounds, so that its reflection agrees best with the measurement (least
// squares of the complex difference), each with a confidence from the
// Jacobian at the optimum.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <map>
#include <nlopt.hpp>

#include "nec/nec.h"

namespace velkor::nec {

namespace {

// The most measured frequencies a fit solves: an engine run each evaluation.
constexpr size_t kFitPoints = 48;

struct Param {
    std::string name;
    double start, lo, hi;  // the design's value and the bounds, its own unit
};

// The model solved for each set of the values that need the engine (all
// but the feed line's length): the input impedance at the fit's
// frequencies.
struct Evaluator {
    const Options& opt;
    const Setup& setup;
    const Feedline& line;
    const std::string& engine;
    int jobs;
    std::vector<double> freq, mre, mim;  // the fit's points
    std::vector<Param> params;
    std::map<std::vector<double>, std::vector<std::pair<double, double>>> cache;
    int runs = 0;

    double value(const std::vector<double>& v, const std::string& name, double dflt) const {
        for (size_t i = 0; i < params.size(); ++i)
            if (params[i].name == name) return v[i];
        return dflt;
    }

    const std::vector<std::pair<double, double>>& solve(const std::vector<double>& v) {
        const std::vector<double> key = {value(v, "z0", double(setup.z0)), value(v, "scale", 1.0),
                                         value(v, "stub", double(opt.stub_len)),
                                         value(v, "termination", double(opt.termination))};
        auto it = cache.find(key);
        if (it != cache.end()) return it->second;
        Options o = opt;
        Setup s = setup;
        s.z0 = float(key[0]);
        o.has_z0 = true;
        o.z0 = s.z0;
        const float k = float(key[1]);
        for (Element& e : s.design.el) {
            e.len = float(double(e.len) * double(k));
            for (Section& c : e.sections) c.len = float(double(c.len) * double(k));
        }
        o.stub_len = float(key[2]);
        o.termination = float(key[3]);
        const Model m = make_model(o, s);
        const std::vector<Point> pts = solve_frequencies(engine, m, freq, jobs);
        ++runs;
        std::vector<std::pair<double, double>> z;
        for (const Point& p : pts) z.push_back({double(p.r), double(p.x)});
        return cache.emplace(key, z).first->second;
    }

    // The reflection of the model of V at the fit's points.
    void gammas(const std::vector<double>& v, std::vector<double>& gr, std::vector<double>& gi) {
        const std::vector<std::pair<double, double>>& z = solve(v);
        Feedline l = line;
        l.len = value(v, "feedline", line.len);
        gr.resize(z.size());
        gi.resize(z.size());
        for (size_t i = 0; i < z.size(); ++i) {
            double r = z[i].first, x = z[i].second;
            through_line(l, freq[i], double(opt.zref), false, r, x);
            gamma_of(r, x, double(opt.zref), gr[i], gi[i]);
        }
    }

    // The residuals: real and imaginary parts of the differences.
    std::vector<double> residuals(const std::vector<double>& v) {
        std::vector<double> gr, gi, out;
        gammas(v, gr, gi);
        for (size_t i = 0; i < gr.size(); ++i) {
            out.push_back(gr[i] - mre[i]);
            out.push_back(gi[i] - mim[i]);
        }
        return out;
    }

    double rms(const std::vector<double>& v) {
        double s = 0;
        const std::vector<double> r = residuals(v);
        for (double d : r) s += d * d;
        return std::sqrt(s / double(freq.size()));
    }
};

std::string num(double v, int d) {
    char b[40];
    std::snprintf(b, sizeof b, "%.*f", d, v);
    return b;
}

// A confidence in three significant digits.
std::string sig(double v) {
    char b[40];
    std::snprintf(b, sizeof b, "%.3g", v);
    return b;
}

// The inverse of the symmetric matrix A (N x N, in/out) by Gauss-Jordan
// with pivoting; false when it is singular.
bool invert(std::vector<double>& a, size_t n) {
    std::vector<double> inv(n * n, 0.0);
    for (size_t i = 0; i < n; ++i) inv[i * n + i] = 1;
    for (size_t c = 0; c < n; ++c) {
        size_t p = c;
        for (size_t r = c + 1; r < n; ++r)
            if (std::fabs(a[r * n + c]) > std::fabs(a[p * n + c])) p = r;
        if (!(std::fabs(a[p * n + c]) > 1e-300)) return false;
        for (size_t k = 0; k < n; ++k) {
            std::swap(a[c * n + k], a[p * n + k]);
            std::swap(inv[c * n + k], inv[p * n + k]);
        }
        const double d = a[c * n + c];
        for (size_t k = 0; k < n; ++k) {
            a[c * n + k] /= d;
            inv[c * n + k] /= d;
        }
        for (size_t r = 0; r < n; ++r)
            if (r != c) {
                const double f = a[r * n + c];
                for (size_t k = 0; k < n; ++k) {
                    a[r * n + k] -= f * a[c * n + k];
                    inv[r * n + k] -= f * inv[c * n + k];
                }
            }
    }
    a = inv;
    return true;
}

}  // namespace

FitResult fit_model(const Options& opt, const Setup& setup, const Measurement& m,
                    const Feedline& line, const std::string& engine, int jobs) {
    Evaluator ev{opt, setup, line, engine, jobs, {}, {}, {}, {}, {}, 0};
    for (const std::string& n : opt.fit) {
        if (n == "z0") ev.params.push_back({n, double(setup.z0), 0.5 * setup.z0, 2.0 * setup.z0});
        if (n == "scale") ev.params.push_back({n, 1.0, 0.9, 1.1});
        if (n == "stub") {
            if (!opt.has_stub) throw UsageError("--fit stub needs --stub");
            ev.params.push_back({n, double(opt.stub_len), 0.5 * opt.stub_len, 2.0 * opt.stub_len});
        }
        if (n == "termination") {
            if (!opt.has_termination) throw UsageError("--fit termination needs --termination");
            ev.params.push_back(
                {n, double(opt.termination), 0.1 * opt.termination, 10.0 * opt.termination});
        }
        if (n == "feedline") {
            if (!line.present) throw UsageError("--fit feedline needs --feedline (and no --deembed)");
            ev.params.push_back({n, line.len, 0.0, 2.0 * line.len + 1.0});
        }
    }
    // The measured points in the band, every k-th of them when there are
    // more than an evaluation should solve.
    std::vector<size_t> in;
    for (size_t i = 0; i < m.mhz.size(); ++i)
        if (m.usable[i] && m.mhz[i] >= double(setup.design.fl) && m.mhz[i] <= double(setup.design.fu))
            in.push_back(i);
    if (in.size() < ev.params.size())
        throw DataError(m.file, 0, "too few measured points in the band for the fit");
    const size_t step = (in.size() + kFitPoints - 1) / kFitPoints;
    for (size_t k = 0; k < in.size(); k += step) {
        ev.freq.push_back(m.mhz[in[k]]);
        ev.mre.push_back(m.re[in[k]]);
        ev.mim.push_back(m.im[in[k]]);
    }
    const size_t n = ev.params.size();
    // The optimiser works in units of each parameter's scale (its design
    // value, a metre for a feed line of none), so that one tolerance fits all.
    std::vector<double> unit(n), x(n), lo(n), hi(n), start(n);
    for (size_t i = 0; i < n; ++i) {
        const Param& p = ev.params[i];
        unit[i] = p.start > 0 ? p.start : 1.0;
        start[i] = p.start;
        x[i] = p.start / unit[i];
        lo[i] = p.lo / unit[i];
        hi[i] = p.hi / unit[i];
    }
    auto values = [&](const std::vector<double>& u) {
        std::vector<double> v(n);
        for (size_t i = 0; i < n; ++i) v[i] = u[i] * unit[i];
        return v;
    };
    FitResult res;
    res.rms_before = ev.rms(start);
    // The optimiser is local, and three parameters turn the reflection
    // round and round: the feed line's length (its phase every half
    // wavelength), the stub's (the same), and the scale (an array's figures
    // repeat every period of tau, a few per cent).  A coarse search of each
    // in turn, the others at their best so far, picks the start: the scale
    // in steps of 2 % (a quarter of tau's period apart) and the stub in
    // 48ths of its wavelength at the top frequency, an engine run each; at
    // each of them the feed line's length in 16ths of its wavelength, no
    // engine run.
    {
        auto index = [&](const std::string& name) {
            for (size_t i = 0; i < n; ++i)
                if (ev.params[i].name == name) return int(i);
            return -1;
        };
        const int is = index("scale"), ib = index("stub"), il = index("feedline");
        const double ftop = ev.freq.back() * 1e6;
        std::vector<double> lens;
        if (il >= 0) {
            const double step = 299792458.0 * line.vf / ftop / 16.0;
            const Param& p = ev.params[size_t(il)];
            for (double l = p.lo; l <= p.hi && lens.size() < 20000; l += step) lens.push_back(l);
        }
        std::vector<double> best = start;
        double cost = res.rms_before;
        // Tries V with each feed line length; keeps the best.
        auto tryv = [&](std::vector<double> v) {
            if (il < 0) {
                const double c = ev.rms(v);
                if (c < cost) {
                    cost = c;
                    best = v;
                }
                return;
            }
            for (double l : lens) {
                v[size_t(il)] = l;
                const double c = ev.rms(v);
                if (c < cost) {
                    cost = c;
                    best = v;
                }
            }
        };
        tryv(start);
        if (is >= 0) {
            const std::vector<double> from = best;
            for (int k = -3; k <= 3; ++k) {
                std::vector<double> v = from;
                v[size_t(is)] = 1.0 + 0.02 * k;
                tryv(v);
            }
        }
        if (ib >= 0) {
            const std::vector<double> from = best;
            const Param& p = ev.params[size_t(ib)];
            const double vf = double(opt.stub_vf);
            // A stub makes resonances as sharp as a few per cent of its
            // length wide: the steps are fine, and at most 64.
            const double step = std::max(299792458.0 * vf / ftop / 48.0 /
                                             double(setup.design.ufact),  // design units
                                         (p.hi - p.lo) / 64.0);
            for (double l = p.lo; l <= p.hi; l += step) {
                std::vector<double> v = from;
                v[size_t(ib)] = l;
                tryv(v);
            }
        }
        for (size_t i = 0; i < n; ++i) x[i] = best[i] / unit[i];
    }
    nlopt::opt o(nlopt::LN_BOBYQA, unsigned(n));
    o.set_lower_bounds(lo);
    o.set_upper_bounds(hi);
    o.set_xtol_rel(1e-5);
    o.set_maxeval(300);
    std::vector<double> step0(n);
    for (size_t i = 0; i < n; ++i) step0[i] = std::min(0.02, (hi[i] - lo[i]) / 4);
    o.set_initial_step(step0);
    // The best values seen are kept: they are the answer even when the
    // optimiser stops on an error of its own.
    std::vector<double> best_u = x;
    double best_cost = std::numeric_limits<double>::infinity();
    // The optimiser's wrapper turns any exception into a stop of its own:
    // the engine's error or a signal is kept here and thrown again after it.
    std::exception_ptr failure;
    std::function<double(const std::vector<double>&)> f = [&](const std::vector<double>& u) {
        double r = 0;
        try {
            r = ev.rms(values(u));
        } catch (...) {
            failure = std::current_exception();
            throw nlopt::forced_stop();
        }
        if (r * r < best_cost) {
            best_cost = r * r;
            best_u = u;
        }
        return r * r;
    };
    o.set_min_objective(
        [](const std::vector<double>& u, std::vector<double>&, void* d) {
            return (*static_cast<std::function<double(const std::vector<double>&)>*>(d))(u);
        },
        &f);
    double best = 0;
    try {
        o.optimize(x, best);
    } catch (const RunError&) {
        throw;
    } catch (const std::runtime_error&) {  // nlopt's roundoff_limited, a failure
    } catch (const std::invalid_argument&) {
    }
    if (failure) std::rethrow_exception(failure);
    const std::vector<double> fitted = values(best_u);
    res.rms_after = ev.rms(fitted);
    // The confidence: twice the standard error of each parameter, from the
    // Jacobian of the residuals by central differences and the residuals'
    // spread, sigma^2 (J^T J)^-1.
    const std::vector<double> r0 = ev.residuals(fitted);
    std::vector<std::vector<double>> jac(n);
    for (size_t i = 0; i < n; ++i) {
        const double h = 0.01 * unit[i];
        std::vector<double> a = fitted, b = fitted;
        a[i] += h;
        b[i] -= h;
        const std::vector<double> ra = ev.residuals(a), rb = ev.residuals(b);
        for (size_t k = 0; k < r0.size(); ++k) jac[i].push_back((ra[k] - rb[k]) / (2 * h));
    }
    std::vector<double> jtj(n * n, 0.0);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            for (size_t k = 0; k < r0.size(); ++k) jtj[i * n + j] += jac[i][k] * jac[j][k];
    double ssr = 0;
    for (double d : r0) ssr += d * d;
    const double dof = double(r0.size()) > double(n) ? double(r0.size()) - double(n) : 1.0;
    const double sigma2 = ssr / dof;
    const bool ok = invert(jtj, n);
    for (size_t i = 0; i < n; ++i) {
        FitParameter p;
        p.name = ev.params[i].name;
        p.design = start[i];
        p.fitted = fitted[i];
        // Never finer than the optimiser's tolerance and the engine's printed
        // digits allow.
        const double floor = 1e-4 * unit[i];
        const double c = ok && jtj[i * n + i] >= 0 ? 2.0 * std::sqrt(sigma2 * jtj[i * n + i]) : -1;
        p.confidence = c < 0 || !std::isfinite(c) || c > (ev.params[i].hi - ev.params[i].lo) / 2
                           ? -1
                           : std::max(c, floor);
        res.params.push_back(p);
    }
    // The workshop's reading of each value.
    const std::string unit_name = trim_blanks(setup.design.uname);
    for (FitParameter& p : res.params) {
        const double d = p.fitted - p.design;
        if (p.confidence < 0) {
            p.meaning = "the measurement cannot tell it";
            continue;
        }
        if (std::fabs(d) <= p.confidence) {
            p.meaning = "as designed, within the confidence";
            continue;
        }
        if (p.name == "z0") {
            p.meaning = "the feeder behaves as " + num(p.fitted, 0) + " ohm, not " + num(p.design, 0);
            if (opt.has_boom) {
                const double dd = opt.boom_square ? 1.18 * double(opt.boom_d) : double(opt.boom_d);
                const double ds = dd * (std::cosh(p.fitted / 120.0) - std::cosh(p.design / 120.0)) *
                                  double(setup.design.ufact) * 1000.0;
                p.meaning += ": booms " + num(std::fabs(ds), 1) + " mm " +
                             (ds < 0 ? "closer" : "farther apart") + " than drawn";
            } else {
                p.meaning += std::string(": the booms ") + (d < 0 ? "closer" : "farther apart") +
                             " than drawn (--boom D tells by how much)";
            }
        } else if (p.name == "scale") {
            p.meaning = "elements " + num(std::fabs(d) * 100.0, 1) + " % " + (d > 0 ? "long" : "short");
        } else if (p.name == "stub") {
            p.meaning = "the stub behaves as " + num(p.fitted, 3) + " " + unit_name + ", not " +
                        num(p.design, 3) + ": " + num(std::fabs(d), 3) + " " + unit_name + " " +
                        (d > 0 ? "longer" : "shorter");
        } else if (p.name == "termination") {
            p.meaning = "the termination behaves as " + num(p.fitted, 1) + " ohm, not " + num(p.design, 1);
        } else {
            p.meaning = "the feed line is electrically " + num(p.fitted, 3) + " m, not " +
                        num(p.design, 3) + " (at velocity factor " + num(line.vf, 2) + ")";
        }
    }
    // The rows of the plot: the design's model and the fitted one at the
    // fit's frequencies, through the line.
    std::vector<double> gr, gi;
    res.mhz = ev.freq;
    for (int k = 0; k < 2; ++k) {
        ev.gammas(k == 0 ? start : fitted, gr, gi);
        std::vector<Row>& rows = k == 0 ? res.design_rows : res.fitted_rows;
        for (size_t i = 0; i < gr.size(); ++i) {
            Row w;
            w.freq = ev.freq[i];
            const double mg = std::hypot(gr[i], gi[i]);
            w.vswr = mg < 1 ? float((1 + mg) / (1 - mg)) : kVswrCap;
            rows.push_back(w);
        }
    }
    res.points = int(ev.freq.size());
    res.zref = double(opt.zref);
    res.engine_runs = ev.runs;
    return res;
}

std::vector<std::string> fit_lines(const FitResult& fit) {
    std::vector<std::string> out;
    std::string names;
    for (const FitParameter& p : fit.params) names += (names.empty() ? "" : ", ") + p.name;
    out.push_back(" Fit of " + names + " to " + std::to_string(fit.points) +
                  " measured frequencies (" + std::to_string(fit.engine_runs) + " engine runs):");
    for (const FitParameter& p : fit.params) {
        const int d = p.name == "scale" ? 4 : 3;
        char b[320];
        std::snprintf(b, sizeof b, "   %-12s design %10s  fitted %10s  +- %-10s %s", p.name.c_str(),
                      num(p.design, d).c_str(), num(p.fitted, d).c_str(),
                      p.confidence < 0 ? "?" : sig(p.confidence).c_str(), p.meaning.c_str());
        out.push_back(b);
    }
    char b[128];
    std::snprintf(b, sizeof b, "RMS |\xCE\x94\xCE\x93| before the fit %.4f, after %.4f", fit.rms_before,
                  fit.rms_after);
    out.push_back(b);
    return out;
}

std::string fit_csv(const FitResult& fit) {
    std::string t = "parameter,design,fitted,confidence\n";
    for (const FitParameter& p : fit.params) {
        char b[160];
        if (p.confidence < 0)
            std::snprintf(b, sizeof b, "%s,%.6g,%.6g,inf\n", p.name.c_str(), p.design, p.fitted);
        else
            std::snprintf(b, sizeof b, "%s,%.6g,%.6g,%.3g\n", p.name.c_str(), p.design, p.fitted,
                          p.confidence);
        t += b;
    }
    return t;
}

std::vector<std::string> write_fit_plot(const std::string& path, const FitResult& fit,
                                        const Measurement& m, const std::string& title,
                                        int pictures) {
    std::vector<Row> meas;
    for (double f : fit.mhz) {
        const size_t i = size_t(std::lower_bound(m.mhz.begin(), m.mhz.end(), f) - m.mhz.begin());
        Row w;
        w.freq = f;
        const double mg = std::hypot(m.re[i], m.im[i]);
        w.vswr = mg < 1 ? float((1 + mg) / (1 - mg)) : kVswrCap;
        meas.push_back(w);
    }
    return write_vswr_compare(path, {meas, fit.design_rows, fit.fitted_rows},
                              {"measured", "design", "fitted"}, float(fit.zref),
                              float(fit.mhz.front()), float(fit.mhz.back()), title + " - fit",
                              pictures);
}

}  // namespace velkor::nec
