// The key of a chart: samples of the trace line patterns and of the -3 dB
// ring with their texts, so that a chart printed in one colour still says
// which line is which.
//
// Device facts relied on: a label leaves the pen at its end (the next move
// starts afresh); "DI1.,0." before the text letters along +x whatever
// direction a chart's labels left set.
#include <cmath>
#include <string>

#include "polar/polar.h"
#include "polar/polar_internal.h"

namespace velkor {

namespace {

constexpr int UP = -1;
constexpr int DOWN = 1;

// The gap between a sample's end and its text, inches.
constexpr float KEY_GAP = 0.1f;

// The key text after a sample that ends at X, its letters centred on Y.
void key_text(float x, float y, const std::string& text) {
    MOVEAP(UP, float(double(x) + double(KEY_GAP)), float(double(y) - double(PLOTIF.CHHGT) / 2.0));
    LBREC(LB_ACROSS, text);
    PLREC(REC_LB_END);
}

}  // namespace

void draw_key_line(float x, float y, int lpat, float step, const std::string& text) {
    const float kept = PLOTIF.PINCR;
    PLOTIF.PINCR = step;
    const float end = float(double(x) + double(KEY_SAMPLE));
    MOVEPP(UP, x, y, lpat);
    MOVEPP(DOWN, end, y, lpat);
    PLOTIF.PINCR = kept;
    key_text(end, y, text);
}

void draw_key_ring(float x, float y, float rc, const std::string& text) {
    // The ring's dash: one degree of arc at its radius, as SACHART draws it.
    const double r3 = double(float(double(rc) * 37.0 / 40.0));
    const double dash = r3 * double(polar_detail::RADPD);
    const int n = dash > 0.0 ? int(double(KEY_SAMPLE) / dash) : 0;
    MOVEAP(UP, x, y);
    for (int i = 1; i <= n; ++i)
        MOVEAP(i % 2 == 1 ? DOWN : UP, float(double(x) + double(i) * dash), y);
    key_text(float(double(x) + double(KEY_SAMPLE)), y, text);
}

}  // namespace velkor
