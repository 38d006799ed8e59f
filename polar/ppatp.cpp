// PPATP: pattern plot dialogue, full chart, smoothed trace.
#include <string>

#include "polar/polar.h"
#include "polar/polar_internal.h"

namespace velkor {

namespace {

// Kept from the last new plot of PPATP (blank or zero at program start).
int started = 0;  // 0 until PPATP has begun a plot, then 2
polar_detail::DialogKept st = polar_detail::fresh_kept();

}  // namespace

namespace polar_detail {
void reset_ppatp() {
    started = 0;
    st = fresh_kept();
}
}  // namespace polar_detail

void PPATP(const float& TH1, const float& TH2, const float& DTH, const float* PAT,
           const int& NPAT, const float& PREF, int& IFLAG, const int& KUNIT) {
    bool same = false;
    if (started != 0) {
        prompt(" Plot on same page? ");
        same = NYES() == 1;
    }
    if (!same) {
        IFLAG = 2;
        started = 2;
        prompt(" Enter Plot File Name ");
        read_plot_name(KUNIT, st.FNAME);
        prompt(" Enter Plot Pattern ");
        ask_free(KUNIT, {st.LPAT});
        polar_detail::set_pattern_step(st.LPAT);
        prompt(" Enter pen number ");
        ask_free(KUNIT, {st.NPEN});
        polar_detail::start_chart(st, IFLAG, false);
    } else {
        prompt(" Enter Plot Pattern, Pen Number ");
        ask_free(KUNIT, {st.LPAT, st.NPEN});
        if (IFLAG == 2) PPEN(st.NPEN);
        polar_detail::set_pattern_step(st.LPAT);
    }
    const float ROT = 0.0f;
    float REF;
    const float* LEV = polar_detail::chart_levels(st, !same, PREF, PAT, NPAT, REF);
    APPLP(TH1, TH2, DTH, LEV, NPAT, st.ITYPE, REF, st.LPAT, st.RC, st.XC, st.YC, ROT);
}

}  // namespace velkor
