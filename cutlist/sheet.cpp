// The sheet: the cut list, the drilling table and the notes a builder works
// from, and the same numbers as CSV files for a spreadsheet.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "cutlist/cutlist.h"

namespace velkor::cutlist {

namespace {

std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* f, ...) {
    char b[512];
    va_list ap;
    va_start(ap, f);
    std::vsnprintf(b, sizeof b, f, ap);
    va_end(ap);
    return b;
}

// Tube sizes as the trade names them: millimetres, or thousandths of an
// inch on an imperial sheet.
std::string diameter(double metres, const Unit& unit) {
    return unit.imperial ? fmt("%.3f in", metres / 0.0254) : fmt("%.1f mm", metres * 1000);
}

std::string diameter_csv(double metres, const Unit& unit) {
    return unit.imperial ? fmt("%.3f", metres / 0.0254) : fmt("%.1f", metres * 1000);
}

const char* side(bool left) { return left ? "left" : "right"; }

// One row of the cut list: a section of both halves of an element.
struct CutRow {
    int element;  // 0: the booms
    int section;  // 1: at the boom
    int sections;
    const Tube* tube;
    double cut;
    int count;
};

std::vector<CutRow> cut_rows(const Plan& plan) {
    std::vector<CutRow> rows;
    for (const Half& h : plan.halves) {
        if (!h.upper) continue;  // the lower half is its twin
        for (size_t s = 0; s < h.sections.size(); ++s)
            rows.push_back(CutRow{h.element, int(s + 1), int(h.sections.size()),
                                  &h.sections[s].tube, h.sections[s].cut, 2});
    }
    return rows;
}

}  // namespace

std::vector<std::string> sheet_lines(const Plan& plan, const Unit& unit, const std::string& source) {
    const nec::Design& d = plan.design;
    const PlanOptions& o = plan.options;
    std::vector<std::string> out;
    auto L = [&unit](double m) { return format_length(m, unit); };
    out.push_back(fmt("velkor-build: design %d of %s", d.k, source.c_str()));
    out.push_back(fmt("%zu elements, %.3f to %.3f MHz, tau %.3f, sigma %.3f; lengths in %s",
                      d.el.size(), double(d.fl), double(d.fu), double(d.tau), double(d.sigma),
                      unit.name.c_str()));
    out.push_back("");
    out.push_back(fmt("Booms: two %s of %s %s, one above the other;",
                      o.boom_square ? "square tubes" : "round tubes",
                      o.boom_square ? "side" : "diameter", diameter(o.boom, unit).c_str()));
    out.push_back(fmt("  centre spacing %s (a %.0f ohm feeder), gap %s;", L(plan.spacing).c_str(),
                      o.z0, L(plan.spacing - o.boom).c_str()));
    out.push_back(fmt("  each boom cut %s long.", L(plan.boom_length).c_str()));
    out.push_back("");
    out.push_back("Cut list (each half-element from the boom outward; two of each, one a boom)");
    // The cut length's column as wide as its widest entry ("21 ft 5 17/32 in").
    int cw = int(L(plan.boom_length).size());
    for (const CutRow& r : cut_rows(plan)) cw = std::max(cw, int(L(r.cut).size()));
    cw = std::max(cw, 10);
    out.push_back(fmt(" Item  Element  Section   Diameter       Wall  %*s  Count  Each kg", cw,
                      "Cut length"));
    int item = 1;
    const double boom_kg = kAluminiumDensity * boom_area(o) * plan.boom_length;
    out.push_back(fmt(" %4d  %-7s  %-7s  %9s  %9s  %*s  %5d  %7.3f", item++, "boom", "-",
                      diameter(o.boom, unit).c_str(), diameter(boom_wall(o), unit).c_str(), cw,
                      L(plan.boom_length).c_str(), 2, boom_kg));
    for (const CutRow& r : cut_rows(plan))
        out.push_back(fmt(" %4d  %7d  %7s  %9s  %9s  %*s  %5d  %7.3f", item++, r.element,
                          fmt("%d of %d", r.section, r.sections).c_str(),
                          diameter(r.tube->od, unit).c_str(),
                          diameter(r.tube->wall, unit).c_str(), cw, L(r.cut).c_str(), r.count,
                          tube_mass(*r.tube, r.cut)));
    out.push_back("");
    out.push_back("Drilling (both booms alike, from the front element's hole; that hole");
    out.push_back(" is " + L(plan.overhang) + " from the boom's front end)");
    // The drill's column as wide as its widest name ("1 17/32 in").
    int dw = 5;
    for (const Hole& h : plan.holes) dw = std::max(dw, int(h.drill.name.size()));
    out.push_back(fmt(" Element      Position   From boom end  %*s   Upper half  Lower half", dw,
                      "Drill"));
    // From the front, the order a builder marks them.
    for (size_t i = plan.holes.size(); i-- > 0;) {
        const Hole& h = plan.holes[i];
        const Half& up = plan.halves[2 * i];
        const Half& low = plan.halves[2 * i + 1];
        out.push_back(fmt(" %7d  %12s  %14s  %*s  %10s  %10s", h.element, L(h.position).c_str(),
                          L(plan.overhang + h.position).c_str(), dw, h.drill.name.c_str(),
                          side(up.left), side(low.left)));
    }
    out.push_back("");
    out.push_back("Notes");
    out.push_back("- A half-element's length is from the boom's centre line to its tip; its");
    out.push_back(fmt("  tube is cut that long plus %s of mount, the tube beyond the centre",
                      L(o.mount).c_str()));
    out.push_back(o.mount == 0 ? "  line (none: the tube ends there)." : "  line.");
    bool telescoped = false;
    for (const Half& h : plan.halves) telescoped = telescoped || h.sections.size() > 1;
    if (telescoped) {
        double least = 1, most = 0;
        for (const Half& h : plan.halves)
            for (size_t s = 1; s < h.sections.size(); ++s) {
                const double play = (h.sections[s - 1].tube.id() - h.sections[s].tube.od) / 2;
                least = std::min(least, play);
                most = std::max(most, play);
            }
        out.push_back(fmt("- Telescoped halves: each section slides %s into the one",
                          L(o.overlap).c_str()));
        out.push_back(fmt("  before it, the largest at the boom, with %.2f to %.2f mm of play all",
                          least * 1000, most * 1000));
        out.push_back("  round: slit the outer tube's end and close it with a hose clamp" +
                      std::string(most > kClampPlay + 1e-6 ? "; a" : "."));
        if (most > kClampPlay + 1e-6)
            out.push_back(fmt("  joint of more than %.2f mm takes a shim of sheet as thick as its",
                              kClampPlay * 1000));
        if (most > kClampPlay + 1e-6) out.push_back("  play beyond that.");
    }
    out.push_back(fmt("- Holes: each clears its %s by %.2f mm all round or more, drilled",
                      o.insulator > 0 ? "insulator" : "tube", o.clearance * 1000));
    out.push_back(o.insulator > 0 ? fmt("  for insulators of %s outside.", diameter(o.insulator, unit).c_str())
                                  : std::string("  through both walls of both booms."));
    out.push_back("- Transposition: the halves alternate between the booms. Seen from the");
    out.push_back("  front, element 1's upper half points left and its lower half right;");
    out.push_back("  each next element swaps the sides.");
    out.push_back("  The booms themselves are the feeder and run straight.");
    out.push_back("- Feed at the front: the coax runs through the lower boom and comes out at");
    out.push_back("  its front end; its shield goes to the lower boom, its centre conductor to");
    out.push_back("  the upper boom.");
    if (o.stub > 0)
        out.push_back(fmt("- Stub: the booms go on %s behind the longest element and are",
                          L(o.stub).c_str()));
    if (o.stub > 0) out.push_back("  shorted together there.");
    if (o.termination > 0)
        out.push_back(fmt("- Termination: a %.0f ohm resistor across the booms at the longest",
                          o.termination));
    if (o.termination > 0) out.push_back("  element.");
    out.push_back(fmt("- The booms go on %s beyond the front element and beyond",
                      L(plan.overhang).c_str()));
    out.push_back(fmt("  the rear %s.", o.stub > 0 ? "short" : "element"));
    return out;
}

std::vector<std::string> mechanics_lines(const Plan& plan, const Mechanics& m, const Unit& unit) {
    const PlanOptions& o = plan.options;
    std::vector<std::string> out;
    out.push_back("Mechanics (estimates; the method of each below)");
    out.push_back(fmt("Weight: %.3f kg", m.mass));
    out.push_back("Balance point: " + csv_length(m.balance, unit) + " " + unit.name +
                  " from the front hole");
    out.push_back(fmt("Wind area: %.4f m\u00b2", m.area));
    out.push_back(fmt("Wind load at %g m/s: %.1f N, moment %.1f N\u00b7m at the clamp", m.wind,
                      m.force, m.moment));
    out.push_back("- Weight: each piece's tube section times its cut length and its");
    out.push_back("  material's density (aluminium, 2.70 g/cm\u00b3, unless the catalogue names");
    out.push_back(fmt("  another); each boom %.3f kg (%s wall, aluminium). Clamps, spacers",
                      m.boom_mass, diameter(boom_wall(o), unit).c_str()));
    out.push_back("  and the coax are not weighed.");
    out.push_back("- Balance point: the centre of that mass along the boom, measured like the");
    out.push_back("  holes: clamp the booms to the mast there.");
    out.push_back("- Wind: F = q Cd A, the rule of TIA-222 for antennas on a structure, with");
    out.push_back(fmt("  q = \u00bd\u03c1V\u00b2 = %.0f Pa (\u03c1 = 1.225 kg/m\u00b3; the standard's "
                      "height,", m.pressure));
    out.push_back(fmt("  gust and direction factors taken as 1); Cd %.1f for round tubes",
                      kCdRound));
    out.push_back(fmt("  (cylinders) and %.1f for square booms (flat sides), over the elements",
                      kCdFlat));
    out.push_back("  broadside and both booms side-on at once, a bound for any direction.");
    out.push_back("  A: each element section's diameter times its length outside the one");
    out.push_back("  before it (from the boom's centre line), and each boom's size times its");
    out.push_back("  length.");
    out.push_back("  The moment is the booms' bending moment at the clamp on its more loaded");
    out.push_back("  side.");
    out.push_back(fmt("- Boom sag: %s at the %s end under the antenna's own weight,",
                      format_length(m.sag, unit).c_str(), m.sag_rear ? "rear" : "front"));
    out.push_back("  each boom a cantilever from the clamp carrying itself and its halves");
    out.push_back(fmt("  (aluminium, E = %.0f GPa).", kAluminiumModulus / 1e9));
    if (m.sag > kSagLimit * plan.boom_length) {
        out.push_back(fmt("  That is more than 1/%.0f of the boom's length: add a boom truss, a",
                          1 / kSagLimit));
        out.push_back("  line from above the mast clamp to each end of the booms.");
    }
    return out;
}

std::string cut_csv(const Plan& plan, const Unit& unit) {
    const std::string du = unit.imperial ? "in" : "mm";
    std::string t = "item,element,section,sections,outer_diameter_" + du + ",wall_" + du +
                    ",cut_length_" + unit.name + ",count,mass_kg\n";
    int item = 1;
    const PlanOptions& o = plan.options;
    // One piece's mass, to the gram's thousandth: a sum of rows gives the
    // sheet's weight.
    t += fmt("%d,boom,,,%s,%s,%s,2,%.6f\n", item++, diameter_csv(o.boom, unit).c_str(),
             diameter_csv(boom_wall(o), unit).c_str(), csv_length(plan.boom_length, unit).c_str(),
             kAluminiumDensity * boom_area(o) * plan.boom_length);
    for (const CutRow& r : cut_rows(plan))
        t += fmt("%d,%d,%d,%d,%s,%s,%s,%d,%.6f\n", item++, r.element, r.section, r.sections,
                 diameter_csv(r.tube->od, unit).c_str(), diameter_csv(r.tube->wall, unit).c_str(),
                 csv_length(r.cut, unit).c_str(), r.count, tube_mass(*r.tube, r.cut));
    return t;
}

std::string drill_csv(const Plan& plan, const Unit& unit) {
    const std::string du = unit.imperial ? "in" : "mm";
    std::string t = "element,position_" + unit.name + ",from_boom_end_" + unit.name +
                    ",hole_diameter_" + du + ",upper_half,lower_half,drill\n";
    for (size_t i = plan.holes.size(); i-- > 0;) {
        const Hole& h = plan.holes[i];
        // The drill's own size: four decimals of an inch hold the number
        // and letter sizes.
        const std::string hole = unit.imperial ? fmt("%.4f", h.drill.diameter / 0.0254)
                                               : fmt("%.1f", h.drill.diameter * 1000);
        t += fmt("%d,%s,%s,%s,%s,%s,%s\n", h.element, csv_length(h.position, unit).c_str(),
                 csv_length(plan.overhang + h.position, unit).c_str(), hole.c_str(),
                 side(plan.halves[2 * i].left), side(plan.halves[2 * i + 1].left),
                 h.drill.name.c_str());
    }
    return t;
}

std::vector<std::string> feed_lines(const Feed& f, const Unit& unit) {
    std::vector<std::string> out;
    out.push_back("Feed");
    out.push_back("Balun: " + balun_text(f.ratio));
    if (f.points == 0) {
        out.push_back("- No estimate of the input resistance: fed through a 1:1 balun.");
    } else if (f.from_model) {
        out.push_back(fmt("- Mean input resistance over the band: %.1f ohms (the model as built,",
                          f.mean_r));
        out.push_back(fmt("  %d frequencies).", f.points));
    } else {
        out.push_back(fmt("- Mean input resistance: %.1f ohms, the design's own estimate over its",
                          f.mean_r));
        out.push_back(fmt("  %d elements (--check solves the model over the band).", f.points));
    }
    if (f.points > 0 && f.ratio != 1) {
        out.push_back(fmt("- Through a %s balun (an ideal transformer: the antenna against %.0f",
                          balun_text(f.ratio).c_str(), f.zref * f.ratio));
        out.push_back(fmt("  ohms) the worst VSWR over the band is %.2f on %.0f ohm coax; fed",
                          f.vswr, f.zref));
        out.push_back(fmt("  directly, %.2f. Of 1:1, 1.5:1, 2:1 and 4:1 that ratio's is lowest.",
                          f.direct));
    } else if (f.points > 0) {
        out.push_back(fmt("- Fed directly (1:1) the worst VSWR over the band is %.2f on %.0f ohm",
                          f.vswr, f.zref));
        out.push_back("  coax; no balun of 1.5:1, 2:1 or 4:1 (an ideal transformer) lowers it.");
    }
    if (f.section_z0 > 0) {
        out.push_back(fmt("- Narrow band: a quarter-wave section of %.0f ohm line, %s long at",
                          f.section_z0, format_length(f.section_length, unit).c_str()));
        out.push_back(fmt("  the band's centre (velocity factor %.2f, solid polyethylene coax),",
                          kCoaxVelocity));
        out.push_back("  matches the mean resistance to the coax as well as a balun.");
    }
    out.push_back("- The coax runs inside the lower boom to the front; fit a choke (ferrite");
    out.push_back("  sleeves or turns of the coax) or a current balun at the feed point, so");
    out.push_back("  that no current runs on the coax's shield.");
    return out;
}

}  // namespace velkor::cutlist
