// The NEC-2 deck of a design.
//
// Facts of the engine this layout keeps to: every card under 80 columns;
// an integer field never holds a '.' (nec2c stops on "GW 1 7.0"); a TL
// card's polarity follows the wire direction, so every element runs from -x
// to +x and a negative impedance crosses the line; geometry ends at GE, and
// the cards after it act in order; a sweep FR card is followed by one RP
// card, which runs at every frequency of the sweep.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "design/design.h"
#include "nec/nec.h"
#include "programs/programs.h"

namespace velkor::nec {

namespace {

// Six significant digits hold the three decimals the report prints up to
// 999.999 units, and drop the single-precision noise of the differences
// (0.2470001 for 1.302 - 1.055).
std::string num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.6g", v);
    return b;
}

std::string num9(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.9g", v);
    return b;
}

const char* const RP_CARD = "RP 0 72 2 1000 0 0 5 90";

}  // namespace

void make_deck(const Options& opt, const Setup& setup, Deck& deck) {
    deck = Deck();
    const Design& design = setup.design;
    const double u = double(design.ufact);
    const int n = int(design.el.size());
    const double ftop = *std::max_element(setup.freq.begin(), setup.freq.end());
    const double fbot = *std::min_element(setup.freq.begin(), setup.freq.end());
    const double lam_top = double(CLIGHT) / ftop;
    const double lam_bot = double(CLIGHT) / fbot;
    const std::string unit = trim_blanks(design.uname);

    std::vector<std::string>& c = deck.cards;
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
    cm("element radius " + num(setup.r) + " " + unit + (opt.taper ? " (element 1, tapered)" : "") +
       ", feeder Z0 " + num(setup.z0) + " ohm (crossed)");
    if (opt.has_stub)
        cm("shorted stub " + num(opt.stub_len) + " " + unit + ", Z0 " +
           num(opt.stub_z0 > 0 ? opt.stub_z0 : setup.z0) + " ohm, VF " + num(opt.stub_vf));
    if (opt.has_cond) cm("conductivity " + num(opt.cond) + " S/m");
    c.push_back("CE");

    const double z1 = double(design.el[0].dist);
    const double l1 = double(design.el[0].len);
    for (int i = 0; i < n; ++i) {
        const Element& e = design.el[size_t(i)];
        const double l = double(e.len) * u;
        const double z = (z1 - double(e.dist)) * u;
        const double r = (opt.taper ? double(setup.r) * double(e.len) / l1 : double(setup.r)) * u;
        int segs = int(std::ceil(std::max(5.0, l * double(opt.seg_per_wl) / lam_top)));
        if (segs % 2 == 0) ++segs;
        const double seg = l / double(segs);
        const std::string tag = "element " + std::to_string(i + 1);
        if (seg < 2.0 * r)
            throw UsageError(tag + ": its segments (" + num(seg) +
                             " m) are shorter than 2 radii; choose a smaller radius or "
                             "--seg-per-wl");
        if (seg < 8.0 * r)
            deck.warnings.push_back(tag + ": its segments (" + num(seg) +
                                    " m) are shorter than 8 radii; the thin-wire model is poor");
        deck.nseg.push_back(segs);
        deck.radius.push_back(float(r));
        deck.segments += segs;
        c.push_back("GW " + std::to_string(i + 1) + " " + std::to_string(segs) + " " + num(-l / 2) +
                    " 0 " + num(z) + " " + num(l / 2) + " 0 " + num(z) + " " + num(r));
    }
    const int dummy = n + 1;
    if (opt.has_stub) {
        // The stub's far end: one short thin segment at least 100 wavelengths
        // away, where its coupling to the array is nil; the shunt on the
        // line's end two shorts it.
        const double l = lam_top / 20.0;
        const double y = std::ceil(100.0 * lam_bot);
        c.push_back("GW " + std::to_string(dummy) + " 1 " + num(-l / 2) + " " + num(y) + " 0 " +
                    num(l / 2) + " " + num(y) + " 0 " + num(l / 100.0));
        deck.segments += 1;
    }
    c.push_back("GE 0");
    if (opt.has_cond) c.push_back("LD 5 0 0 0 " + num(opt.cond));
    // No current tables: they are half of the output and nothing reads them.
    c.push_back("PT -1");
    auto centre = [&deck](int i) { return std::to_string((deck.nseg[size_t(i)] + 1) / 2); };
    for (int i = 0; i + 1 < n; ++i)
        c.push_back("TL " + std::to_string(i + 1) + " " + centre(i) + " " + std::to_string(i + 2) +
                    " " + centre(i + 1) + " " + num(-double(setup.z0)) + " 0 0 0 0 0");
    if (opt.has_stub) {
        const double zs = double(opt.stub_z0 > 0 ? opt.stub_z0 : setup.z0);
        const double len = double(opt.stub_len) * u / double(opt.stub_vf);
        c.push_back("TL 1 " + centre(0) + " " + std::to_string(dummy) + " 1 " + num(zs) + " " +
                    num(len) + " 0 0 1E10 0");
    }
    // The source on the shortest element, in parallel with the feeder: the
    // input parameters are then the array's.
    c.push_back("EX 0 " + std::to_string(n) + " " + centre(n - 1) + " 0 1 0");
}

std::vector<std::string> freq_cards(const Setup& setup, int first, int n, bool single) {
    std::vector<std::string> c;
    if (setup.sweep && !single) {
        c.push_back("FR 0 " + std::to_string(n) + " 0 0 " + num9(setup.freq[size_t(first)]) + " " +
                    num9(setup.fstep));
        c.push_back(RP_CARD);
        return c;
    }
    for (int i = first; i < first + n; ++i) {
        c.push_back("FR 0 1 0 0 " + num9(setup.freq[size_t(i)]) + " 0");
        c.push_back(RP_CARD);
    }
    return c;
}

std::string deck_text(const std::vector<std::string>& cards, const std::vector<std::string>& freq) {
    std::string t;
    for (const std::string& s : cards) t += s + "\n";
    for (const std::string& s : freq) t += s + "\n";
    t += "EN\n";
    return t;
}

}  // namespace velkor::nec
