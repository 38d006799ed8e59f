// Reading and checking the data files of the plotting programs.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <istream>

#include "dialog/dialog.h"
#include "programs/programs.h"

namespace velkor {

namespace {

bool is_separator(char c) { return c == ' ' || c == '\t' || c == ','; }

}  // namespace

DataError::DataError(const std::string& f, long l, const std::string& fault)
    : std::runtime_error(f + (l > 0 ? " line " + std::to_string(l) : std::string()) + ": " +
                         fault),
      file(f),
      line(l) {}

void read_columns(std::istream& IN, const std::string& NAME, DataColumns& COLS) {
    COLS.file = NAME;
    COLS.first.clear();
    COLS.second.clear();
    COLS.line.clear();
    std::string text;
    long lineno = 0;
    while (std::getline(IN, text)) {
        ++lineno;
        size_t hash = text.find('#');
        if (hash != std::string::npos) text.erase(hash);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        float v[2];
        int n = 0;
        size_t p = 0;
        while (true) {
            while (p < text.size() && is_separator(text[p])) ++p;
            if (p == text.size()) break;
            size_t q = p;
            while (q < text.size() && !is_separator(text[q])) ++q;
            const std::string tok = text.substr(p, q - p);
            p = q;
            float x;
            if (!parse_real(tok, x))
                throw DataError(NAME, lineno, "'" + tok + "' is not a number");
            if (!std::isfinite(double(x)))
                throw DataError(NAME, lineno, "'" + tok + "' is too large for single precision");
            if (n == 2)
                throw DataError(NAME, lineno, "more than two numbers on the line");
            v[n++] = x;
        }
        if (n == 0) continue;  // blank or comment line
        if (n == 1) throw DataError(NAME, lineno, "one number where two are needed");
        COLS.first.push_back(v[0]);
        COLS.second.push_back(v[1]);
        COLS.line.push_back(lineno);
    }
    // A read that fails part way (a folder, a device error) names the line
    // it was on.
    if (IN.bad()) throw DataError(NAME, lineno > 0 ? lineno + 1 : 0, "cannot read the data file");
}

void read_columns(const std::string& PATH, DataColumns& COLS) {
    std::ifstream in(PATH, std::ios::in | std::ios::binary);
    if (!in.is_open()) throw DataError(PATH, 0, "cannot open the data file");
    read_columns(in, PATH, COLS);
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

}  // namespace velkor
