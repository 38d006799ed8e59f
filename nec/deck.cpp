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

namespace velkor {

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

void make_deck(const NecOptions& OPT, const NecSetup& SETUP, NecDeck& DECK) {
    DECK = NecDeck();
    const NecDesign& D = SETUP.D;
    const double U = double(D.UFACT);
    const int N = int(D.EL.size());
    const double ftop = *std::max_element(SETUP.freq.begin(), SETUP.freq.end());
    const double fbot = *std::min_element(SETUP.freq.begin(), SETUP.freq.end());
    const double lam_top = double(CLIGHT) / ftop;
    const double lam_bot = double(CLIGHT) / fbot;
    const std::string unit = trim_blanks(D.UNAME);

    std::vector<std::string>& c = DECK.cards;
    // A comment is one card: a control character of a file name must not
    // end it and start another.
    auto cm = [&c](std::string t) {
        for (char& ch : t)
            if (static_cast<unsigned char>(ch) < 32 || ch == 127) ch = '?';
        c.push_back(("CM " + t).substr(0, 79));
    };
    cm("velkor-nec: design " + std::to_string(D.K) + " of " + OPT.report);
    cm(std::to_string(N) + " elements, band " + num(D.FL) + " to " + num(D.FU) +
       " MHz, tau " + num(D.TAU) + ", sigma " + num(D.SIGMA) + ", unit " + unit);
    cm("element radius " + num(SETUP.R) + " " + unit + (OPT.taper ? " (element 1, tapered)" : "") +
       ", feeder Z0 " + num(SETUP.Z0) + " ohm (crossed)");
    if (OPT.has_stub)
        cm("shorted stub " + num(OPT.stub_len) + " " + unit + ", Z0 " +
           num(OPT.stub_z0 > 0 ? OPT.stub_z0 : SETUP.Z0) + " ohm, VF " + num(OPT.stub_vf));
    if (OPT.has_cond) cm("conductivity " + num(OPT.cond) + " S/m");
    c.push_back("CE");

    const double z1 = double(D.EL[0].DIST);
    const double L1 = double(D.EL[0].LEN);
    for (int i = 0; i < N; ++i) {
        const NecElement& e = D.EL[size_t(i)];
        const double L = double(e.LEN) * U;
        const double z = (z1 - double(e.DIST)) * U;
        const double r = (OPT.taper ? double(SETUP.R) * double(e.LEN) / L1 : double(SETUP.R)) * U;
        int n = int(std::ceil(std::max(5.0, L * double(OPT.seg_per_wl) / lam_top)));
        if (n % 2 == 0) ++n;
        const double seg = L / double(n);
        const std::string tag = "element " + std::to_string(i + 1);
        if (seg < 2.0 * r)
            throw UsageError(tag + ": its segments (" + num(seg) +
                             " m) are shorter than 2 radii; choose a smaller radius or "
                             "--seg-per-wl");
        if (seg < 8.0 * r)
            DECK.warnings.push_back(tag + ": its segments (" + num(seg) +
                                    " m) are shorter than 8 radii; the thin-wire model is poor");
        DECK.nseg.push_back(n);
        DECK.radius.push_back(float(r));
        DECK.segments += n;
        c.push_back("GW " + std::to_string(i + 1) + " " + std::to_string(n) + " " + num(-L / 2) +
                    " 0 " + num(z) + " " + num(L / 2) + " 0 " + num(z) + " " + num(r));
    }
    const int dummy = N + 1;
    if (OPT.has_stub) {
        // The stub's far end: one short thin segment at least 100 wavelengths
        // away, where its coupling to the array is nil; the shunt on the
        // line's end two shorts it.
        const double l = lam_top / 20.0;
        const double y = std::ceil(100.0 * lam_bot);
        c.push_back("GW " + std::to_string(dummy) + " 1 " + num(-l / 2) + " " + num(y) + " 0 " +
                    num(l / 2) + " " + num(y) + " 0 " + num(l / 100.0));
        DECK.segments += 1;
    }
    c.push_back("GE 0");
    if (OPT.has_cond) c.push_back("LD 5 0 0 0 " + num(OPT.cond));
    // No current tables: they are half of the output and nothing reads them.
    c.push_back("PT -1");
    auto centre = [&DECK](int i) { return std::to_string((DECK.nseg[size_t(i)] + 1) / 2); };
    for (int i = 0; i + 1 < N; ++i)
        c.push_back("TL " + std::to_string(i + 1) + " " + centre(i) + " " + std::to_string(i + 2) +
                    " " + centre(i + 1) + " " + num(-double(SETUP.Z0)) + " 0 0 0 0 0");
    if (OPT.has_stub) {
        const double zs = double(OPT.stub_z0 > 0 ? OPT.stub_z0 : SETUP.Z0);
        const double len = double(OPT.stub_len) * U / double(OPT.stub_vf);
        c.push_back("TL 1 " + centre(0) + " " + std::to_string(dummy) + " 1 " + num(zs) + " " +
                    num(len) + " 0 0 1E10 0");
    }
    // The source on the shortest element, in parallel with the feeder: the
    // input parameters are then the array's.
    c.push_back("EX 0 " + std::to_string(N) + " " + centre(N - 1) + " 0 1 0");
}

std::vector<std::string> freq_cards(const NecSetup& SETUP, int FIRST, int N, bool SINGLE) {
    std::vector<std::string> c;
    if (SETUP.sweep && !SINGLE) {
        c.push_back("FR 0 " + std::to_string(N) + " 0 0 " + num9(SETUP.freq[size_t(FIRST)]) + " " +
                    num9(SETUP.fstep));
        c.push_back(RP_CARD);
        return c;
    }
    for (int i = FIRST; i < FIRST + N; ++i) {
        c.push_back("FR 0 1 0 0 " + num9(SETUP.freq[size_t(i)]) + " 0");
        c.push_back(RP_CARD);
    }
    return c;
}

std::string deck_text(const std::vector<std::string>& CARDS, const std::vector<std::string>& FREQ) {
    std::string t;
    for (const std::string& s : CARDS) t += s + "\n";
    for (const std::string& s : FREQ) t += s + "\n";
    t += "EN\n";
    return t;
}

}  // namespace velkor
