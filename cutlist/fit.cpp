// Holes that fit: the drill a builder has for a part through the boom.
// Metric drills come in 0.1 mm steps; inch drills in three series, the
// number sizes (#40 to #1), the letter sizes (A to Z) and the fractions
// (64ths to 1 in, 32nds to 2 in, 16ths beyond).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cutlist/cutlist.h"

namespace velkor::cutlist {

namespace {

constexpr double kInch = 0.0254;

// A tolerance below any drill's grind: a need of exactly a drill's size is
// drilled with that drill, whatever the last bit of the arithmetic.
constexpr double kSlack = 1e-9;

struct InchDrill {
    const char* name;
    double inches;
};

// The wire-gauge number drills and the letter drills, inches.
constexpr InchDrill kGauged[] = {
    {"#40", 0.0980}, {"#39", 0.0995}, {"#38", 0.1015}, {"#37", 0.1040}, {"#36", 0.1065},
    {"#35", 0.1100}, {"#34", 0.1110}, {"#33", 0.1130}, {"#32", 0.1160}, {"#31", 0.1200},
    {"#30", 0.1285}, {"#29", 0.1360}, {"#28", 0.1405}, {"#27", 0.1440}, {"#26", 0.1470},
    {"#25", 0.1495}, {"#24", 0.1520}, {"#23", 0.1540}, {"#22", 0.1570}, {"#21", 0.1590},
    {"#20", 0.1610}, {"#19", 0.1660}, {"#18", 0.1695}, {"#17", 0.1730}, {"#16", 0.1770},
    {"#15", 0.1800}, {"#14", 0.1820}, {"#13", 0.1850}, {"#12", 0.1890}, {"#11", 0.1910},
    {"#10", 0.1935}, {"#9", 0.1960},  {"#8", 0.1990},  {"#7", 0.2010},  {"#6", 0.2040},
    {"#5", 0.2055},  {"#4", 0.2090},  {"#3", 0.2130},  {"#2", 0.2210},  {"#1", 0.2280},
    {"letter A", 0.234}, {"letter B", 0.238}, {"letter C", 0.242}, {"letter D", 0.246},
    {"letter E", 0.250}, {"letter F", 0.257}, {"letter G", 0.261}, {"letter H", 0.266},
    {"letter I", 0.272}, {"letter J", 0.277}, {"letter K", 0.281}, {"letter L", 0.290},
    {"letter M", 0.295}, {"letter N", 0.302}, {"letter O", 0.316}, {"letter P", 0.323},
    {"letter Q", 0.332}, {"letter R", 0.339}, {"letter S", 0.348}, {"letter T", 0.358},
    {"letter U", 0.368}, {"letter V", 0.377}, {"letter W", 0.386}, {"letter X", 0.397},
    {"letter Y", 0.404}, {"letter Z", 0.413},
};

// N/D inches as the trade writes it: "17/64 in", "1 3/16 in", "2 in".
std::string fraction(long n, long d) {
    while (n % 2 == 0 && d % 2 == 0) {
        n /= 2;
        d /= 2;
    }
    const long whole = n / d, rest = n % d;
    std::string t;
    if (whole != 0) t = std::to_string(whole);
    if (rest != 0) t += (whole != 0 ? " " : "") + std::to_string(rest) + "/" + std::to_string(d);
    return t + " in";
}

// The smallest fractional drill of at least NEED inches.
Drill fractional(double need) {
    // 64ths to 1 in, 32nds to 2 in, 16ths beyond: the sizes a jobber's and
    // a reduced-shank set hold.
    long d = need <= 1 ? 64 : need <= 2 ? 32 : 16;
    long n = long(std::ceil(need * double(d) - kSlack));
    if (n < 1) n = 1;
    return Drill{double(n) / double(d) * kInch, fraction(n, d)};
}

}  // namespace

Drill drill_for(double diameter, double clearance, bool inch) {
    const double need = diameter + 2 * clearance;
    if (!inch) {
        // Tenths of a millimetre, counted whole so that 10.2 stays 10.2.
        const long tenths = std::max(1L, long(std::ceil(need * 1e4 - kSlack * 1e4)));
        char b[32];
        std::snprintf(b, sizeof b, "%.1f mm", double(tenths) / 10);
        return Drill{double(tenths) * 1e-4, b};
    }
    const double inches = need / kInch;
    Drill best = fractional(inches);
    for (const InchDrill& g : kGauged)
        if (g.inches + kSlack >= inches && g.inches * kInch < best.diameter) {
            best = Drill{g.inches * kInch, g.name};
            break;
        }
    return best;
}

}  // namespace velkor::cutlist
