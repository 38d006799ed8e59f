// The NEC-2 deck of the worked example under a table of option sets, read
// back card by card and checked against every rule of its layout; the
// command line's refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "nec/nec.h"
#include "programs/programs.h"
#include "tests/test_nec_util.h"

using namespace velkor;
using namespace velkor::nec;
using namespace nec_test;

namespace {

const std::vector<Design>& worked() {
    static std::vector<Design> d;
    if (d.empty()) read_report(make_report(fresh_dir("-worked"), WORKED), d);
    return d;
}

struct Card {
    std::string name;
    std::vector<std::string> f;  // the fields after the name
    double n(size_t i) const { return std::strtod(f.at(i).c_str(), nullptr); }
};

std::vector<Card> cards_of(const std::string& text) {
    std::vector<Card> out;
    for (const std::string& l : lines_of(text)) {
        EXPECT_LT(l.size(), 80u) << l;
        std::istringstream in(l);
        Card c;
        in >> c.name;
        std::string w;
        if (c.name != "CM")
            while (in >> w) c.f.push_back(w);
        out.push_back(c);
    }
    return out;
}

// The integer fields of a card: never a '.'.
void expect_integers(const Card& c, size_t n) {
    for (size_t i = 0; i < n && i < c.f.size(); ++i)
        EXPECT_EQ(c.f[i].find_first_not_of("-0123456789"), std::string::npos)
            << c.name << " field " << i + 1 << ": " << c.f[i];
}

void expect_near_rel(double got, double want, const std::string& what) {
    EXPECT_NEAR(got, want, 1e-5 * std::max(1.0, std::fabs(want))) << what;
}

std::string g9(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.9g", v);
    return b;
}

}  // namespace

TEST(Deck, EveryRuleUnderEachOptionSet) {
    const std::vector<std::vector<std::string>> sets = {
        {},
        {"--taper"},
        {"--radius", "0.004", "--z0", "75"},
        {"--freq", "90,210,13", "--seg-per-wl", "31"},
        {"--at", "110,150.5,190"},
        {"--stub", "0.3,75,0.66", "--conductivity", "5.8e7"},
        {"--stub", "0.25"},
        {"--boom", "0.02,square"},
    };
    const Design& design = worked().at(0);
    for (const std::vector<std::string>& args : sets) {
        std::string name;
        for (const std::string& a : args) name += a + " ";
        SCOPED_TRACE("options: " + name);
        Options opt;
        parse_options(args, opt);
        nec::Setup s;
        make_setup(opt, worked(), s);
        Deck DK;
        make_deck(opt, s, DK);
        const int NF = int(s.freq.size());
        const std::vector<Card> c = cards_of(deck_text(DK.cards, freq_cards(s, 0, NF, false)));

        const double r0 = opt.has_radius ? 0.004 : 0.005;
        const double z0 = opt.has_z0 ? 75 : 100;
        const double ftop = opt.at.empty() ? (opt.has_freq ? 210 : 200) : 190;
        const double fbot = opt.at.empty() ? (opt.has_freq ? 90 : 100) : 110;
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
            const int n = int(g.n(1));
            const double want = std::max(5.0, l * opt.seg_per_wl / (299.79254 / ftop));
            EXPECT_EQ(n % 2, 1);
            EXPECT_GE(n, want);
            EXPECT_LT(n - 2, want) << "not the smallest odd count";
            centre.push_back((n + 1) / 2);
            expect_near_rel(g.n(2), -l / 2, "x1");
            expect_near_rel(g.n(5), l / 2, "x2");
            EXPECT_EQ(g.n(3), 0.0);
            EXPECT_EQ(g.n(6), 0.0);
            const double z = double(design.el[0].dist) - double(design.el[k].dist);
            expect_near_rel(g.n(4), z, "z1");
            expect_near_rel(g.n(7), z, "z2");
            const double r = opt.taper ? r0 * design.el[k].len / design.el[0].len : r0;
            expect_near_rel(g.n(8), r, "radius");
        }
        if (opt.has_stub) {
            const Card& g = c.at(i++);
            ASSERT_EQ(g.name, "GW");
            EXPECT_EQ(g.n(0), double(n + 1));
            EXPECT_EQ(g.n(1), 1.0);
            EXPECT_GE(std::hypot(g.n(2), g.n(3), g.n(4)), 100 * 299.79254 / fbot);
        }
        EXPECT_EQ(c.at(i).name, "GE");
        EXPECT_EQ(c.at(i++).f, std::vector<std::string>{"0"});
        if (opt.has_cond) {
            EXPECT_EQ(c.at(i).name, "LD");
            expect_integers(c[i], 4);
            EXPECT_EQ(c[i].n(0), 5.0);
            EXPECT_EQ(c[i].n(4), 5.8e7);
            ++i;
        }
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
            EXPECT_EQ(t.n(4), -z0);
            for (size_t m = 5; m < 10; ++m) EXPECT_EQ(t.n(m), 0.0);
        }
        if (opt.has_stub) {
            const Card& t = c.at(i++);
            ASSERT_EQ(t.name, "TL");
            const double zs = opt.stub_z0 > 0 ? 75 : z0;
            const double vf = opt.stub_z0 > 0 ? 0.66 : 1;
            const double len = opt.stub_z0 > 0 ? 0.3 : 0.25;
            EXPECT_EQ(t.n(0), 1.0);
            EXPECT_EQ(t.n(1), double(centre[0]));
            EXPECT_EQ(t.n(2), double(n + 1));
            EXPECT_EQ(t.n(3), 1.0);
            EXPECT_EQ(t.n(4), zs);
            expect_near_rel(t.n(5), len / vf, "stub length");
            EXPECT_EQ(t.n(8), 1e10);
        }
        const Card& ex = c.at(i++);
        ASSERT_EQ(ex.name, "EX");
        expect_integers(ex, 4);
        EXPECT_EQ(ex.f, (std::vector<std::string>{"0", std::to_string(n),
                                                 std::to_string(centre.back()), "0", "1", "0"}));
        // Frequencies, each FR card followed by the pattern card.
        const std::vector<std::string> rp = {"0", "72", "2", "1000", "0", "0", "5", "90"};
        if (opt.at.empty()) {
            const Card& fr = c.at(i++);
            ASSERT_EQ(fr.name, "FR");
            expect_integers(fr, 4);
            const double a = opt.has_freq ? 90 : 100, b = opt.has_freq ? 210 : 200;
            const int n = opt.has_freq ? 13 : 31;
            EXPECT_EQ(fr.f, (std::vector<std::string>{"0", std::to_string(n), "0", "0", g9(a),
                                                     g9((b - a) / (n - 1))}));
            EXPECT_EQ(c.at(i).name, "RP");
            EXPECT_EQ(c.at(i++).f, rp);
        } else {
            for (const char* f : {"110", "150.5", "190"}) {
                EXPECT_EQ(c.at(i).name, "FR");
                EXPECT_EQ(c.at(i++).f, (std::vector<std::string>{"0", "1", "0", "0", f, "0"}));
                EXPECT_EQ(c.at(i).name, "RP");
                EXPECT_EQ(c.at(i++).f, rp);
            }
        }
        ASSERT_EQ(c.at(i++).name, "EN");
        EXPECT_EQ(i, c.size());
        if (!opt.has_freq && opt.at.empty()) { EXPECT_EQ(DK.segments, opt.has_stub ? 169 : 168); }
    }
}

TEST(Deck, ChunksPlanEachFrequencyOnItsOwn) {
    Options opt;
    parse_options({}, opt);
    nec::Setup s;
    make_setup(opt, worked(), s);
    std::vector<int> first, count;
    split_chunks(31, 4, first, count);
    EXPECT_EQ(first, (std::vector<int>{0, 8, 16, 24}));
    EXPECT_EQ(count, (std::vector<int>{8, 8, 8, 7}));
    split_chunks(3, 16, first, count);
    EXPECT_EQ(count, (std::vector<int>{1, 1, 1}));
    const std::vector<std::string> c = freq_cards(s, 8, 2, true);
    ASSERT_EQ(c.size(), 4u);
    EXPECT_EQ(c[0], "FR 0 1 0 0 " + g9(s.freq[8]) + " 0");
    EXPECT_EQ(c[2], "FR 0 1 0 0 " + g9(s.freq[9]) + " 0");
    EXPECT_EQ(s.pattern, (std::vector<int>{0, 15, 30}));
}

TEST(Deck, ThinWireLimits) {
    Options opt;
    nec::Setup s;
    Deck DK;
    // Segments of 0.0375 m against 8 radii of 0.04 m: a warning.
    parse_options({"--seg-per-wl", "40"}, opt);
    make_setup(opt, worked(), s);
    make_deck(opt, s, DK);
    EXPECT_FALSE(DK.warnings.empty());
    // Against 2 radii: refused.
    parse_options({"--radius", "0.2", "--seg-per-wl", "100"}, opt);
    make_setup(opt, worked(), s);
    EXPECT_THROW(make_deck(opt, s, DK), UsageError);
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
    EXPECT_EQ(s.pattern, (std::vector<int>{15, 21}));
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
        EXPECT_EQ(o->stub_len, 0.5f);
        EXPECT_EQ(o->stub_z0, 200.0f);
    }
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
    opt.report = "odd\nGW 99 1 0 0 0 1 0 0 0.001\nEN";
    Deck DK;
    make_deck(opt, s, DK);
    const std::vector<Card> c = cards_of(deck_text(DK.cards, freq_cards(s, 0, 31, false)));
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
        {{"--freq", "144.1,148,31"}, {"FR 0 31 0 0 144.1 0.13"}},
        {{"--freq", "0.1357,2.46,5"}, {"FR 0 5 0 0 0.1357 0.581075"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.at(1));
        Options opt;
        parse_options(c.args, opt);
        nec::Setup s;
        make_setup(opt, worked(), s);
        std::vector<std::string> fr;
        for (const std::string& l : freq_cards(s, 0, int(s.freq.size()), false))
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
        Deck DK;
        make_deck(opt, s, DK);
        return cards_of(deck_text(DK.cards, freq_cards(s, 0, int(s.freq.size()), false)));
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
        const double tol = 1e-3 * (u.f + 1);
        int gw = 0;
        for (size_t i = 0; i < c.size(); ++i) {
            ASSERT_EQ(c[i].name, metre[i].name);
            if (c[i].name == "GW" && c[i].n(0) <= 12) {
                ++gw;
                EXPECT_EQ(c[i].f[1], metre[i].f[1]) << "segments of element " << c[i].f[0];
                for (size_t k : {2, 4, 5, 7}) { EXPECT_NEAR(c[i].n(k), metre[i].n(k), tol); }
                EXPECT_NEAR(c[i].n(8), 0.005, 2e-6);
            }
            if (c[i].name == "TL" && c[i].n(2) == 13) { EXPECT_NEAR(c[i].n(5), 0.3, 1e-6); }
        }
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
        const std::vector<std::string> l = results_lines(opt, s, Deck(), {});
        EXPECT_EQ(l.back(), c.line);
    }
}
