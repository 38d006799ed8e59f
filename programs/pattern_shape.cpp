// Radiation patterns from data files: equally spaced angles, the thinning
// of a smoothed trace, and the half chart's directions.
#include <algorithm>
#include <cmath>
#include <string>

#include "programs/programs.h"

namespace velkor {

namespace {

// The first row of the N angles A (in, degrees) that breaks their equal
// spacing; N when only the trace routines' count of them fails; 0 when
// they are equally spaced.  T: float for the angles as stored, double for
// them as written.
template <typename T>
size_t spacing_fault(const T* A, size_t n) {
    // Each step may differ from the first by a twentieth of it, so angles
    // rounded to a few decimals (thirds of a degree as 0.33, 0.67, 1) pass,
    // while a missing or doubled row is caught on its own line.
    const double step1 = double(A[1]) - double(A[0]);
    if (step1 == 0.0) return 1;
    for (size_t i = 1; i < n; ++i) {
        const double d = double(A[i]) - double(A[i - 1]);
        if (!(std::fabs(d - step1) <= std::fabs(step1) * 0.05)) return i;
    }
    // The trace puts level k at first + k * step, the step taken from the
    // whole range so that rounded angles do not drift from their places;
    // small errors that pile up must still leave every level within half a
    // step of its own angle.
    const double first = A[0];
    const double last = A[n - 1];
    const double step = (last - first) / double(n - 1);
    for (size_t i = 1; i < n; ++i) {
        const double expect = first + double(i) * step;
        if (!(std::fabs(double(A[i]) - expect) < std::fabs(step) * 0.5)) return i;
    }
    // The trace routines count their points as (TH2 - TH1) / DTH + 1.4; it
    // must come out as the number of levels, or values would be dropped.
    const T TH1 = A[0], TH2 = A[n - 1], DTH = T(step);
    const long npts = long((double(TH2) - double(TH1)) / double(DTH) + 1.4);
    return npts == long(n) ? 0 : n;
}

}  // namespace

void make_pattern(const DataColumns& COLS, const int& MAXPTS, Pattern& PATTERN) {
    const size_t n = COLS.first.size();
    if (n < 2)
        throw DataError(COLS.file, n == 1 ? COLS.line[0] : 0,
                        n == 1 ? "one level only: the angle step is unknown" : "no data points");
    if (MAXPTS > 0 && n > size_t(MAXPTS))
        throw DataError(COLS.file, COLS.line[size_t(MAXPTS)],
                        "more than " + std::to_string(MAXPTS) +
                            " levels, the most this chart's trace can hold");
    const size_t bad = spacing_fault(COLS.first.data(), n);
    if (bad != 0) {
        // Angles equally spaced as written that single precision rounds
        // apart (a million levels in a turn) are not the data's fault.
        const bool lost = COLS.exact.size() == n && spacing_fault(COLS.exact.data(), n) == 0;
        throw DataError(COLS.file, bad < n ? COLS.line[bad] : 0,
                        lost ? "angles too close together: " + std::string(SINGLE_PRECISION_LOST)
                             : std::string("angles are not equally spaced"));
    }
    // Falling angles keep their order: the trace routines run a negative
    // step the way the data do.
    PATTERN.PAT.assign(COLS.second.begin(), COLS.second.end());
    PATTERN.TH1 = COLS.first.front();
    PATTERN.TH2 = COLS.first.back();
    PATTERN.DTH = float((double(PATTERN.TH2) - double(PATTERN.TH1)) / double(n - 1));
    PATTERN.PEAK = PATTERN.PAT.front();
    for (float v : PATTERN.PAT)
        if (v > PATTERN.PEAK) PATTERN.PEAK = v;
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
