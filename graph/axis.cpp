// XSCALE, YSCALE: the axis lines of the frame with their ticks; PLIMIT.
#include <cmath>
#include <string>

#include "graph/graph.h"
#include "graph/graph_internal.h"

namespace velkor {

namespace {

// Major ticks of one axis beyond which no more are drawn.  A frame is at
// most about ten inches long: ten thousand ticks would lie closer together
// than the plotter's step of 1/1016 inch, a count no real axis reaches.
// Without a bound, an increment far too small for its range (1e-30) would
// write ticks without end.
constexpr long long MAX_TICKS = 10000;

// Ticks of one axis, in data units from the axis start (I counts from 1).
struct Ticks {
    long long N;     // major ticks
    long long NSUB;  // minor intervals between two majors
    long long NT;    // minor tick positions, the majors among them
    bool cut;        // more than MAX_TICKS majors were asked for
};

Ticks tick_counts(float STRT, float INC, float STOP) {
    Ticks t;
    // A count that is not a number at all (a zero increment) draws no tick
    // rather than an unending run of them.
    const double n = (double(STOP) - double(STRT)) / double(INC) + double(1.1f);
    const double over = double(MAX_TICKS + 1);
    t.N = std::isfinite(n) ? trunc_int(n > over ? over : n) : 0;
    t.cut = t.N > MAX_TICKS;
    if (t.cut) t.N = MAX_TICKS;
    // Subdivision from the leading digits of the increment.  An infinite L
    // (a zero or infinite increment) leaves M undefined: ten intervals.
    const float L = float(std::log10(std::fabs(double(INC))));
    long long K = trunc_int(double(L));
    if (L < 0.0f) K = K - 1;
    const float M = K == 0 ? std::fabs(INC)
                           : float(std::fabs(double(INC)) / std::pow(10.0, double(K)));
    t.NSUB = trunc_int(double(M) + double(0.01f));
    if (t.NSUB <= 1) t.NSUB = 10;
    if (t.NSUB < 4) t.NSUB = trunc_int(2.0 * double(M) + double(0.01f));
    t.NT = (t.N - 1) * t.NSUB + 1;
    return t;
}

// The axis line along the bottom edge of the frame (ALONG_X) or along its
// left edge, its major ticks (0.2 inch) and minor ticks (0.1 inch), and the
// pen at rest on the axis line at the last tick drawn.
void draw_axis(float STRT, float INC, float STOP, bool ALONG_X) {
    const PLOTIF_t& P = PLOTIF;
    const float ORG = ALONG_X ? P.XORG : P.YORG;   // the axis start, inches
    const float END = ALONG_X ? P.XEND : P.YEND;   // the axis end
    const float FAC = ALONG_X ? P.XFAC : P.YFAC;   // inches per data unit
    const float BASE = ALONG_X ? P.YORG : P.XORG;  // the axis line, across it
    // A point given along the axis and across it.
    auto to = [ALONG_X](int IPEN, float along, float across) {
        if (ALONG_X)
            MOVEAP(IPEN, along, across);
        else
            MOVEAP(IPEN, across, along);
    };
    to(-1, ORG, BASE);
    to(1, END, BASE);
    const Ticks t = tick_counts(STRT, INC, STOP);
    // With no tick at all the pen comes to rest at the frame corner.
    float v = ORG;
    for (long long I = 1; I <= t.N; ++I) {
        v = float(double(ORG) + double(I - 1) * double(INC) * double(FAC));
        to(-1, v, BASE);
        to(1, v, float(double(BASE) + double(0.2f)));
    }
    for (long long I = 1; I <= t.NT; ++I) {
        if ((I - 1) % t.NSUB == 0) continue;
        v = float(double(ORG) + (double(I - 1) * double(INC) / double(t.NSUB)) * double(FAC));
        to(-1, v, BASE);
        to(1, v, float(double(BASE) + double(0.1f)));
    }
    to(-1, v, BASE);
    if (t.cut) write_free_line(" Axis Error: more than " + std::to_string(MAX_TICKS) + " ticks");
}

}  // namespace

void XSCALE(const float& XSTRT, const float& XINC, const float& XSTOP) {
    draw_axis(XSTRT, XINC, XSTOP, true);
}

void YSCALE(const float& YSTRT, const float& YINC, const float& YSTOP) {
    draw_axis(YSTRT, YINC, YSTOP, false);
}

float PLIMIT(const float& VAL, const float& VSTRT, const float& VSTOP, const float& VFAC) {
    // Both tests look at VAL itself; the second wins when both hold.
    float r = VAL;
    if (VFAC > 0.0f) {
        if (VAL < VSTRT) r = VSTRT;
        if (VAL > VSTOP) r = VSTOP;
    } else {
        if (VAL > VSTRT) r = VSTRT;
        if (VAL < VSTOP) r = VSTOP;
    }
    return r;
}

}  // namespace velkor
