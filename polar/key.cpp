// The samples of a chart's key: a trace line and the -3 dB ring, so that a
// chart printed in one colour still says which line is which.
#include <cmath>

#include "polar/polar.h"

namespace velkor {

void draw_line_sample(float x, float y, int lpat, float step) {
    PLOTIF.PINCR = step;
    MOVEPP(-1, x, y, lpat);
    MOVEPP(1, float(double(x) + KEY_SAMPLE), y, lpat);
    PLOTIF.PINCR = 0.0f;
}

void draw_ring_sample(float x, float y, float rc) {
    // The ring's dash as SACHART draws it: one degree of arc at its radius.
    const float d = float(double(rc) * 37.0 / 40.0 * M_PI / 180.0);
    for (int i = 0; i < 5; ++i) {
        MOVEAP(-1, float(double(x) + 2.0 * i * double(d)), y);
        MOVEAP(1, float(double(x) + (2.0 * i + 1.0) * double(d)), y);
    }
}

}  // namespace velkor
