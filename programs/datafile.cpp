// Reading and checking the data files of the plotting programs.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <istream>
#include <system_error>

#include "dialog/dialog.h"
#include "programs/programs.h"

namespace velkor {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A text for a message: long ones cut, so that a runaway field does not
// fill the console.
std::string shown(const std::string& text) {
    const size_t most = 40;
    return "'" + (text.size() <= most ? text : text.substr(0, most) + "...") + "'";
}

// Reads one line of IN into TEXT, without its line end (and a carriage
// return before it).  False at the end of the input.  A line longer than
// DATA_MAX_LINE is refused as soon as it is seen, so that a file without
// line ends (a device, a binary file) never fills the memory.  LINENO (in):
// the number of the line being read, for messages.
bool next_line(std::istream& IN, const std::string& NAME, long LINENO, std::string& TEXT) {
    TEXT.clear();
    std::streambuf* sb = IN.rdbuf();
    if (sb == nullptr) return false;
    bool any = false;
    try {
        for (;;) {
            const int c = sb->sbumpc();
            if (c == std::char_traits<char>::eof()) break;
            any = true;
            if (c == '\n') break;
            if (TEXT.size() >= DATA_MAX_LINE)
                throw DataError(NAME, LINENO,
                                "line longer than " + std::to_string(DATA_MAX_LINE) +
                                    " characters: not a file of lines");
            TEXT.push_back(char(c));
        }
    } catch (const DataError&) {
        throw;
    } catch (const std::exception& e) {
        // The file buffer throws on a failed read (a folder, a device error).
        const std::system_error* se = dynamic_cast<const std::system_error*>(&e);
        std::string reason = se != nullptr && se->code().value() != 0 ? se->code().message()
                             : errno != 0                            ? std::strerror(errno)
                                                                     : e.what();
        throw DataError(NAME, LINENO, "cannot read the data file: " + reason);
    }
    if (!TEXT.empty() && TEXT.back() == '\r') TEXT.pop_back();
    // The byte-order mark some editors and spreadsheets put before the
    // first line of a UTF-8 file is no part of its first field.
    if (LINENO == 1 && TEXT.compare(0, 3, "\xEF\xBB\xBF") == 0) TEXT.erase(0, 3);
    return any;
}

// The fields of one line.  Blanks and tabs separate fields; so do commas
// and semicolons, where two of them with nothing between stand around an
// empty field ("1;;2" has three fields).  The decimal-comma rule: a line
// that holds a ';' is a spreadsheet's export in a decimal-comma locale, so
// there ',' does not separate but stays in its field (and is refused there
// as a decimal comma); on a line without ';', a ',' that stands between
// two digits, on a line whose numbers blanks or tabs separate ("1,5 2,3"),
// is a decimal comma too.  Otherwise ',' separates, as in CSV ("100,1.5",
// "100, 1.5").  DECIMAL_COMMA (out): the line uses decimal commas.
void split_fields(const std::string& text, std::vector<std::string>& fields,
                  bool& DECIMAL_COMMA) {
    fields.clear();
    const bool semicolons = text.find(';') != std::string::npos;
    DECIMAL_COMMA = false;
    if (!semicolons && text.find(',') != std::string::npos) {
        bool every_comma_in_number = true;
        for (size_t i = 0; i < text.size(); ++i)
            if (text[i] == ',' &&
                !(i > 0 && is_digit(text[i - 1]) && i + 1 < text.size() && is_digit(text[i + 1])))
                every_comma_in_number = false;
        const size_t first = text.find_first_not_of(" \t");
        const size_t last = text.find_last_not_of(" \t");
        const bool blank_inside = first != std::string::npos &&
                                  text.substr(first, last - first + 1).find_first_of(" \t") !=
                                      std::string::npos;
        DECIMAL_COMMA = every_comma_in_number && blank_inside;
    }
    auto is_mark = [&](char c) { return c == ';' || (c == ',' && !semicolons); };
    size_t p = 0;
    bool start = true;
    while (p < text.size()) {
        // One run of separators: the marks in it, less one, are empty fields.
        int marks = 0;
        while (p < text.size() && (is_blank(text[p]) || is_mark(text[p]))) {
            if (is_mark(text[p])) ++marks;
            ++p;
        }
        const int empty = start ? marks : marks - 1;
        for (int k = 0; k < empty; ++k) fields.emplace_back();
        start = false;
        if (p == text.size()) break;
        const size_t q = p;
        while (p < text.size() && !is_blank(text[p]) && !is_mark(text[p])) ++p;
        fields.push_back(text.substr(q, p - q));
    }
    while (!fields.empty() && fields.back().empty()) fields.pop_back();
    if (semicolons)
        for (const std::string& f : fields)
            for (size_t i = 1; i + 1 < f.size(); ++i)
                if (f[i] == ',' && is_digit(f[i - 1]) && is_digit(f[i + 1])) DECIMAL_COMMA = true;
}

// A number of a data line, refused with the line when it is not one.
float data_number(const std::string& field, const std::string& NAME, long LINENO) {
    float x;
    if (!parse_real(field, x)) throw DataError(NAME, LINENO, shown(field) + " is not a number");
    if (!std::isfinite(double(x)))
        throw DataError(NAME, LINENO, shown(field) + " is too large for single precision");
    return x;
}

// The line of a data file as the readers see it: comment lines, blank lines
// and inline comments taken off.  KIND (out): 0 a blank line, 1 a comment
// line, 2 a line with fields.  A line whose first mark is '#', '!' or ';'
// is a comment line; '#' and '!' later on a line start a comment too.
int line_kind(std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return 0;
    if (text[first] == '#' || text[first] == '!' || text[first] == ';') return 1;
    const size_t mark = text.find_first_of("#!");
    if (mark != std::string::npos) text.erase(mark);
    return text.find_first_not_of(" \t") == std::string::npos ? 0 : 2;
}

// Refuses line LINENO (in) of TEXT (in), which uses decimal commas, naming
// its first number with one.
[[noreturn]] void refuse_decimal_comma(const std::string& TEXT, const std::string& NAME,
                                       long LINENO) {
    const size_t comma = TEXT.find(',');
    size_t from = TEXT.find_last_of(" \t;", comma);
    from = from == std::string::npos ? 0 : from + 1;
    const size_t to = TEXT.find_first_of(" \t;", comma);
    throw DataError(NAME, LINENO,
                    "decimal comma in " + shown(TEXT.substr(from, to == std::string::npos
                                                                      ? std::string::npos
                                                                      : to - from)) +
                        ": write numbers with a decimal point");
}

void clear_columns(const std::string& NAME, DataColumns& COLS) {
    COLS = DataColumns();
    COLS.file = NAME;
}

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The ports of a Touchstone file named NAME (".s1p" 1, ".s2p" 2 ...), 0 when
// the name is not a Touchstone name.
int touchstone_ports(const std::string& NAME) {
    const size_t dot = NAME.rfind('.');
    if (dot == std::string::npos || NAME.find('/', dot) != std::string::npos) return 0;
    const std::string ext = lower(NAME.substr(dot + 1));
    if (ext.size() < 3 || ext.front() != 's' || ext.back() != 'p') return 0;
    int n = 0;
    for (size_t i = 1; i + 1 < ext.size(); ++i) {
        if (!is_digit(ext[i]) || n > 1000) return 0;
        n = n * 10 + (ext[i] - '0');
    }
    return n;
}

}  // namespace

void read_columns(std::istream& IN, const std::string& NAME, DataColumns& COLS,
                  const ColumnChoice& CHOICE) {
    clear_columns(NAME, COLS);
    const size_t xcol = size_t(CHOICE.x) - 1;
    const size_t ycol = size_t(CHOICE.y) - 1;
    const size_t needed = (xcol > ycol ? xcol : ycol) + 1;
    std::string text;
    std::vector<std::string> fields;
    long lineno = 0;
    while (next_line(IN, NAME, lineno + 1, text)) {
        ++lineno;
        const int kind = line_kind(text);
        if (kind == 1) ++COLS.comments;
        if (kind != 2) continue;
        bool decimal_comma;
        split_fields(text, fields, decimal_comma);
        // The column names a spreadsheet or an analyser writes above the
        // numbers: a first line of more words than numbers.  Names may hold
        // a number ("SWR at 50 ohms", "Gain at 3 m"); a first row of data
        // holds more numbers than words even with a label in front of them.
        if (COLS.line.empty() && COLS.header == 0 && !decimal_comma) {
            size_t numbers = 0, words = 0;
            float dummy;
            for (const std::string& f : fields)
                if (!f.empty()) ++(parse_real(f, dummy) ? numbers : words);
            if (words > numbers) {
                COLS.header = lineno;
                continue;
            }
        }
        if (decimal_comma) refuse_decimal_comma(text, NAME, lineno);
        if (!CHOICE.chosen) {
            // Without a choice every field must be a number, and there must
            // be two: a wider file is not read in part without being asked.
            for (size_t c = 0; c < fields.size(); ++c) {
                if (fields[c].empty())
                    throw DataError(NAME, lineno,
                                    "column " + std::to_string(c + 1) + " is empty");
                data_number(fields[c], NAME, lineno);
            }
            if (fields.size() == 1)
                throw DataError(NAME, lineno, "one number where two are needed");
            if (fields.size() > 2)
                throw DataError(NAME, lineno,
                                "more than two numbers on the line: choose two columns with "
                                "--columns X,Y");
        } else if (fields.size() < needed) {
            throw DataError(NAME, lineno,
                            "no column " + std::to_string(needed) + " on the line (" +
                                std::to_string(fields.size()) + " columns)");
        }
        for (size_t c : {xcol, ycol})
            if (fields[c].empty())
                throw DataError(NAME, lineno, "column " + std::to_string(c + 1) + " is empty");
        COLS.first.push_back(data_number(fields[xcol], NAME, lineno));
        COLS.second.push_back(data_number(fields[ycol], NAME, lineno));
        COLS.line.push_back(lineno);
    }
}

void read_touchstone(std::istream& IN, const std::string& NAME, DataColumns& COLS) {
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
                    if (i + 1 >= fields.size() || !parse_real(fields[i + 1], R) ||
                        !(R > 0.0f) || !std::isfinite(double(R)))
                        throw DataError(NAME, lineno,
                                        "the option R needs a reference impedance above 0 ohms");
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
        for (size_t i = 0; i < fields.size() && i < 3; ++i)
            v[i] = data_number(fields[i], NAME, lineno);
        if (fields.size() != 3)
            throw DataError(NAME, lineno,
                            std::to_string(fields.size()) +
                                (fields.size() == 1 ? " number" : " numbers") +
                                " where a one-port file has 3: frequency and S11");
        // |S11| from its two numbers, then the standing-wave ratio.
        double mag;
        if (format == "RI")
            mag = std::hypot(double(v[1]), double(v[2]));
        else if (format == "MA")
            mag = std::fabs(double(v[1]));
        else
            mag = std::pow(10.0, double(v[1]) / 20.0);
        if (!(mag < 1.0)) {
            char m[32];
            std::snprintf(m, sizeof m, "%g", mag);
            throw DataError(NAME, lineno,
                            "|S11| of " + std::string(m) + " is not below 1: the VSWR is unbounded");
        }
        const float mhz = float(double(v[0]) * to_mhz);
        const float vswr = float((1.0 + mag) / (1.0 - mag));
        if (!std::isfinite(double(mhz)) || !std::isfinite(double(vswr)))
            throw DataError(NAME, lineno, "frequency or VSWR too large for single precision");
        COLS.first.push_back(mhz);
        COLS.second.push_back(vswr);
        COLS.line.push_back(lineno);
    }
    char ohms[32];
    std::snprintf(ohms, sizeof ohms, "%g", double(R));
    COLS.touchstone = "Touchstone S11 (" + format + ", " + unit + ", " + ohms +
                      " ohms): VSWR against frequency in MHz";
}

void read_data_file(const std::string& PATH, const ColumnChoice& CHOICE, const bool& TOUCHSTONE,
                    DataColumns& COLS) {
    const int ports = TOUCHSTONE ? touchstone_ports(PATH) : 0;
    if (ports > 1)
        throw DataError(PATH, 0,
                        "a " + std::to_string(ports) +
                            "-port Touchstone file: one-port files (.s1p) are read");
    struct stat st;
    if (::stat(PATH.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw DataError(PATH, 0, "cannot read the data file: " + std::string(std::strerror(EISDIR)));
    errno = 0;
    std::ifstream in(PATH, std::ios::in | std::ios::binary);
    if (!in.is_open())
        throw DataError(PATH, 0,
                        "cannot open the data file" +
                            (errno != 0 ? ": " + std::string(std::strerror(errno)) : ""));
    // Noted before any plot file is opened: a plot file named like this one
    // is then refused instead of written over it.
    note_input_file(PATH);
    errno = 0;
    if (ports == 1)
        read_touchstone(in, PATH, COLS);
    else
        read_columns(in, PATH, COLS, CHOICE);
}

std::vector<std::string> data_notes(const DataColumns& COLS) {
    std::vector<std::string> notes;
    std::string skipped;
    if (COLS.header > 0) skipped = "the header line (line " + std::to_string(COLS.header) + ")";
    if (COLS.comments > 0) {
        if (!skipped.empty()) skipped += " and ";
        skipped += std::to_string(COLS.comments) +
                   (COLS.comments == 1 ? " comment line" : " comment lines");
    }
    if (!skipped.empty()) notes.push_back("NOTE: " + COLS.file + ": " + skipped + " skipped");
    if (!COLS.touchstone.empty()) notes.push_back("NOTE: " + COLS.file + ": " + COLS.touchstone);
    return notes;
}

void check_graph_trace(const DataColumns& COLS) {
    const size_t n = COLS.first.size();
    if (n == 0) throw DataError(COLS.file, 0, "no data points");
    if (n > size_t(GRAPH_MAX_POINTS))
        throw DataError(COLS.file, COLS.line[GRAPH_MAX_POINTS],
                        "more than " + std::to_string(GRAPH_MAX_POINTS) +
                            " points, the most a trace can hold");
    // The spline divides by each step and searches its intervals by
    // bisection: equal or falling abscissae would draw nonsense.
    for (size_t i = 1; i < n; ++i)
        if (!(COLS.first[i] > COLS.first[i - 1]))
            throw DataError(COLS.file, COLS.line[i], "abscissa does not increase");
}

void make_pattern(const DataColumns& COLS, const int& MAXPTS, Pattern& PATTERN) {
    const size_t n = COLS.first.size();
    if (n < 2)
        throw DataError(COLS.file, n == 1 ? COLS.line[0] : 0,
                        n == 1 ? "one level only: the angle step is unknown" : "no data points");
    if (MAXPTS > 0 && n > size_t(MAXPTS))
        throw DataError(COLS.file, COLS.line[size_t(MAXPTS)],
                        "more than " + std::to_string(MAXPTS) +
                            " levels, the most this chart's trace can hold");
    // Each step may differ from the first by a twentieth of it, so angles
    // rounded to a few decimals (thirds of a degree as 0.33, 0.67, 1) pass,
    // while a missing or doubled row is caught on its own line.
    const double step1 = double(COLS.first[1]) - double(COLS.first[0]);
    if (step1 == 0.0) throw DataError(COLS.file, COLS.line[1], "angles are not equally spaced");
    for (size_t i = 1; i < n; ++i) {
        const double d = double(COLS.first[i]) - double(COLS.first[i - 1]);
        if (!(std::fabs(d - step1) <= std::fabs(step1) * 0.05))
            throw DataError(COLS.file, COLS.line[i], "angles are not equally spaced");
    }
    // The trace puts level k at first + k * step, the step taken from the
    // whole range so that rounded angles do not drift from their places;
    // small errors that pile up must still leave every level within half a
    // step of its own angle.
    const double first = COLS.first.front();
    const double last = COLS.first.back();
    const double step = (last - first) / double(n - 1);
    for (size_t i = 1; i < n; ++i) {
        const double expect = first + double(i) * step;
        if (!(std::fabs(double(COLS.first[i]) - expect) < std::fabs(step) * 0.5))
            throw DataError(COLS.file, COLS.line[i], "angles are not equally spaced");
    }
    // Falling angles keep their order: the trace routines run a negative
    // step the way the data do.
    PATTERN.PAT.assign(COLS.second.begin(), COLS.second.end());
    PATTERN.TH1 = COLS.first.front();
    PATTERN.TH2 = COLS.first.back();
    PATTERN.DTH = float(step);
    // The trace routines count their points as (TH2 - TH1) / DTH + 1.4; it
    // must come out as the number of levels, or values would be dropped.
    const long npts =
        long((double(PATTERN.TH2) - double(PATTERN.TH1)) / double(PATTERN.DTH) + 1.4);
    if (npts != long(n))
        throw DataError(COLS.file, 0, "angles are not equally spaced");
    PATTERN.PEAK = PATTERN.PAT.front();
    for (float v : PATTERN.PAT)
        if (v > PATTERN.PEAK) PATTERN.PEAK = v;
}

void scale_columns(DataColumns& COLS, const float& XMULT, const float& YMULT) {
    for (size_t i = 0; i < COLS.first.size(); ++i) {
        COLS.first[i] = float(double(COLS.first[i]) * double(XMULT));
        COLS.second[i] = float(double(COLS.second[i]) * double(YMULT));
        if (!std::isfinite(double(COLS.first[i])) || !std::isfinite(double(COLS.second[i])))
            throw DataError(COLS.file, COLS.line[i],
                            "too large for single precision times the multiplier");
    }
}

long thin_pattern(Pattern& PATTERN) {
    const long long n = static_cast<long long>(PATTERN.PAT.size());
    const long long K = applp_thinning(n);
    if (K <= 1) return 1;
    // The smoothed trace would keep the same levels: every K-th from the
    // first, at K times the step.
    const size_t m = size_t((n - 1) / K + 1);
    for (size_t i = 0; i < m; ++i) PATTERN.PAT[i] = PATTERN.PAT[i * size_t(K)];
    PATTERN.PAT.resize(m);
    PATTERN.DTH = float(double(PATTERN.DTH) * double(K));
    PATTERN.TH2 = float(double(PATTERN.TH1) + double(m - 1) * double(PATTERN.DTH));
    return long(K);
}

long half_chart(const std::string& FILE, Pattern& PATTERN) {
    const size_t n = PATTERN.PAT.size();
    const double step = std::fabs(double(PATTERN.DTH));
    const double slack = step * 1e-3;  // rounding of the angles' places
    struct Place {
        double angle;  // direction, -180 to 180 degrees
        size_t k;      // the level
    };
    std::vector<Place> kept;
    for (size_t k = 0; k < n; ++k) {
        double a = std::fmod(double(PATTERN.TH1) + double(k) * double(PATTERN.DTH), 360.0);
        if (a > 180.0) a -= 360.0;
        if (a <= -180.0) a += 360.0;
        if (a >= -90.0 - slack && a <= 90.0 + slack) kept.push_back({a, k});
    }
    if (kept.size() == n) return 0;  // all on the half chart already: unchanged
    std::sort(kept.begin(), kept.end(), [](const Place& p, const Place& q) {
        return p.angle < q.angle || (p.angle == q.angle && p.k < q.k);
    });
    // Runs of neighbouring directions; a direction met again (data over more
    // than a turn) keeps its first level.
    size_t best_from = 0, best_len = 0, from = 0, len = 0;
    std::vector<Place> run;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (!run.empty() && kept[i].angle - run.back().angle < step * 0.5) continue;
        if (!run.empty() && kept[i].angle - run.back().angle > step * 1.5) {
            from = run.size();
            len = 0;
        }
        run.push_back(kept[i]);
        if (++len > best_len) {
            best_len = len;
            best_from = from;
        }
    }
    if (best_len < 2)
        throw DataError(FILE, 0,
                        "fewer than two levels between -90 and 90 degrees, the half chart's "
                        "directions");
    std::vector<Place> arc(run.begin() + long(best_from), run.begin() + long(best_from + best_len));
    if (PATTERN.DTH < 0.0f) std::reverse(arc.begin(), arc.end());
    std::vector<float> levels;
    for (const Place& p : arc) levels.push_back(PATTERN.PAT[p.k]);
    PATTERN.PAT = levels;
    PATTERN.TH1 = float(arc.front().angle);
    PATTERN.TH2 = float(double(PATTERN.TH1) + double(arc.size() - 1) * double(PATTERN.DTH));
    PATTERN.PEAK = *std::max_element(levels.begin(), levels.end());
    return long(n - arc.size());
}

}  // namespace velkor
