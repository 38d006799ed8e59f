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

// Kept from the last new plot of PPATH (blank or zero at program start).
polar_detail::DialogKept st = polar_detail::fresh_kept();

}  // namespace

namespace polar_detail {
void reset_ppath() { st = fresh_kept(); }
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
        read_plot_name(KUNIT, st.FNAME);
        if (talk) prompt(" Enter Plot Pattern, Plotter Incr (in.) ");
        ask_free(KUNIT, {st.LPAT, PLOTIF.PINCR});
        if (talk) prompt(" Enter pen number ");
        ask_free(KUNIT, {st.NPEN});
        polar_detail::start_chart(st, IFLAG, true);
    } else {
        if (talk) prompt(" Enter Plot Pattern, Pen Number ");
        ask_free(KUNIT, {st.LPAT, st.NPEN});
        if (IFLAG == 2) PPEN(st.NPEN);
    }
    const float ROT = 0.0f;
    float REF;
    const float* LEV = polar_detail::chart_levels(st, !same, PREF, PAT, NPAT, REF);
    APPLP(TH1, TH2, DTH, LEV, NPAT, st.ITYPE, REF, st.LPAT, st.RC, st.XC, st.YC, ROT);
}

}  // namespace velkor
