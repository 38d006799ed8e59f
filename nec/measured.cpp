// An analyser's sweep of the antenna's input beside the model: reading it
// (Touchstone one-port or a CSV with a header), renormalised to the run's
// reference impedance, the model interpolated on its frequencies, and what
// they differ by.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>

#include "nec/nec.h"
#include "cli/cli.h"
#include "programs/programs.h"

namespace velkor::nec {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool ends_with(const std::string& s, const std::string& e) {
    return s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
}

std::string mhz_text(double f) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", f);
    return b;
}

// The fields of a CSV line: commas, semicolons or tabs between, or on a
// line of none of them blanks ("Frequency (MHz),R (ohm)" has two fields).
std::vector<std::string> csv_fields(const std::string& line) {
    std::vector<std::string> out;
    std::string cur;
    bool any = false;
    const bool marks = line.find_first_of(",;\t") != std::string::npos;
    for (char c : line) {
        if (c == ',' || c == ';' || c == '\t' || (c == ' ' && !marks)) {
            if (any) out.push_back(cur);
            cur.clear();
            any = false;
        } else if (c != '"' && c != '\r' && !(c == ' ' && !any)) {
            cur += c;
            any = true;
        }
    }
    if (any) out.push_back(cur);
    return out;
}

// The kind of a CSV column by its name.
enum class Col { Other, Freq, R, X, Re, Im };
Col column_kind(const std::string& name) {
    std::string w;
    for (char c : lower(name))
        if (std::isalnum(static_cast<unsigned char>(c))) w += c;
    auto starts = [&w](std::initializer_list<const char*> heads) {
        for (const char* h : heads)
            if (w.compare(0, std::string(h).size(), h) == 0) return true;
        return false;
    };
    if (w.find("freq") != std::string::npos || w == "f" || ends_with(w, "hz")) return Col::Freq;
    // "Return loss" is no real part, "Rs" (series resistance) is R.
    if (w == "r" || w == "rs" || starts({"resist", "rohm", "rsohm"})) return Col::R;
    if (w == "x" || w == "xs" || starts({"react", "xohm", "xsohm"})) return Col::X;
    if (w == "re" || starts({"real", "res11", "regamma", "rerho"})) return Col::Re;
    if (w == "im" || starts({"imag", "ims11", "imgamma", "imrho"})) return Col::Im;
    return Col::Other;
}

void read_csv(const std::string& path, float zref, Measurement& m) {
    std::ifstream in(path);
    if (!in) throw DataError(path, 0, "cannot open the measurement");
    std::string line;
    long no = 0;
    int fc = -1, ac = -1, bc = -1;
    bool impedance = false;
    double to_mhz = 1;
    while (read_report_line(in, path, no + 1, line)) {
        ++no;
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#' || line[first] == '!') continue;
        const std::vector<std::string> f = csv_fields(line);
        if (fc < 0) {
            for (size_t i = 0; i < f.size(); ++i) {
                const Col k = column_kind(f[i]);
                if (k == Col::Freq && fc < 0) {
                    fc = int(i);
                    const std::string u = lower(f[i]);
                    to_mhz = u.find("ghz") != std::string::npos   ? 1000.0
                             : u.find("mhz") != std::string::npos ? 1.0
                             : u.find("khz") != std::string::npos ? 1e-3
                             : u.find("hz") != std::string::npos  ? 1e-6
                                                                  : 1.0;
                } else if ((k == Col::R || k == Col::Re) && ac < 0) {
                    ac = int(i);
                    impedance = k == Col::R;
                } else if ((k == Col::X || k == Col::Im) && bc < 0) {
                    bc = int(i);
                }
            }
            if (fc < 0 || ac < 0 || bc < 0)
                throw DataError(path, no,
                                "the header must name a frequency column and either R and X or "
                                "the real and imaginary parts of the reflection");
            m.what = std::string("CSV of ") + (impedance ? "R and X" : "the reflection") +
                     " against frequency";
            continue;
        }
        const size_t need = size_t(std::max(fc, std::max(ac, bc))) + 1;
        if (f.size() < need)
            throw DataError(path, no, std::to_string(f.size()) + " columns where the header names " +
                                          std::to_string(need));
        double v[3];
        const int cols[3] = {fc, ac, bc};
        bool nan = false;
        for (int k = 0; k < 3; ++k) {
            const std::string& t = f[size_t(cols[k])];
            if (k > 0 && lower(t).find("nan") != std::string::npos) {
                v[k] = kNaN;
                nan = true;
            } else if (!parse_real(t, v[k]) || !std::isfinite(v[k])) {
                throw DataError(path, no, "'" + t + "' is not a number");
            }
        }
        double gr = v[1], gi = v[2];
        if (impedance) gamma_of(v[1], v[2], double(zref), gr, gi);
        m.mhz.push_back(v[0] * to_mhz);
        m.re.push_back(gr);
        m.im.push_back(gi);
        m.usable.push_back(1);
        const size_t n = m.mhz.size();
        std::string why;
        if (nan || std::isnan(gr) || std::isnan(gi))
            why = "the reflection is not a number";
        else if (!(std::hypot(gr, gi) < 1.0))
            why = "|S11| of 1 or more";
        else if (n > 1 && m.mhz[n - 1] == m.mhz[n - 2])
            why = "the frequency of the line before again";
        if (n > 1 && m.mhz[n - 1] < m.mhz[n - 2])
            throw DataError(path, no, "the frequency falls: a sweep's frequencies rise");
        if (!why.empty()) {
            m.usable.back() = 0;
            if (m.unusable++ == 0) {
                m.unusable_line = no;
                m.unusable_why = why;
            }
        }
    }
    if (fc < 0) throw DataError(path, 0, "no header line naming the columns");
}

}  // namespace

void gamma_of(double r, double x, double zref, double& gr, double& gi) {
    const double zr = r / zref, zx = x / zref;
    const double den = (zr + 1.0) * (zr + 1.0) + zx * zx;
    gr = ((zr - 1.0) * (zr + 1.0) + zx * zx) / den;
    gi = 2.0 * zx / den;
}

Measurement read_measurement(const std::string& path, float zref) {
    Measurement m;
    m.file = path;
    note_input_file(path);
    if (lower(path).size() > 4 && ends_with(lower(path), ".s1p")) {
        std::ifstream in(path, std::ios::in | std::ios::binary);
        if (!in) throw DataError(path, 0, "cannot open the measurement");
        OnePort p;
        // An analyser's sweep is of thousands of points; a file of many
        // more is not one, and is stopped before it fills the memory.
        read_one_port(in, path, p, {1000000, "points", "a measurement"});
        char what[96];
        std::snprintf(what, sizeof what, "Touchstone S11 (%s, %s, %g ohms)", p.format.c_str(),
                      p.unit.c_str(), p.ref);
        m.what = what;
        // Renormalised from the file's R0 to zref: G' = ((R0 - zref) +
        // (R0 + zref) G) / ((R0 + zref) + (R0 - zref) G).
        const double a = p.ref - double(zref), b = p.ref + double(zref);
        for (size_t i = 0; i < p.mhz.size(); ++i) {
            if (i > 0 && p.mhz[i] < p.mhz[i - 1])
                throw DataError(path, p.line[i], "the frequency falls: a sweep's frequencies rise");
            const double nr = a + b * p.re[i], ni = b * p.im[i];
            const double dr = b + a * p.re[i], di = a * p.im[i];
            const double dd = dr * dr + di * di;
            m.mhz.push_back(p.mhz[i]);
            m.re.push_back((nr * dr + ni * di) / dd);
            m.im.push_back((ni * dr - nr * di) / dd);
            m.usable.push_back(p.usable[i]);
        }
        m.unusable = p.unusable;
        m.unusable_line = p.unusable_line;
        m.unusable_why = p.unusable_why;
    } else {
        read_csv(path, zref, m);
    }
    if (m.mhz.empty()) throw DataError(path, 0, "no points in the measurement");
    return m;
}

void check_overlap(const Measurement& m, double fl, double fu) {
    double lo = 0, hi = 0;
    bool any = false;
    for (size_t i = 0; i < m.mhz.size(); ++i)
        if (m.usable[i]) {
            if (!any) lo = m.mhz[i];
            hi = m.mhz[i];
            any = true;
        }
    if (!any) throw DataError(m.file, 0, "no point of the measurement has a usable S11");
    if (hi < fl || lo > fu)
        throw DataError(m.file, 0,
                        "the measurement's " + mhz_text(lo) + " to " + mhz_text(hi) +
                            " MHz do not overlap the band of the model, " + mhz_text(fl) + " to " +
                            mhz_text(fu) + " MHz");
}

Spline::Spline(const std::vector<double>& x, const std::vector<double>& y)
    : x_(x), y_(y), m_(x.size(), 0.0) {
    // The natural spline's second derivatives: a tridiagonal system solved
    // by elimination (Thomas).
    const size_t n = x.size();
    if (n < 3) return;
    std::vector<double> c(n, 0.0), d(n, 0.0);
    for (size_t i = 1; i + 1 < n; ++i) {
        const double h0 = x[i] - x[i - 1], h1 = x[i + 1] - x[i];
        const double a = h0 / 6.0, b = (h0 + h1) / 3.0, cc = h1 / 6.0;
        const double r = (y[i + 1] - y[i]) / h1 - (y[i] - y[i - 1]) / h0;
        const double den = b - a * c[i - 1];
        c[i] = cc / den;
        d[i] = (r - a * d[i - 1]) / den;
    }
    for (size_t i = n - 2; i >= 1; --i) m_[i] = d[i] - c[i] * m_[i + 1];
}

double Spline::operator()(double t) const {
    const size_t n = x_.size();
    if (n == 0) return kNaN;
    if (n == 1) return y_[0];
    size_t k = size_t(std::upper_bound(x_.begin(), x_.end(), t) - x_.begin());
    k = std::min(std::max<size_t>(k, 1), n - 1);
    const double h = x_[k] - x_[k - 1];
    const double a = (x_[k] - t) / h, b = (t - x_[k - 1]) / h;
    return a * y_[k - 1] + b * y_[k] +
           ((a * a * a - a) * m_[k - 1] + (b * b * b - b) * m_[k]) * h * h / 6.0;
}

void model_at(const Measurement& m, const std::vector<Row>& rows, double zref,
              const Feedline& line, std::vector<double>& gr, std::vector<double>& gi) {
    std::vector<double> lf, re, im;
    for (const Row& w : rows) {
        double a, b;
        gamma_of(double(w.r), double(w.x), zref, a, b);
        lf.push_back(std::log(w.freq));
        re.push_back(a);
        im.push_back(b);
    }
    const Spline sr(lf, re), si(lf, im);
    gr.assign(m.mhz.size(), kNaN);
    gi.assign(m.mhz.size(), kNaN);
    for (size_t i = 0; i < m.mhz.size(); ++i) {
        const double f = m.mhz[i];
        if (rows.empty() || f < rows.front().freq || f > rows.back().freq) continue;
        double a = sr(std::log(f)), b = si(std::log(f));
        if (line.present) {
            // The bare model interpolated, then the line at this very
            // frequency: a long line turns the reflection fast.
            const double dr = 1.0 - a, den = dr * dr + b * b;
            double r = zref * (1.0 - a * a - b * b) / den, x = zref * 2.0 * b / den;
            through_line(line, f, zref, false, r, x);
            gamma_of(r, x, zref, a, b);
        }
        gr[i] = a;
        gi[i] = b;
    }
}

Comparison compare(const Measurement& m, const std::vector<Row>& rows, double zref,
                   const Feedline& line, double fl, double fu) {
    std::vector<double> gr, gi;
    model_at(m, rows, zref, line, gr, gi);
    Comparison c;
    double sum = 0;
    for (size_t i = 0; i < m.mhz.size(); ++i) {
        const double f = m.mhz[i];
        if (f < fl || f > fu || std::isnan(gr[i])) {
            ++c.outside;
            continue;
        }
        if (!m.usable[i]) continue;
        const double d = std::hypot(m.re[i] - gr[i], m.im[i] - gi[i]);
        sum += d * d;
        ++c.counted;
        if (d > c.worst) {
            c.worst = d;
            c.f_worst = f;
        }
    }
    if (c.counted > 0) c.rms = std::sqrt(sum / c.counted);
    return c;
}

void deembed_measurement(Measurement& m, const Feedline& line, double zref) {
    if (!line.present) return;
    for (size_t i = 0; i < m.mhz.size(); ++i) {
        const double a = m.re[i], b = m.im[i];
        const double dr = 1.0 - a, den = dr * dr + b * b;
        if (!(den > 0) || std::isnan(den)) continue;
        double r = zref * (1.0 - a * a - b * b) / den, x = zref * 2.0 * b / den;
        through_line(line, m.mhz[i], zref, true, r, x);
        gamma_of(r, x, zref, m.re[i], m.im[i]);
    }
}

Overlay measured_overlay(const Measurement& m) {
    Overlay o;
    o.name = "measured";
    o.mhz = m.mhz;
    o.re = m.re;
    o.im = m.im;
    o.usable = m.usable;
    return o;
}

std::string s1p_text(const std::vector<Row>& rows, double zref, const Feedline& line,
                     const std::vector<std::string>& header) {
    std::string t;
    for (const std::string& h : header) t += "! " + h + "\n";
    char b[96];
    std::snprintf(b, sizeof b, "# MHz S RI R %g\n", zref);
    t += b;
    for (const Row& w : rows) {
        double r = double(w.r), x = double(w.x), gr, gi;
        through_line(line, w.freq, zref, false, r, x);
        gamma_of(r, x, zref, gr, gi);
        std::snprintf(b, sizeof b, "%.6f %.9f %.9f\n", w.freq, gr, gi);
        t += b;
    }
    return t;
}

void add_measured_options(CommandLine& cl, Options& opt) {
    cl.option("--measured", "FILE",
              "an analyser's sweep of the antenna (.s1p, or a CSV of frequency and R,X or the "
              "reflection's real,imaginary parts under a header) beside the model",
              [&opt](const std::string& n, const std::string& t) {
                  if (t.empty()) throw UsageError(n + " must not be empty");
                  opt.measured = t;
              });
    cl.flag("--s1p", "also write BASE.s1p, the model's reflection as a Touchstone file",
            [&opt] { opt.s1p = true; });
    cl.option("--feedline", "LEN,VF[,LOSS]",
              "the feed line between analyser and antenna: length (design units, or with mm, cm, "
              "m, in, ft), velocity factor or a cable type (RG-58, RG-213, RG-8X, LMR-400, "
              "RG-174, RG-59), loss in dB per 100 m at the band's centre",
              [&opt](const std::string&, const std::string& t) { opt.feedline = t; });
    cl.flag("--deembed", "take --feedline out of the measurement instead of adding it to the model",
            [&opt] { opt.deembed = true; });
    cl.option("--fit", "P1,P2,...",
              "fit z0, scale, stub, feedline, termination of the model to --measured",
              [&opt](const std::string& n, const std::string& t) {
                  opt.fit.clear();
                  for (const std::string& w : option_list(n, t, 1, 5)) {
                      if (w != "z0" && w != "scale" && w != "stub" && w != "feedline" &&
                          w != "termination")
                          throw UsageError(n + ": '" + w +
                                           "' is not z0, scale, stub, feedline or termination");
                      if (std::find(opt.fit.begin(), opt.fit.end(), w) != opt.fit.end())
                          throw UsageError(n + ": '" + w + "' named twice");
                      opt.fit.push_back(w);
                  }
              });
}

}  // namespace velkor::nec
