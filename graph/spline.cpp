// SPLINP, SPEVP: the natural cubic spline; RAPLC: a smoothed trace.
#include <algorithm>
#include <cstring>
#include <string>

#include "graph/graph.h"
#include "graph/graph_internal.h"

namespace velkor {

void SPLINP(const float* XDAT, const float* YDAT, const int& NDAT, float* B, float* C,
            float* D) {
    const int N = NDAT;
    if (N < 1) return;  // no node: nothing to solve, nothing to write
    // Element i of the arrays is X(i + 1) and so on.
    const float* X = XDAT;
    const float* Y = YDAT;
    B[0] = 0.0f;
    D[0] = 0.0f;
    // Assemble the tridiagonal system for the node slopes: D the diagonal,
    // C the coupling of neighbours, B the right-hand side.
    for (int i = 0; i < N - 1; ++i) {
        const double h = double(X[i + 1]) - double(X[i]);
        const double dy = double(Y[i + 1]) - double(Y[i]);
        C[i] = float(1.0 / h);
        B[i + 1] = float(3.0 * dy * double(C[i]) * double(C[i]));
        D[i + 1] = float(2.0 * double(C[i]));
        B[i] = float(double(B[i]) + double(B[i + 1]));
        D[i] = float(double(D[i]) + double(D[i + 1]));
    }
    // Forward elimination without pivoting.
    for (int i = 1; i < N; ++i) {
        const float t = float(double(C[i - 1]) / double(D[i - 1]));
        D[i] = float(double(D[i]) - double(t) * double(C[i - 1]));
        B[i] = float(double(B[i]) - double(t) * double(B[i - 1]));
    }
    // Back substitution: B becomes the slopes.  A single node has none
    // (0 / 0); its trace is the one move to it.
    B[N - 1] = float(double(B[N - 1]) / double(D[N - 1]));
    for (int k = N - 2; k >= 0; --k)
        B[k] = float((double(B[k]) - double(C[k]) * double(B[k + 1])) / double(D[k]));
    // Quadratic and cubic coefficient of each interval.
    for (int i = 0; i < N - 1; ++i) {
        const double dy = double(Y[i + 1]) - double(Y[i]);
        const float t = float(dy * double(C[i]));  // the chord slope
        const double c2 = double(C[i]) * double(C[i]);
        D[i] = float((double(B[i]) + double(B[i + 1]) - 2.0 * double(t)) * c2);
        C[i] = float((3.0 * double(t) - double(B[i + 1]) - 2.0 * double(B[i])) * double(C[i]));
    }
}

void SPEVP(const float* XDAT, const float* YDAT, const float* B, const float* C,
           const float* D, const int& NDAT, const float& XV, float& YV, float& DYV) {
    if (NDAT < 1) return;
    // Interval by bisection (indices from 0 here).  An undefined XV takes
    // the lower half each time, so the search ends as for any other value.
    int lo = 0, hi = NDAT - 1;
    while (hi > lo + 1) {
        const int mid = (lo + hi + 2) / 2 - 1;  // (lo + hi) / 2 counted from 1
        const double diff = double(XV) - double(XDAT[mid]);
        if (diff > 0.0) {
            lo = mid;
        } else if (diff == 0.0) {
            lo = mid;
            break;
        } else {
            hi = mid;
        }
    }
    const float u = float(double(XV) - double(XDAT[lo]));
    // Horner, in this order: value and slope together.
    float w = float(double(u) * double(D[lo]));
    float v = float(double(C[lo]) + double(w));
    w = float(double(v) + double(w));
    v = float(double(u) * double(v) + double(B[lo]));
    w = float(double(u) * double(w) + double(v));
    v = float(double(u) * double(v) + double(YDAT[lo]));
    YV = v;
    DYV = w;
}

namespace {

// The most working points of a drawn curve.
constexpr int MAXW = 7001;

// RAPLC's storage, fixed in size and allocated once for the run.
struct CurveStore {
    float B1[RAPLC_MAX_POINTS], C1[RAPLC_MAX_POINTS], D1[RAPLC_MAX_POINTS];  // first spline
    float XW[MAXW], YW[MAXW];                                                 // working points
    float B2[MAXW], C2[MAXW], D2[MAXW];                                       // second spline
};
CurveStore S;

}  // namespace

namespace graph_detail {

void reset_raplc() { std::memset(&S, 0, sizeof S); }

}  // namespace graph_detail

void RAPLC(const float* XDAT, const float* YDAT, const int& NDAT, const float& XSTRT,
           const float& YSTRT, const float& XSTOP, const float& YSTOP, const int& NINTER,
           const int& LPAT) {
    PLOTIF_t& P = PLOTIF;
    // The mapping is set in any case, so that the rest of a page is drawn.
    P.XFAC = float((double(P.XEND) - double(P.XORG)) / (double(XSTOP) - double(XSTRT)));
    P.YFAC = float((double(P.YEND) - double(P.YORG)) / (double(YSTOP) - double(YSTRT)));
    P.XMIN = XSTRT;
    P.YMIN = YSTRT;
    if (NDAT > RAPLC_MAX_POINTS) {
        // More points than the storage holds: refused, nothing drawn.
        write_free_line(" Trace not drawn: " + std::to_string(NDAT) +
                        " data points, at most " + std::to_string(RAPLC_MAX_POINTS));
        return;
    }
    if (NDAT < 1) return;  // no point, no trace
    const int N = NDAT;
    SPLINP(XDAT, YDAT, NDAT, S.B1, S.C1, S.D1);
    const long long pieces = (long long)NINTER + 1;  // drawn pieces a data interval
    const long long NTOT = (long long)NDAT * pieces;
    int NW;
    if (NTOT <= MAXW && N <= MAXW) {
        std::copy(XDAT, XDAT + N, S.XW);
        std::copy(YDAT, YDAT + N, S.YW);
        NW = N;
    } else if (pieces >= 1) {
        // Resampled at equal abscissa steps to about 7000 drawn points.
        const float XLO = std::min(XDAT[0], XDAT[N - 1]);
        const float XHI = std::max(XDAT[0], XDAT[N - 1]);
        const float step =
            float((double(XHI) - double(XLO)) / double(7000.0f) * double(pieces));
        NW = int(7000 / pieces + 1);
        float dy = 0.0f;
        for (int I = 0; I < NW; ++I) {
            S.XW[I] = float(double(I) * double(step) + double(XLO));
            SPEVP(XDAT, YDAT, S.B1, S.C1, S.D1, NDAT, S.XW[I], S.YW[I], dy);
        }
    } else {
        // A negative count of pieces draws nothing after the start move.
        S.XW[0] = XDAT[0];
        S.YW[0] = YDAT[0];
        NW = 1;
    }
    SPLINP(S.XW, S.YW, NW, S.B2, S.C2, S.D2);

    // The axis starts are the mapping's XMIN and YMIN, set above.
    auto plot_point = [&](int IPEN, float xv, float yv) {
        const float x = PLIMIT(xv, XSTRT, XSTOP, P.XFAC);
        const float y = PLIMIT(yv, YSTRT, YSTOP, P.YFAC);
        MOVEPP(IPEN, float(graph_detail::inch_x(x)), float(graph_detail::inch_y(y)), LPAT);
    };
    plot_point(-1, XDAT[0], YDAT[0]);
    for (int I = 1; I < NW; ++I) {
        const float dx = float((double(S.XW[I]) - double(S.XW[I - 1])) / double(pieces));
        for (long long J = 1; J <= pieces; ++J) {
            const float xv = float(double(J) * double(dx) + double(S.XW[I - 1]));
            float yv = 0.0f, dyv = 0.0f;
            SPEVP(S.XW, S.YW, S.B2, S.C2, S.D2, NW, xv, yv, dyv);
            plot_point(1, xv, yv);
        }
    }
}

}  // namespace velkor
