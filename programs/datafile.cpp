// Data files of the plotting programs: lines, fields and numbers, the
// columns of a trace, and the checks of a rectangular-graph trace.
#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <istream>

#include "dialog/dialog.h"
#include "programs/datafile_internal.h"
#include "programs/programs.h"

namespace velkor {

namespace data_detail {

std::string shown(const std::string& text) {
    const size_t most = 40;
    return "'" + (text.size() <= most ? text : text.substr(0, most) + "...") + "'";
}

bool next_line(std::istream& IN, const std::string& NAME, long LINENO, std::string& TEXT) {
    int err = 0;
    switch (read_bounded_line(IN, DATA_MAX_LINE, TEXT, err)) {
        case LineRead::End:
            return false;
        case LineRead::TooLong:
            throw DataError(NAME, LINENO,
                            "line longer than " + std::to_string(DATA_MAX_LINE) +
                                " characters: not a file of lines");
        case LineRead::Failed:
            throw DataError(NAME, LINENO,
                            std::string("cannot read the data file: ") +
                                std::strerror(err != 0 ? err : EIO));
        case LineRead::Line:
            break;
    }
    if (!TEXT.empty() && TEXT.back() == '\r') TEXT.pop_back();
    // The byte-order mark some editors and spreadsheets put before the
    // first line of a UTF-8 file is no part of its first field.
    if (LINENO == 1 && TEXT.compare(0, 3, "\xEF\xBB\xBF") == 0) TEXT.erase(0, 3);
    return true;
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

float data_number(const std::string& field, const std::string& NAME, long LINENO,
                  double& EXACT) {
    float x;
    if (!parse_real(field, x)) throw DataError(NAME, LINENO, shown(field) + " is not a number");
    if (!std::isfinite(double(x)))
        throw DataError(NAME, LINENO, shown(field) + " is too large for single precision");
    parse_real(field, EXACT);
    return x;
}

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

void keep_row(DataColumns& COLS, const DataLimit& LIMIT, float X, double EXACT, float Y,
              long LINENO) {
    // Refused here rather than once the file is read: a pipe or a device
    // that never ends would otherwise fill the memory first.
    if (LIMIT.rows > 0 && COLS.first.size() >= LIMIT.rows)
        throw DataError(COLS.file, LINENO,
                        "more than " + std::to_string(LIMIT.rows) + " " + LIMIT.noun +
                            ", the most " + LIMIT.holder + " can hold");
    COLS.first.push_back(X);
    COLS.exact.push_back(EXACT);
    COLS.second.push_back(Y);
    COLS.line.push_back(LINENO);
}

}  // namespace data_detail

using namespace data_detail;

namespace {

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

}  // namespace

void read_columns(std::istream& IN, const std::string& NAME, DataColumns& COLS,
                  const ColumnChoice& CHOICE, const DataLimit& LIMIT) {
    clear_columns(NAME, COLS);
    const size_t xcol = size_t(CHOICE.x) - 1;
    const size_t ycol = size_t(CHOICE.y) - 1;
    const size_t needed = (xcol > ycol ? xcol : ycol) + 1;
    std::string text;
    std::vector<std::string> fields;
    long lineno = 0;
    double exact = 0.0;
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
                data_number(fields[c], NAME, lineno, exact);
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
        double x_exact;
        const float x = data_number(fields[xcol], NAME, lineno, x_exact);
        const float y = data_number(fields[ycol], NAME, lineno, exact);
        keep_row(COLS, LIMIT, x, x_exact, y, lineno);
    }
}

void read_data_file(const std::string& PATH, const ColumnChoice& CHOICE, const bool& TOUCHSTONE,
                    DataColumns& COLS, const DataLimit& LIMIT) {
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
        read_touchstone(in, PATH, COLS, LIMIT);
    else
        read_columns(in, PATH, COLS, CHOICE, LIMIT);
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
    if (COLS.unusable > 0)
        notes.push_back("WARNING: " + COLS.file + ": " +
                        unusable_points(COLS.unusable, COLS.unusable_line, COLS.unusable_why) +
                        "; drawn at VSWR 9999.99, clipped at the chart's top (a frequency "
                        "repeated is left out)");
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
    // bisection: equal or falling abscissae would draw nonsense.  Values
    // that rise as written but round to one float (1 Hz steps at 100 MHz)
    // are told apart from a fault of the data.
    const bool exact = COLS.exact.size() == n;
    for (size_t i = 1; i < n; ++i)
        if (!(COLS.first[i] > COLS.first[i - 1]))
            throw DataError(COLS.file, COLS.line[i],
                            exact && COLS.exact[i] > COLS.exact[i - 1]
                                ? "abscissa steps too small: " + std::string(SINGLE_PRECISION_LOST)
                                : std::string("abscissa does not increase"));
}

void scale_columns(DataColumns& COLS, const float& XMULT, const float& YMULT) {
    for (size_t i = 0; i < COLS.first.size(); ++i) {
        COLS.first[i] = float(double(COLS.first[i]) * double(XMULT));
        if (i < COLS.exact.size()) COLS.exact[i] *= double(XMULT);
        COLS.second[i] = float(double(COLS.second[i]) * double(YMULT));
        if (!std::isfinite(double(COLS.first[i])) || !std::isfinite(double(COLS.second[i])))
            throw DataError(COLS.file, COLS.line[i],
                            "too large for single precision times the multiplier");
    }
}

}  // namespace velkor
