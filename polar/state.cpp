// PLOTCC, the pieces the pattern dialogues share, and the reset for tests.
#include <vector>

#include "polar/polar.h"
#include "polar/polar_internal.h"

namespace velkor {

PLOTCC_t PLOTCC = {0, 0, 0, 0};

namespace {

// The chart reference mode and what the last dialogue call drew with.
struct ChartReference {
    bool on = false;
    float REF = 0.0f;
    int NCUT = 0;
    std::vector<float> LEVELS;  // the levels of the last call, cut to REF
    ChartTrace TRACE;           // the chart and trace of the last call
};
ChartReference g_ref;

}  // namespace

namespace polar_detail {

void start_chart(DialogKept& KEPT, const int& IFLAG, bool HALF) {
    KEPT.XC = DLG_XC;
    KEPT.YC = DLG_YC;
    KEPT.RC = DLG_RC;
    KEPT.ITYPE = 1;
    PINITF(IFLAG, KEPT.FNAME);
    PPEN(1);
    if (HALF)
        SACHARH(KEPT.XC, KEPT.YC, KEPT.RC);
    else
        SACHART(KEPT.XC, KEPT.YC, KEPT.RC);
    PPEN(KEPT.NPEN);
}

void set_pattern_step(int LPAT) { PLOTIF.PINCR = LPAT == TRACE_SOLID ? 0.0f : TRACE_STEP; }

const float* chart_levels(DialogKept& KEPT, bool NEW, const float& PREF, const float* PAT,
                          const int& NPAT, float& REF) {
    g_ref.NCUT = 0;
    // Each dialogue calls this once a trace, its chart begun and its pen,
    // pattern and step set.
    ChartTrace& t = g_ref.TRACE;
    t.NEW = NEW;
    t.XC = KEPT.XC;
    t.YC = KEPT.YC;
    t.RC = KEPT.RC;
    t.LPAT = KEPT.LPAT;
    t.NPEN = KEPT.NPEN;
    t.PINCR = PLOTIF.PINCR;
    if (!g_ref.on) {
        REF = g_ref.REF = t.REF = PREF;
        return PAT;
    }
    if (NEW) KEPT.PREF = PREF;
    REF = g_ref.REF = t.REF = KEPT.PREF;
    g_ref.LEVELS.assign(PAT, PAT + (NPAT > 0 ? NPAT : 0));
    for (float& v : g_ref.LEVELS)
        if (v > REF) {
            v = REF;
            ++g_ref.NCUT;
        }
    return g_ref.LEVELS.data();
}

}  // namespace polar_detail

void reset_polar_state() {
    PLOTCC = PLOTCC_t{0, 0, 0, 0};
    polar_detail::reset_ppatp();
    polar_detail::reset_ppath();
    polar_detail::reset_ppatq();
    polar_detail::reset_applp();
    g_ref = ChartReference();
}

void chart_reference_mode(bool ON) { g_ref.on = ON; }

void last_chart_trace(ChartTrace& TRACE) { TRACE = g_ref.TRACE; }

void last_chart_reference(float& REF, int& NCUT) {
    REF = g_ref.REF;
    NCUT = g_ref.NCUT;
}

}  // namespace velkor
