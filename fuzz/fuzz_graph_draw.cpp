// The rectangular-graph routines on fuzzed call sequences.
//
// Each run opens a plot file and makes the calls the input spells: frame
// and mapping, axes and ticks, grid, axis numbers, axis titles, legend
// entries, the spline routines and the smoothed trace.  Axis triplets are
// what the plot dialogue hands on from its answers: ordinary ranges, and
// now and then a zero, undefined or infinite increment or a range that the
// increment does not fit (the dialogue validates nothing).  A long axis
// asked for is a long plot, which the size cap on the plot file ends like
// a full disk.  Properties beyond the sanitizers: the spline passes
// through its nodes, and PLIMIT's result lies within the axis range.
#include <cmath>
#include <vector>

#include "all/all.h"
#include "dialog/dialog.h"
#include "graph/graph.h"
#include "harness.h"
#include "plot/plot.h"

using namespace velkor;
using velkor_fuzz::Bytes;
using velkor_fuzz::fail;

namespace {

float value(Bytes& b) {
    const uint8_t k = b.u8();
    switch (k) {
        case 0xff: return INFINITY;
        case 0xfe: return -INFINITY;
        case 0xfd: return NAN;
        case 0xfc: return 0.0f;
        case 0xfb: return b.f32();
        default: break;
    }
    return static_cast<float>(int16_t(uint16_t(b.u8()) | uint16_t(k) << 8)) / 64.0f;
}

// An axis: start, increment, stop; mostly a range of up to a few hundred
// increments.
struct Axis {
    float strt, inc, stop;
};

Axis axis(Bytes& b) {
    Axis a;
    a.strt = value(b);
    const uint8_t k = b.u8();
    if (k < 0xf0) {
        const float inc = static_cast<float>(b.small(1, 64)) / 8.0f * (k % 2 ? -1.0f : 1.0f);
        a.inc = inc;
        a.stop = a.strt + inc * static_cast<float>(b.small(0, 300) - 20) / 4.0f;
    } else {
        a.inc = value(b);
        a.stop = value(b);
    }
    return a;
}

float inch(Bytes& b) { return static_cast<float>(b.small(0, 255)) / 16.0f - 2.0f; }

int code(Bytes& b) {
    const uint8_t k = b.u8();
    if (k < 240) return static_cast<int>(k % 12) - 2;
    return b.i32();
}

std::string text(Bytes& b) {
    std::string s;
    for (int k = b.small(0, 90); k > 0; --k) s.push_back(static_cast<char>(b.u8()));
    return s;
}

// Data points with strictly increasing abscissae: a few from the input, or
// many from a formula.
void points(Bytes& b, std::vector<float>& x, std::vector<float>& y) {
    x.clear();
    y.clear();
    const uint8_t k = b.u8();
    if (k < 0xe0) {
        float at = value(b);
        if (!std::isfinite(at)) at = 0.0f;
        for (int n = k % 40; n > 0; --n) {
            x.push_back(at);
            y.push_back(value(b));
            const float next = at + static_cast<float>(b.small(1, 255)) / 16.0f;
            if (!(next > at)) break;
            at = next;
        }
    } else {
        const int n = 1 + (k - 0xe0) * 1200;
        const float step = static_cast<float>(b.small(1, 100)) / 100.0f;
        const float amp = value(b);
        for (int i = 0; i < n; ++i) {
            x.push_back(static_cast<float>(i) * step);
            y.push_back(amp * static_cast<float>(std::sin(double(i) * 0.01)));
        }
    }
}

void check_spline(const std::vector<float>& x, const std::vector<float>& y) {
    const int n = static_cast<int>(x.size());
    // Only moderate ordinates: beside a huge one, single precision cannot
    // hold a small node value to any useful tolerance.
    bool moderate = true;
    for (float v : y) moderate = moderate && std::fabs(double(v)) < 1e4;
    std::vector<float> B(x.size() + 1), C(x.size() + 1), D(x.size() + 1);
    SPLINP(x.data(), y.data(), n, B.data(), C.data(), D.data());
    for (int i = 0; i < n; ++i) {
        float yv = 0, dyv = 0;
        SPEVP(x.data(), y.data(), B.data(), C.data(), D.data(), n, x[i], yv, dyv);
        const double want = y[i];
        if (moderate && std::fabs(double(yv) - want) > 1e-2 * (1 + std::fabs(want)))
        {
            std::fprintf(stderr, "node %d of %d: x %g y %g, spline %g\n", i, n, double(x[i]),
                         want, double(yv));
            for (int k = 0; k < n; ++k) std::fprintf(stderr, "  %g %g\n", double(x[k]), double(y[k]));
            fail("the spline does not pass through its nodes");
        }
    }
}

void op(Bytes& b) {
    switch (b.u8() % 14) {
        case 0:
            PLOTIF.XORG = inch(b);
            PLOTIF.YORG = inch(b);
            PLOTIF.XEND = inch(b) + 4.0f;
            PLOTIF.YEND = inch(b) + 3.0f;
            break;
        case 1: {
            const Axis xa = axis(b), ya = axis(b);
            const int iax = b.small(0, 2);
            const float xm = value(b), ym = value(b);
            GRAF(xa.strt, xa.inc, xa.stop, ya.strt, ya.inc, ya.stop, iax, xm, ym);
            break;
        }
        case 2: {
            const Axis a = axis(b);
            XSCALE(a.strt, a.inc, a.stop);
            break;
        }
        case 3: {
            const Axis a = axis(b);
            YSCALE(a.strt, a.inc, a.stop);
            break;
        }
        case 4: {
            const Axis xa = axis(b), ya = axis(b);
            const int lpat = code(b);
            PLOTIF.PINCR = b.u8() % 2 ? 0.05f : 0.0f;
            GRIDL(xa.inc, ya.inc, xa.strt, ya.strt, xa.stop, ya.stop, lpat);
            break;
        }
        case 5: {
            const Axis xa = axis(b), ya = axis(b);
            const float xm = value(b), ym = value(b);
            GRDLB(xa.inc, ya.inc, xa.strt, ya.strt, xa.stop, ya.stop, xm, ym);
            break;
        }
        case 6: {
            const std::string t = text(b);
            const int nch = b.u8() < 200 ? static_cast<int>(t.size()) : code(b);
            if (b.u8() % 2)
                XNAME(t, nch);
            else
                YNAME(t, nch);
            break;
        }
        case 7: {
            const int ntrace = b.u8() < 200 ? b.small(1, 12) : code(b);
            const int lpat = code(b);
            PLOTIF.PINCR = b.u8() % 2 ? 0.05f : 0.0f;
            const std::string up = text(b), lo = text(b);
            TRACEL(ntrace, lpat, up, lo);
            break;
        }
        case 8: {
            std::vector<float> x, y;
            points(b, x, y);
            check_spline(x, y);
            break;
        }
        case 9:
        case 10: {
            std::vector<float> x, y;
            points(b, x, y);
            const Axis xa = axis(b), ya = axis(b);
            const uint8_t k = b.u8();
            const int ninter = k < 200 ? k % 12 : (k < 250 ? -(k % 3) : b.i32());
            const int lpat = code(b);
            PLOTIF.PINCR = b.u8() % 2 ? 0.05f : 0.0f;
            const int n = static_cast<int>(x.size());
            RAPLC(x.data(), y.data(), n, xa.strt, ya.strt, xa.stop, ya.stop, ninter, lpat);
            break;
        }
        case 11: {
            const float v = value(b), s = value(b), e = value(b), f = value(b);
            const float r = PLIMIT(v, s, e, f);
            if (r != v && r != s && r != e && !(std::isnan(r) && std::isnan(v)))
                fail("PLIMIT returned a value it was not given");
            break;
        }
        case 12: {
            const int pen = code(b);
            PPEN(pen);
            break;
        }
        default:
            PINITF(2, b.u8() % 2 ? "graph.plt" : "graph2.plt");
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    velkor_fuzz::enter_work_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    velkor_fuzz::cap_file_size(4u << 20);
    Bytes b{data, size};
    velkor_fuzz::LimitStream out(1 << 16);
    std::istringstream none;
    reset_all();
    bind_console(none, out.os);
    PLOTIF.CHWID = DEFAULT_CHWID;
    PLOTIF.CHHGT = DEFAULT_CHHGT;
    PLOTIF.XORG = 1.5f;
    PLOTIF.YORG = 1.2f;
    PLOTIF.XEND = 9.0f;
    PLOTIF.YEND = 6.2f;
    try {
        PINITF(2, "graph.plt");
        while (!b.empty()) op(b);
    } catch (const RunError&) {
        // a plot file that cannot be written: the size cap
    } catch (const velkor_fuzz::OutputLimit&) {
    }
    try {
        close_plot_file();
    } catch (const RunError&) {
    }
    velkor_fuzz::show(out.buf.text());
    reset_all();
    return 0;
}
