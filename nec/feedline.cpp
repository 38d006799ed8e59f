// The feed line between the analyser and the antenna: its length, velocity
// factor and loss, by figures or by cable type, and an impedance seen
// through it.
#include <cctype>
#include <cmath>
#include <complex>

#include "nec/nec.h"
#include "cli/cli.h"

namespace velkor::nec {

namespace {

// Common coax by name: nominal impedance, the velocity factor of its
// dielectric, and the loss at 150 MHz, dB per 100 m (the README says where
// the figures come from).  Names are matched without case, '-' or '/'.
struct Cable {
    const char* name;
    double z0, vf, loss150;
};
constexpr Cable kCables[] = {
    {"RG-58", 50, 0.66, 20.0},   {"RG-213", 50, 0.66, 8.9},  {"RG-8X", 50, 0.78, 15.4},
    {"LMR-400", 50, 0.85, 4.9},  {"RG-174", 50, 0.66, 33.8}, {"RG-59", 75, 0.66, 13.5},
};
constexpr double kCableLossMhz = 150;

std::string squeezed(const std::string& s) {
    std::string o;
    for (char c : s)
        if (c != '-' && c != '/' && c != ' ') o += char(std::toupper(static_cast<unsigned char>(c)));
    return o;
}

// A length with its unit, or in the design's (UFACT metres a unit).
double length_m(const std::string& name, const std::string& text, double ufact) {
    static const struct {
        const char* suffix;
        double metres;
    } units[] = {{"mm", 0.001}, {"cm", 0.01}, {"in", 0.0254}, {"ft", 0.3048}, {"m", 1.0}};
    std::string num = text;
    double f = ufact;
    for (const auto& u : units) {
        const std::string s = u.suffix;
        if (num.size() > s.size() && num.compare(num.size() - s.size(), s.size(), s) == 0) {
            num.erase(num.size() - s.size());
            f = u.metres;
            break;
        }
    }
    const float v = option_real(name, num);
    if (!(v >= 0)) throw UsageError(name + ": the length must be 0 or more");
    return double(v) * f;
}

}  // namespace

Feedline feedline_of(const Options& opt, const Setup& setup) {
    Feedline line;
    if (opt.feedline.empty()) return line;
    const std::string n = "--feedline";
    const std::vector<std::string> v = option_list(n, opt.feedline, 2, 3);
    line.present = true;
    line.len = length_m(n, v[0], double(setup.design.ufact));
    line.f_loss = std::sqrt(double(setup.design.fl) * double(setup.design.fu));
    for (const Cable& c : kCables)
        if (squeezed(v[1]) == squeezed(c.name)) {
            if (v.size() > 2) throw UsageError(n + ": a cable type takes no loss after it");
            line.name = c.name;
            line.vf = c.vf;
            line.z0 = c.z0;
            line.loss = c.loss150 * std::sqrt(line.f_loss / kCableLossMhz);
            return line;
        }
    float vf;
    if (!parse_real(v[1], vf)) {
        std::string names;
        for (const Cable& c : kCables) names += std::string(names.empty() ? "" : ", ") + c.name;
        throw UsageError(n + ": '" + v[1] + "' is neither a velocity factor nor a cable type (" +
                         names + ")");
    }
    if (!(vf > 0 && vf <= 1)) throw UsageError(n + ": the velocity factor must be above 0 and at most 1");
    line.vf = double(vf);
    if (v.size() > 2) {
        const float loss = option_real(n, v[2]);
        if (!(loss >= 0)) throw UsageError(n + ": the loss must be 0 or more dB per 100 m");
        line.loss = double(loss);
    }
    return line;
}

void through_line(const Feedline& line, double f, double zref, bool deembed, double& r,
                  double& x) {
    if (!line.present) return;
    using C = std::complex<double>;
    const double z0 = line.z0 > 0 ? line.z0 : zref;
    // Nepers a metre from dB per 100 m, the skin effect's sqrt(f); radians
    // a metre at the velocity factor's speed.
    const double alpha =
        line.loss / 100.0 / (20.0 / std::log(10.0)) * std::sqrt(f / line.f_loss);
    const double beta = 2.0 * M_PI * f * 1e6 / (299792458.0 * line.vf);
    const C t = std::tanh(C(alpha, beta) * line.len);
    const C z(r, x);
    const C out = deembed ? z0 * (z - z0 * t) / (z0 - z * t) : z0 * (z + z0 * t) / (z0 + z * t);
    r = out.real();
    x = out.imag();
}

}  // namespace velkor::nec
