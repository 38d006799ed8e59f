// Free-form reading of numbers and its echo.
#include <climits>
#include <cstdlib>
#include <ostream>

#include "dialog/dialog.h"
#include "dialog/dialog_internal.h"

namespace velkor {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool ends_token(char c) { return is_blank(c) || c == ',' || c == '/'; }

// Whether the real TOK and what follows it at LINE[P] look like a decimal
// written with a comma: TOK digits only (after a sign), then a comma and
// digits only up to the next separator.  Where either side has a point or
// an exponent, the comma can only be separating two numbers.
bool decimal_comma(const std::string& tok, const std::string& line, size_t p) {
    if (p + 1 >= line.size() || line[p] != ',' || !is_digit(line[p + 1])) return false;
    if (tok.empty() || !is_digit(tok.back())) return false;
    for (size_t k = 0; k < tok.size(); ++k)
        if (!is_digit(tok[k]) && !(k == 0 && (tok[k] == '+' || tok[k] == '-'))) return false;
    size_t q = p + 1;
    while (q < line.size() && is_digit(line[q])) ++q;
    return q == line.size() || ends_token(line[q]);
}

DecimalCommaRule g_comma_rule = DecimalCommaRule::Any;  // set by decimal_comma_rule

// Whether blanks alone stand between two numbers somewhere on LINE ("1,5 3"
// but not "1, 5" or "100,500,50").
bool blanks_separate(const std::string& line) {
    for (size_t i = 1; i < line.size(); ++i) {
        if (!is_blank(line[i]) || is_blank(line[i - 1]) || line[i - 1] == ',') continue;
        size_t j = i;
        while (j < line.size() && is_blank(line[j])) ++j;
        if (j < line.size() && line[j] != ',' && line[j] != '/') return true;
    }
    return false;
}

// Says on the standard error how a comma between two digits is read:
// "13,5" is two numbers, not thirteen and a half.  ANOTHER: a value of the
// request follows, which the digits after the comma fill.
void warn_decimal_comma(int unit, const std::string& tok, const std::string& line, size_t p,
                        bool another) {
    size_t q = p + 1;
    while (q < line.size() && !ends_token(line[q])) ++q;
    const std::string rest = line.substr(p + 1, q - p - 1);
    std::string how = "'" + tok + "," + rest + "' is read as " + tok;
    how += another ? " and " + rest : " (what follows the comma is passed over)";
    warn_line(unit, how + "; write " + tok + "." + rest + " for a decimal");
}

}  // namespace

// [+-]digits, within 32 bits.
bool parse_int(const std::string& t, int& out) {
    size_t p = 0;
    bool neg = false;
    if (p < t.size() && (t[p] == '+' || t[p] == '-')) neg = t[p++] == '-';
    if (p == t.size()) return false;
    long long v = 0;
    for (; p < t.size(); ++p) {
        if (!is_digit(t[p])) return false;
        v = v * 10 + (t[p] - '0');
        if (v > 2147483648LL) return false;
    }
    if (neg) v = -v;
    if (v > INT_MAX || v < INT_MIN) return false;
    out = static_cast<int>(v);
    return true;
}

namespace {

// [+-](d+[.d*]|.d+)([EeDd][+-]d+) into S, the same number in the C
// library's syntax (the exponent letter an e); false when T is not one.
bool real_text(const std::string& t, std::string& s) {
    size_t p = 0;
    s.clear();
    if (p < t.size() && (t[p] == '+' || t[p] == '-')) s += t[p++];
    size_t mant = 0;
    while (p < t.size() && is_digit(t[p])) s += t[p++], ++mant;
    if (p < t.size() && t[p] == '.') {
        s += t[p++];
        while (p < t.size() && is_digit(t[p])) s += t[p++], ++mant;
    }
    if (mant == 0) return false;
    if (p < t.size() && (t[p] == 'e' || t[p] == 'E' || t[p] == 'd' || t[p] == 'D')) {
        s += 'e';
        ++p;
        if (p < t.size() && (t[p] == '+' || t[p] == '-')) s += t[p++];
        size_t ex = 0;
        while (p < t.size() && is_digit(t[p])) s += t[p++], ++ex;
        if (ex == 0) return false;
    }
    return p == t.size();
}

}  // namespace

// Converted from the decimal text straight to single precision (strtof
// rounds correctly; no detour through double).
bool parse_real(const std::string& t, float& out) {
    std::string s;
    if (!real_text(t, s)) return false;
    out = std::strtof(s.c_str(), nullptr);  // overflow gives +-Inf, as the arithmetic would
    return true;
}

bool parse_real(const std::string& t, double& out) {
    std::string s;
    if (!real_text(t, s)) return false;
    out = std::strtod(s.c_str(), nullptr);
    return true;
}

void read_free(int unit, std::initializer_list<FreeValue> values) {
    const FreeValue* next = values.begin();
    const FreeValue* end = values.end();
    // After a value a comma only separates; after another comma (or at the
    // start of the request) it stands for a null value, which leaves its
    // variable as it was.  A line end is never a null value.
    enum { Start, AfterValue, AfterComma } state = Start;
    while (next != end) {
        const std::string line = read_line(unit);
        bool warned = false;  // one warning a line
        size_t p = 0;
        while (next != end) {
            while (p < line.size() && is_blank(line[p])) ++p;
            if (p == line.size()) break;
            char c = line[p];
            if (c == ',') {
                if (state != AfterValue) ++next;
                state = AfterComma;
                ++p;
                continue;
            }
            if (c == '/') return;
            size_t q = p;
            while (q < line.size() && !ends_token(line[q])) ++q;
            const std::string tok = line.substr(p, q - p);
            p = q;
            if (next->kind == FreeValue::Int) {
                int v;
                if (!parse_int(tok, v))
                    throw InputError(InputError::Syntax, "input syntax error reading " +
                                                             line_source(unit) + ": '" + tok +
                                                             "' is not an integer");
                *next->i = v;
            } else {
                float v;
                if (!parse_real(tok, v))
                    throw InputError(InputError::Syntax, "input syntax error reading " +
                                                             line_source(unit) + ": '" + tok +
                                                             "' is not a real number");
                *next->r = v;
                if (!warned && decimal_comma(tok, line, p) &&
                    (g_comma_rule == DecimalCommaRule::Any || next + 1 == end ||
                     blanks_separate(line))) {
                    warn_decimal_comma(unit, tok, line, p, next + 1 != end);
                    warned = true;
                }
            }
            ++next;
            state = AfterValue;
        }
    }
}

void decimal_comma_rule(DecimalCommaRule rule) { g_comma_rule = rule; }

void echo_free(std::initializer_list<FreeValue> values) {
    std::string line = " ";
    for (const FreeValue& v : values) {
        if (v.kind == FreeValue::Int)
            put_echo_int(line, *v.i);
        else
            put_echo_real(line, *v.r);
    }
    write_console(line);
}

void ask_free(int unit, std::initializer_list<FreeValue> values) {
    read_free(unit, values);
    if (unit == UNIT_ANSWERS) echo_free(values);
}

}  // namespace velkor
