// APPLP: the smoothed pattern trace.
//
// Between neighbouring points the relative radius is interpolated by the
// Lagrange polynomial through three or four surrounding points and drawn as
// a polyline with a vertex every sub-step (0.5 degree solid, 1 degree
// patterned).  A trace whose end lies within 1.2 steps of its start is
// closed: two points are appended beyond the end and it is joined back to
// its start.
#include <cmath>

#include "polar/polar.h"
#include "polar/polar_internal.h"

namespace velkor {

namespace {

using polar_detail::relative_radius;

// Radians per degree of the smoothed trace (one digit more than the grid's).
constexpr float RADPT = 0.017453294f;

// Working storage: angles (degrees) and relative radii of the points of the
// current trace, the two points appended on closing included.
constexpr int MAXPTS = APPLP_MAX_POINTS;
constexpr int MAXANG = MAXPTS + 2;
float ANG[MAXANG];
float RAD[MAXANG];

// Largest number of sub-steps an interval is cut into: a full turn at 0.5
// degree.  Only a step beyond a full turn comes near it.
constexpr long long MAXDIV = 720;

// Bound of the skip and point counts: far beyond any trace the storage
// holds, within the range of the cut.
constexpr long long MAXCOUNT = 1LL << 40;

// Points of a trace from TH1 to TH2 at step DT, before the cut to whole.
double raw_count(const float& TH1, const float& TH2, float DT) {
    return (double(TH2) - double(TH1)) / double(DT) + double(1.4f);
}

}  // namespace

namespace polar_detail {
void reset_applp() {
    for (int i = 0; i < MAXANG; ++i) ANG[i] = RAD[i] = 0.0f;
}
}  // namespace polar_detail

void APPLP(const float& TH1, const float& TH2, const float& DTH, const float* PAT,
           const int& NPAT, const int& ITYPE, const float& PREF, const int& LPAT,
           const float& RC, const float& XC, const float& YC, const float& ROT) {
    // A zero or undefined step (never passed by the dialogues) or an
    // unbounded range has no points to draw.
    if (!std::isfinite(DTH) || DTH == 0.0f || !std::isfinite(TH1) || !std::isfinite(TH2))
        return;
    // Patterned lines are drawn at most at 1 degree resolution.  The raised
    // step keeps the sign of DTH, so that a pattern listed with falling
    // angles still runs the way its data do.
    float DT = DTH;
    if (std::fabs(DTH) < 1.0f && LPAT > 1) DT = DTH < 0.0f ? -1.0f : 1.0f;
    const double skip = double(DT) / double(DTH) + double(0.1f);
    long long NSKIP = trunc_int(skip > MAXCOUNT ? MAXCOUNT : skip, MAXCOUNT);
    if (NSKIP < 1) NSKIP = 1;
    // When 1/DTH is not a whole number, NSKIP values do not span 1 degree:
    // place the points as far apart as the values taken really are.
    if (NSKIP > 1 && std::fabs(double(NSKIP) * double(DTH) - double(DT)) > 1e-6)
        DT = float(double(NSKIP) * double(DTH));

    const double raw = raw_count(TH1, TH2, DT);
    if (!(raw < 1e12)) return;  // no trace of the storage's size spans so many steps
    long long NPTS = trunc_int(raw, MAXCOUNT);
    if (NPTS > MAXPTS) {
        // Thin the trace to every K-th point, K the smallest whole number
        // that makes it fit the storage.  The points kept are points of the
        // full trace, so the thinned one covers the same range.
        const long long K = applp_thinning(NPTS);
        NPTS = (NPTS - 1) / K + 1;
        DT = float(double(K) * double(DT));
        const double thinned = double(K) * double(NSKIP);
        NSKIP = trunc_int(thinned > MAXCOUNT ? MAXCOUNT : thinned, MAXCOUNT);
    }

    // Never read beyond the caller's levels; a trace cut short is open.
    bool complete = true;
    const long long avail = NPAT >= 1 ? (NPAT - 1) / NSKIP + 1 : 0;
    if (NPTS > avail) {
        NPTS = avail;
        complete = false;
    }
    if (NPTS < 1) return;  // nothing to draw, not even the final pen lift

    const int N = static_cast<int>(NPTS);
    for (int I = 1; I <= N; ++I) {
        ANG[I - 1] = float(double(I - 1) * double(DT) + double(TH1));
        RAD[I - 1] = relative_radius(PAT[(I - 1) * NSKIP], PREF, ITYPE);
    }

    int ICLOS = 0;
    const float d = RELA(TH2, TH1);
    if (complete && std::fabs(double(d)) <= std::fabs(double(1.2f) * double(DT))) {
        ICLOS = 1;
        RAD[N] = RAD[0];
        ANG[N] = float(double(ANG[N - 1]) + double(DT));
        RAD[N + 1] = RAD[1];  // point 2; of a one-point trace, the one just appended
        ANG[N + 1] = float(double(ANG[N - 1]) + 2.0 * double(DT));
    }
    const int NSTORED = N + 2 * ICLOS;

    const double div = std::fabs(double(DT)) / double(0.5f) + double(0.1f);
    long long NDIV = trunc_int(div > MAXDIV ? MAXDIV : div);
    if (LPAT > 1) NDIV = NDIV / 2;
    if (NDIV < 1) NDIV = 1;
    float h = LPAT > 1 ? 1.0f : 0.5f;
    if (DT < 0.0f) h = -h;
    // A step that is not a whole multiple of the sub-step: cut each interval
    // into NDIV equal parts, so that the evaluation angle keeps pace with
    // the data instead of running ahead of them or falling behind.
    if (std::fabs(double(NDIV) * double(h) - double(DT)) > 1e-6 * std::fabs(double(DT)))
        h = float(double(DT) / double(NDIV));

    const double rc = double(RC);
    auto point_x = [&](float theta, float rho) {
        return float(double(XC) +
                     double(rho) * rc * std::cos((double(theta) + double(ROT)) * double(RADPT)));
    };
    auto point_y = [&](float theta, float rho) {
        return float(double(YC) +
                     double(rho) * rc * std::sin((double(theta) + double(ROT)) * double(RADPT)));
    };
    const float X0 = point_x(TH1, RAD[0]);
    const float Y0 = point_y(TH1, RAD[0]);

    float THETA = TH1;
    int IPEN = -1;
    float XL = X0, YL = Y0;
    bool evaluated = false;
    float XN[4], YN[4];
    for (int I = 1; I <= N + ICLOS - 1; ++I) {
        // Node indices, 1-based into ANG and RAD.
        int idx[4];
        int nidx;
        if (I == 1 && ICLOS == 1) {
            idx[0] = N, idx[1] = 1, idx[2] = 2, idx[3] = 3, nidx = 4;
        } else if (I == 1) {
            idx[0] = 1, idx[1] = 2, idx[2] = 3, nidx = 3;
        } else if (ICLOS == 0 && I == N - 1 && N > 2) {
            idx[0] = N - 2, idx[1] = N - 1, idx[2] = N, nidx = 3;
        } else {
            idx[0] = I - 1, idx[1] = I, idx[2] = I + 1, idx[3] = I + 2, nidx = 4;
        }
        // A node that does not exist (fewer than three points) or that
        // repeats an angle already taken (a closed trace of few points) is
        // left out: the polynomial then has fewer, but distinct, nodes.
        int NA = 0;
        for (int k = 0; k < nidx; ++k) {
            const int j = idx[k];
            if (j < 1 || j > NSTORED) continue;
            bool dup = false;
            for (int m = 0; m < NA; ++m) dup = dup || XN[m] == ANG[j - 1];
            if (dup) continue;
            XN[NA] = ANG[j - 1];
            YN[NA] = RAD[j - 1];
            ++NA;
        }
        for (long long K = 1; K <= NDIV; ++K) {
            THETA = float(double(THETA) + double(h));
            const float rho = ALGIP(THETA, XN, YN, NA);
            XL = point_x(THETA, rho);
            YL = point_y(THETA, rho);
            MOVEPP(IPEN, XL, YL, LPAT);
            IPEN = 1;
            evaluated = true;
        }
    }
    if (ICLOS == 1) MOVEPP(1, X0, Y0, LPAT);
    if (evaluated) MOVEAP(-1, XL, YL);
}

}  // namespace velkor
