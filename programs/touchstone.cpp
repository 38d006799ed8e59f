// One-port Touchstone files (.s1p) as traces of VSWR against frequency.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <istream>
#include <limits>

#include "dialog/dialog.h"
#include "programs/datafile_internal.h"
#include "programs/programs.h"

namespace velkor {

namespace {

bool format_is(const OnePort& port, const char* f) { return port.format == f; }

std::string lower(std::string s) {
    // The cast matters: tolower is undefined for a negative char, which a byte above 127 can be.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

namespace data_detail {

// Returns the number between 's' and 'p' in the name's extension, in either case: "ant.S2P" gives
// 2. A name of another form gives 0, and so does a last dot with a '/' after it, since that dot
// belongs to a folder.
int touchstone_ports(const std::string& NAME) {
    const size_t dot = NAME.rfind('.');
    if (dot == std::string::npos || NAME.find('/', dot) != std::string::npos) return 0;
    const std::string ext = lower(NAME.substr(dot + 1));
    if (ext.size() < 3 || ext.front() != 's' || ext.back() != 'p') return 0;
    int n = 0;
    for (size_t i = 1; i + 1 < ext.size(); ++i) {
        // Testing n before it grows keeps a long run of digits from overflowing the int: n is at
        // most 1000 here, so the next value is at most 10009.
        if (!is_digit(ext[i]) || n > 1000) return 0;
        n = n * 10 + (ext[i] - '0');
    }
    return n;
}

}  // namespace data_detail

using namespace data_detail;

namespace {

// Takes "nan" in any case with at most one sign before it, so "NaN" and "-nan" both match.
bool is_nan_text(const std::string& field) {
    std::string w = lower(field);
    if (!w.empty() && (w[0] == '+' || w[0] == '-')) w.erase(0, 1);
    return w == "nan";
}

}  // namespace

std::string unusable_points(long COUNT, long LINE, const std::string& WHY) {
    if (COUNT == 0) return "";
    return std::to_string(COUNT) + (COUNT == 1 ? " point" : " points") +
           " without a usable S11 (|S11| of 1 or more, not a number, or a frequency repeated), "
           "the first line " +
           std::to_string(LINE) + ": " + WHY;
}

void read_one_port(std::istream& IN, const std::string& NAME, OnePort& PORT,
                   const DataLimit& LIMIT) {
    PORT = OnePort();
    PORT.file = NAME;
    // The option line's defaults: GHz, S-parameters, magnitude and angle,
    // 50 ohms.
    double to_mhz = 1000.0;
    float R = 50.0f;
    bool options_seen = false;
    std::string text;
    std::vector<std::string> fields;
    long lineno = 0;
    // Marks the row pushed last, so it may be called only after the row is in all the vectors. The
    // line and reason are kept for the first such point; later ones only raise the count.
    auto unusable = [&](const std::string& why) {
        PORT.usable.back() = 0;
        if (PORT.unusable++ == 0) {
            PORT.unusable_line = lineno;
            PORT.unusable_why = why;
        }
    };
    while (next_line(IN, NAME, lineno + 1, text)) {
        ++lineno;
        const size_t bang = text.find('!');
        // Only a line that begins with '!' after blanks counts as a comment line; a remark behind
        // data is cut off uncounted.
        const bool starts_comment =
            bang != std::string::npos && text.find_first_not_of(" \t") == bang;
        if (starts_comment) ++PORT.comments;
        if (bang != std::string::npos) text.erase(bang);
        const size_t first = text.find_first_not_of(" \t");
        if (first == std::string::npos) continue;
        if (text[first] == '#') {
            // Only the first option line counts; a later one is passed over,
            // as Touchstone readers do.
            if (options_seen) {
                ++PORT.comments;
                continue;
            }
            // Rows already stored were converted with the default unit and format, so an option
            // line after them could no longer apply to them.
            if (!PORT.line.empty())
                throw DataError(NAME, lineno, "the option line comes after the data");
            options_seen = true;
            bool decimal_comma;
            split_fields(text.substr(first + 1), fields, decimal_comma);
            // The words may stand in any order, and one left out keeps its default: "# MHz DB"
            // still means 50 ohms. Of two units or two formats the later wins.
            for (size_t i = 0; i < fields.size(); ++i) {
                const std::string w = lower(fields[i]);
                if (w == "hz" || w == "khz" || w == "mhz" || w == "ghz") {
                    to_mhz = w == "hz" ? 1e-6 : w == "khz" ? 1e-3 : w == "mhz" ? 1.0 : 1000.0;
                    PORT.unit = w == "hz" ? "Hz" : w == "khz" ? "kHz" : w == "mhz" ? "MHz" : "GHz";
                } else if (w == "ri" || w == "ma" || w == "db") {
                    PORT.format = w == "ri" ? "RI" : w == "ma" ? "MA" : "DB";
                } else if (w == "s") {
                } else if (w == "y" || w == "z" || w == "h" || w == "g") {
                    throw DataError(NAME, lineno,
                                    fields[i] + "-parameters: only S-parameter files are read");
                } else if (w == "r") {
                    // Written as !(R > 0) so that a NaN is refused along with zero and negative
                    // values.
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
        bool nan = false;
        // Stops at three fields so that v and exact are not overrun; the count is checked
        // afterwards, before any of them is used.
        for (size_t i = 0; i < fields.size() && i < 3; ++i) {
            // Only the two S11 numbers may be 'nan'. A frequency goes to data_number whatever its
            // text, as a point without one has no place on the axis.
            if (i > 0 && is_nan_text(fields[i])) {
                // An analyser writes 'nan' for a point it could not measure.
                nan = true;
                v[i] = std::numeric_limits<float>::quiet_NaN();
                exact[i] = std::numeric_limits<double>::quiet_NaN();
                continue;
            }
            v[i] = data_number(fields[i], NAME, lineno, exact[i]);
        }
        if (fields.size() != 3)
            throw DataError(NAME, lineno,
                            std::to_string(fields.size()) +
                                (fields.size() == 1 ? " number" : " numbers") +
                                " where a one-port file has 3: frequency and S11");
        // |S11| from its two numbers.
        double mag, re, im;
        // mag comes from the single-precision numbers, re and im from the doubles. In DB format a
        // level of -20 gives a magnitude of 0.1.
        if (format_is(PORT, "RI")) {
            mag = std::hypot(double(v[1]), double(v[2]));
            re = exact[1];
            im = exact[2];
        } else {
            mag = format_is(PORT, "MA") ? double(v[1]) : std::pow(10.0, double(v[1]) / 20.0);
            const double m = format_is(PORT, "MA") ? exact[1] : std::pow(10.0, exact[1] / 20.0);
            re = m * std::cos(exact[2] * M_PI / 180.0);
            im = m * std::sin(exact[2] * M_PI / 180.0);
        }
        // Only MA can get here with a negative value, as hypot and pow give none; a NaN compares
        // false and passes on to be marked unusable.
        if (mag < 0.0)
            throw DataError(NAME, lineno,
                            "magnitude " + shown(fields[1]) +
                                " is negative: an MA line holds |S11|, 0 or more, and its angle");
        const float mhz = float(double(v[0]) * to_mhz);
        if (!std::isfinite(double(mhz)))
            throw DataError(NAME, lineno, "frequency or VSWR too large for single precision");
        // Tested before the row is stored: with a limit of 32768, the 32769th point is refused.
        // Unusable points count towards it.
        if (LIMIT.rows > 0 && PORT.line.size() >= LIMIT.rows)
            throw DataError(NAME, lineno,
                            "more than " + std::to_string(LIMIT.rows) + " " + LIMIT.noun +
                                ", the most " + LIMIT.holder + " can hold");
        // These vectors grow together, so one index means the same point in each.
        PORT.mhz.push_back(exact[0] * to_mhz);
        PORT.mhz_single.push_back(mhz);
        PORT.re.push_back(re);
        PORT.im.push_back(im);
        PORT.mag.push_back(mag);
        PORT.line.push_back(lineno);
        PORT.usable.push_back(1);
        const size_t n = PORT.mhz.size();
        // NaN is tested first because !(mag < 1.0) holds for it too and would give the wrong
        // reason.
        if (nan) {
            unusable("S11 is not a number");
        } else if (!(mag < 1.0)) {
            char m[32];
            std::snprintf(m, sizeof m, "%g", mag);
            unusable("|S11| of " + std::string(m) + " is not below 1: the VSWR is unbounded");
        } else if (n > 1 && PORT.mhz[n - 1] == PORT.mhz[n - 2]) {
            unusable("the frequency of line " + std::to_string(PORT.line[n - 2]) + " again");
        }
    }
    PORT.ref = double(R);
}

void read_touchstone(std::istream& IN, const std::string& NAME, DataColumns& COLS,
                     const DataLimit& LIMIT) {
    clear_columns(NAME, COLS);
    OnePort port;
    read_one_port(IN, NAME, port, LIMIT);
    COLS.comments = port.comments;
    // Compares frequencies again instead of asking usable, which is also 0 for points that must
    // stay in the trace. Of a repeated frequency the first point stays, even if it is itself
    // unusable.
    for (size_t i = 0; i < port.mhz.size(); ++i) {
        // A repeated frequency is left out: the trace's abscissae rise.
        if (i > 0 && port.mhz[i] == port.mhz[i - 1]) continue;
        const double mag = port.mag[i];
        // A magnitude of 0.5 gives 1.5 / 0.5 = 3. Usable points have a magnitude below 1, so the
        // divisor stays above zero.
        const float vswr = port.usable[i] ? float((1.0 + mag) / (1.0 - mag)) : VSWR_UNBOUNDED;
        if (!std::isfinite(double(vswr)))
            throw DataError(NAME, port.line[i], "frequency or VSWR too large for single precision");
        // No limit is needed here, since read_one_port has already applied it.
        keep_row(COLS, NO_DATA_LIMIT, port.mhz_single[i], port.mhz[i], vswr, port.line[i]);
    }
    // The count includes the repeated points left out above, so it can exceed the number of rows
    // drawn at VSWR_UNBOUNDED.
    COLS.unusable = port.unusable;
    COLS.unusable_line = port.unusable_line;
    COLS.unusable_why = port.unusable_why;
    char ohms[32];
    std::snprintf(ohms, sizeof ohms, "%g", port.ref);
    COLS.touchstone = "Touchstone S11 (" + port.format + ", " + port.unit + ", " + ohms +
                      " ohms): VSWR against frequency in MHz";
}
}  // namespace velkor
