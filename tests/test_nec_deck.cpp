// The NEC-2 deck of the worked example under a table of option sets, read
// back card by card and checked against every rule of its layout; the
// command line's refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "nec/nec.h"
#include "tests/test_nec_util.h"

using namespace velkor;
using namespace velkor::nec;
using namespace nec_test;

namespace {

// Filled on the first call and shared by the tests of this program run, so the report is made
// once, in a folder of its own. The reference is const: a test that needs another element changes
// the design inside its own Setup.
const std::vector<Design>& worked() {
    static std::vector<Design> d;
    if (d.empty()) read_report(make_report(fresh_dir("-worked"), WORKED), d);
    return d;
}

// A card split at blanks, so "GE 0" has the name GE and one field "0". Field numbers used with n()
// count from 0 after the name.
struct Card {
    std::string name;
    std::vector<std::string> f;  // the fields after the name
    // A field past the end of the card throws out_of_range and so fails the test, while text that
    // is not a number reads as 0.
    double n(size_t i) const { return std::strtod(f.at(i).c_str(), nullptr); }
};

// Also holds each line to 79 characters. Blanks between fields are not compared here, so callers
// see the fields and not their columns.
std::vector<Card> cards_of(const std::string& text) {
    std::vector<Card> out;
    for (const std::string& l : lines_of(text)) {
        EXPECT_LT(l.size(), 80u) << l;
        std::istringstream in(l);
        Card c;
        in >> c.name;
        std::string w;
        // The text of a CM card is free, so its words are not taken as fields: such a card has an
        // empty f, and n() on it throws.
        if (c.name != "CM")
            while (in >> w) c.f.push_back(w);
        out.push_back(c);
    }
    return out;
}

// The integer fields of a card: never a '.'.
void expect_integers(const Card& c, size_t n) {
    // Stops at the end of a short card without a complaint; a field that is absent shows up when
    // n() asks for it.
    for (size_t i = 0; i < n && i < c.f.size(); ++i)
        EXPECT_EQ(c.f[i].find_first_not_of("-0123456789"), std::string::npos)
            << c.name << " field " << i + 1 << ": " << c.f[i];
}

// The bound is relative above 1 and a fixed 1e-5 below it: 300 may be off by 0.003, 0.2555 by
// 0.00001.
void expect_near_rel(double got, double want, const std::string& what) {
    EXPECT_NEAR(got, want, 1e-5 * std::max(1.0, std::fabs(want))) << what;
}

// Nine significant digits without trailing zeros, so 150.0 gives "150" and 126.666... gives
// "126.666667". The longest result, with sign and exponent, fits well within 32 bytes.
std::string g9(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.9g", v);
    return b;
}

}  // namespace

// Takes each option set from the command line to the deck text, compares that with the pinned
// file, then walks the parsed cards with one index i. Each block checks the card at i and moves
// on, so the blocks must stand in the order of the deck, and a card out of place fails the block
// that meets it.
TEST(Deck, EveryRuleUnderEachOptionSet) {
    // Each option set's whole deck is pinned as well, under
    // tests/data/nec/decks/ (VELKOR_PIN_DECKS=1 writes them anew).
    const std::vector<std::pair<const char*, std::vector<std::string>>> sets = {
        {"default", {}},
        {"taper", {"--taper"}},
        {"radius-z0", {"--radius", "0.004", "--z0", "75"}},
        {"freq-seg", {"--freq", "90,210,13", "--seg-per-wl", "31"}},
        {"at", {"--at", "110,150.5,190"}},
        {"stub-conductivity", {"--stub", "0.3,75,0.66", "--conductivity", "5.8e7"}},
        {"stub", {"--stub", "0.25"}},
        {"boom", {"--boom", "0.02,square"}},
    };
    const Design& design = worked().at(0);
    for (const auto& set : sets) {
        const std::vector<std::string>& args = set.second;
        std::string name;
        for (const std::string& a : args) name += a + " ";
        SCOPED_TRACE("options: " + name);
        Options opt;
        parse_options(args, opt);
        nec::Setup s;
        make_setup(opt, worked(), s);
        const Model DK = make_model(opt, s);
        const std::string text = deck_text(DK.cards, freq_cards(DK, s.freq));
        const std::string pinned = nec_test::DATA + "decks/" + set.first + ".nec";
        // The variable counts as set whatever its value. The file is written before it is read
        // back, so in such a run the pinned comparison is of the deck with itself and the rules
        // below are what judges it.
        if (std::getenv("VELKOR_PIN_DECKS") != nullptr) spit(pinned, text);
        EXPECT_EQ(text, slurp(pinned)) << pinned;
        const std::vector<Card> c = cards_of(text);

        // The expected values are those typed in the option table above, not read from opt: a
        // changed number in a row has to be changed here and in the stub block too.
        const double r0 = opt.has_radius ? 0.004 : 0.005;
        const double z0 = opt.has_z0 ? 75 : 100;
        // One model per design: its band, whatever the frequencies asked.
        const double ftop = 200;
        // The lower band edge sets how far away the stub's wire must lie, the upper one how short
        // the segments are.
        const double fbot = 100;
        const size_t n = design.el.size();
        size_t i = 0;
        EXPECT_EQ(c[i].name, "CM");
        while (i < c.size() && c[i].name == "CM") ++i;
        ASSERT_EQ(c.at(i++).name, "CE");

        // Elements: one wire each, -x to +x, the boom on +z.
        std::vector<int> centre;
        for (size_t k = 0; k < n; ++k, ++i) {
            const Card& g = c.at(i);
            ASSERT_EQ(g.name, "GW");
            expect_integers(g, 2);
            EXPECT_EQ(g.n(0), double(k + 1));
            const double l = design.el[k].len;
            // Hides the outer n, the element count, until the end of this loop body; the loop's
            // own condition and the code after it still use the outer one.
            const int n = int(g.n(1));
            // At least 5 segments, else enough for the shortest wavelength. At 20 a wavelength and
            // 200 MHz (1.499 m), element 1 of 1.628 m needs 21.7 and gets 23, element 12 of 0.511
            // m needs 6.8 and gets 7.
            const double want = std::max(5.0, l * opt.seg_per_wl / (299.79254 / ftop));
            EXPECT_EQ(n % 2, 1);
            EXPECT_GE(n, want);
            EXPECT_LT(n - 2, want) << "not the smallest odd count";
            // An odd count has a true middle segment, where the feeder joins: 23 segments give
            // number 12, 7 give 4. The TL and EX checks below rely on these numbers.
            centre.push_back((n + 1) / 2);
            expect_near_rel(g.n(2), -l / 2, "x1");
            expect_near_rel(g.n(5), l / 2, "x2");
            EXPECT_EQ(g.n(3), 0.0);
            EXPECT_EQ(g.n(6), 0.0);
            // Element 1 lies at z = 0 and the others at their distance from it. Both floats are
            // widened first, so the subtraction adds no rounding of float size.
            const double z = double(design.el[0].dist) - double(design.el[k].dist);
            expect_near_rel(g.n(4), z, "z1");
            expect_near_rel(g.n(7), z, "z2");
            // With --taper the radius shrinks in proportion to the length: element 12 gets 0.005 *
            // 0.511 / 1.628, about 0.00157 m.
            const double r = opt.taper ? r0 * design.el[k].len / design.el[0].len : r0;
            expect_near_rel(g.n(8), r, "radius");
        }
        // The stub's far end needs a segment to connect to: a wire of one segment with the next
        // free tag, 13 here. It must lie at least 100 wavelengths off at the bottom of the band,
        // 299.8 m at 100 MHz, where it hardly couples with the antenna.
        if (opt.has_stub) {
            const Card& g = c.at(i++);
            ASSERT_EQ(g.name, "GW");
            EXPECT_EQ(g.n(0), double(n + 1));
            EXPECT_EQ(g.n(1), 1.0);
            EXPECT_GE(std::hypot(g.n(2), g.n(3), g.n(4)), 100 * 299.79254 / fbot);
        }
        EXPECT_EQ(c.at(i).name, "GE");
        EXPECT_EQ(c.at(i++).f, std::vector<std::string>{"0"});
        // LD type 5 is a wire conductivity; the value follows the four integer fields.
        if (opt.has_cond) {
            EXPECT_EQ(c.at(i).name, "LD");
            expect_integers(c[i], 4);
            EXPECT_EQ(c[i].n(0), 5.0);
            EXPECT_EQ(c[i].n(4), 5.8e7);
            ++i;
        }
        // PT -1 keeps the engine from printing the segment currents.
        EXPECT_EQ(c.at(i).name, "PT");
        EXPECT_EQ(c.at(i++).f, std::vector<std::string>{"-1"});
        // The feeder, crossed between neighbours, at the centre segments.
        for (size_t k = 0; k + 1 < n; ++k, ++i) {
            const Card& t = c.at(i);
            ASSERT_EQ(t.name, "TL");
            expect_integers(t, 4);
            EXPECT_EQ(t.n(0), double(k + 1));
            EXPECT_EQ(t.n(1), double(centre[k]));
            EXPECT_EQ(t.n(2), double(k + 2));
            EXPECT_EQ(t.n(3), double(centre[k + 1]));
            // In a TL card a negative impedance means a crossed line. The zeros after it are the
            // length, which makes the engine take the distance between the two segments, and the
            // shunt admittances at both ends.
            EXPECT_EQ(t.n(4), -z0);
            for (size_t m = 5; m < 10; ++m) EXPECT_EQ(t.n(m), 0.0);
        }
        if (opt.has_stub) {
            const Card& t = c.at(i++);
            ASSERT_EQ(t.name, "TL");
            // A stub given by its length alone takes the feeder's impedance and a velocity factor
            // of 1.
            const double zs = opt.stub_z0 > 0 ? 75 : z0;
            const double vf = opt.stub_z0 > 0 ? 0.66 : 1;
            const double len = opt.stub_z0 > 0 ? 0.3 : 0.25;
            EXPECT_EQ(t.n(0), 1.0);
            EXPECT_EQ(t.n(1), double(centre[0]));
            EXPECT_EQ(t.n(2), double(n + 1));
            EXPECT_EQ(t.n(3), 1.0);
            EXPECT_EQ(t.n(4), zs);
            // The card holds the electrical length: 0.3 m at a velocity factor of 0.66 becomes
            // 0.4545 m.
            expect_near_rel(t.n(5), len / vf, "stub length");
            // The real part of the admittance across end 2, so large that it acts as a short.
            EXPECT_EQ(t.n(8), 1e10);
        }
        const Card& ex = c.at(i++);
        ASSERT_EQ(ex.name, "EX");
        expect_integers(ex, 4);
        // A source of 1 V at the centre segment of the last element: tag 12, segment 4 with the
        // default 7 segments.
        EXPECT_EQ(ex.f, (std::vector<std::string>{"0", std::to_string(n),
                                                 std::to_string(centre.back()), "0", "1", "0"}));
        // Frequencies, each FR card followed by the cut card and the average
        // gain test's full sphere.
        const std::vector<std::string> rp = {"0", "72", "2", "1000", "0", "0", "5", "90"};
        // 19 polar angles 10 degrees apart run from 0 to 180, 10 azimuths from 0 to 90. That
        // quarter stands for the sphere because these models are mirrored; one that is not asks
        // for 37 azimuths.
        const std::vector<std::string> avg = {"0", "19", "10", "1002", "0", "0", "10", "10"};
        ASSERT_EQ(s.freq.size(), opt.at.empty() ? (opt.has_freq ? 13u : 80u) : 3u);
        // 90 to 210 in 13 points is a step of 10, both ends included.
        if (opt.has_freq) { EXPECT_EQ(s.freq[1], 100.0); }
        if (!opt.at.empty()) { EXPECT_EQ(s.freq, (std::vector<double>{110, 150.5, 190})); }
        for (double f : s.freq) {
            EXPECT_EQ(c.at(i).name, "FR");
            EXPECT_EQ(c.at(i++).f, (std::vector<std::string>{"0", "1", "0", "0", g9(f), "0"}));
            EXPECT_EQ(c.at(i).name, "RP");
            EXPECT_EQ(c.at(i++).f, rp);
            EXPECT_EQ(c.at(i).name, "RP");
            EXPECT_EQ(c.at(i++).f, avg);
        }
        ASSERT_EQ(c.at(i++).name, "EN");
        // Catches surplus cards after EN, which the walk itself would not look at.
        EXPECT_EQ(i, c.size());
        // The total holds for 20 segments a wavelength, so the set with 31 is left out; the stub's
        // wire adds one segment.
        if (opt.seg_per_wl == 20) { EXPECT_EQ(DK.segments, opt.has_stub ? 169 : 168); }
    }
}

TEST(Deck, ChunksPlanEachFrequencyOnItsOwn) {
    Options opt;
    parse_options({"--freq", "100,200,31"}, opt);
    nec::Setup s;
    make_setup(opt, worked(), s);
    const Model m = make_model(opt, s);
    // Two frequencies from inside the sweep, as a run of part of it would get them. Each brings
    // its FR card and two RP cards, so the second FR is at index 3.
    const std::vector<std::string> c = freq_cards(m, {s.freq[8], s.freq[9]});
    ASSERT_EQ(c.size(), 6u);
    EXPECT_EQ(c[0], "FR 0 1 0 0 " + g9(s.freq[8]) + " 0");
    EXPECT_EQ(c[3], "FR 0 1 0 0 " + g9(s.freq[9]) + " 0");
    std::vector<Row> rows;
    for (double f : s.freq) rows.push_back({f, 0, 0, 0, 0, 0, 0, 0});
    // With no --pattern-freq the chosen rows are the first, the middle and the last: 0, 15 and 30
    // of 31.
    EXPECT_EQ(pattern_rows(s, rows), (std::vector<int>{0, 15, 30}));
}

TEST(Deck, OneModelWhateverTheFrequencies) {
    // The model's cards depend on the design and the model options only.
    const std::vector<std::vector<std::string>> sets = {
        {}, {"--freq", "150,160,3"}, {"--at", "101"}, {"--at", "250"}, {"--log-freq", "90,300,7"}};
    std::vector<std::string> first;
    for (const std::vector<std::string>& args : sets) {
        Options opt;
        parse_options(args, opt);
        nec::Setup s;
        make_setup(opt, worked(), s);
        const Model m = make_model(opt, s);
        // The empty option set comes first and gives the reference, so its own comparison is with
        // itself. The later sets include frequencies outside the 100 to 200 MHz band, which must
        // not change a card or the segment count.
        if (first.empty()) first = m.cards;
        EXPECT_EQ(m.cards, first) << args.size();
        EXPECT_EQ(m.segments, 168);
    }
}

// A length with its unit (mm, cm, m, in, ft) is the same length in the
// design's unit (metres here): the same cards; a unit alone, or a unit the
// options do not know, is refused; make_setup refuses lengths left with
// their unit.
TEST(Options, LengthsTakeEveryUnit) {
    auto cards = [](const std::vector<std::string>& args) {
        Options opt;
        parse_options(args, opt);
        apply_length_units(opt, worked());
        nec::Setup s;
        make_setup(opt, worked(), s);
        return make_model(opt, s).cards;
    };
    const std::vector<std::string> plain =
        cards({"--radius", "0.005", "--stub", "0.25", "--height", "3.048"});
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--radius", "5mm", "--stub", "25cm", "--height", "10ft"},
          {"--radius", "0.005m", "--stub", "250mm", "--height", "120in"},
          {"--radius", "5 mm", "--stub", "0.25m,100", "--height", "3048mm"}}) {
        std::vector<std::string> want = plain;
        if (args[3].find(',') != std::string::npos)
            want = cards({"--radius", "0.005", "--stub", "0.25,100", "--height", "3.048"});
        EXPECT_EQ(cards(args), want) << args[1] << " " << args[3] << " " << args[5];
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--radius", "mm"}, {"--height", "3yd"}, {"--boom", "0mm"}}) {
        Options opt;
        EXPECT_THROW(parse_options(args, opt), UsageError) << args[1];
    }
    Options opt;
    parse_options({"--boom", "20mm,square", "--z0", "100"}, opt);
    nec::Setup s;
    EXPECT_THROW(make_setup(opt, worked(), s), std::logic_error);
    apply_length_units(opt, worked());
    EXPECT_FLOAT_EQ(opt.boom_d, 0.02f);
    make_setup(opt, worked(), s);
    EXPECT_NEAR(120 * std::acosh(s.boom_s / (1.18 * 0.02)), 100, 1e-3);
}

TEST(Deck, TerminationGroundAndBuiltElements) {
    auto model = [](const std::vector<std::string>& args) {
        Options opt;
        parse_options(args, opt);
        nec::Setup s;
        make_setup(opt, worked(), s);
        return make_model(opt, s);
    };
    // Gives the first card that begins with START, or an empty string if there is none, which the
    // free-space check for GN relies on. A blank at the end of START keeps "TL 1 " from matching
    // TL 10 or TL 11.
    auto card = [](const Model& m, const std::string& start) {
        for (const std::string& c : m.cards)
            if (c.compare(0, start.size(), start) == 0) return c;
        return std::string();
    };
    // 50 ohm across element 1: end 1 of the first line.
    EXPECT_EQ(card(model({"--termination", "50"}), "TL 1 "), "TL 1 12 2 11 -100 0 0.02 0 0 0");
    // With a stub the resistor replaces the stub's short.
    EXPECT_EQ(card(model({"--termination", "50", "--stub", "0.3"}), "TL 1 12 13"),
              "TL 1 12 13 1 100 0.3 0 0 0.02 0");
    // Without a termination the far end keeps its short, 1E10, where 50 ohm gave 1 / 50 = 0.02.
    EXPECT_EQ(card(model({"--stub", "0.3"}), "TL 1 12 13"), "TL 1 12 13 1 100 0.3 0 0 1E10 0");
    // Over ground: the boom along x at the height, elements along y.
    const Model g = model({"--height", "3"});
    EXPECT_EQ(card(g, "GW 1 "), "GW 1 23 0 -0.814 3 0 0.814 3 0.005");
    EXPECT_EQ(card(g, "GW 12 "), "GW 12 7 0.893 -0.2555 3 0.893 0.2555 3 0.005");
    EXPECT_EQ(card(g, "GE"), "GE -1");
    // GN 2 is a finite ground, with its relative permittivity and conductivity last: 13 and 0.005
    // unless --ground gives others. GN 1 is a perfect one.
    EXPECT_EQ(card(g, "GN"), "GN 2 0 0 0 13 0.005");
    EXPECT_EQ(card(model({"--height", "3", "--ground", "perfect"}), "GN"), "GN 1");
    EXPECT_EQ(card(model({"--height", "3", "--ground", "5,0.001"}), "GN"), "GN 2 0 0 0 5 0.001");
    // Over ground the cut stops at the horizon, 91 polar angles from 0 to 90 at azimuths 0 and
    // 180, and no average gain card follows.
    EXPECT_EQ(freq_cards(g, {150}),
              (std::vector<std::string>{"FR 0 1 0 0 150 0", "RP 0 91 2 1000 0 0 1 180"}));
    EXPECT_EQ(card(model({}), "GN"), "");

    // An element as built: two sections a half on boom sides 0.05 m apart.
    Options opt;
    parse_options({}, opt);
    nec::Setup s;
    make_setup(opt, worked(), s);
    Element& e = s.design.el[11];
    // Length and radius of each section from the centre outwards; 0.1 and 0.1555 add up to the
    // half length of 0.2555 m.
    e.sections = {{0.1f, 0.006f}, {0.1555f, 0.004f}};
    e.offset = 0.05f;
    const Model b = make_model(opt, s);
    std::vector<std::string> gw;
    for (const std::string& c : b.cards)
        if (c.compare(0, 3, "GW ") == 0) gw.push_back(c);
    // Eleven elements of one wire each and five wires for the built one.
    ASSERT_EQ(gw.size(), 16u);
    // Segments: 20 a wavelength at 200 MHz (1.499 m) on each wire.  The
    // feed segment in line, a segment long; the rest of the inner tube,
    // under two segments, one bend out to its boom side.
    EXPECT_EQ(gw[11], "GW 12 3 -0.2555 0.025 0.893 -0.1 0.025 0.893 0.004");
    EXPECT_EQ(gw[12], "GW 13 1 -0.1 0.025 0.893 -0.0374741 0 0.893 0.006");
    // One segment of 1.499 / 20 = 0.07495 m, centred on the boom's axis. It takes tag 14, so the
    // feeder and the source must name the wire's tag and not the element's number.
    EXPECT_EQ(gw[13], "GW 14 1 -0.0374741 0 0.893 0.0374741 0 0.893 0.006");
    EXPECT_EQ(gw[14], "GW 15 1 0.0374741 0 0.893 0.1 -0.025 0.893 0.006");
    EXPECT_EQ(gw[15], "GW 16 3 0.1 -0.025 0.893 0.2555 -0.025 0.893 0.004");
    // The feeder and the source reach the feed segment.
    EXPECT_EQ(card(b, "TL 11 "), "TL 11 5 14 1 -100 0 0 0 0 0");
    EXPECT_EQ(card(b, "EX "), "EX 0 14 1 0 1 0");
    // The segments of all five wires of the element: 3 + 1 + 1 + 1 + 3.
    EXPECT_EQ(b.nseg[11], 9);
    // Halves off one plane: the average gain test takes the whole sphere.
    EXPECT_FALSE(b.mirrored);
    EXPECT_EQ(freq_cards(b, {150}).back(), "RP 0 19 37 1002 0 0 10 10");
}

TEST(Deck, ThinWireLimits) {
    Options opt;
    nec::Setup s;
    // Segments of 0.0375 m against 8 radii of 0.04 m: the extended kernel,
    // one warning for the model, in the design's unit.
    parse_options({"--seg-per-wl", "40"}, opt);
    make_setup(opt, worked(), s);
    Model DK = make_model(opt, s);
    EXPECT_TRUE(DK.extended_kernel);
    ASSERT_EQ(DK.warnings.size(), 1u);
    EXPECT_NE(DK.warnings[0].find("extended thin-wire kernel"), std::string::npos);
    EXPECT_NE(DK.warnings[0].find(" m."), std::string::npos) << DK.warnings[0];
    EXPECT_NE(std::find(DK.cards.begin(), DK.cards.end(), "EK 0"), DK.cards.end());
    parse_options({}, opt);
    make_setup(opt, worked(), s);
    DK = make_model(opt, s);
    EXPECT_FALSE(DK.extended_kernel);
    EXPECT_TRUE(DK.warnings.empty());
    // Against 2 radii: refused.
    parse_options({"--radius", "0.2", "--seg-per-wl", "100"}, opt);
    make_setup(opt, worked(), s);
    EXPECT_THROW(make_model(opt, s), UsageError);
    // The convergence check's finer model keeps the kernel of the model it
    // checks either way, whatever its own segments against 8 radii, and is
    // finer on every element.
    for (int spw : {20, 40}) {
        SCOPED_TRACE(spw);
        parse_options({"--seg-per-wl", std::to_string(spw)}, opt);
        make_setup(opt, worked(), s);
        const Model m = make_model(opt, s);
        const Model f = finer_model(opt, s, m, 2.0);
        EXPECT_EQ(f.extended_kernel, m.extended_kernel);
        EXPECT_EQ(f.seg_per_wl, 2 * spw);
        EXPECT_EQ(std::count(f.cards.begin(), f.cards.end(), "EK 0"), spw == 40 ? 1 : 0);
        ASSERT_EQ(f.nseg.size(), m.nseg.size());
        for (size_t i = 0; i < m.nseg.size(); ++i) EXPECT_GT(f.nseg[i], m.nseg[i]) << i;
    }
    EXPECT_TRUE(make_model(opt, s, 40).extended_kernel);
}

TEST(Deck, CountsTooLargeAreRefused) {
    // Counts that overflow an int, or a model no engine run can hold.
    const struct {
        std::vector<std::string> args;
        float len;  // element 1's length, 0: as designed
    } cases[] = {{{"--seg-per-wl", "2147483647"}, 0}, {{}, 1e30f}, {{}, 3e38f}};
    for (const auto& c : cases) {
        Options opt;
        parse_options(c.args, opt);
        nec::Setup s;
        make_setup(opt, worked(), s);
        // Set after make_setup, so the length reaches make_model without passing the setup's
        // checks. At 1e30 m the segment count is far beyond an int.
        if (c.len > 0) s.design.el[0].len = c.len;
        try {
            make_model(opt, s);
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& e) {
            EXPECT_NE(std::string(e.what()).find("segments"), std::string::npos) << e.what();
        }
    }
}

TEST(Options, RefusedCommandLines) {
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"},           {"--radius"},          {"--radius", "0"},
        {"--radius", "-1"},    {"--z0", "0"},         {"--zref", "-50"},
        {"--stub", "0"},       {"--stub", "0.1,0"},   {"--stub", "0.1,50,0"},
        {"--boom", "0"},       {"--boom", "1,flat"},  {"--freq", "200,100,5"},
        {"--freq", "100,200,1"}, {"--freq", "100,200"}, {"--at", "150,120"},
        {"--at", "100,x"},     {"--design", "0"},     {"--jobs", "0"},
        {"--conductivity", "0"}, {"a.out", "b.out"},  {"--radius", "nan"},
        {"--check-ratio", "1"}, {"--check-ratio", "11"}, {"--check-ratio", "nan"},
    };
    for (const std::vector<std::string>& args : bad) {
        Options opt;
        EXPECT_THROW(parse_options(args, opt), UsageError) << args[0];
    }
    // Checks against the design: radius up to the shortest half length
    // (0.2555 m), a design beyond the report's.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--radius", "0.2555"}, {"--design", "2"},
          {"--boom", "0.02", "--z0", "0.0001"}}) {
        Options opt;
        parse_options(args, opt);
        nec::Setup s;
        EXPECT_THROW(make_setup(opt, worked(), s), UsageError) << args[0];
    }
    Options opt;
    parse_options({"my.out", "--design=1", "--pattern-freq", "149", "--pattern-freq", "171",
                       "--boom", "0.02,square", "--z0", "100"},
                      opt);
    EXPECT_EQ(opt.report, "my.out");
    opt.report = "velkor.out";
    nec::Setup s;
    make_setup(opt, worked(), s);
    EXPECT_EQ(s.pattern_at, (std::vector<double>{149, 171}));
    // 120 acosh(S / 1.18 D) = Z0.
    EXPECT_NEAR(120 * std::acosh(s.boom_s / (1.18 * 0.02)), 100, 1e-3);
}

// Lists with or without blanks after the commas, and --opt=value, read the
// same.
TEST(Deck, ListsWithBlanksAfterTheCommas) {
    Options a, b;
    parse_options({"--freq", "13.5, 30, 31", "--stub=0.5, 200", "--at", " 14, 21,28"}, a);
    parse_options({"--freq=13.5,30,31", "--stub", "0.5,200", "--at=14,21,28"}, b);
    for (const Options* o : {&a, &b}) {
        EXPECT_EQ(o->at, (std::vector<float>{14.0f, 21.0f, 28.0f}));
        EXPECT_FALSE(o->has_freq);  // the later --at wins
        // The values chosen are exact in binary, so comparing floats for equality is sound.
        EXPECT_EQ(o->stub_len, 0.5f);
        EXPECT_EQ(o->stub_z0, 200.0f);
    }
    // The reverse order: the later --freq empties the --at list, so one of the two is in force at
    // a time.
    Options c;
    parse_options({"--at", "14, 21", "--freq", "13.5, 30, 31"}, c);
    EXPECT_TRUE(c.has_freq);
    EXPECT_TRUE(c.at.empty());
    EXPECT_EQ(c.fstart, 13.5f);
    EXPECT_EQ(c.fstop, 30.0f);
    EXPECT_EQ(c.nfreq, 31);
    Options h;
    parse_options({"--version"}, h);
    EXPECT_TRUE(h.version);
    EXPECT_FALSE(h.help);
}

TEST(Deck, AFileNameStaysInItsComment) {
    Options opt;
    parse_options({}, opt);
    nec::Setup s;
    make_setup(opt, worked(), s);
    // Copied as it is into the CM card, this name would add a thirteenth wire and end the deck
    // early. The count of 12 GW cards and the second CM card show that it stayed comment text.
    opt.report = "odd\nGW 99 1 0 0 0 1 0 0 0.001\nEN";
    const Model DK = make_model(opt, s);
    const std::vector<Card> c = cards_of(deck_text(DK.cards, freq_cards(DK, s.freq)));
    int gw = 0;
    for (const Card& k : c) gw += k.name == "GW" ? 1 : 0;
    EXPECT_EQ(gw, 12);
    EXPECT_EQ(c.at(0).name, "CM");
    EXPECT_EQ(c.at(1).name, "CM");
}

TEST(Deck, FrequenciesAsTyped) {
    // A float widened to double would give the cards 144.100006 and a step
    // of 0.129999797.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> fr;
    } cases[] = {
        {{"--at", "144.1,146.3"}, {"FR 0 1 0 0 144.1 0", "FR 0 1 0 0 146.3 0"}},
        {{"--freq", "144.1,144.5,3"},
         {"FR 0 1 0 0 144.1 0", "FR 0 1 0 0 144.3 0", "FR 0 1 0 0 144.5 0"}},
        {{"--freq", "0.1357,0.7168,2"}, {"FR 0 1 0 0 0.1357 0", "FR 0 1 0 0 0.7168 0"}},
        {{"--log-freq", "100,400,3"},
         {"FR 0 1 0 0 100 0", "FR 0 1 0 0 200 0", "FR 0 1 0 0 400 0"}},
    };
    // The steps must come from the decimals as typed: 144.1 to 144.5 in 3 points is a step of 0.2,
    // and 100 to 400 in 3 logarithmic points a factor of 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.at(1));
        Options opt;
        parse_options(c.args, opt);
        nec::Setup s;
        make_setup(opt, worked(), s);
        std::vector<std::string> fr;
        for (const std::string& l : freq_cards(make_model(opt, s), s.freq))
            if (l.compare(0, 3, "FR ") == 0) fr.push_back(l);
        EXPECT_EQ(fr, c.fr);
    }
}

TEST(Deck, EveryUnitInMetres) {
    // The worked example typed in each unit, its radius 5 mm and a 0.3 m
    // stub in that unit: the deck, in metres, agrees with the metre design's
    // to the rounding of the tables' 3 decimals.
    const struct {
        int code;
        const char* uname;
        double f;  // metres per unit
        const char* radius;
        const char* stub;
    } units[] = {{1, " in.", 0.0254, "0.19685", "11.811024"},
                 {2, " ft ", 0.3048, "0.016404", "0.984252"},
                 {3, " cm ", 0.01, "0.5", "30"},
                 {4, " m. ", 1, "0.005", "0.3"}};
    auto deck_of = [](const std::vector<Design>& d, const std::string& stub) {
        Options opt;
        parse_options({"--stub", stub}, opt);
        nec::Setup s;
        make_setup(opt, d, s);
        const Model DK = make_model(opt, s);
        return cards_of(deck_text(DK.cards, freq_cards(DK, s.freq)));
    };
    const std::vector<Card> metre = deck_of(worked(), "0.3");
    for (const auto& u : units) {
        SCOPED_TRACE(u.uname);
        std::vector<Design> d;
        read_report(make_report(fresh_dir("-" + std::to_string(u.code)),
                                "100 200\n" + std::to_string(u.code) +
                                    "\n0.9\n1\n0.04\nn\n12\n3\n" + u.radius + " 100\n0\n"),
                    d);
        ASSERT_EQ(d.size(), 1u);
        EXPECT_EQ(d[0].uname, u.uname);
        const std::vector<Card> c = deck_of(d, u.stub);
        ASSERT_EQ(c.size(), metre.size());
        // The rounding of a table in this unit, scaled to metres, plus that of the metre design it
        // is compared with: 1.0254e-3 for inches.
        const double tol = 1e-3 * (u.f + 1);
        int gw = 0;
        for (size_t i = 0; i < c.size(); ++i) {
            ASSERT_EQ(c[i].name, metre[i].name);
            // The name is tested first because n(0) would throw on a CM card, which has no fields.
            // Tags up to 12 leave out the stub's distant wire.
            if (c[i].name == "GW" && c[i].n(0) <= 12) {
                ++gw;
                EXPECT_EQ(c[i].f[1], metre[i].f[1]) << "segments of element " << c[i].f[0];
                // The x and z of both wire ends; the y fields are 0 in this layout.
                for (size_t k : {2, 4, 5, 7}) { EXPECT_NEAR(c[i].n(k), metre[i].n(k), tol); }
                EXPECT_NEAR(c[i].n(8), 0.005, 2e-6);
            }
            // End 2 on tag 13 marks the stub's line among the TL cards. 11.811024 in. times 0.0254
            // gives back 0.3 m.
            if (c[i].name == "TL" && c[i].n(2) == 13) { EXPECT_NEAR(c[i].n(5), 0.3, 1e-6); }
        }
        // Shows that the comparisons above really ran for all twelve elements.
        EXPECT_EQ(gw, 12);
    }
}

TEST(Options, BoomLine) {
    // S = D cosh(Z0 / 120); a square tube of side D acts as a round one of
    // 1.18 D; the gap is S - D.
    const struct {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"--boom", "0.02"},
         " Boom for Z0 100.00: round tubes of diameter 0.0200, centre spacing 0.0274, "
         "gap 0.0074 (m.)"},
        {{"--boom", "0.02,square", "--z0", "50"},
         " Boom for Z0 50.00: square tubes of side 0.0200, centre spacing 0.0257, "
         "gap 0.0057 (m.)"},
    };
    for (const auto& c : cases) {
        Options opt;
        parse_options(c.args, opt);
        nec::Setup s;
        make_setup(opt, worked(), s);
        // The boom line is the last one, and it needs no sweep or model, so empty ones do. For 100
        // ohm: 0.02 * cosh(100 / 120) = 0.0274; for the square tube at 50 ohm: 1.18 * 0.02 *
        // cosh(50 / 120) = 0.0257.
        const std::vector<std::string> l = results_lines(opt, s, Model(), Sweep());
        EXPECT_EQ(l.back(), c.line);
    }
}
