// Polar chart grids: CIRCL, CHART, SACHART, SACHARH.
//
// Points are formed in double from the single-precision centre and radius
// and handed to the move routines as they come; the radii the steps name
// (r, DR) are stored in single precision.
#include <cmath>

#include "polar/polar.h"
#include "polar/polar_internal.h"

namespace velkor {

namespace {

using polar_detail::RADPD;

constexpr int UP = -1;
constexpr int DOWN = 1;

// Ring tables of the labelled charts, ring 1 the outermost: chords of the
// full and of the half ring, and degrees a chord.  The chord angle grows
// toward the centre, where the shorter rings need fewer chords.
constexpr int NSEGF[8] = {360, 360, 180, 180, 120, 120, 90, 90};
constexpr int NSEGH[8] = {180, 180, 90, 90, 60, 60, 45, 45};
constexpr int DAF[8] = {1, 1, 2, 2, 3, 3, 4, 4};

// The point at radius r and angle a (degrees) around (XC, YC).
float px(const float& XC, double r, double a) {
    return float(double(XC) + r * std::cos(a * double(RADPD)));
}
float py(const float& YC, double r, double a) {
    return float(double(YC) + r * std::sin(a * double(RADPD)));
}

void move_to(float x, float y) { MOVEAP(UP, x, y); }
void draw_to(float x, float y) { MOVEAP(DOWN, x, y); }

}  // namespace

void CIRCL(const float& XC, const float& YC, const float& RR, const int& LPAT) {
    MOVEPP(UP, float(double(XC) + double(RR)), YC, LPAT);
    for (int I = 1; I <= 180; ++I) {
        const double a = 2.0 * I;
        MOVEPP(DOWN, px(XC, RR, a), py(YC, RR, a), LPAT);
    }
}

void CHART(const float& XC, const float& YC, const float& RC) {
    for (int I = 1; I <= 4; ++I) {
        const double a = (I - 1) * 45.0;
        const double c = std::cos(a * double(RADPD));
        const double s = std::sin(a * double(RADPD));
        move_to(float(double(XC) + double(RC) * c), float(double(YC) + double(RC) * s));
        // The far end is the mirror point, not the point at a + 180 degrees.
        draw_to(float(double(XC) - double(RC) * c), float(double(YC) - double(RC) * s));
    }
    float r = RC;
    for (int K = 1; K <= 4; ++K) {
        CIRCL(XC, YC, r, 1);
        r = float(double(r) - double(RC) / 4.0);
    }
}

void SACHART(const float& XC, const float& YC, const float& RC) {
    const float DR = float(double(RC) / 8.0);
    // Radial lines start at the innermost ring, not at the centre.
    for (int I = 1; I <= 24; ++I) {
        const double a = (I - 1) * 15.0;
        move_to(px(XC, DR, a), py(YC, DR, a));
        draw_to(px(XC, RC, a), py(YC, RC, a));
    }
    for (int I = 1; I <= 8; ++I) {
        const float r = float(double(RC) - double(I - 1) * double(DR));
        move_to(float(double(XC) + double(r)), YC);
        for (int J = 1; J <= NSEGF[I - 1]; ++J) {
            const double a = double(J) * DAF[I - 1];
            draw_to(px(XC, r, a), py(YC, r, a));
        }
    }
    // The -3 dB ring: 180 dashes of 1 degree, each followed by a 1 degree gap.
    const float r3 = float(double(RC) * 37.0 / 40.0);
    move_to(float(double(XC) + double(r3)), YC);
    for (int I = 1; I <= 360; ++I) {
        MOVEAP(I % 2 == 1 ? DOWN : UP, px(XC, r3, I), py(YC, r3, I));
    }
    for (int I = 1; I <= 4; ++I) {
        const double a = (I - 1) * 90.0;
        move_to(XC, YC);
        draw_to(px(XC, DR, a), py(YC, DR, a));
    }
    const float DANG = 15.0f;
    POCLAB(RC, XC, YC, DANG);
}

void SACHARH(const float& XC, const float& YC, const float& RC) {
    const float DR = float(double(RC) / 8.0);
    for (int I = 1; I <= 13; ++I) {
        const double a = (I - 1) * 15.0 - 90.0;
        move_to(px(XC, DR, a), py(YC, DR, a));
        draw_to(px(XC, RC, a), py(YC, RC, a));
    }
    // Half rings run from -90 degrees (straight down) to +90.
    for (int I = 1; I <= 8; ++I) {
        const float r = float(double(RC) - double(I - 1) * double(DR));
        move_to(XC, float(double(YC) - double(r)));
        for (int J = 1; J <= NSEGH[I - 1]; ++J) {
            const double a = double(J) * DAF[I - 1] - 90.0;
            draw_to(px(XC, r, a), py(YC, r, a));
        }
    }
    const float r3 = float(double(RC) * 37.0 / 40.0);
    move_to(XC, float(double(YC) - double(r3)));
    for (int I = 1; I <= 180; ++I) {
        const double a = I - 90.0;
        MOVEAP(I % 2 == 1 ? DOWN : UP, px(XC, r3, a), py(YC, r3, a));
    }
    for (int I = 1; I <= 3; ++I) {
        const double a = (I - 2) * 90.0;
        move_to(XC, YC);
        draw_to(px(XC, DR, a), py(YC, DR, a));
    }
    const float DANG = 15.0f;
    POCLAH(RC, XC, YC, DANG);
}

}  // namespace velkor
