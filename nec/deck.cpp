// The NEC-2 model of a design.
//
// Facts of the engine this layout keeps to: every card under 80 columns;
// an integer field never holds a '.' (nec2c stops on "GW 1 7.0"); a TL
// card's polarity follows the wire direction, so every element runs from -x
// to +x and a negative impedance crosses the line; geometry ends at GE, and
// the cards after it act in order; a sweep FR card runs only the first RP
// card after it at every frequency, so each frequency has an FR card of its
// own, followed by all its pattern cards.
//
// Free space: elements along x, the boom along z (forward, toward the
// shortest element, is +z: theta 0), the halves of a built element offset
// along y.  Over ground the same structure is turned so that the boom runs
// along +x at the height given, the elements along y, level: (x, y, z)
// becomes (z, x, y + H), and forward is theta 90, phi 0.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "design/design.h"
#include "nec/nec.h"

namespace velkor::nec {

namespace {

// Six significant digits hold the three decimals the report prints up to
// 999.999 units, and drop the single-precision noise of the differences
// (0.2470001 for 1.302 - 1.055).
std::string num(double v) {
    if (v == 0) v = 0;  // no "-0"
    char b[32];
    std::snprintf(b, sizeof b, "%.6g", v);
    return b;
}

std::string num3(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.3g", v);
    return b;
}

std::string num9(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.9g", v);
    return b;
}

// The pattern cards of the grids nec.h names: the two cuts at phi 0 and
// 90, the elevation cut at phi 0 and 180 (XNDA 1000: vertical and
// horizontal, power gain).
std::string cut_card() {
    return "RP 0 " + std::to_string(kCutLevels) + " 2 1000 0 0 " + num(kCutStep) + " 90";
}
std::string elev_card() {
    return "RP 0 " + std::to_string(kElevLevels) + " 2 1000 0 0 " + num(kElevStep) + " 180";
}
// The sphere by 10 degrees, only its average power gain printed (XNDA
// 1002): within 0.01 dB of a 1 degree grid on the worked example.  A model
// whose wires all lie in one plane and whose halves mirror each other
// radiates the same into each quarter of phi: a quarter (phi 0 to 90) then
// gives the same average at a quarter of the cost, about a tenth of the
// bare sweep's time; a built element's offset halves need the whole.
const char* const kAverageCard = "RP 0 19 37 1002 0 0 10 10";
const char* const kAverageQuarterCard = "RP 0 19 10 1002 0 0 10 10";

// One straight wire of the model, metres, free-space axes.
struct Wire {
    double x1, y1, z1, x2, y2, z2, r;
    int segs;
};

// What every step of a model takes from its design and options.
struct Frame {
    const Options& opt;
    const Setup& setup;
    double u;          // metres per unit of the design
    std::string unit;  // the unit's name, blanks cut
    double lam;        // metres: the wavelength at the design's upper band edge
    int seg_per_wl;    // the rule of the segment counts at that wavelength
    // The least segments of an element and of a section of a built one:
    // 5 and 1, scaled with a finer model's segments a wavelength.
    int least_element, least_section;
};

// The wires of a model as they are laid out, and what the segment checks
// found on the way.
struct Layout {
    std::vector<Wire> wires;
    std::vector<int> feed_tag, feed_seg;  // each element's feed: its wire (from 1), its segment
    double worst = 1e300;                 // the smallest segment length to radius
    double worst_seg = 0, worst_r = 0;    // metres: that segment's length and radius
    int thin = 0;                         // wires with segments under 8 radii
    double longest = 0;                   // metres: the longest segment
    long total = 0;                       // segments so far, over every wire
};

// The comment cards, CE last: the design, its radius and feeder, and every
// option that changes the model.
void comment_cards(const Frame& f, Model& m) {
    const Options& opt = f.opt;
    const Setup& setup = f.setup;
    const Design& design = setup.design;
    const std::string& unit = f.unit;
    const int n = int(design.el.size());
    std::vector<std::string>& c = m.cards;
    // A comment is one card: a control character of a file name must not
    // end it and start another.
    auto cm = [&c](std::string t) {
        for (char& ch : t)
            if (static_cast<unsigned char>(ch) < 32 || ch == 127) ch = '?';
        c.push_back(("CM " + t).substr(0, 79));
    };
    cm("velkor-nec: design " + std::to_string(design.k) + " of " + opt.report);
    cm(std::to_string(n) + " elements, band " + num(design.fl) + " to " + num(design.fu) +
       " MHz, tau " + num(design.tau) + ", sigma " + num(design.sigma) + ", unit " + unit);
    cm("element radius " + setup.r_text + " " + unit + (opt.taper ? " (element 1, tapered)" : "") +
       ", feeder Z0 " + num(setup.z0) + " ohm (crossed)");
    if (opt.has_stub)
        cm(std::string(opt.has_termination ? "stub " : "shorted stub ") + num(opt.stub_len) + " " +
           unit + ", Z0 " + num(opt.stub_z0 > 0 ? opt.stub_z0 : setup.z0) + " ohm, VF " +
           num(opt.stub_vf));
    if (opt.has_termination)
        cm("feeder ended in " + num(opt.termination) + " ohm" +
           (opt.has_stub ? " at the stub's far end" : " at element 1"));
    if (opt.has_cond) cm("conductivity " + num(opt.cond) + " S/m");
    if (m.ground == Ground::Perfect)
        cm("boom " + num(opt.height) + " " + unit + " over perfect ground");
    else if (m.ground == Ground::Real)
        cm("boom " + num(opt.height) + " " + unit + " over ground of permittivity " +
           num(opt.ground_eps) + ", conductivity " + num(opt.ground_sigma) + " S/m");
    c.push_back("CE");
}

// The segments of a wire LEN metres long, LEAST at the least, by the rule
// at the design's upper band edge only: the model is the design's, whatever
// frequencies are asked of it.  TAG names the element in the message.
int segment_count(const Frame& f, double len, int least, const std::string& tag) {
    const double want = std::ceil(std::max(double(least), len * double(f.seg_per_wl) / f.lam));
    if (!(want <= double(kMaxSegments)))
        throw UsageError(tag + " would need " + (std::isfinite(want) ? num(want) : "endless") +
                         " segments, more than the " + std::to_string(kMaxSegments) +
                         " a model can hold; check the design's lengths and --seg-per-wl");
    return int(want);
}

// An element of one tube centred on the boom, L metres long at Z, radius R:
// one wire of an odd count of segments, fed in its middle one.
void straight_element(const Frame& f, double l, double z, double r, const std::string& tag,
                      Layout& lay) {
    int segs = segment_count(f, l, f.least_element, tag);
    if (segs % 2 == 0) ++segs;
    lay.wires.push_back({-l / 2, 0, z, l / 2, 0, z, r, segs});
    lay.feed_tag.push_back(int(lay.wires.size()));
    lay.feed_seg.push_back((segs + 1) / 2);
}

// An element as built, at Z metres: its halves of tube sections (one
// section of the element's radius when it has none), offset on two booms,
// joined by a feed segment between them.
void built_element(const Frame& f, const Element& e, double z, const std::string& tag,
                   Layout& lay) {
    const double u = f.u;
    std::vector<Wire>& wires = lay.wires;
    std::vector<Section> secs = e.sections;
    if (secs.empty()) secs.push_back({float(double(e.len) / 2.0), f.setup.r});
    const double off = double(e.offset) * u;
    const double inner = double(secs.front().len) * u;
    const double inner_r = double(secs.front().radius) * u;
    // The feed segment between the halves, in line: one segment's
    // length of the inner tube taken from both halves.  Halves on
    // two booms come back to it over one more segment each, a
    // shallow bend across half the gap: a feed wire straight across
    // the gap would be a segment hardly longer than the tubes are
    // thick, where the thin-wire model is out of its depth (the
    // average gain test then swings by tenths of a dB with the
    // segment length), while a bend of a few degrees is within it.
    const double seg = f.lam / double(f.seg_per_wl);
    const double g = std::min(inner, seg) / 2.0;
    // The bend takes the rest of the inner tube when less than two
    // segments' length would be left: no sliver of a segment.
    const double bend = off == 0 ? 0.0 : inner - g < 2.0 * seg ? inner - g : seg;
    const double start = g + bend;
    const double ya = off / 2.0, yb = -off / 2.0;
    // The ends of each section's wire, from the centre: the sections'
    // lengths add up from the centre, the inner one begins where
    // the bend ends.
    std::vector<double> at(1, 0.0);
    for (const Section& s : secs) at.push_back(at.back() + double(s.len) * u);
    for (double& a : at) a = std::max(a, start);
    if (!(at.back() > start) || !std::isfinite(at.back()))
        throw UsageError(tag + ": its sections do not make a half-element");
    for (size_t j = secs.size(); j-- > 0;) {
        const double a = at[j + 1], b = at[j];
        if (!(a > b)) continue;
        wires.push_back({-a, ya, z, -b, ya, z, double(secs[j].radius) * u,
                         segment_count(f, a - b, f.least_section, tag)});
    }
    // A segment a segment's length along the element, as the rest.
    const int bend_segs = std::max(1, int(std::lround(bend / seg)));
    if (bend > 0) wires.push_back({-start, ya, z, -g, 0, z, inner_r, bend_segs});
    wires.push_back({-g, 0, z, g, 0, z, inner_r, 1});
    lay.feed_tag.push_back(int(wires.size()));
    lay.feed_seg.push_back(1);
    if (bend > 0) wires.push_back({g, 0, z, start, yb, z, inner_r, bend_segs});
    for (size_t j = 0; j < secs.size(); ++j) {
        const double a = at[j], b = at[j + 1];
        if (!(b > a)) continue;
        wires.push_back({a, yb, z, b, yb, z, double(secs[j].radius) * u,
                         segment_count(f, b - a, f.least_section, tag)});
    }
}

// The checks of the wires from FIRST on, those of the element TAG: no
// segment shorter than 2 radii, those under 8 counted for the extended
// kernel.  Returns their segments.
int checked_segments(const Frame& f, size_t first, const std::string& tag, Layout& lay) {
    int segs = 0;
    for (size_t w = first; w < lay.wires.size(); ++w) {
        const Wire& x = lay.wires[w];
        const double len = std::hypot(x.x2 - x.x1, x.y2 - x.y1);
        const double seg = len / double(x.segs);
        if (!(x.r > 0) || !std::isfinite(x.r))
            throw UsageError(tag + ": a radius that is not above 0");
        if (seg < 2.0 * x.r)
            throw UsageError(tag + ": its segments (" + num(seg / f.u) + " " + f.unit +
                             ") are shorter than 2 radii (" + num(2.0 * x.r / f.u) +
                             "); choose a smaller radius (--radius) or fewer segments "
                             "(--seg-per-wl)");
        if (seg < 8.0 * x.r) {
            ++lay.thin;
            if (seg / x.r < lay.worst) {
                lay.worst = seg / x.r;
                lay.worst_seg = seg;
                lay.worst_r = x.r;
            }
        }
        segs += x.segs;
        lay.longest = std::max(lay.longest, seg);
    }
    return segs;
}

// The wires of element I (from 0): its place on the boom from element 1,
// its radius (tapered with its length), straight or as built; then its
// segments checked and counted.
void element_wires(const Frame& f, int i, Model& m, Layout& lay) {
    const Design& design = f.setup.design;
    const double u = f.u;
    const double z1 = double(design.el[0].dist);
    const double l1 = double(design.el[0].len);
    const Element& e = design.el[size_t(i)];
    const std::string tag = "element " + std::to_string(i + 1);
    const double l = double(e.len) * u;
    const double z = (z1 - double(e.dist)) * u;
    const double r = (f.opt.taper ? double(f.setup.r) * double(e.len) / l1 : double(f.setup.r)) * u;
    if (!std::isfinite(l) || !std::isfinite(z) || !(l > 0))
        throw UsageError(tag + ": its length or place is not a number the model can hold");
    const size_t first = lay.wires.size();
    if (e.offset != 0) m.mirrored = false;
    if (e.sections.empty() && e.offset == 0)
        straight_element(f, l, z, r, tag, lay);
    else
        built_element(f, e, z, tag, lay);
    const int segs = checked_segments(f, first, tag, lay);
    m.nseg.push_back(segs);
    lay.total += segs;
    if (lay.total > kMaxSegments)
        throw UsageError("the model would need more than " + std::to_string(kMaxSegments) +
                         " segments; check the design's lengths and --seg-per-wl");
}

// The stub's far end: one short thin segment at least 100 wavelengths
// away, where its coupling to the array is nil; the shunt on the line's
// end two shorts it (or terminates it).
void stub_wire(const Frame& f, Model& m, Layout& lay) {
    const double lam_bot = double(CLIGHT) / double(f.setup.design.fl);
    const double l = f.lam / 20.0;
    const double y = std::ceil(100.0 * lam_bot);
    lay.wires.push_back({-l / 2, y, 0, l / 2, y, 0, l / 100.0, 1});
    lay.total += 1;
    // A resistor across its port drives it a little: off the plane.
    if (f.opt.has_termination) m.mirrored = false;
}

// A GW card a wire, numbered from 1; over ground in the turned axes.
void wire_cards(const Frame& f, const std::vector<Wire>& wires, Model& m) {
    const double height = m.ground == Ground::None ? 0.0 : double(f.opt.height) * f.u;
    for (size_t w = 0; w < wires.size(); ++w) {
        const Wire& x = wires[w];
        auto pt = [&](double px, double py, double pz) {
            if (m.ground == Ground::None) return num(px) + " " + num(py) + " " + num(pz);
            return num(pz) + " " + num(px) + " " + num(py + height);
        };
        m.cards.push_back("GW " + std::to_string(w + 1) + " " + std::to_string(x.segs) + " " +
                          pt(x.x1, x.y1, x.z1) + " " + pt(x.x2, x.y2, x.z2) + " " + num(x.r));
    }
}

// The end of the geometry, and the ground under it.
void ground_cards(const Frame& f, Model& m) {
    std::vector<std::string>& c = m.cards;
    if (m.ground == Ground::None) {
        c.push_back("GE 0");
    } else {
        c.push_back("GE -1");
        // Sommerfeld-Norton for real ground: right at every height, where the
        // reflection-coefficient approximation errs for a boom under about
        // 0.2 wavelength, as low HF beams are; it costs about twice the
        // free-space solve.
        c.push_back(m.ground == Ground::Perfect
                        ? std::string("GN 1")
                        : "GN 2 0 0 0 " + num(f.opt.ground_eps) + " " + num(f.opt.ground_sigma));
    }
}

// EK for a model with segments under 8 radii (or as RULE says: a finer
// model keeps its coarser one's kernel), and the warning of the thin ones.
void kernel_card(const Frame& f, const Layout& lay, const ModelRule& rule, Model& m) {
    const int thin = lay.thin;
    if (!(rule.kernel == 1 || (rule.kernel < 0 && thin > 0))) return;
    m.extended_kernel = true;
    m.cards.push_back("EK 0");
    if (thin == 0) return;
    char b[256];
    std::snprintf(b, sizeof b,
                  "%d wire%s of the model %s segments shorter than 8 radii (down to %s %s "
                  "against a radius of %s %s): the extended thin-wire kernel is used; "
                  "a thinner radius (--radius) or fewer segments (--seg-per-wl) avoid it",
                  thin, thin == 1 ? "" : "s", thin == 1 ? "has" : "have",
                  num3(lay.worst_seg / f.u).c_str(), f.unit.c_str(), num3(lay.worst_r / f.u).c_str(),
                  f.unit.c_str());
    m.warnings.push_back(b);
}

// The wires' conductivity, and no current tables: they are half of the
// output and nothing reads them.
void loading_cards(const Frame& f, Model& m) {
    if (f.opt.has_cond) m.cards.push_back("LD 5 0 0 0 " + num(f.opt.cond));
    m.cards.push_back("PT -1");
}

// The network: the crossed feeder between the feeds of neighbouring
// elements, the stub from element 1 to the wire DUMMY (in: its number), and
// the source.
void network_cards(const Frame& f, const Layout& lay, int dummy, Model& m) {
    const Options& opt = f.opt;
    const Setup& setup = f.setup;
    const int n = int(setup.design.el.size());
    std::vector<std::string>& c = m.cards;
    auto at = [&](int i) {
        return std::to_string(lay.feed_tag[size_t(i)]) + " " +
               std::to_string(lay.feed_seg[size_t(i)]);
    };
    // The termination across element 1: a shunt admittance at end 1 of the
    // first line, unless a stub carries it at its far end.
    const std::string term = opt.has_termination ? num(1.0 / double(opt.termination)) : "0";
    for (int i = 0; i + 1 < n; ++i)
        c.push_back("TL " + at(i) + " " + at(i + 1) + " " + num(-double(setup.z0)) + " 0 " +
                    (i == 0 && !opt.has_stub ? term : "0") + " 0 0 0");
    if (opt.has_stub) {
        const double zs = double(opt.stub_z0 > 0 ? opt.stub_z0 : setup.z0);
        const double len = double(opt.stub_len) * f.u / double(opt.stub_vf);
        c.push_back("TL " + at(0) + " " + std::to_string(dummy) + " 1 " + num(zs) + " " +
                    num(len) + " 0 0 " + (opt.has_termination ? term : "1E10") + " 0");
    }
    // The source on the shortest element, in parallel with the feeder: the
    // input parameters are then the array's.
    c.push_back("EX 0 " + at(n - 1) + " 0 1 0");
}

}  // namespace

Model make_model(const Options& opt, const Setup& setup, int seg_per_wl) {
    ModelRule rule;
    rule.seg_per_wl = seg_per_wl;
    return make_model(opt, setup, rule);
}

Model make_model(const Options& opt, const Setup& setup, const ModelRule& rule) {
    Model m;
    m.seg_per_wl = rule.seg_per_wl > 0 ? rule.seg_per_wl : opt.seg_per_wl;
    m.f_model = double(setup.design.fu);
    m.ground = opt.ground;
    m.mirrored = true;
    const Frame f{opt,
                  setup,
                  double(setup.design.ufact),
                  trim_blanks(setup.design.uname),
                  double(CLIGHT) / m.f_model,
                  m.seg_per_wl,
                  int(std::ceil(5.0 * rule.floor_scale - 1e-9)),
                  int(std::ceil(1.0 * rule.floor_scale - 1e-9))};

    comment_cards(f, m);
    Layout lay;
    for (int i = 0; i < int(setup.design.el.size()); ++i) element_wires(f, i, m, lay);
    const int dummy = int(lay.wires.size()) + 1;
    if (opt.has_stub) stub_wire(f, m, lay);
    m.segments = int(lay.total);
    wire_cards(f, lay.wires, m);
    ground_cards(f, m);
    m.longest_segment = lay.longest;
    kernel_card(f, lay, rule, m);
    loading_cards(f, m);
    network_cards(f, lay, dummy, m);
    return m;
}

bool average_gain_card(const std::string& card) {
    return card == kAverageCard || card == kAverageQuarterCard;
}

PatternGrid pattern_grid(const Model& model) {
    PatternGrid g;
    if (model.ground != Ground::None) {
        g.theta0 = 0;
        g.dtheta = kElevStep;
        g.ntheta = kElevLevels;
        g.phi0 = 0;
        g.dphi = 180;
        g.nphi = 2;
    }
    return g;
}

std::vector<std::string> freq_cards(const Model& model, const std::vector<double>& freq) {
    std::vector<std::string> c;
    for (double f : freq) {
        c.push_back("FR 0 1 0 0 " + num9(f) + " 0");
        if (model.ground == Ground::None) {
            c.push_back(cut_card());
            c.push_back(model.mirrored ? kAverageQuarterCard : kAverageCard);
        } else {
            c.push_back(elev_card());
        }
    }
    return c;
}

std::string azimuth_card(double elevation) {
    return "RP 0 1 " + std::to_string(kCutLevels) + " 1000 " + num(90.0 - elevation) + " 0 0 " +
           num(kCutStep);
}

std::string deck_text(const std::vector<std::string>& cards, const std::vector<std::string>& freq) {
    std::string t;
    for (const std::string& s : cards) t += s + "\n";
    for (const std::string& s : freq) t += s + "\n";
    t += "EN\n";
    return t;
}

}  // namespace velkor::nec
