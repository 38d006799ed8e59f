// ALGIP (Lagrange interpolation) and RELA (difference of two directions).
#include <cmath>

#include "polar/polar.h"

namespace velkor {

float ALGIP(const float& XP, const float* XA, const float* YA, const int& NA) {
    float sum = 0.0f;
    for (int i = 0; i < NA; ++i) {
        float p = 1.0f;
        for (int j = 0; j < NA; ++j) {
            if (j == i) continue;
            p = float(double(p) * (double(XP) - double(XA[j])) / (double(XA[i]) - double(XA[j])));
        }
        sum = float(double(sum) + double(p) * double(YA[i]));
    }
    return sum;
}

float RELA(const float& ANGA, const float& ANGB) {
    float a = ANGA;
    float b = ANGB;
    // Opposite signs: lift the negative one by a full turn first.
    if (double(a) * double(b) < 0.0) {
        if (a < 0.0f)
            a = float(double(a) + 360.0);
        else
            b = float(double(b) + 360.0);
    }
    float d = float(double(a) - double(b));
    if (std::fabs(double(d)) > 180.0) d = float(d < 0.0f ? double(d) + 360.0 : double(d) - 360.0);
    return d;
}

}  // namespace velkor
