// XSCALE, YSCALE: the axis lines of the frame with their ticks; PLIMIT.
#include <cmath>

#include "graph/graph.h"
#include "graph/graph_internal.h"

namespace velkor {

namespace {


// Ticks of one axis, in data units from the axis start (I counts from 1).
struct Ticks {
    long long N;     // major ticks
    long long NSUB;  // minor intervals between two majors
    long long NT;    // minor tick positions, the majors among them
};

Ticks tick_counts(float STRT, float INC, float STOP) {
    Ticks t;
    // A count that is not a number at all (a zero increment) draws no tick
    // rather than an unending run of them.
    const double n = (double(STOP) - double(STRT)) / double(INC) + double(1.1f);
    t.N = std::isfinite(n) ? trunc_int(n > 0x1p40 ? 0x1p40 : n, 1LL << 40) : 0;
    // Subdivision from the leading digits of the increment.
    const float L = float(std::log10(std::fabs(double(INC))));
    // An infinite L (a zero or infinite increment) leaves M undefined: ten
    // minor intervals.
    long long K = trunc_int(double(L));
    if (L < 0.0f) K = K - 1;
    const float M = K == 0 ? std::fabs(INC)
                           : float(std::fabs(double(INC)) / std::pow(10.0, double(K)));
    t.NSUB = trunc_int(double(M) + double(0.01f));
    if (t.NSUB <= 1) t.NSUB = 10;
    if (t.NSUB < 4) t.NSUB = trunc_int(2.0 * double(M) + double(0.01f));
    t.NT = (t.N - 1) * t.NSUB + 1;
    return t;
}

}  // namespace

void XSCALE(const float& XSTRT, const float& XINC, const float& XSTOP) {
    const PLOTIF_t& P = PLOTIF;
    MOVEAP(-1, P.XORG, P.YORG);
    MOVEAP(1, P.XEND, P.YORG);
    const Ticks t = tick_counts(XSTRT, XINC, XSTOP);
    // With no tick at all the pen comes to rest at the frame corner.
    float x = P.XORG;
    for (long long I = 1; I <= t.N; ++I) {
        x = float(double(P.XORG) + double(I - 1) * double(XINC) * double(P.XFAC));
        MOVEAP(-1, x, P.YORG);
        MOVEAP(1, x, float(double(P.YORG) + double(0.2f)));
    }
    for (long long I = 1; I <= t.NT; ++I) {
        if ((I - 1) % t.NSUB == 0) continue;
        x = float(double(P.XORG) +
                  (double(I - 1) * double(XINC) / double(t.NSUB)) * double(P.XFAC));
        MOVEAP(-1, x, P.YORG);
        MOVEAP(1, x, float(double(P.YORG) + double(0.1f)));
    }
    MOVEAP(-1, x, P.YORG);
}

void YSCALE(const float& YSTRT, const float& YINC, const float& YSTOP) {
    const PLOTIF_t& P = PLOTIF;
    MOVEAP(-1, P.XORG, P.YORG);
    MOVEAP(1, P.XORG, P.YEND);
    const Ticks t = tick_counts(YSTRT, YINC, YSTOP);
    float y = P.YORG;
    for (long long I = 1; I <= t.N; ++I) {
        y = float(double(P.YORG) + double(I - 1) * double(YINC) * double(P.YFAC));
        MOVEAP(-1, P.XORG, y);
        MOVEAP(1, float(double(P.XORG) + double(0.2f)), y);
    }
    for (long long I = 1; I <= t.NT; ++I) {
        if ((I - 1) % t.NSUB == 0) continue;
        y = float(double(P.YORG) +
                  (double(I - 1) * double(YINC) / double(t.NSUB)) * double(P.YFAC));
        MOVEAP(-1, P.XORG, y);
        MOVEAP(1, float(double(P.XORG) + double(0.1f)), y);
    }
    MOVEAP(-1, P.XORG, y);
}

float PLIMIT(const float& VAL, const float& VSTRT, const float& VSTOP, const float& VFAC) {
    // Both tests look at VAL itself; the second wins when both hold.
    float r = VAL;
    if (VFAC > 0.0f) {
        if (VAL < VSTRT) r = VSTRT;
        if (VAL > VSTOP) r = VSTOP;
    } else {
        if (VAL > VSTRT) r = VSTRT;
        if (VAL < VSTOP) r = VSTOP;
    }
    return r;
}

}  // namespace velkor
