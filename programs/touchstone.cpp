// One-port Touchstone files (.s1p) as traces of VSWR against frequency.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <istream>

#include "dialog/dialog.h"
#include "programs/datafile_internal.h"
#include "programs/programs.h"

namespace velkor {

namespace {

// The cast matters: std::tolower is undefined for a negative value, which a plain char above 127
// may be. The string comes by value, so the caller's copy keeps its case.
std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

namespace data_detail {

// The port count is read from the extension alone: "ant.S1P" gives 1, "amp.s12p" gives 12, and 0
// stands for a name that is no Touchstone file. A '/' after the last dot means the dot belongs to
// a folder, as in "runs.s1p/data", and also gives 0.
int touchstone_ports(const std::string& NAME) {
    const size_t dot = NAME.rfind('.');
    if (dot == std::string::npos || NAME.find('/', dot) != std::string::npos) return 0;
    const std::string ext = lower(NAME.substr(dot + 1));
    if (ext.size() < 3 || ext.front() != 's' || ext.back() != 'p') return 0;
    int n = 0;
    for (size_t i = 1; i + 1 < ext.size(); ++i) {
        // Testing n before the next digit is added holds it to 10009 at most, so a long run of
        // digits cannot overflow the int.
        if (!is_digit(ext[i]) || n > 1000) return 0;
        n = n * 10 + (ext[i] - '0');
    }
    return n;
}

}  // namespace data_detail

using namespace data_detail;

// Works line by line: comments are cut off, the first '#' line sets unit and format, and each
// remaining line must be one frequency and one S11, turned into a row of MHz and VSWR. A file
// without an option line is read with the defaults below.
void read_touchstone(std::istream& IN, const std::string& NAME, DataColumns& COLS,
                     const DataLimit& LIMIT) {
    clear_columns(NAME, COLS);
    // The option line's defaults: GHz, S-parameters, magnitude and angle,
    // 50 ohms.
    double to_mhz = 1000.0;
    std::string unit = "GHz", format = "MA";
    float R = 50.0f;
    bool options_seen = false;
    std::string text;
    std::vector<std::string> fields;
    long lineno = 0;
    while (next_line(IN, NAME, lineno + 1, text)) {
        ++lineno;
        const size_t bang = text.find('!');
        const bool starts_comment =
            bang != std::string::npos && text.find_first_not_of(" \t") == bang;
        // Only a line that is all comment is counted; a comment behind data is just cut off, and
        // the data before it is still read.
        if (starts_comment) ++COLS.comments;
        if (bang != std::string::npos) text.erase(bang);
        const size_t first = text.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        if (text[first] == '#') {
            // Only the first option line counts; a later one is passed over,
            // as Touchstone readers do.
            if (options_seen) {
                ++COLS.comments;
                continue;
            }
            // Rows kept so far were converted with the defaults, so options taken now would leave
            // two units or formats in one trace.
            if (!COLS.line.empty())
                throw DataError(NAME, lineno, "the option line comes after the data");
            options_seen = true;
            bool decimal_comma;
            split_fields(text.substr(first + 1), fields, decimal_comma);
            for (size_t i = 0; i < fields.size(); ++i) {
                const std::string w = lower(fields[i]);
                if (w == "hz" || w == "khz" || w == "mhz" || w == "ghz") {
                    to_mhz = w == "hz" ? 1e-6 : w == "khz" ? 1e-3 : w == "mhz" ? 1.0 : 1000.0;
                    unit = w == "hz" ? "Hz" : w == "khz" ? "kHz" : w == "mhz" ? "MHz" : "GHz";
                } else if (w == "ri" || w == "ma" || w == "db") {
                    format = w == "ri" ? "RI" : w == "ma" ? "MA" : "DB";
                } else if (w == "s") {
                } else if (w == "y" || w == "z" || w == "h" || w == "g") {
                    throw DataError(NAME, lineno,
                                    fields[i] + "-parameters: only S-parameter files are read");
                } else if (w == "r") {
                    // The bound is tested before the next field is touched, and !(R > 0) refuses
                    // NaN as well. R goes only into the description: S11 is already relative to
                    // it.
                    if (i + 1 >= fields.size() || !parse_real(fields[i + 1], R) ||
                        !(R > 0.0f) || !std::isfinite(double(R)))
                        throw DataError(NAME, lineno,
                                        "the option R needs a reference impedance above 0 ohms");
                    // Steps over the impedance, which would otherwise be refused as an unknown
                    // option.
                    ++i;
                } else {
                    throw DataError(NAME, lineno,
                                    shown(fields[i]) + " is not a Touchstone option");
                }
            }
            continue;
        }
        bool decimal_comma;
        split_fields(text, fields, decimal_comma);
        if (decimal_comma) refuse_decimal_comma(text, NAME, lineno);
        float v[3];
        double exact[3];
        // The arrays hold three, so further fields are not converted; the count check below
        // refuses short and long lines before an unset element is used.
        for (size_t i = 0; i < fields.size() && i < 3; ++i)
            v[i] = data_number(fields[i], NAME, lineno, exact[i]);
        if (fields.size() != 3)
            throw DataError(NAME, lineno,
                            std::to_string(fields.size()) +
                                (fields.size() == 1 ? " number" : " numbers") +
                                " where a one-port file has 3: frequency and S11");
        // |S11| from its two numbers, then the standing-wave ratio.
        double mag;
        // The angle of MA and DB lines plays no part, as VSWR depends on |S11| alone. RI 0.3 0.4
        // gives 0.5; DB -20 gives 0.1.
        if (format == "RI")
            mag = std::hypot(double(v[1]), double(v[2]));
        else if (format == "MA")
            mag = double(v[1]);
        else
            mag = std::pow(10.0, double(v[1]) / 20.0);
        if (mag < 0.0)
            throw DataError(NAME, lineno,
                            "magnitude " + shown(fields[1]) +
                                " is negative: an MA line holds |S11|, 0 or more, and its angle");
        // Written as a negation so that NaN is refused too. At 1 the ratio below would divide by
        // zero, and above 1 it would turn negative.
        if (!(mag < 1.0)) {
            char m[32];
            std::snprintf(m, sizeof m, "%g", mag);
            throw DataError(NAME, lineno,
                            "|S11| of " + std::string(m) + " is not below 1: the VSWR is unbounded");
        }
        const float mhz = float(double(v[0]) * to_mhz);
        // A magnitude of 0.5 gives 1.5 / 0.5 = 3, and a perfect match of 0 gives 1.
        const float vswr = float((1.0 + mag) / (1.0 - mag));
        if (!std::isfinite(double(mhz)) || !std::isfinite(double(vswr)))
            throw DataError(NAME, lineno, "frequency or VSWR too large for single precision");
        keep_row(COLS, LIMIT, mhz, exact[0] * to_mhz, vswr, lineno);
    }
    char ohms[32];
    std::snprintf(ohms, sizeof ohms, "%g", double(R));
    // Built after the loop, so it names the options in force, in one spelling whatever case the
    // file used; without an option line it reads MA, GHz, 50 ohms.
    COLS.touchstone = "Touchstone S11 (" + format + ", " + unit + ", " + ohms +
                      " ohms): VSWR against frequency in MHz";
}
}  // namespace velkor
