// Reading nec2c's output.
//
// Per frequency the engine prints an "ANTENNA INPUT PARAMETERS" block (a
// row TAG SEG V(re im) I(re im) Z(re im) Y(re im) P) and a "RADIATION
// PATTERNS" block (a row an angle pair).  Of a pattern row only the first
// five fields are read: the SENSE column further on is blank in nulls,
// where every gain is -999.99.  The frequency header prints 5 digits only,
// so the planned frequencies are the ones kept.  After the input
// parameters come the power budget's lines (INPUT POWER, RADIATED POWER,
// the latter net of the structure's and the network's losses) and, for a
// pattern card with averaging, an "AVERAGE POWER GAIN:" line after a
// pattern block without rows.
#include <cmath>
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

// The field strength squared of a pattern row, |E(theta)|^2 + |E(phi)|^2,
// from its last four words (magnitude, phase, magnitude, phase): five
// digits where the gain columns print hundredths of a dB.  -1 when they do
// not read.
double field_power(const char* p, const char* e) {
    const char* w[4];
    int n = 0;
    const char* q = e;
    while (n < 4) {
        while (q > p && (q[-1] == ' ' || q[-1] == '\t' || q[-1] == '\r')) --q;
        if (q == p) return -1;
        const char* b = q;
        while (b > p && b[-1] != ' ' && b[-1] != '\t') --b;
        w[3 - n++] = b;
        q = b;
    }
    const double a = std::strtod(w[0], nullptr), c = std::strtod(w[2], nullptr);
    return a * a + c * c;
}

bool contains(const char* p, const char* e, const char* what) {
    const size_t n = std::strlen(what);
    for (; p + n <= e; ++p)
        if (std::memcmp(p, what, n) == 0) return true;
    return false;
}

}  // namespace

void read_nec2c_output(const std::string& text, const std::string& name,
                       const std::vector<double>& freq, const PatternGrid& grid,
                       std::vector<Point>& points) {
    const char* p = text.data();
    const char* end = p + text.size();
    const size_t size = size_t(grid.ntheta) * size_t(grid.nphi);
    size_t inputs = 0, complete = 0;
    enum { None, Input, Pattern } want = None;
    bool open = false;  // a frequency's block begun
    size_t rows = 0;    // pattern rows of the open frequency
    size_t block = 0;   // of the pattern block being read
    std::vector<char> seen;
    Point cur;
    auto fail = [&name](const std::string& what) { throw EngineError(name + ": " + what); };
    // A block ends at the next one (where it must be whole) or at the end
    // of the output (where a missing part leaves it uncounted).
    auto finish = [&](bool last) {
        if (!open) return;
        open = false;
        if (rows != size) {
            if (last) return;
            fail("a radiation pattern cut short or missing");
        }
        if (complete < freq.size()) points.push_back(cur);
        ++complete;
    };
    // The number after '=' or ':' on the line [Q, E).
    auto after = [](const char* q, const char* e, char mark) {
        const char* m = static_cast<const char*>(std::memchr(q, mark, size_t(e - q)));
        return m ? std::strtod(m + 1, nullptr) : 0.0;
    };
    while (p < end) {
        const char* e = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        if (!e) e = end;
        double v[11];
        if (contains(p, e, "ANTENNA INPUT PARAMETERS")) {
            if (want != None) fail("the output ends inside a result block");
            finish(false);
            cur = Point();
            cur.freq = inputs < freq.size() ? freq[inputs] : 0.0;
            cur.gain.assign(size, kNull);
            cur.power.assign(size, 0.0);
            seen.assign(size, 0);
            rows = 0;
            open = true;
            ++inputs;
            want = Input;
        } else if (want == Input) {
            const int n = leading_numbers(p, e, v, 8);
            if (n == 8) {
                cur.r = float(v[6]);
                cur.x = float(v[7]);
                want = None;
            } else if (n > 0) {
                fail("input parameters that cannot be read");
            }
        } else if (contains(p, e, "RADIATION PATTERNS")) {
            if (!open) fail("a radiation pattern without input parameters");
            want = Pattern;
            block = 0;
        } else if (want == None) {
            if (open && contains(p, e, "INPUT POWER   ="))
                cur.p_in = after(p, e, '=');
            else if (open && contains(p, e, "RADIATED POWER="))
                cur.p_rad = after(p, e, '=');
        } else {
            if (contains(p, e, "AVERAGE POWER GAIN:")) {
                cur.avg_gain = after(p, e, ':');
                want = None;
                p = e + 1;
                continue;
            }
            const int n = leading_numbers(p, e, v, 5);
            if (n == 5) {
                // Angles checked before they become indices: a NaN or a huge
                // value would not convert.
                const double ti = (v[0] - grid.theta0) / (grid.ntheta > 1 ? grid.dtheta : 1.0);
                const double pi = (v[1] - grid.phi0) / (grid.nphi > 1 ? grid.dphi : 1.0);
                if (!(std::fabs(ti - std::round(ti)) < 0.01) ||
                    !(std::fabs(pi - std::round(pi)) < 0.01) || ti < -0.5 || pi < -0.5 ||
                    ti > grid.ntheta - 0.5 || pi > grid.nphi - 0.5)
                    fail("a radiation pattern with angles other than planned");
                const size_t k = size_t(std::lround(pi)) * size_t(grid.ntheta) +
                                 size_t(std::lround(ti));
                if (seen[k]) fail("a radiation pattern with angles other than planned");
                seen[k] = 1;
                cur.gain[k] = float(v[4]);
                cur.power[k] = field_power(p, e);
                ++block;
                if (++rows == size) want = None;
            } else if (block > 0) {
                fail("a radiation pattern cut short");
            }
        }
        p = e + 1;
    }
    if (want != None) fail("the output ends inside a result block");
    finish(true);
    if (inputs != freq.size() || complete != freq.size())
        fail("the output holds " + std::to_string(complete) + " results for " +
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
