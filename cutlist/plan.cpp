// The plan of an antenna as built: two booms one above the other, which are
// the feeder; the two halves of each element on opposite booms, pointing to
// opposite sides, and the sides swapped from one element to the next (the
// feeder's transposition); each half a run of tube sections telescoped
// where one tube is too long.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "cutlist/cutlist.h"

namespace velkor::cutlist {

namespace {

std::string mm(double metres) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f mm", metres * 1000);
    return b;
}

// The longest a section of TUBE may be.
double section_limit(const Tube& tube, const PlanOptions& opt) {
    return std::min(opt.max_section, tube.stock);
}

// The catalogue's tube nearest the modelled diameter, the larger of two as
// near: the model's radius is what the design was worked out for.
const Tube& base_tube(const std::vector<Tube>& catalogue, double diameter) {
    const Tube* best = &catalogue.front();
    for (const Tube& t : catalogue) {
        const double d = std::fabs(t.od - diameter), e = std::fabs(best->od - diameter);
        if (d < e || (d == e && t.od > best->od)) best = &t;
    }
    return *best;
}

// The tube of OUTER's series that slides into it with the least play: the
// largest outer diameter that leaves at least the clearance all round and
// at most what a shim takes.  Null when none does.
const Tube* next_tube(const std::vector<Tube>& catalogue, const Tube& outer,
                      const PlanOptions& opt) {
    // A micron of slack: catalogue sizes are given to a hundredth of a
    // millimetre or a thousandth of an inch, and 0.1 mm of play is 0.1 mm.
    constexpr double slack = 1e-6;
    const Tube* best = nullptr;
    for (const Tube& t : catalogue) {
        const double play = (outer.id() - t.od) / 2;
        if (t.series == outer.series && play + slack >= opt.clearance &&
            play <= kMaxJointPlay + slack && (best == nullptr || t.od > best->od))
            best = &t;
    }
    return best;
}

// The sections of a half-element of cut length CUT from BASE outward:
// equal cut lengths, as few as the limits allow, OVERLAP at each joint.
std::vector<Section> sections_of(int element, double cut, const Tube& base,
                                 const std::vector<Tube>& catalogue, const PlanOptions& opt) {
    if (cut <= section_limit(base, opt)) return {Section{base, cut, cut}};
    std::vector<Tube> chain = {base};
    for (int n = 2;; ++n) {
        const Tube* next = next_tube(catalogue, chain.back(), opt);
        if (next == nullptr)
            throw DataError("element " + std::to_string(element), 0,
                            "the half-element (" + mm(cut) + " of tube) needs more than " +
                                std::to_string(n - 1) + " section" + (n == 2 ? "" : "s") +
                                ", and the catalogue has no tube that slides into the " +
                                mm(chain.back().od) + " one (inner diameter " +
                                mm(chain.back().id()) + ") in its series (" +
                                chain.back().series + ") with " + mm(opt.clearance) + " to " +
                                mm(kMaxJointPlay) + " of play all round; add a size or allow a "
                                "longer --max-section");
        chain.push_back(*next);
        const double s = (cut + double(n - 1) * opt.overlap) / double(n);
        double limit = opt.max_section;
        for (const Tube& t : chain) limit = std::min(limit, section_limit(t, opt));
        if (s > limit) continue;
        if (s < 2 * opt.overlap)
            throw DataError("element " + std::to_string(element), 0,
                            "its " + std::to_string(n) + " sections would be " + mm(s) +
                                " long, shorter than twice the overlap (" + mm(opt.overlap) +
                                "); choose a shorter --overlap");
        std::vector<Section> out;
        for (int k = 0; k < n; ++k)
            out.push_back(Section{chain[size_t(k)], s, k == 0 ? s : s - opt.overlap});
        return out;
    }
}

}  // namespace

Plan make_plan(const nec::Design& design, const PlanOptions& opt,
               const std::vector<Tube>& catalogue) {
    if (catalogue.empty()) throw DataError("the catalogue", 0, "holds no tube");
    Plan plan;
    plan.design = design;
    plan.options = opt;
    // Two tubes as a line: Z0 = 120 acosh(S / d), a square tube of side a
    // taken as a round one of diameter 1.18 a.
    const double d = opt.boom_square ? 1.18 * opt.boom : opt.boom;
    plan.spacing = d * std::cosh(opt.z0 / 120.0);
    if (!(plan.spacing > opt.boom))
        throw UsageError("--boom: the centre spacing for a " + std::to_string(int(opt.z0)) +
                         " ohm feeder (" + mm(plan.spacing) + ") is not above the boom tube (" +
                         mm(opt.boom) + "): the booms would touch; choose a smaller boom or a "
                         "higher --z0");
    // The spacing grows as e^(Z0/120): a few hundred ohms more and no
    // boom spans it (the sheet printed "inf mm").
    if (!(plan.spacing < 1000.0)) {
        char z0[32];
        std::snprintf(z0, sizeof z0, "%g", opt.z0);
        throw UsageError("--z0: a " + std::string(z0) +
                         " ohm feeder needs the booms more than 1 km apart; choose a lower --z0");
    }
    const double u = double(design.ufact);
    const size_t n = design.el.size();
    const double front = double(design.el.back().dist);
    const double len1 = double(design.el.front().len);
    for (size_t i = 0; i < n; ++i) {
        const nec::Element& e = design.el[i];
        const int k = int(i + 1);
        const double r = opt.taper ? opt.radius * double(e.len) / len1 : opt.radius;
        const Tube& base = base_tube(catalogue, 2 * r);
        if (base.od > 4 * r || base.od < r)
            throw DataError("element " + std::to_string(k), 0,
                            "the catalogue has no tube near the modelled diameter " + mm(2 * r) +
                                " (the nearest is " + mm(base.od) +
                                "); add one, or model the tube you have with --radius");
        const double half = double(e.len) * u / 2;
        // A half must reach out of the boom by a boom's width at least: a
        // tip inside it, or at its face, leaves nothing to clamp or tune.
        if (!(half > 1.5 * opt.boom))
            throw DataError("element " + std::to_string(k), 0,
                            "its half (" + mm(half) + " from the boom's centre line) ends "
                            "inside the " + mm(opt.boom) + " boom or within a boom's width of "
                            "it (it must reach beyond " + mm(1.5 * opt.boom) + "); choose a "
                            "smaller --boom (a bare number is in the design's unit)");
        // The hole: the element tube's, or the insulator's it sits in.
        double through = base.od;
        if (opt.insulator > 0) {
            if (!(opt.insulator >= base.od + 2 * opt.clearance))
                throw UsageError("--insulator: an insulator of " + mm(opt.insulator) +
                                 " outside cannot take element " + std::to_string(k) + "'s " +
                                 mm(base.od) + " tube; choose a larger one");
            through = opt.insulator;
        }
        const Drill drill = drill_for(through, opt.clearance, opt.inch_drills);
        // Its hole goes through both walls of the boom: a hole as wide as
        // the boom leaves nothing of it.
        if (!(drill.diameter < opt.boom))
            throw UsageError("--boom: element " + std::to_string(k) + "'s " + drill.name +
                             " hole (for " + (opt.insulator > 0 ? "its insulator" : "its " + mm(base.od) + " tube") +
                             ") does not go through a " + mm(opt.boom) +
                             " boom tube; choose a larger boom, or model a thinner tube with "
                             "--radius");
        // The transposition: element 1's upper half points left, and the
        // sides swap from each element to the next.
        const bool upper_left = i % 2 == 0;
        for (bool upper : {true, false}) {
            Half h;
            h.element = k;
            h.upper = upper;
            h.left = upper == upper_left;
            h.length = half;
            h.cut = half + opt.mount;
            h.sections = sections_of(k, h.cut, base, catalogue, opt);
            plan.halves.push_back(h);
        }
        plan.holes.push_back(Hole{k, (double(e.dist) - front) * u, through, drill});
        // Neighbouring holes that meet leave no boom between the tubes:
        // the design's elements are closer than its tubes are thick.
        if (i > 0) {
            const Hole& a = plan.holes[i - 1];
            const Hole& b = plan.holes[i];
            const double gap = std::fabs(a.position - b.position);
            if (!(gap > (a.drill.diameter + b.drill.diameter) / 2))
                throw DataError("elements " + std::to_string(k - 1) + " and " + std::to_string(k), 0,
                                "their holes (" + a.drill.name + " and " + b.drill.name +
                                ") run into each other " + mm(gap) + " apart: the tubes are "
                                "thicker than the elements' spacing allows; model thinner tubes "
                                "with --radius");
        }
    }
    // Holes two boom sizes from a tube's end keep the end from splitting.
    plan.overhang = 2 * opt.boom;
    plan.boom_length = (double(design.el.front().dist) - front) * u + opt.stub + 2 * plan.overhang;
    return plan;
}

}  // namespace velkor::cutlist
