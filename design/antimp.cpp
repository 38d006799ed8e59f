// ANTIMP: task 3, the antenna impedance for a given feed impedance.
#include <cmath>
#include <string>

#include "design/design.h"
#include "design/design_internal.h"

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
    IMPHED(" Enter Element Radius, Feed Impedance ", " Task 3: Antenna Impedance",
           " Feed Impedance:", " Antenna", RADIUS, ZFEED);

    // The halving comes before the unit conversion here, unlike ELTAB.
    HALF = store((((double(D.K1) * double(CLIGHT)) / double(D.FL)) / 2) /
                 double(UNITFC(D.IUNIT)));
    SIGP = store(double(D.SIGMA) / std::sqrt(double(D.TAU)));
    std::string line;
    for (int I = 1; I <= D.NEL; ++I) {
        ZAVG = store((std::log(double(HALF) / double(RADIUS)) - double(2.25f)) * 120);
        ZANT = store(double(ZFEED) /
                     std::sqrt(double(ZFEED) / ((double(SIGP) * 4) * double(ZAVG)) + 1));
        line.clear();
        put_i(line, I, 3);
        put_x(line, 3);
        put_f(line, ZANT, 7, 2);
        write_both(line);
        HALF = store(double(HALF) * double(D.TAU));
        if (I == 2147483647) break;  // the last element number there is
    }
}

void reset_antimp() {
    RADIUS = ZFEED = ZANT = HALF = SIGP = ZAVG = 0;
}

}  // namespace velkor
