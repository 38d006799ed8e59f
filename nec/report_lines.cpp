// The lines of a report, kept only where the reader can use them.
//
// A report holds the design's tables and whatever the tasks print after
// them (tables of a million rows among them); its reader looks at labels
// and headings, at the two lines after an element table's first heading
// line, and at the rows of an element table.  Every other line (numbers,
// rules, blank lines) is only counted: it reads as an empty line, which no
// label matches and which, blank or not, ends nothing the reader needs.
#include <algorithm>
#include <cctype>
#include <istream>

#include "nec/nec.h"

namespace velkor::nec {

namespace {

// The first heading line of an element table.
const char* const kHead1 = "      Element                Apex";

bool blank_line(const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; }

bool starts_with_letter(const std::string& s) {
    const size_t a = s.find_first_not_of(' ');
    return a != std::string::npos && std::isalpha(static_cast<unsigned char>(s[a])) != 0;
}

}  // namespace

ReportLines::ReportLines(std::istream& in, const std::string& name) {
    std::string s;
    size_t bytes = 0;
    int after_head = 0;  // lines still to keep after a first heading line
    bool rows = false;   // inside an element table's rows
    int nrows = 0;
    long no = 1;
    for (; read_report_line(in, name, no, s); ++no) {
        const size_t i = count_++;
        bool keep = false;
        if (after_head > 0) {
            keep = true;
            if (--after_head == 0) {
                // The third line: a blank one opens the rows.
                rows = blank_line(s);
                nrows = 0;
            }
        } else if (rows) {
            if (blank_line(s)) {
                rows = false;
            } else {
                keep = true;
                if (++nrows > kMaxElements)
                    throw DataError(name, no,
                                    "an element table of more than " +
                                        std::to_string(kMaxElements) +
                                        " rows, the most a report prints");
            }
        }
        if (!keep && !rows && s == kHead1) {
            keep = true;
            after_head = 2;
        } else if (!keep && starts_with_letter(s)) {
            keep = true;
        }
        if (!keep) continue;
        bytes += s.size() + 1;
        if (bytes > kMaxKeptBytes)
            throw DataError(name, no,
                            "more than " + std::to_string(kMaxKeptBytes >> 20) +
                                " MiB of headings and tables: not a report");
        kept_.emplace_back(i, s);
    }
}

const std::string& ReportLines::operator[](size_t i) const {
    static const std::string none;
    const auto it = std::lower_bound(
        kept_.begin(), kept_.end(), i,
        [](const std::pair<size_t, std::string>& k, size_t v) { return k.first < v; });
    return it != kept_.end() && it->first == i ? it->second : none;
}

}  // namespace velkor::nec
