// Reading the designs of a velkor report.
//
// Every pass of the design writes an element table: a heading of three
// lines, a row an element, an empty line and the total length.  The band
// and the unit come from the report header above it (the band as typed, so
// possibly high first), the element radius and feed impedance from the
// task 3 headings that follow it.  Labels and columns are the writer's own
// (design/report_layout.h).
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <istream>

#include "design/design.h"
#include "design/report_layout.h"
#include "nec/nec.h"

namespace velkor::nec {

namespace {

namespace L = report_layout;

bool starts(const std::string& s, const char* p) { return s.compare(0, std::strlen(p), p) == 0; }

// The text of line S after its label P (which S starts with).
std::string after(const std::string& s, const char* p) { return s.substr(std::strlen(p)); }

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

// What the lines above the next element table have said.
struct Header : DesignHeader {
    bool band_ok = false;
    long band_line = 0;
    long unit_line = 0;
    int nel = 0;  // " Number of Elements:" of the summary; 0 when it does not read
};

void set_fault(Design& d, long line, const std::string& what) {
    if (!d.fault.empty()) return;
    d.fault = what;
    d.fault_line = line;
}

// The report's lines, each without its line end (those the reader can use).
ReportLines report_lines(std::istream& in, const std::string& name) {
    ReportLines lines(in, name);
    if (in.bad()) throw DataError(name, 0, "cannot be read");
    return lines;
}

// Reads line L (number LN) into H when it is one of the header or summary
// lines; false when it is none of them.
bool read_header_line(const std::string& l, long ln, Header& h) {
    if (starts(l, L::kBand)) {
        std::vector<std::string> w;
        float v[2] = {0, 0};
        h.band_ok = words_after(l, L::kBand, w) && w.size() == 2 && finite_word(w[0], v[0]) &&
                    finite_word(w[1], v[1]) && v[0] > 0 && v[1] > 0 && v[0] != v[1];
        if (h.band_ok) {
            // The band as typed: the design orders it.
            h.fl = std::min(v[0], v[1]);
            h.fu = std::max(v[0], v[1]);
        }
        h.band_line = ln;
    } else if (starts(l, L::kUnits)) {
        const std::string u = (after(l, L::kUnits) + std::string(L::kUnitWidth, ' '))
                                  .substr(0, L::kUnitWidth);
        h.uname = u;
        h.ufact = 0;
        h.unit_line = ln;
        for (int k = 0; k < NUNITS; ++k)
            if (u == velkor::UNAME[k]) h.ufact = velkor::UFACT[k];
    } else if (starts(l, L::kScalingFactor)) {
        float v;
        h.tau = finite_word(trim_blanks(after(l, L::kScalingFactor)), v) ? v : 0;
    } else if (starts(l, L::kElements)) {
        if (!parse_int(trim_blanks(after(l, L::kElements)), h.nel)) h.nel = 0;
    } else if (starts(l, L::kSpacingConstant)) {
        float v;
        h.sigma = finite_word(trim_blanks(after(l, L::kSpacingConstant)), v) ? v : 0;
    } else {
        return false;
    }
    return true;
}

// The values line T of a task 3 heading into D: radius and feed impedance,
// the radius also as printed.  A heading whose values do not read
// (asterisks) gives no default.
void read_task3(const std::string& t, Design& d) {
    std::vector<std::string> r, z;
    float rv, zv;
    if (words_after(t, L::kElementRadius, r) && words_after(t, L::kFeedImpedance, z) &&
        !r.empty() && z.size() == 1 && finite_word(r[0], rv) && finite_word(z[0], zv)) {
        d.has_task3 = true;
        d.radius = rv;
        d.radius_text = r[0];
        d.zfeed = zv;
    } else {
        d.has_task3 = false;
        d.radius_text.clear();
    }
}

// Whether the table heading starts at line I: its two heading lines and
// the empty line after them.
bool table_heading(const ReportLines& lines, size_t i) {
    return lines[i] == L::kTableHead1 && i + 2 < lines.size() && lines[i + 1] == L::kTableHead2 &&
           trim_blanks(lines[i + 2]).empty();
}

// The faults of the header H for a table whose heading is line LN.
void check_header(const Header& h, long ln, Design& d) {
    if (h.band_line == 0 || h.unit_line == 0)
        set_fault(d, ln, "no report header (band and unit) above the element table");
    else if (!h.band_ok)
        set_fault(d, h.band_line, "the band is not two different positive numbers");
    else if (!(h.ufact > 0))
        set_fault(d, h.unit_line, "unknown length unit \"" + h.uname + "\"");
}

// Reads one element row R (line RL) into D; LAST (out): it is the table's
// last row, the one without a spacing.
void read_row(const std::string& r, long rl, Design& d, bool& last) {
    int no = 0;
    Element e{0, 0, 0, rl};
    const std::string rt = r.substr(0, r.find_last_not_of(' ') + 1);
    const size_t W = size_t(L::kLengthField.w);
    last = rt.size() >= size_t(L::kDistanceColumn) && blank(rt, L::kSpacingColumn, W);
    const bool nums = rt.size() <= size_t(L::kRowWidth) &&
                      parse_int(trim_blanks(rt.substr(0, size_t(L::kNumberField.w))), no) &&
                      field(rt, L::kLengthColumn, W, e.len) &&
                      field(rt, L::kDistanceColumn, W, e.dist) &&
                      (last || field(rt, L::kSpacingColumn, W, e.spac));
    if (!nums) {
        set_fault(d, rl, "an element row that is not numbers");
        return;
    }
    if (no != int(d.el.size()) + 1)
        set_fault(d, rl, "element number " + std::to_string(no) + " out of order");
    if (!element_lengths_positive(e, last)) set_fault(d, rl, "a length that is not positive");
    d.el.push_back(e);
}

// Reads the element table whose heading is line I, with the header H
// above it, as design K; returns the index of the first line after its
// rows.
size_t read_table(const ReportLines& lines, size_t i, int k, const Header& h,
                  Design& d) {
    const long ln = long(i) + 1;
    begin_design(k, ln, h, d);
    check_header(h, ln, d);
    size_t j = i + 3;
    bool last = false;
    for (; j < lines.size() && !last; ++j) {
        if (trim_blanks(lines[j]).empty()) break;
        read_row(lines[j], long(j) + 1, d, last);
    }
    if (!last)
        set_fault(d, long(j) + (j < lines.size() ? 1 : 0),
                  "the element table ends before its last element");
    else if (d.el.size() < 2)
        set_fault(d, ln, "fewer than 2 elements");
    else if (h.nel > 0 && size_t(h.nel) != d.el.size())
        set_fault(d, ln, "the element table holds " + std::to_string(d.el.size()) + " rows for " +
                             std::to_string(h.nel) + " elements");
    return j;
}

}  // namespace

void begin_design(int k, long line, const DesignHeader& header, Design& design) {
    design.k = k;
    design.line = line;
    design.fl = header.fl;
    design.fu = header.fu;
    design.uname = header.uname;
    design.ufact = header.ufact;
    design.tau = header.tau;
    design.sigma = header.sigma;
}

bool element_lengths_positive(const Element& e, bool last) {
    return e.len > 0 && e.dist > 0 && (last || e.spac > 0);
}

std::string trim_blanks(const std::string& text) {
    const size_t a = text.find_first_not_of(' ');
    if (a == std::string::npos) return std::string();
    const size_t b = text.find_last_not_of(' ');
    return text.substr(a, b - a + 1);
}

void read_report(std::istream& in, const std::string& name, std::vector<Design>& designs) {
    designs.clear();
    const ReportLines lines = report_lines(in, name);
    Header h;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& l = lines[i];
        if (read_header_line(l, long(i) + 1, h)) continue;
        if (l == L::kTask3 && !designs.empty() && i + 1 < lines.size()) {
            read_task3(lines[i + 1], designs.back());
            if (designs.back().has_task3) designs.back().task3_line = long(i) + 2;
        } else if (table_heading(lines, i)) {
            Design d;
            i = read_table(lines, i, int(designs.size()) + 1, h, d) - 1;
            h.nel = 0;
            designs.push_back(d);
        }
    }
    if (designs.empty()) throw DataError(name, 0, "no element table");
}

void read_report(const std::string& path, std::vector<Design>& designs) {
    std::ifstream in(path);
    // The report is velkor's: a missing one is most likely not written yet.
    if (!in)
        throw DataError(path, 0,
                        std::string(std::strerror(errno)) +
                            (errno == ENOENT ? "; velkor writes the report" : ""));
    read_report(in, path, designs);
}

void check_design(const std::string& file, const Design& design) {
    if (design.fault.empty()) return;
    throw DataError(file, design.fault_line,
                    "design " + std::to_string(design.k) + ": " + design.fault);
}

}  // namespace velkor::nec
