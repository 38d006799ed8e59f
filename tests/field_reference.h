// The fields Iw and Fw.d as their rules read, spelt out by the C library:
// the reference that the tests and the fuzz target hold put_i and put_f to.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

namespace velkor_ref {

// TEXT right-aligned in W columns; W asterisks when it is longer.
inline std::string right(const std::string& text, int w) {
    if (w <= 0) return std::string();
    const size_t n = static_cast<size_t>(w);
    if (text.size() > n) return std::string(n, '*');
    return std::string(n - text.size(), ' ') + text;
}

// Iw: the decimal integer.
inline std::string field_i(int value, int w) { return right(std::to_string(value), w); }

// Fw.d, D 0 or more: the float's exact value rounded to D decimals (ties to
// even), always with its point; a minus for a negative value, even when it
// rounds to zero (-0.0 has none); a zero before the point only where the
// field has a column to spare; Inf, -Inf and NaN as words.
inline std::string field_f(float value, int w, int d) {
    if (std::isnan(value)) return right("NaN", w);
    if (std::isinf(value)) return right(value < 0 ? "-Inf" : "Inf", w);
    const double a = std::fabs(static_cast<double>(value));
    // At most 39 digits before the point (FLT_MAX), the point, D decimals.
    std::string digits(static_cast<size_t>(d) + 48, '\0');
    const int n = std::snprintf(&digits[0], digits.size(), "%#.*f", d, a);
    digits.resize(static_cast<size_t>(n));  // "0.5", "12.", ...
    const std::string sign = value < 0 ? "-" : "";
    if (digits.compare(0, 2, "0.") == 0 && static_cast<int>(sign.size() + digits.size()) > w)
        digits.erase(0, 1);
    return right(sign + digits, w);
}

}  // namespace velkor_ref
