// Patterned lines: MOVEPP in inches, PLPAT in plot units.
#include <cmath>

#include "plot/plot.h"
#include "plot/plot_internal.h"

namespace velkor {

namespace {

// The phase after the next step.  A pattern number of 0 has no cycle;
// it draws like pattern 1 (every step at phase 0, solid) instead of
// dividing by zero.
int next_phase(int phase, int lpat) {
    if (lpat == 0) return 0;
    return (phase + 1) % lpat;
}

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
int K = 0;         // steps taken along the segment being drawn
int IX0 = 0;       // its start, plot units
int IY0 = 0;
float DXS = 0.0f;  // its step vector, plot units
float DYS = 0.0f;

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
    SPLOT(1, pen, 1, IXP, IYP);
}

}  // namespace

void reset_pattern() {
    XPAT = YPAT = 0.0f;
    IPHASE = 0;
    ISTEP = JPHASE = IXP = IYP = K = IX0 = IY0 = 0;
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
    const float PINCR = PLOTIF.PINCR;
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
    for (;;) {
        double rx = double(IX) - double(IXP);
        double ry = double(IY) - double(IYP);
        double IREM = std::trunc(std::sqrt(ry * ry + rx * rx));
        if (IREM <= double(ISTEP) || double(K) >= kmax) return 0.0f;
        K = K + 1;
        IXP = trunc_int(double(IX0) + std::trunc(double(K) * double(DXS)));
        IYP = trunc_int(double(IY0) + std::trunc(double(K) * double(DYS)));
        plpat_step(IPEN, LPAT);
    }
}

}  // namespace velkor
