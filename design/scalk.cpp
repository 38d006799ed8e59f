// SCALK: the truncation-constant curve fit.
#include "design/design.h"
#include "design/design_internal.h"

namespace velkor {

void SCALK(const float& TAU, const float& SIGMA, float& K1, float& K2) {
    const double T = TAU;
    // A and B are parts of the one formula for K2: held in double.
    const double A =
        (((-18.286f * T + 62.122f) * T - 66.002f) * T + 21.824f) * double(SIGMA);
    const double B = ((7.1034f * T - 21.299f) * T + 21.978f) * T - 7.2979f;
    K2 = float(A + B);
    // The straight line holds up to and including 0.95 (and for an
    // undefined TAU, which is not above it).
    if (double(TAU) - double(0.95f) > 0)
        K1 = float(((-1277.782f * T + 3653.346f) * T - 3482.229f) * T + 1107.027f);
    else
        K1 = float(1.01f - 0.519f * T);
}

}  // namespace velkor
