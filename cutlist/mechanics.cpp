// The antenna's mechanics, as engineering estimates: the weight of every
// piece from its tube's section and density, the balance point along the
// boom, the wind load by the force = q Cd A rule of the antenna-structure
// standards with q = rho V^2 / 2, and the boom's sag as two cantilevers
// from the mast clamp.
//
// Assumptions: the booms are aluminium; clamps, spacers, insulators, the
// coax and the stub's short weigh nothing; the elements are broadside to
// the wind and the booms side-on at once (a bound, not one wind
// direction); each boom carries its own weight and its halves of the
// elements alone, the spacers between the booms taking no load.
#include <algorithm>
#include <cmath>

#include "cutlist/cutlist.h"

namespace velkor::cutlist {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A half's broadside area: its sections' outside lengths times their
// diameters, the mount behind the centre line (inside the boom) left out.
double half_area(const Half& h, double mount) {
    double a = 0;
    for (const Section& s : h.sections) a += s.tube.od * s.exposed;
    return a - h.sections.front().tube.od * mount;
}

double half_mass(const Half& h) {
    double m = 0;
    for (const Section& s : h.sections) m += tube_mass(s.tube, s.cut);
    return m;
}

}  // namespace

double tube_mass(const Tube& tube, double length) {
    const double inner = tube.id();
    return tube.density * kPi / 4 * (tube.od * tube.od - inner * inner) * length;
}

double boom_wall(const PlanOptions& o) {
    if (o.boom_wall > 0) return o.boom_wall;
    // A 16th of the size to the tenth of a millimetre the sheet prints, so
    // that the cut list's wall is the one weighed.
    return std::max(0.0001, std::round(o.boom / 16 / 0.0001) * 0.0001);
}

double boom_area(const PlanOptions& o) {
    const double d = o.boom, b = o.boom - 2 * boom_wall(o);
    return o.boom_square ? d * d - b * b : kPi / 4 * (d * d - b * b);
}

double boom_inertia(const PlanOptions& o) {
    const double d = o.boom, b = o.boom - 2 * boom_wall(o);
    const double d4 = d * d * d * d, b4 = b * b * b * b;
    return o.boom_square ? (d4 - b4) / 12 : kPi / 64 * (d4 - b4);
}

Mechanics mechanics(const Plan& plan, double wind) {
    const PlanOptions& o = plan.options;
    Mechanics m;
    m.wind = wind;
    m.pressure = 0.5 * kAirDensity * wind * wind;

    // The booms run from the front end (-overhang from the front hole) to
    // the rear end; their centre is their middle.
    const double front = -plan.overhang, rear = plan.boom_length - plan.overhang;
    m.boom_mass = kAluminiumDensity * boom_area(o) * plan.boom_length;
    double moment_of_mass = 2 * m.boom_mass * (front + rear) / 2;
    m.mass = 2 * m.boom_mass;
    const double boom_cd = o.boom_square ? kCdFlat : kCdRound;
    m.area = 2 * o.boom * plan.boom_length;
    m.drag_area = boom_cd * m.area;
    for (const Half& h : plan.halves) {
        const double x = plan.holes[size_t(h.element - 1)].position;
        const double hm = half_mass(h);
        m.mass += hm;
        moment_of_mass += hm * x;
        const double a = half_area(h, o.mount);
        m.area += a;
        m.drag_area += kCdRound * a;
    }
    m.balance = moment_of_mass / m.mass;
    m.force = m.pressure * m.drag_area;

    // The clamp at the balance point: each side a cantilever.  Wind: the
    // larger of the two sides' moments of their loads about the clamp.
    // Sag: each boom under its own weight (uniform, w a^4 / 8EI at the end)
    // and its halves (P b^2 (3a - b) / 6EI at the end for a load P at b).
    const double ei = kAluminiumModulus * boom_inertia(o);
    const double w = kAluminiumDensity * boom_area(o) * kGravity;  // N/m, one boom
    for (bool is_rear : {false, true}) {
        const double arm = is_rear ? rear - m.balance : m.balance - front;
        double wind_moment = m.pressure * boom_cd * 2 * o.boom * arm * arm / 2;
        double sag = w * std::pow(arm, 4) / (8 * ei);
        for (const Half& h : plan.halves) {
            const double b = plan.holes[size_t(h.element - 1)].position - m.balance;
            if ((b > 0) != is_rear || b == 0) continue;
            const double d = std::fabs(b);
            wind_moment += m.pressure * kCdRound * half_area(h, o.mount) * d;
            // Each boom carries its own halves: one of every element.
            if (h.upper) sag += half_mass(h) * kGravity * d * d * (3 * arm - d) / (6 * ei);
        }
        m.moment = std::max(m.moment, wind_moment);
        if (sag > m.sag) {
            m.sag = sag;
            m.sag_rear = is_rear;
        }
    }
    return m;
}

}  // namespace velkor::cutlist
