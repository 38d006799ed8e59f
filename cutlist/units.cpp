// Sheet units: what a builder marks with a metric rule (half millimetres)
// or an imperial one (32nds of an inch).
#include <cmath>
#include <cstdio>

#include "cutlist/cutlist.h"

namespace velkor::cutlist {

namespace {

constexpr double kInch = 0.0254;

}  // namespace

Unit sheet_unit(const std::string& name) {
    if (name == "mm") return {"mm", 0.001, 0.0005, false};
    if (name == "cm") return {"cm", 0.01, 0.0005, false};
    if (name == "m") return {"m", 1.0, 0.0005, false};
    if (name == "in") return {"in", kInch, kInch / 32, true};
    if (name == "ft") return {"ft", 12 * kInch, kInch / 32, true};
    throw UsageError("--unit: '" + name + "' is not one of mm, cm, m, in, ft");
}

double round_to_step(double length, const Unit& unit) {
    return std::round(length / unit.step) * unit.step;
}

std::string format_length(double length, const Unit& unit, bool with_name) {
    char b[64];
    if (!unit.imperial) {
        // Decimals enough for the half millimetre.
        const int decimals = unit.name == "mm" ? 1 : unit.name == "cm" ? 2 : 4;
        std::snprintf(b, sizeof b, "%.*f", decimals, round_to_step(length, unit) / unit.metres);
        return std::string(b) + (with_name ? " " + unit.name : "");
    }
    long n32 = std::lround(length / (kInch / 32));
    std::string sign;
    if (n32 < 0) {
        sign = "-";
        n32 = -n32;
    }
    long feet = 0;
    if (unit.name == "ft") {
        feet = n32 / (12 * 32);
        n32 %= 12 * 32;
    }
    const long inches = n32 / 32;
    long num = n32 % 32, den = 32;
    while (num != 0 && num % 2 == 0) {
        num /= 2;
        den /= 2;
    }
    std::string t = sign;
    if (unit.name == "ft") t += std::to_string(feet) + " ft ";
    // "31/32 in", not "0 31/32 in"; a whole zero stays "0 in".
    if (inches != 0 || num == 0) t += std::to_string(inches);
    if (num != 0) t += (inches != 0 ? " " : "") + std::to_string(num) + "/" + std::to_string(den);
    return t + (with_name || unit.name == "ft" ? " in" : "");
}

std::string csv_length(double length, const Unit& unit) {
    char b[64];
    // The rounded value itself: 1/32 in needs five decimals of an inch, and
    // 1/384 ft seven of a foot; half millimetres one decimal of a millimetre.
    const int decimals = unit.name == "mm" ? 1 : unit.name == "cm" ? 2 : unit.name == "m" ? 4
                         : unit.name == "in" ? 5 : 7;
    std::snprintf(b, sizeof b, "%.*f", decimals, round_to_step(length, unit) / unit.metres);
    return b;
}

}  // namespace velkor::cutlist
