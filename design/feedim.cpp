// FEEDIM: task 4, the feed impedance for a given antenna impedance.
#include <cmath>
#include <string>

#include "design/design.h"
#include "design/design_internal.h"
#include "design/report_layout.h"
#include "dialog/rows.h"

namespace velkor {

namespace {

// Kept from one run of the task to the next: a slash in the answer leaves
// the values of the last run.
float RADIUS;  // element radius, length unit
float ZANT;    // antenna impedance, ohms (given)
float ZFEED;   // feed impedance, ohms (result)
float HALF;    // half length of the current element, length unit
float SIGP;    // mean spacing factor SIGMA / sqrt(TAU)
float ZAVG;    // average characteristic impedance of the element, ohms
float A;       // (SIGP * ZAVG) / ZANT of the current element

}  // namespace

void FEEDIM(const DESIGN_t& D) {
    IMPHED(" Enter Element Radius, Antenna Impedance ", report_layout::kTask4,
           report_layout::kAntennaImpedance, " Feed", RADIUS, ZANT);

    // The halving comes before the unit conversion here, unlike ELTAB.
    HALF = float((((double(D.K1) * double(CLIGHT)) / double(D.FL)) / 2) /
                 double(UNITFC(D.IUNIT)));
    SIGP = float(double(D.SIGMA) / std::sqrt(double(D.TAU)));
    for (int I = 1; I <= D.NEL; ++I) {
        ZAVG = float((std::log(double(HALF) / double(RADIUS)) - double(2.25f)) * 120);
        A = float((double(SIGP) * double(ZAVG)) / double(ZANT));
        ZFEED = float(((double(ZANT) * double(ZANT)) *
                       (std::sqrt((double(A) * double(A)) * 64 + 1) + 1)) /
                      ((double(SIGP) * 8) * double(ZAVG)));
        IMPROW(I, ZFEED);
        HALF = float(double(HALF) * double(D.TAU));
        if (I == 2147483647) break;  // the last element number there is
    }
    end_rows();
}

void reset_feedim() {
    RADIUS = ZANT = ZFEED = HALF = SIGP = ZAVG = A = 0;
}

}  // namespace velkor
