// Polar chart labels: POCLAB (full chart), POCLAH (half chart).
//
// The labels run toward -y (direction record REC_DI_DOWN), so the chart
// reads upright with the sheet turned a quarter turn counter-clockwise.
// Each angle label stands just outside the rim; its distance follows one of
// three rules: direction on the x axis, on the y axis, or oblique.
#include <cmath>
#include <string>

#include "polar/polar.h"
#include "polar/polar_internal.h"

namespace velkor {

namespace {

using polar_detail::RADPD;

// Lettering of every chart label, inches.
constexpr float LBWID = 0.114f;
constexpr float LBHGT = 0.15f;
// |sin| or |cos| at or below this counts as lying on an axis (about 5 deg).
constexpr float AXLIM = 0.0874f;

// Angle labels beyond this many are not written: a DANG so small would
// only repeat the same whole degrees and make the count overflow.
constexpr long long MAXLAB = 360000;

void write_label(const std::string& text) {
    LBREC(LB_SHORT, text);
}

float with_sign(double mag, float sign_of) {
    return float(sign_of < 0.0f ? -std::fabs(mag) : std::fabs(mag));
}

// Places and writes one angle label at angle a.  HALF selects the widths of
// the half chart.
void angle_label(const float& RC, const float& XC, const float& YC, float a, bool HALF) {
    float HFAC = 0.68f;
    const int IANG = static_cast<int>(a);  // |a| < 400: no overflow
    const float S = float(std::sin(double(a) * double(RADPD)));
    const float C = float(std::cos(double(a) * double(RADPD)));

    int width;
    if (HALF)
        width = IANG >= 0 ? 2 : 3;
    else if (IANG >= 0)
        width = IANG <= 99 ? 2 : 3;
    else
        width = IANG >= -99 ? 3 : 4;
    std::string text;
    put_i(text, IANG, width);
    float WFAC = width == 2 ? 1.18f : 1.68f;

    float RLAB;
    if (std::fabs(S) <= AXLIM) {
        RLAB = float(double(RC) + double(HFAC) * double(LBHGT));
    } else if (std::fabs(C) <= AXLIM) {
        RLAB = float(double(RC) + double(WFAC) * double(LBWID));
    } else {
        const float AX = with_sign(double(WFAC) * double(LBWID), S);
        const float AY = with_sign(double(HFAC) * double(LBHGT), C);
        const float T1 = float(double(AY) * double(C) + double(AX) * double(S));
        const float T2 = float(double(RC) * double(RC) - double(AX) * double(AX) -
                               double(AY) * double(AY));
        // Below an outer radius of about 0.3 inch the root has no real
        // value; the label then stands at distance T1 instead of nowhere.
        const double root = double(T2) - double(T1) * double(T1);
        RLAB = float(double(T1) + std::sqrt(std::fmax(root, 0.0)));
    }

    WFAC = float(double(WFAC) - double(0.18f));
    HFAC = 0.25f;
    MOVEAP(-1, float(double(XC) + double(RLAB) * double(C) - double(HFAC) * double(LBHGT)),
           float(double(YC) + double(RLAB) * double(S) + double(WFAC) * double(LBWID)));
    write_label(text);
}

// The whole label set: the size and direction records, NLAB angle labels
// from angle A0 on, the level labels, and the letter size restored.
void chart_labels(const float& RC, const float& XC, const float& YC, const float& DANG,
                  long long NLAB, float A0, bool HALF) {
    const float KWID = PLOTIF.CHWID;
    const float KHGT = PLOTIF.CHHGT;
    LTSIZE(LBWID, LBHGT);
    PLREC(REC_DI_DOWN);
    for (long long I = 1; I <= NLAB; ++I) {
        const float a = float(double(I - 1) * double(DANG) + double(A0));
        angle_label(RC, XC, YC, a, HALF);
    }
    // 10, 20 and 30 dB just outside the rings at 3/4, 1/2 and 1/4 of RC,
    // across the 0 degree radial line.
    for (int I = 1; I <= 3; ++I) {
        MOVEAP(-1,
               float(double(XC) + double(4 - I) * double(RC) / 4.0 +
                     double(0.1f) * double(LBHGT)),
               float(double(YC) + double(0.8f) * double(LBWID)));
        std::string text;
        put_i(text, 10 * I, 2);
        write_label(text);
    }
    // The direction record stays in force; only the size is given back.
    LTSIZE(KWID, KHGT);
}

}  // namespace

// A DANG of 0 or less writes no angle labels (0 would give an endless count).
void POCLAB(const float& RC, const float& XC, const float& YC, const float& DANG) {
    const double n = 360.0 / double(DANG);
    const long long NLAB = DANG > 0.0f ? trunc_int(n > MAXLAB ? MAXLAB : n) : 0;
    chart_labels(RC, XC, YC, DANG, NLAB, -165.0f, false);
}

void POCLAH(const float& RC, const float& XC, const float& YC, const float& DANG) {
    const double n = 180.0 / double(DANG) + 1.0;
    const long long NLAB = DANG > 0.0f ? trunc_int(n > MAXLAB ? MAXLAB : n) : 0;
    chart_labels(RC, XC, YC, DANG, NLAB, -90.0f, true);
}

}  // namespace velkor
