// APATQ: the straight-segment pattern trace, one vertex at each level.
#include <cmath>

#include "polar/polar.h"
#include "polar/polar_internal.h"

namespace velkor {

void APATQ(const float& TH1, const float& TH2, const float& DTH, const float* PAT,
           const int& NPAT, const int& ITYPE, const float& PREF, const int& LPAT,
           const float& RC, const float& XC, const float& YC, const float& ROT) {
    using polar_detail::RADPD;
    const double raw = (double(TH2) - double(TH1)) / double(DTH) + double(1.4f);
    // Beyond any count of levels; an undefined count is none.
    constexpr long long MAXCOUNT = 1LL << 40;
    long long NPTS = trunc_int(raw > MAXCOUNT ? MAXCOUNT : raw, MAXCOUNT);
    // Never read beyond the caller's levels; a trace cut short is not closed.
    bool complete = true;
    if (NPTS > NPAT) {
        NPTS = NPAT > 0 ? NPAT : 0;
        complete = false;
    }
    // No point, no pen-up move: drawing on would continue a stray line.
    if (NPTS < 1) return;

    auto point_x = [&](double theta, float rho) {
        return float(double(XC) + double(rho) * double(RC) *
                                      std::cos((theta + double(ROT)) * double(RADPD)));
    };
    auto point_y = [&](double theta, float rho) {
        return float(double(YC) + double(rho) * double(RC) *
                                      std::sin((theta + double(ROT)) * double(RADPD)));
    };
    int IPEN = -1;
    float XL = 0.0f, YL = 0.0f;
    for (long long I = 1; I <= NPTS; ++I) {
        const float theta = float(double(I - 1) * double(DTH) + double(TH1));
        const float rho = polar_detail::relative_radius(PAT[I - 1], PREF, ITYPE);
        XL = point_x(theta, rho);
        YL = point_y(theta, rho);
        MOVEPP(IPEN, XL, YL, LPAT);
        IPEN = 1;
    }
    const float d = RELA(TH2, TH1);
    if (complete && std::fabs(double(d)) <= double(1.2f) * std::fabs(double(DTH))) {
        const float rho = polar_detail::relative_radius(PAT[0], PREF, ITYPE);
        XL = point_x(TH1, rho);
        YL = point_y(TH1, rho);
        MOVEPP(1, XL, YL, LPAT);
    }
    MOVEAP(-1, XL, YL);
}

}  // namespace velkor
