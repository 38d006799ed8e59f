// PPATH: pattern plot dialogue, half chart, smoothed trace.  Its started
// flag lives in PLOTCC; answer unit 500 reads the answer file with every
// prompt left out but the file name's.
#include <string>

#include "polar/polar.h"
#include "polar/polar_internal.h"

namespace velkor {

namespace {

// The unit that reads the answer file with the prompts left out.
constexpr int UNIT_SILENT = 500;

// Kept from the last new plot of PPATH (zero or blank at program start).
struct PpathState {
    std::string FNAME;  // plot file name, 40 characters
    int LPAT;           // line pattern
    int NPEN;           // trace pen
    float XC, YC, RC;   // chart centre and outer radius, inches
    int ITYPE;          // scale type
};
PpathState st = {std::string(40, ' '), 0, 0, 0.0f, 0.0f, 0.0f, 0};

}  // namespace

namespace polar_detail {
void reset_ppath() { st = PpathState{std::string(40, ' '), 0, 0, 0.0f, 0.0f, 0.0f, 0}; }
}  // namespace polar_detail

void PPATH(const float& TH1, const float& TH2, const float& DTH, const float* PAT,
           const int& NPAT, const float& PREF, int& IFLAG, const int& KUNIT) {
    const bool talk = KUNIT != UNIT_SILENT;
    bool same = false;
    if (PLOTCC.IPSTAT != 0) {
        if (talk) prompt(" Enter 1 for Same Coordinates ");
        int ISAME = 0;
        ask_free(KUNIT, {ISAME});
        same = ISAME == 1;
    }
    if (!same) {
        IFLAG = 2;
        PLOTCC.IPSTAT = 2;
        prompt(" Enter Plot File Name ");
        polar_detail::read_plot_name(KUNIT, st.FNAME);
        if (talk) prompt(" Enter Plot Pattern, Plotter Incr (in.) ");
        ask_free(KUNIT, {st.LPAT, PLOTIF.PINCR});
        if (talk) prompt(" Enter pen number ");
        ask_free(KUNIT, {st.NPEN});
        st.XC = polar_detail::DLG_XC;
        st.YC = polar_detail::DLG_YC;
        st.RC = polar_detail::DLG_RC;
        st.ITYPE = 1;
        PINITF(IFLAG, st.FNAME);
        PPEN(1);
        SACHARH(st.XC, st.YC, st.RC);
        PPEN(st.NPEN);
    } else {
        if (talk) prompt(" Enter Plot Pattern, Pen Number ");
        ask_free(KUNIT, {st.LPAT, st.NPEN});
        if (IFLAG == 2) PPEN(st.NPEN);
    }
    const float ROT = 0.0f;
    APPLP(TH1, TH2, DTH, PAT, NPAT, st.ITYPE, PREF, st.LPAT, st.RC, st.XC, st.YC, ROT);
}

}  // namespace velkor
