// PPATR: adds a straight-segment trace to the plot already open, with the
// full chart first on request.  No dialogue and nothing kept.
#include "polar/polar.h"
#include "polar/polar_internal.h"

namespace velkor {

void PPATR(const float& TH1, const float& TH2, const float& DTH, const float* PAT,
           const int& NPAT, const float& PREF, const int& LPAT, const int& NPEN,
           const int& ICHART) {
    const float XC = polar_detail::DLG_XC;
    const float YC = polar_detail::DLG_YC;
    const float RC = polar_detail::DLG_RC;
    if (ICHART == 1) {
        PPEN(1);
        SACHART(XC, YC, RC);
    }
    PPEN(NPEN);
    const int ITYPE = 1;
    const float ROT = 0.0f;
    APATQ(TH1, TH2, DTH, PAT, NPAT, ITYPE, PREF, LPAT, RC, XC, YC, ROT);
}

}  // namespace velkor
