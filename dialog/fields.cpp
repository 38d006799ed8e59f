// The fixed-width output fields Iw, Fw.d, Aw, nX and the echo fields.
//
// Each field is written in place: the text of the line grows once by the
// field's width, and the digits go straight to their columns from the
// right.  The tables of a million rows spend most of their time here.
// However a path is laid out for speed, every field equals the plain
// C-library rendering of its value (the fields test compares them).
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dialog/dialog.h"

namespace velkor {

namespace {

// n copies of the character of RUN (8 of it) at out.  A field has but a
// few: fixed-size stores, which may overlap, cost less than a call of
// memset for them (and inline, less than a call of this).
inline void put_run(char* out, int n, const char (&run)[8]) {
    if (n >= 8) {
        char* const end = out + n;
        for (; end - out > 8; out += 8) std::memcpy(out, run, 8);
        std::memcpy(end - 8, run, 8);
    } else if (n >= 4) {
        std::memcpy(out, run, 4);
        std::memcpy(out + n - 4, run, 4);
    } else if (n >= 2) {
        std::memcpy(out, run, 2);
        std::memcpy(out + n - 2, run, 2);
    } else if (n == 1) {
        *out = run[0];
    }
}

const char kStarRun[8] = {'*', '*', '*', '*', '*', '*', '*', '*'};
const char kBlankRun[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

char* put_stars(char* out, int w) {
    if (w <= 0) return out;
    put_run(out, w, kStarRun);
    return out + w;
}

void put_blanks(char* out, int n) { put_run(out, n, kBlankRun); }

// Blanks from out up to p.
void put_blanks_to(char* out, char* p) { put_blanks(out, static_cast<int>(p - out)); }

// The text s of len characters right-aligned in w columns.
char* put_right(char* out, const char* s, int len, int w) {
    if (len > w) return put_stars(out, w);
    put_blanks_to(out, out + (w - len));
    std::memcpy(out + (w - len), s, static_cast<size_t>(len));
    return out + w;
}

// Grows the line by w columns and returns where they start, so that a field
// is written in place with no second copy of its text.
char* grow(std::string& line, int w) {
    const size_t at = line.size();
    line.resize(at + static_cast<size_t>(w));
    return &line[at];
}

// "00" to "99": the digits go two at a time, half the divisions of a
// digit-by-digit loop.
const char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The digit routines take the value as uint32_t where it fits (every value
// of the tables does) and as uint64_t beyond, where the 32-bit division
// by a constant is the cheaper one.

// Writes the COUNT lowest decimal digits of n (leading zeros included) so
// that they end at e, and takes them off n; returns where they start.
template <class U>
char* put_digits(char* e, U& n, int count) {
    for (; count >= 2; count -= 2) {
        e -= 2;
        std::memcpy(e, kDigitPairs + 2 * (n % 100), 2);
        n /= 100;
    }
    if (count) {
        *--e = static_cast<char>('0' + n % 10);
        n /= 10;
    }
    return e;
}

// Writes the digits of n (at least one) so that they end at e, when they
// fit in `room` columns; returns where they start, or nullptr when they do
// not fit.  Checked as they go, so that no count of the digits is needed
// beforehand.
template <class U>
char* put_int_digits(char* e, U n, int room) {
    for (; n >= 100; n /= 100) {
        if (room < 2) return nullptr;
        e -= 2;
        std::memcpy(e, kDigitPairs + 2 * (n % 100), 2);
        room -= 2;
    }
    if (n >= 10) {
        if (room < 2) return nullptr;
        e -= 2;
        std::memcpy(e, kDigitPairs + 2 * n, 2);
    } else {
        if (room < 1) return nullptr;
        *--e = static_cast<char>('0' + n);
    }
    return e;
}

// value rounded to the nearest integer, ties to even (as nearbyint in the
// default rounding mode, without its library call); 0 <= value < 2^63.
uint64_t round_even(double value) {
    // Through the signed type: value is below 2^63.
    const int64_t n = static_cast<int64_t>(value);
    const double frac = value - static_cast<double>(n);  // exact
    return static_cast<uint64_t>(n) + (frac > 0.5 || (frac == 0.5 && (n & 1)) ? 1 : 0);
}

// round_even for 0 <= value < 2^32: adding 2^52 leaves no fraction bits, so
// the sum itself is rounded to the nearest integer, ties to even (in the
// default rounding mode, which nothing here changes).
uint32_t round_even32(double value) {
    const double two52 = 4503599627370496.0;
    return static_cast<uint32_t>(static_cast<int64_t>((value + two52) - two52));
}

// Fw.d laid out from the value scaled by 10^d and rounded, n, and its sign:
// the decimals, the point, then the integer digits where the field has room
// for them (asterisks where it has not).
template <class U>
[[gnu::always_inline]] inline char* put_fixed(char* out, U n, bool neg, int w, int d) {
    const int room = w - d - 1 - (neg ? 1 : 0);  // columns left for the integer digits
    if (room < 0) return put_stars(out, w);
    char* const e = out + w;
    char* p = put_digits(e, n, d);
    *--p = '.';
    if (n == 0) {
        if (room > 0) *--p = '0';  // the zero before the point only where there is room
    } else {
        p = put_int_digits(p, n, room);
        if (!p) return put_stars(out, w);
    }
    if (neg) *--p = '-';
    put_blanks_to(out, p);
    return e;
}

// put_fixed with a constant count of decimals, for the counts of the tables:
// the compiler then lays the digit loop out as straight code.
template <int D>
char* put_fixed_d(char* out, uint32_t n, bool neg, int w) {
    return put_fixed(out, n, neg, w, D);
}

[[gnu::always_inline]] inline char* put_fixed32(char* out, uint32_t n, bool neg, int w, int d) {
    switch (d) {
        case 0: return put_fixed_d<0>(out, n, neg, w);
        case 1: return put_fixed_d<1>(out, n, neg, w);
        case 2: return put_fixed_d<2>(out, n, neg, w);
        case 3: return put_fixed_d<3>(out, n, neg, w);
        case 4: return put_fixed_d<4>(out, n, neg, w);
        case 5: return put_fixed_d<5>(out, n, neg, w);
        case 6: return put_fixed_d<6>(out, n, neg, w);
        default: return put_fixed(out, n, neg, w, d);
    }
}

const double kPow10[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12};

// The rare cases of Fw.d are kept out of line (noinline), apart from the
// common one.

// Fw.d of a magnitude a (with its sign neg) beyond the fast path: more than
// 12 decimals, a negative count, or wider than any field.  The C library
// spells it out, with the point also where no decimal follows it ('#').
[[gnu::noinline]] char* put_f_wide(char* out, double a, bool neg, int w, int d) {
    char buf[64];
    std::string big;  // for more decimals than buf holds
    int len = std::snprintf(buf, sizeof buf, "%#.*f", d, a);
    if (len < 0 || len + (neg ? 1 : 0) > w + 1) return put_stars(out, w);
    const char* p = buf;
    if (len >= static_cast<int>(sizeof buf)) {
        big.resize(static_cast<size_t>(len) + 1);
        std::snprintf(&big[0], big.size(), "%#.*f", d, a);
        p = big.data();
    }
    if (*p == '0' && p[1] == '.') {
        ++p;
        --len;
    }
    const bool zero_int = *p == '.';
    if (len + (neg ? 1 : 0) > w) return put_stars(out, w);
    // The zero before the point only where the field has room for it.
    const bool lead_zero = zero_int && len + (neg ? 1 : 0) < w;
    char* e = out + w;
    char* q = e - len;
    std::memcpy(q, p, static_cast<size_t>(len));
    if (lead_zero) *--q = '0';
    if (neg) *--q = '-';
    put_blanks_to(out, q);
    return e;
}

// Fw.d beyond the common case: Inf, -Inf and NaN right-aligned, a scaled
// value beyond 32 bits, or the C library's digits.
[[gnu::noinline]] char* put_f_rare(char* out, float value, int w, int d) {
    if (!std::isfinite(value)) {
        const char* s = std::isnan(value) ? "NaN" : (value < 0 ? "-Inf" : "Inf");
        return put_right(out, s, static_cast<int>(std::strlen(s)), w);
    }
    const bool neg = value < 0;
    const double a = std::fabs(static_cast<double>(value));
    const double scaled = d >= 0 && d <= 12 ? a * kPow10[d] : -1.0;
    if (scaled >= 0.0 && scaled < 1e18) return put_fixed(out, round_even(scaled), neg, w, d);
    return put_f_wide(out, a, neg, w, d);
}

// Blanks to append from.
const char kBlanks[] = "                                                                ";
constexpr int kNBlanks = sizeof kBlanks - 1;

}  // namespace

char* put_i(char* out, int value, int w) {
    if (w <= 0) return out;
    uint32_t m = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    char* const e = out + w;
    char* p = put_int_digits(e, m, w - (value < 0 ? 1 : 0));
    if (!p) return put_stars(out, w);
    if (value < 0) *--p = '-';
    put_blanks_to(out, p);
    return e;
}

// The common case of Fw.d in one test: a finite value that, scaled to its
// 0 to 12 decimals, fits 32 bits (NaN and the infinities fail the test).
// With at most 12 decimals the product of a float and the power of ten is
// exact in double, so rounding it rounds the true value (ties to even).
char* put_f(char* out, float value, int w, int d) {
    if (w <= 0) return out;
    const double a = std::fabs(static_cast<double>(value));
    const bool neg = value < 0;  // -0.0 prints without its sign
    if (d >= 0 && d <= 12 && a * kPow10[d] < 4294967295.0)
        return put_fixed32(out, round_even32(a * kPow10[d]), neg, w, d);
    return put_f_rare(out, value, w, d);
}

void put_i(std::string& line, int value, int w) {
    if (w > 0) put_i(grow(line, w), value, w);
}

void put_f(std::string& line, float value, int w, int d) {
    if (w > 0) put_f(grow(line, w), value, w, d);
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

void put_x(std::string& line, int n) {
    if (n <= 0) return;
    if (n <= kNBlanks)
        line.append(kBlanks, static_cast<size_t>(n));
    else
        line.append(static_cast<size_t>(n), ' ');
}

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
    put_right(grow(line, 15), buf, len, 15);
}

}  // namespace velkor
