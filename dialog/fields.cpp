// The fixed-width output fields Iw, Fw.d, Aw, nX and the echo fields.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dialog/dialog.h"

namespace velkor {

namespace {

void put_stars(std::string& line, int w) { line.append(static_cast<size_t>(w > 0 ? w : 0), '*'); }

// Blanks to append from.
const char kBlanks[] = "                                                                ";
constexpr int kNBlanks = sizeof kBlanks - 1;

void put_blanks(std::string& line, int n) {
    if (n <= 0) return;
    if (n <= kNBlanks)
        line.append(kBlanks, static_cast<size_t>(n));
    else
        line.append(static_cast<size_t>(n), ' ');
}

void put_right(std::string& line, const char* s, int len, int w) {
    if (len > w) {
        put_stars(line, w);
        return;
    }
    put_blanks(line, w - len);
    line.append(s, static_cast<size_t>(len));
}

// The text [p, e) stands at the end of buf: the blanks go in front of it
// there when they fit, so the field takes one append (the tables of a
// million rows notice the difference).
void put_right_in(std::string& line, const char* buf, char* p, char* e, int w) {
    const int len = static_cast<int>(e - p);
    if (len > w) {
        put_stars(line, w);
        return;
    }
    if (w <= e - buf) {
        while (e - p < w) *--p = ' ';
        line.append(p, static_cast<size_t>(w));
        return;
    }
    put_right(line, p, len, w);
}

// value rounded to the nearest integer, ties to even (as nearbyint in the
// default rounding mode, without its library call); 0 <= value < 2^63.
uint64_t round_even(double value) {
    uint64_t n = static_cast<uint64_t>(value);
    const double frac = value - static_cast<double>(n);  // exact
    if (frac > 0.5 || (frac == 0.5 && (n & 1))) ++n;
    return n;
}

const double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12};

}  // namespace

void put_i(std::string& line, int value, int w) {
    char buf[40];
    char* e = buf + sizeof buf;
    char* p = e;
    uint32_t m = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    do {
        *--p = static_cast<char>('0' + m % 10);
        m /= 10;
    } while (m);
    if (value < 0) *--p = '-';
    put_right_in(line, buf, p, e, w);
}

void put_f(std::string& line, float value, int w, int d) {
    if (!std::isfinite(value)) {
        const char* s = std::isnan(value) ? "NaN" : (value < 0 ? "-Inf" : "Inf");
        put_right(line, s, static_cast<int>(std::char_traits<char>::length(s)), w);
        return;
    }
    const bool neg = value < 0;  // -0.0 prints without its sign
    const double a = std::fabs(static_cast<double>(value));
    char buf[64];
    char* e = buf + sizeof buf;
    char* p = e;
    // With at most 12 decimals the product of a float and the power of ten
    // is exact in double, so rounding it rounds the true value (ties to even).
    double scaled = d >= 0 && d <= 12 ? a * kPow10[d] : -1.0;
    if (scaled >= 0.0 && scaled < 1e18) {
        uint64_t n = round_even(scaled);
        for (int k = 0; k < d; ++k) {
            *--p = static_cast<char>('0' + n % 10);
            n /= 10;
        }
        *--p = '.';
        while (n) {
            *--p = static_cast<char>('0' + n % 10);
            n /= 10;
        }
    } else {
        // Wider than any field: let the C library spell it out.
        int len = std::snprintf(buf, sizeof buf, "%.*f", d, a);
        if (len < 0 || len >= static_cast<int>(sizeof buf)) {
            put_stars(line, w);
            return;
        }
        p = buf;
        e = buf + len;
        if (*p == '0' && p[1] == '.') ++p;
    }
    int len = static_cast<int>(e - p) + (neg ? 1 : 0);
    const bool zero_int = *p == '.';
    if (len > w) {
        put_stars(line, w);
        return;
    }
    // The zero before the point only where the field has room for it.
    const bool lead_zero = zero_int && len < w;
    if (p - buf >= 2) {  // the digits were built at the end of buf: room in front
        if (lead_zero) *--p = '0';
        if (neg) *--p = '-';
        put_right_in(line, buf, p, e, w);
        return;
    }
    put_blanks(line, w - len - (lead_zero ? 1 : 0));
    if (neg) line += '-';
    if (lead_zero) line += '0';
    line.append(p, static_cast<size_t>(e - p));
}

void put_a(std::string& line, const std::string& text, int w) {
    if (w <= 0) return;
    size_t n = static_cast<size_t>(w);
    if (text.size() >= n) {
        line.append(text, 0, n);
    } else {
        line += text;
        line.append(n - text.size(), ' ');
    }
}

void put_x(std::string& line, int n) { put_blanks(line, n); }

void put_echo_int(std::string& line, int value) { put_i(line, value, 12); }

void put_echo_real(std::string& line, float value) {
    char buf[48];
    int len;
    const double v = value;
    if (std::isnan(value)) {
        len = std::snprintf(buf, sizeof buf, "NaN");
    } else if (std::isinf(value)) {
        // The same look as in the Fw.d fields.
        len = std::snprintf(buf, sizeof buf, "%s", value < 0 ? "-Inf" : "Inf");
    } else if (value == 0) {
        len = std::snprintf(buf, sizeof buf, "0.000000");
    } else {
        // Seven significant digits; the exponent after rounding decides
        // between fixed point (0.1 to below 10^7) and the E notation.
        char probe[32];
        std::snprintf(probe, sizeof probe, "%.6e", v);
        const char* ep = probe;
        while (*ep && *ep != 'e') ++ep;
        int ex = std::atoi(ep + 1);
        if (ex >= -1 && ex <= 6)
            len = std::snprintf(buf, sizeof buf, "%.*f", 6 - ex, v);
        else
            len = std::snprintf(buf, sizeof buf, "%.6E", v);
    }
    put_right(line, buf, len, 15);
}

}  // namespace velkor
