// Feed and matching: what the antenna's input resistance asks of the coax.
// An LPDA's input resistance is about its feeder's impedance lowered by the
// elements' loading, often near 100 ohms, and a builder fits a balun of a
// stock ratio to bring it to the coax.  The ratio is chosen as a builder
// would measure it: the worst VSWR over the band through an ideal
// transformer of that ratio.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cutlist/cutlist.h"

namespace velkor::cutlist {

std::vector<Impedance> design_impedances(const nec::Setup& setup) {
    const nec::Design& d = setup.design;
    const size_t n = d.el.size();
    double tau = double(d.tau), sigma = double(d.sigma);
    // A report without its design summary: the table's own mean ratios.
    if (!(tau > 0 && sigma > 0) && n > 1) {
        tau = sigma = 0;
        for (size_t i = 0; i + 1 < n; ++i) {
            tau += double(d.el[i + 1].len) / double(d.el[i].len);
            sigma += (double(d.el[i].dist) - double(d.el[i + 1].dist)) / (2 * double(d.el[i].len));
        }
        tau /= double(n - 1);
        sigma /= double(n - 1);
    }
    std::vector<Impedance> out;
    const double z0 = double(setup.z0), r = double(setup.r);
    if (!(tau > 0 && sigma > 0 && r > 0 && z0 > 0)) return out;
    const double sigp = sigma / std::sqrt(tau);
    for (const nec::Element& e : d.el) {
        const double zavg = (std::log(double(e.len) / 2 / r) - 2.25) * 120;
        if (!(zavg > 0)) continue;
        out.push_back(Impedance{0, z0 / std::sqrt(z0 / (sigp * 4 * zavg) + 1), 0});
    }
    return out;
}

Feed feed_advice(const std::vector<Impedance>& z, double zref, double fl, double fu,
                 bool from_model) {
    Feed f;
    f.from_model = from_model;
    f.zref = zref;
    std::vector<Impedance> in;
    for (const Impedance& p : z)
        if (p.freq == 0 || (p.freq >= fl - 1e-9 && p.freq <= fu + 1e-9)) in.push_back(p);
    if (in.empty()) in = z;
    f.points = int(in.size());
    if (in.empty()) return f;
    for (const Impedance& p : in) f.mean_r += p.r;
    f.mean_r /= double(in.size());
    auto worst = [&in, zref](double ratio) {
        double w = 1;
        for (const Impedance& p : in)
            w = std::max(w, double(nec::vswr(float(p.r), float(p.x), float(zref * ratio))));
        return w;
    };
    f.direct = f.vswr = worst(1);
    for (double ratio : kBalunRatios) {
        const double w = worst(ratio);
        if (w < f.vswr) {
            f.vswr = w;
            f.ratio = ratio;
        }
    }
    if (fu / fl <= kNarrowBand) {
        const double centre = std::sqrt(fl * fu);
        f.section_z0 = std::sqrt(zref * f.mean_r);
        f.section_length = kCoaxVelocity * 299.792458 / centre / 4;
    }
    return f;
}

std::string balun_text(double ratio) {
    char b[16];
    std::snprintf(b, sizeof b, "%g:1", ratio);
    return b;
}

}  // namespace velkor::cutlist
