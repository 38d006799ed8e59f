// PLOTCC, the pieces the pattern dialogues share, and the reset for tests.
#include "polar/polar.h"
#include "polar/polar_internal.h"

namespace velkor {

PLOTCC_t PLOTCC = {0, 0, 0, 0};

namespace polar_detail {

void read_plot_name(int UNIT, std::string& FNAME) {
    FNAME = read_line(UNIT);
    FNAME.resize(40, ' ');
    if (UNIT == UNIT_ANSWERS) write_console(FNAME);
}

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

void set_pattern_step(int LPAT) { PLOTIF.PINCR = LPAT == 1 ? 0.0f : 0.05f; }

}  // namespace polar_detail

void reset_polar_state() {
    PLOTCC = PLOTCC_t{0, 0, 0, 0};
    polar_detail::reset_ppatp();
    polar_detail::reset_ppath();
    polar_detail::reset_ppatq();
    polar_detail::reset_applp();
}

}  // namespace velkor
