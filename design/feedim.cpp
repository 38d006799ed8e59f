// FEEDIM: task 4, the feed impedance for a given antenna impedance.
#include <cmath>
#include <string>

#include "design/design.h"
#include "design/design_internal.h"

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
    IMPHED(" Enter Element Radius, Antenna Impedance ", " Task 4: Feed Impedance",
           " Antenna Impedance:", " Feed", RADIUS, ZANT);

    // The halving comes before the unit conversion here, unlike ELTAB.
    HALF = store((((double(D.K1) * double(CLIGHT)) / double(D.FL)) / 2) /
                 double(UNITFC(D.IUNIT)));
    SIGP = store(double(D.SIGMA) / std::sqrt(double(D.TAU)));
    std::string line;
    for (int I = 1; I <= D.NEL; ++I) {
        ZAVG = store((std::log(double(HALF) / double(RADIUS)) - double(2.25f)) * 120);
        A = store((double(SIGP) * double(ZAVG)) / double(ZANT));
        ZFEED = store(((double(ZANT) * double(ZANT)) *
                       (std::sqrt((double(A) * double(A)) * 64 + 1) + 1)) /
                      ((double(SIGP) * 8) * double(ZAVG)));
        line.clear();
        put_i(line, I, 3);
        put_x(line, 3);
        put_f(line, ZFEED, 7, 2);
        write_both(line);
        HALF = store(double(HALF) * double(D.TAU));
        if (I == 2147483647) break;  // the last element number there is
    }
}

void reset_feedim() {
    RADIUS = ZANT = ZFEED = HALF = SIGP = ZAVG = A = 0;
}

}  // namespace velkor
