// Patterned lines: MOVEPP in inches, PLPAT in plot units.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "plot/plot.h"
#include "plot/plot_internal.h"

namespace velkor {

namespace {

// The phase after the next step.  A pattern number of 0 has no cycle;
// it draws like pattern 1 (every step at phase 0, solid) instead of
// dividing by zero.
int next_phase(int phase, int lpat) {
    if (lpat == 0) return 0;
    // In 64 bits: phase + 1 passes the 32-bit range for LPAT = INT_MIN.
    return static_cast<int>((static_cast<long long>(phase) + 1) % lpat);
}

// The phase N >= 0 steps on: the first step brings it into 0 .. |LPAT| - 1,
// where each further step adds one modulo |LPAT|.
int phase_after(int phase, int lpat, long long n) {
    if (n <= 0) return phase;
    phase = next_phase(phase, lpat);
    if (lpat == 0) return 0;
    return static_cast<int>((static_cast<long long>(phase) + (n - 1)) %
                            std::llabs(static_cast<long long>(lpat)));
}

// The finest step MOVEPP takes, inches: one plot unit.
constexpr float MIN_STEP = 0.001f;

// MOVEPP's storage.
float XPAT = 0.0f;  // the pattern's pen position, inches
float YPAT = 0.0f;
int IPHASE = 0;     // phase of the last step; -1 after a pen-up move

bool moveppUp(int phase, int lpat) {
    return (phase == 1 && lpat == 2) || (phase == 2 && lpat == 3) || (phase == 3 && lpat == 4) ||
           (phase == 2 && lpat >= 5 && lpat <= 7) || phase == 4 || phase == 6;
}

// PLPAT's storage.
int ISTEP = 0;     // step length, plot units
int JPHASE = 0;    // phase of the last step; -1 after set-up until the first point
int IXP = 0;       // the current point, plot units
int IYP = 0;
long long K = 0;   // steps taken along the segment being drawn
int IX0 = 0;       // its start, plot units
int IY0 = 0;
float DXS = 0.0f;  // its step vector, plot units
float DYS = 0.0f;
bool JSKIP = false;  // steps since the last one written were off the field

// The plot units a step is written at: with the scaling PINITF sets, the
// points whose device units the file's six columns hold (-99999 to
// 999999), more than any paper.  Steps beyond are taken (the pattern runs
// on) but not written, so a line across the whole integer range writes
// what falls inside, not 4 * 10^9 records.
constexpr int FIELD_LO = -98415;
constexpr int FIELD_HI = 984153;

bool plpatUp(int phase, int lpat) {
    switch (lpat) {
    case 1: return false;
    case 2: return phase == 1;
    case 3: return phase == 2;
    case 4: return phase == 3;
    case 5:
    case 6: return phase == 2 || phase == 4;
    case 7: return phase == 2 || phase == 4 || phase == 6;
    default: return phase == 1;
    }
}

void plpat_step(int IPEN, int LPAT) {
    JPHASE = next_phase(JPHASE, LPAT);
    int pen = plpatUp(JPHASE, LPAT) ? -1 : 1;
    if (IPEN == -1) pen = -1;
    // After steps that were not written the pen is elsewhere: a draw would
    // join the two across the page, so the first step back is a move.
    if (JSKIP) pen = -1;
    JSKIP = false;
    SPLOT(1, pen, 1, IXP, IYP);
}

// The k-th step of the segment along one axis, before the cut to 32 bits:
// the start plus k times the step, cut to whole units.  Monotone in k.
double step_coord(int start, float d, long long k) {
    return double(start) + std::trunc(double(k) * double(d));
}

// The first k in [LO, HI] for which PRED holds, PRED false up to some k and
// true from there on; HI + 1 when it never holds.
template <class Pred>
long long first_true(long long lo, long long hi, Pred pred) {
    while (lo <= hi) {
        long long mid = lo + (hi - lo) / 2;
        if (pred(mid))
            hi = mid - 1;
        else
            lo = mid + 1;
    }
    return lo;
}

// The steps k (from 1) whose coordinate along one axis lies in the field:
// [first, last], empty when first > last.
void field_steps(int start, float d, long long& first, long long& last, long long kend) {
    auto at = [&](long long k) { return step_coord(start, d, k); };
    if (d > 0.0f) {
        first = first_true(1, kend, [&](long long k) { return at(k) >= FIELD_LO; });
        last = first_true(1, kend, [&](long long k) { return at(k) > FIELD_HI; }) - 1;
    } else if (d < 0.0f) {
        first = first_true(1, kend, [&](long long k) { return at(k) <= FIELD_HI; });
        last = first_true(1, kend, [&](long long k) { return at(k) < FIELD_LO; }) - 1;
    } else if (start >= FIELD_LO && start <= FIELD_HI) {
        first = 1, last = kend;
    } else {
        first = 1, last = 0;
    }
}

}  // namespace

void reset_pattern() {
    XPAT = YPAT = 0.0f;
    IPHASE = 0;
    ISTEP = JPHASE = IXP = IYP = IX0 = IY0 = 0;
    K = 0;
    JSKIP = false;
    DXS = DYS = 0.0f;
}

void MOVEPP(const int& IPEN, const float& X, const float& Y, const int& LPAT) {
    if (IPEN == -1) {
        XPAT = X;
        YPAT = Y;
        MOVEAP(-1, X, Y);
        IPHASE = -1;
        return;
    }
    // MOVEAP cuts every point to whole plot units: a step finer than one
    // unit draws nothing a step of one unit does not, and would only
    // multiply the lines (10^7 to the inch for a step of 1e-7).  Finer
    // steps are taken as one unit, so a line has at most 1000 steps an inch.
    const float PINCR =
        PLOTIF.PINCR > 0.0f && PLOTIF.PINCR < MIN_STEP ? MIN_STEP : PLOTIF.PINCR;
    if (PINCR > 0.0f) {
        double ex = double(X) - double(XPAT);
        double ey = double(Y) - double(YPAT);
        float sum = float(ex * ex + ey * ey);
        float DIST = sum > 0.0f ? float(std::sqrt(double(sum))) : 0.0f;
        if (DIST < 0.000001f) return;
        float DX = float((double(X) - double(XPAT)) * double(PINCR) / double(DIST));
        float DY = float((double(Y) - double(YPAT)) * double(PINCR) / double(DIST));
        float REM = DIST;
        while (REM >= PINCR) {
            XPAT = float(double(XPAT) + double(DX));
            YPAT = float(double(YPAT) + double(DY));
            IPHASE = next_phase(IPHASE, LPAT);
            MOVEAP(moveppUp(IPHASE, LPAT) ? -1 : 1, XPAT, YPAT);
            float left = float(double(REM) - double(PINCR));
            // A step too small to change the single-precision remainder
            // would never finish the line: that step ends it.
            if (left == REM) break;
            REM = left;
        }
        return;
    }
    XPAT = X;
    YPAT = Y;
    IPHASE = next_phase(IPHASE, LPAT);
    MOVEAP(moveppUp(IPHASE, LPAT) ? -1 : 1, X, Y);
}

float PLPAT(const int& IPEN, const int& LPAT, const int& IX, const int& IY) {
    if (IPEN == 0) {
        ISTEP = IX;
        JPHASE = -1;
        JSKIP = false;
        return 0.0f;
    }
    if (JPHASE == -1) {
        SPLOT(1, IPEN, 1, IX, IY);
        IXP = IX;
        IYP = IY;
        JPHASE = 0;
        return 0.0f;
    }
    // A negative step would never meet the stopping test: it draws like a
    // zero step, one step a call.
    if (ISTEP <= 0) {
        IXP = IX;
        IYP = IY;
        plpat_step(IPEN, LPAT);
        return 0.0f;
    }
    K = 0;
    double ex = double(IX) - double(IXP);
    double ey = double(IY) - double(IYP);
    float DIST = float(std::sqrt(ey * ey + ex * ex));
    if (DIST < 0.000001f) return 0.0f;
    DXS = float(double(ISTEP) * ex / double(DIST));
    DYS = float(double(ISTEP) * ey / double(DIST));
    IX0 = IXP;
    IY0 = IYP;
    // The walk needs about DIST / ISTEP steps; the bound only matters where
    // the cut to whole units stalls near the integer range's ends.
    const double kmax = double(DIST) / double(ISTEP) + 2.0;
    // The walk stops at the first step KS (from 0) whose point lies within
    // one step of the end, or at kmax.  Until a coordinate passes its end,
    // the distance left only shrinks: there the first such step is found by
    // halving, beyond it (a few hundred steps at most, from the rounding of
    // the step vector) one step at a time.
    auto stops = [&](long long k) {
        double rx = double(IX) - double(trunc_int(step_coord(IX0, DXS, k)));
        double ry = double(IY) - double(trunc_int(step_coord(IY0, DYS, k)));
        double IREM = std::trunc(std::sqrt(ry * ry + rx * rx));
        return IREM <= double(ISTEP) || double(k) >= kmax;
    };
    auto passed = [&](long long k) {
        double x = step_coord(IX0, DXS, k), y = step_coord(IY0, DYS, k);
        return (DXS > 0.0f && x > IX) || (DXS < 0.0f && x < IX) || (DYS > 0.0f && y > IY) ||
               (DYS < 0.0f && y < IY);
    };
    const long long kcap = static_cast<long long>(std::ceil(kmax));
    const long long klim = first_true(1, kcap, passed);
    long long KS = first_true(0, klim - 1, stops);
    while (KS >= klim && !stops(KS)) ++KS;
    // Only the steps inside the field are written, one by one; the others
    // only move the pattern on.
    long long xa, xb, ya, yb;
    field_steps(IX0, DXS, xa, xb, KS);
    field_steps(IY0, DYS, ya, yb, KS);
    const long long ka = std::max(xa, ya), kb = std::min(xb, yb);
    if (ka > kb) {
        JPHASE = phase_after(JPHASE, LPAT, KS);
        if (KS > 0) JSKIP = true;
    } else {
        JPHASE = phase_after(JPHASE, LPAT, ka - 1);
        if (ka > 1) JSKIP = true;
        for (K = ka; K <= kb; ++K) {
            IXP = trunc_int(step_coord(IX0, DXS, K));
            IYP = trunc_int(step_coord(IY0, DYS, K));
            plpat_step(IPEN, LPAT);
        }
        JPHASE = phase_after(JPHASE, LPAT, KS - kb);
        if (KS > kb) JSKIP = true;
    }
    K = KS;
    IXP = trunc_int(step_coord(IX0, DXS, KS));
    IYP = trunc_int(step_coord(IY0, DYS, KS));
    return 0.0f;
}

}  // namespace velkor
