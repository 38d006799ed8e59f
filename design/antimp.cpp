// ANTIMP: task 3, the antenna impedance for a given feed impedance.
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
float ZFEED;   // feed impedance, ohms (given)
float ZANT;    // antenna impedance, ohms (result)
float HALF;    // half length of the current element, length unit
float SIGP;    // mean spacing factor SIGMA / sqrt(TAU)
float ZAVG;    // average characteristic impedance of the element, ohms

}  // namespace

void ANTIMP(const DESIGN_t& D) {
    IMPHED(" Enter Element Radius, Feed Impedance ", report_layout::kTask3,
           report_layout::kFeedImpedance, " Antenna", RADIUS, ZFEED);

    // The halving comes before the unit conversion here, unlike ELTAB.
    HALF = float((((double(D.K1) * double(CLIGHT)) / double(D.FL)) / 2) /
                 double(UNITFC(D.IUNIT)));
    SIGP = float(double(D.SIGMA) / std::sqrt(double(D.TAU)));
    for (int I = 1; I <= D.NEL; ++I) {
        ZAVG = float((std::log(double(HALF) / double(RADIUS)) - double(2.25f)) * 120);
        ZANT = float(double(ZFEED) /
                     std::sqrt(double(ZFEED) / ((double(SIGP) * 4) * double(ZAVG)) + 1));
        IMPROW(I, ZANT);
        HALF = float(double(HALF) * double(D.TAU));
        if (I == 2147483647) break;  // the last element number there is
    }
    end_rows();
}

void reset_antimp() {
    RADIUS = ZFEED = ZANT = HALF = SIGP = ZAVG = 0;
}

}  // namespace velkor
