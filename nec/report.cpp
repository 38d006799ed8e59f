// Reading the designs of a velkor report.
//
// Every pass of the design writes an element table: a heading of three
// lines, a row an element (I3, 2X, F8.3, 2X, F8.3, 2X, F8.3; the last row
// with 10 blank columns where the spacing stands), an empty line and the
// total length.  The band and the unit come from the report header above
// it (the band as typed, so possibly high first), the element radius and
// feed impedance from the task 3 headings that follow it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <istream>

#include "design/design.h"
#include "nec/nec.h"
#include "programs/programs.h"

namespace velkor::nec {

namespace {

const char* const HEAD1 = "      Element                Apex";
const char* const HEAD2 = " NO   Length    Spacing   Distance";

bool starts(const std::string& s, const char* p) { return s.compare(0, std::strlen(p), p) == 0; }

// A field of a row: columns A to A + W - 1, blanks around the number.
// Only finite numbers count: asterisks, NaN and Inf are not.
bool field(const std::string& s, size_t a, size_t w, float& v) {
    if (a >= s.size()) return false;
    const std::string t = trim_blanks(s.substr(a, w));
    return parse_real(t, v) && std::isfinite(double(v));
}

bool blank(const std::string& s, size_t a, size_t w) {
    return a >= s.size() || trim_blanks(s.substr(a, w)).empty();
}

// The blank-separated words after KEY on a heading line; false when KEY is
// not there.
bool words_after(const std::string& s, const std::string& key, std::vector<std::string>& out) {
    out.clear();
    size_t e = s.find(key);
    if (e == std::string::npos) return false;
    e += key.size();
    while (true) {
        while (e < s.size() && s[e] == ' ') ++e;
        const size_t b = e;
        while (e < s.size() && s[e] != ' ') ++e;
        if (b == e) return true;
        out.push_back(s.substr(b, e - b));
    }
}

bool finite_word(const std::string& w, float& v) { return parse_real(w, v) && std::isfinite(double(v)); }

struct Header {
    bool band_ok = false;
    float fl = 0, fu = 0;
    long band_line = 0;
    std::string uname;
    float ufact = 0;
    long unit_line = 0;
    float tau = 0, sigma = 0;
    int nel = 0;  // " Number of Elements:" of the summary; 0 when it does not read
};

void set_fault(Design& d, long line, const std::string& what) {
    if (!d.fault.empty()) return;
    d.fault = what;
    d.fault_line = line;
}

}  // namespace

std::string trim_blanks(const std::string& text) {
    const size_t a = text.find_first_not_of(' ');
    if (a == std::string::npos) return std::string();
    const size_t b = text.find_last_not_of(' ');
    return text.substr(a, b - a + 1);
}

void read_report(std::istream& in, const std::string& name, std::vector<Design>& designs) {
    designs.clear();
    std::vector<std::string> lines;
    std::string s;
    while (std::getline(in, s)) {
        if (!s.empty() && s.back() == '\r') s.pop_back();
        lines.push_back(s);
    }
    if (in.bad()) throw DataError(name, 0, "cannot be read");
    Header h;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        const long ln = long(i) + 1;
        if (starts(l, " Lower, Upper Frequency (MHz):")) {
            std::vector<std::string> w;
            float v[2] = {0, 0};
            h.band_ok = words_after(l, "(MHz):", w) && w.size() == 2 && finite_word(w[0], v[0]) &&
                        finite_word(w[1], v[1]) && v[0] > 0 && v[1] > 0 && v[0] != v[1];
            if (h.band_ok) {
                // The band as typed: the design orders it.
                h.fl = std::min(v[0], v[1]);
                h.fu = std::max(v[0], v[1]);
            }
            h.band_line = ln;
        } else if (starts(l, " Length units:")) {
            const std::string u = (l.substr(14) + "    ").substr(0, 4);
            h.uname = u;
            h.ufact = 0;
            h.unit_line = ln;
            for (int k = 0; k < NUNITS; ++k)
                if (u == velkor::UNAME[k]) h.ufact = velkor::UFACT[k];
        } else if (starts(l, " Scaling Factor =")) {
            float v;
            h.tau = field(l, 17, 40, v) ? v : 0;
        } else if (starts(l, " Number of Elements:")) {
            if (!parse_int(trim_blanks(l.substr(20)), h.nel)) h.nel = 0;
        } else if (starts(l, " Spacing Constant =")) {
            float v;
            h.sigma = field(l, 19, 40, v) ? v : 0;
        } else if (l == " Task 3: Antenna Impedance" && !designs.empty() && i + 1 < lines.size()) {
            const std::string& t = lines[i + 1];
            Design& d = designs.back();
            std::vector<std::string> r, z;
            float rv, zv;
            // A heading whose values do not read (asterisks) gives no default.
            if (words_after(t, "Element Radius:", r) && words_after(t, "Feed Impedance:", z) &&
                !r.empty() && z.size() == 1 && finite_word(r[0], rv) && finite_word(z[0], zv)) {
                d.has_task3 = true;
                d.radius = rv;
                d.zfeed = zv;
            } else {
                d.has_task3 = false;
            }
        } else if (l == HEAD1 && i + 2 < lines.size() && lines[i + 1] == HEAD2 &&
                   trim_blanks(lines[i + 2]).empty()) {
            Design d;
            d.k = int(designs.size()) + 1;
            d.line = ln;
            d.fl = h.fl;
            d.fu = h.fu;
            d.uname = h.uname;
            d.ufact = h.ufact;
            d.tau = h.tau;
            d.sigma = h.sigma;
            if (h.band_line == 0 || h.unit_line == 0)
                set_fault(d, ln, "no report header (band and unit) above the element table");
            else if (!h.band_ok)
                set_fault(d, h.band_line, "the band is not two different positive numbers");
            else if (!(h.ufact > 0))
                set_fault(d, h.unit_line, "unknown length unit \"" + h.uname + "\"");
            size_t j = i + 3;
            bool last = false;
            for (; j < lines.size() && !last; ++j) {
                const std::string& r = lines[j];
                if (trim_blanks(r).empty()) break;
                const long rl = long(j) + 1;
                int no = 0;
                Element e{0, 0, 0, rl};
                const std::string rt = r.substr(0, r.find_last_not_of(' ') + 1);
                last = rt.size() >= 25 && blank(rt, 15, 8);
                const bool nums = rt.size() <= 33 && parse_int(trim_blanks(rt.substr(0, 3)), no) &&
                                  field(rt, 5, 8, e.len) && field(rt, 25, 8, e.dist) &&
                                  (last || field(rt, 15, 8, e.spac));
                if (!nums) {
                    set_fault(d, rl, "an element row that is not numbers");
                    continue;
                }
                if (no != int(d.el.size()) + 1)
                    set_fault(d, rl, "element number " + std::to_string(no) + " out of order");
                if (!(e.len > 0) || !(e.dist > 0) || (!last && !(e.spac > 0)))
                    set_fault(d, rl, "a length that is not positive");
                d.el.push_back(e);
            }
            if (!last)
                set_fault(d, long(j) + (j < lines.size() ? 1 : 0),
                          "the element table ends before its last element");
            else if (d.el.size() < 2)
                set_fault(d, ln, "fewer than 2 elements");
            else if (h.nel > 0 && size_t(h.nel) != d.el.size())
                set_fault(d, ln, "the element table holds " + std::to_string(d.el.size()) +
                                     " rows for " + std::to_string(h.nel) + " elements");
            h.nel = 0;
            i = j - 1;
            designs.push_back(d);
        }
    }
    if (designs.empty()) throw DataError(name, 0, "no element table");
}

void read_report(const std::string& path, std::vector<Design>& designs) {
    std::ifstream in(path);
    if (!in) throw DataError(path, 0, "cannot be opened");
    read_report(in, path, designs);
}

void check_design(const std::string& file, const Design& design) {
    if (design.fault.empty()) return;
    throw DataError(file, design.fault_line,
                    "design " + std::to_string(design.k) + ": " + design.fault);
}

}  // namespace velkor::nec
