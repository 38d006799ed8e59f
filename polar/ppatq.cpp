// PPATQ: pattern plot dialogue, full chart, straight-segment trace.
#include <string>

#include "polar/polar.h"
#include "polar/polar_internal.h"

namespace velkor {

namespace {

// Kept from the last new plot of PPATQ (zero or blank at program start).
struct PpatqState {
    int started;        // 0 until PPATQ has begun a plot, then 2
    std::string FNAME;  // plot file name, 40 characters
    int LPAT;           // line pattern
    int NPEN;           // trace pen
    float XC, YC, RC;   // chart centre and outer radius, inches
    int ITYPE;          // scale type
};
PpatqState st = {0, std::string(40, ' '), 0, 0, 0.0f, 0.0f, 0.0f, 0};

}  // namespace

namespace polar_detail {
void reset_ppatq() { st = PpatqState{0, std::string(40, ' '), 0, 0, 0.0f, 0.0f, 0.0f, 0}; }
}  // namespace polar_detail

void PPATQ(const float& TH1, const float& TH2, const float& DTH, const float* PAT,
           const int& NPAT, const float& PREF, int& IFLAG, const int& KUNIT) {
    bool same = false;
    if (st.started != 0) {
        prompt(" Same Coordinates? ");
        same = NYES() == 1;
    }
    if (!same) {
        st.started = 2;
        // Only a caller that chose the plot file is asked for its name; any
        // other device code reopens the name kept from the last new plot.
        if (IFLAG == 2) {
            prompt(" Enter Plot File Name ");
            polar_detail::read_plot_name(KUNIT, st.FNAME);
        }
        prompt(" Enter Plot Pattern ");
        ask_free(KUNIT, {st.LPAT});
        polar_detail::set_pattern_step(st.LPAT);
        prompt(" Enter pen number ");
        ask_free(KUNIT, {st.NPEN});
        st.XC = polar_detail::DLG_XC;
        st.YC = polar_detail::DLG_YC;
        st.RC = polar_detail::DLG_RC;
        st.ITYPE = 1;
        PINITF(IFLAG, st.FNAME);
        PPEN(1);
        SACHART(st.XC, st.YC, st.RC);
        PPEN(st.NPEN);
    } else {
        prompt(" Enter Plot Pattern, Pen Number ");
        ask_free(KUNIT, {st.LPAT, st.NPEN});
        if (IFLAG == 2) PPEN(st.NPEN);
        polar_detail::set_pattern_step(st.LPAT);
    }
    const float ROT = 0.0f;
    APATQ(TH1, TH2, DTH, PAT, NPAT, st.ITYPE, PREF, st.LPAT, st.RC, st.XC, st.YC, ROT);
}

}  // namespace velkor
