// Reading nec2c's output.
//
// Per frequency the engine prints an "ANTENNA INPUT PARAMETERS" block (a
// row TAG SEG V(re im) I(re im) Z(re im) Y(re im) P) and a "RADIATION
// PATTERNS" block (a row an angle pair).  Of a pattern row only the first
// five fields are read: the SENSE column further on is blank in nulls,
// where every gain is -999.99.  The frequency header prints 5 digits only,
// so the planned frequencies are the ones kept.
#include <cstdlib>
#include <cstring>

#include "nec/nec.h"

namespace velkor::nec {

namespace {

// The numbers at the start of the line [P, E): at most MAX of them.
int leading_numbers(const char* p, const char* e, double* out, int max) {
    int n = 0;
    while (n < max) {
        while (p < e && (*p == ' ' || *p == '\t')) ++p;
        if (p >= e) break;
        char* q = nullptr;
        const double v = std::strtod(p, &q);
        if (q == p || q > e || (q < e && *q != ' ' && *q != '\t' && *q != '\r')) break;
        out[n++] = v;
        p = q;
    }
    return n;
}

bool contains(const char* p, const char* e, const char* what) {
    const size_t n = std::strlen(what);
    for (; p + n <= e; ++p)
        if (std::memcmp(p, what, n) == 0) return true;
    return false;
}

}  // namespace

void read_nec2c_output(const std::string& text, const std::string& name,
                       const std::vector<double>& freq, std::vector<Point>& points) {
    const char* p = text.data();
    const char* end = p + text.size();
    size_t inputs = 0, patterns = 0;
    enum { None, Input, Pattern } want = None;
    int rows = 0;
    bool seen[144];
    Point cur;
    auto fail = [&name](const std::string& what) {
        throw EngineError("" + name + ": " + what);
    };
    while (p < end) {
        const char* e = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        if (!e) e = end;
        double v[11];
        if (want == None) {
            if (contains(p, e, "ANTENNA INPUT PARAMETERS")) {
                want = Input;
            } else if (contains(p, e, "RADIATION PATTERNS")) {
                if (patterns >= inputs) fail("a radiation pattern without input parameters");
                want = Pattern;
                rows = 0;
                std::memset(seen, 0, sizeof seen);
            }
        } else if (want == Input) {
            const int n = leading_numbers(p, e, v, 8);
            if (n == 8) {
                if (inputs < freq.size()) {
                    cur = Point();
                    cur.freq = freq[inputs];
                    cur.r = float(v[6]);
                    cur.x = float(v[7]);
                }
                ++inputs;
                want = None;
            } else if (n > 0) {
                fail("input parameters that cannot be read");
            }
        } else {
            const int n = leading_numbers(p, e, v, 5);
            if (n == 5) {
                const int k = int(v[0] / 5.0 + 0.5);
                const bool h = v[1] > 45.0;
                if (k < 0 || k >= 72 || seen[(h ? 72 : 0) + k] || v[0] < 0)
                    fail("a radiation pattern with angles other than planned");
                seen[(h ? 72 : 0) + k] = true;
                (h ? cur.h : cur.e)[k] = float(v[4]);
                if (++rows == 144) {
                    if (patterns < freq.size()) points.push_back(cur);
                    ++patterns;
                    want = None;
                }
            } else if (rows > 0) {
                fail("a radiation pattern cut short");
            }
        }
        p = e + 1;
    }
    if (want != None) fail("the output ends inside a result block");
    if (inputs != freq.size() || patterns != freq.size())
        fail("the output holds " + std::to_string(patterns) + " results for " +
             std::to_string(freq.size()) + " planned frequencies");
}

std::string last_lines(const std::string& text, int n) {
    std::vector<std::string> keep;
    size_t e = text.size();
    while (e > 0 && int(keep.size()) < n) {
        const size_t b = text.rfind('\n', e - 1);
        const size_t s = b == std::string::npos ? 0 : b + 1;
        std::string l = text.substr(s, e - s);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (l.find_first_not_of(" \t") != std::string::npos) keep.insert(keep.begin(), l);
        if (b == std::string::npos) break;
        e = b;
    }
    std::string out;
    for (const std::string& l : keep) out += (out.empty() ? "" : "\n") + l;
    return out;
}

}  // namespace velkor::nec
