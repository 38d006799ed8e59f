// The device layer and the polar charts on fuzzed call sequences.
//
// Each run opens a plot file and makes the calls the input spells, one
// operation byte and its arguments at a time: pens, moves, patterned lines
// of both kinds, the plotter writer itself, lettering, label records, the
// chart grids and labels, both pattern traces and the small helpers.  The
// arguments are what callers may pass: coordinates a few dozen inches
// across (now and then Inf, NaN or a huge value), any pen and pattern code,
// step lengths for which the number of steps stays in the thousands (a
// step that small over a line that long is a long line, not a fault).  The
// plot file is capped in size, like a full disk.  Properties beyond the
// sanitizers: NUMBH keeps within its buffer and fills whole elements, RELA
// folds directions within a turn into -180 to 180 degrees, ALGIP reproduces its nodes, and the file
// holds whole CR LF lines with the label terminator only at the end of one.
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "all/all.h"
#include "dialog/dialog.h"
#include "harness.h"
#include "plot/plot.h"
#include "polar/polar.h"

using namespace velkor;
using velkor_fuzz::Bytes;
using velkor_fuzz::fail;

namespace {

// A coordinate in inches: mostly within +-64 in steps of 1/256, now and
// then a value no plotter reaches.
float inch(Bytes& b) {
    const uint8_t k = b.u8();
    switch (k) {
        case 0xff: return INFINITY;
        case 0xfe: return -INFINITY;
        case 0xfd: return NAN;
        case 0xfc: return 1.0e30f;
        case 0xfb: return -3.0e9f;
        case 0xfa: return 1.0e12f;
        default: break;
    }
    const int16_t v = static_cast<int16_t>(uint16_t(b.u8()) | uint16_t(k) << 8);
    return static_cast<float>(v % 16384) / 256.0f;
}

// A pattern step in inches: zero, negative, or at least 0.02.
float pincr(Bytes& b) {
    const uint8_t k = b.u8();
    if (k < 16) return 0.0f;
    if (k < 24) return -0.5f;
    return 0.02f + static_cast<float>(k) / 256.0f;
}

// Any pen or pattern code, the small ones most often.
int code(Bytes& b) {
    const uint8_t k = b.u8();
    if (k < 200) return static_cast<int>(k % 12) - 2;
    return b.i32();
}

// Device or plot units: mostly within +-20000, now and then the extremes.
int units(Bytes& b, bool& extreme) {
    const uint8_t k = b.u8();
    if (k == 0xff) return extreme = true, 2147483647;
    if (k == 0xfe) return extreme = true, -2147483647 - 1;
    if (k == 0xfd) return extreme = true, b.i32();
    return static_cast<int>(int16_t(uint16_t(b.u8()) | uint16_t(k) << 8)) % 20000;
}

float angle(Bytes& b) {
    const uint8_t k = b.u8();
    if (k == 0xff) return b.f32();
    return static_cast<float>(int16_t(uint16_t(b.u8()) | uint16_t(k) << 8)) / 16.0f;
}

// A pattern: levels in dB, its angles and the count of levels held.
struct Trace {
    float TH1, TH2, DTH, PREF;
    std::vector<float> PAT;
};

void make_trace(Bytes& b, Trace& t) {
    const int n = b.small(0, 80);
    t.PAT.resize(static_cast<size_t>(n));
    for (float& v : t.PAT) v = static_cast<float>(static_cast<int8_t>(b.u8())) / 4.0f;
    t.TH1 = angle(b);
    const uint8_t k = b.u8();
    if (k == 0xff)
        t.DTH = b.f32();
    else
        t.DTH = static_cast<float>(static_cast<int8_t>(k)) / 8.0f;
    // Mostly the angles the levels call for, sometimes any other range.
    if (b.u8() < 200)
        t.TH2 = t.TH1 + static_cast<float>(n > 0 ? n - 1 : 0) * t.DTH;
    else
        t.TH2 = angle(b);
    t.PREF = static_cast<float>(static_cast<int8_t>(b.u8()));
}

void check_numbh(float value, int ndig, int ndec, size_t elements, bool odd) {
    // An odd last character is not part of any element and stays as it was.
    const std::string fill(elements * 2 + (odd ? 1 : 0), '~');
    std::string lab = fill;
    int nch = -99;
    NUMBH(value, lab, ndig, ndec, nch);
    if (lab.size() != fill.size()) fail("NUMBH changed the size of LABTXT");
    if (nch < 0 || static_cast<size_t>(nch) > elements) fail("NUMBH: NCH beyond LABTXT");
    if (lab.compare(2 * static_cast<size_t>(nch), std::string::npos, fill,
                    2 * static_cast<size_t>(nch), std::string::npos) != 0)
        fail("NUMBH wrote past the elements it filled");
}

void check_plot_file(const char* name) {
    std::ifstream f(name, std::ios::binary);
    const std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t p = 0;
    while (p < s.size()) {
        size_t e = s.find("\r\n", p);
        if (e == std::string::npos) {
            // A file cut by its size cap may end inside a line.
            return;
        }
        const std::string line = s.substr(p, e - p);
        const size_t etx = line.find(ETX);
        if (etx != std::string::npos && etx + 1 != line.size() &&
            !(etx + 2 == line.size() && line[etx + 1] == ';'))
            fail("a label terminator inside a plot file line");
        p = e + 2;
    }
}

// Before any plot file is open nothing is written, so the size cap does
// not bound the work: only the calls whose work the arguments bound.
const uint8_t kBeforeOpen[] = {0, 1, 2, 3, 7, 8, 9, 18, 19, 20};

void op(Bytes& b, bool opened) {
    uint8_t which = b.u8();
    which = opened ? which % 24 : kBeforeOpen[which % sizeof kBeforeOpen];
    switch (which) {
        case 0: {
            const int pen = code(b);
            PPEN(pen);
            break;
        }
        case 1: {
            const int pen = code(b);
            const float x = inch(b), y = inch(b);
            MOVEAP(pen, x, y);
            break;
        }
        case 2:
        case 3: {
            PLOTIF.PINCR = pincr(b);
            const int pen = code(b);
            const float x = inch(b), y = inch(b);
            const int lpat = code(b);
            MOVEPP(pen, x, y, lpat);
            break;
        }
        case 4: {
            // Set-up: a step of at least 10 plot units, zero, or negative;
            // after extreme points, only a step long enough to stay quick.
            int zero = 0;
            bool extreme = false;
            int step = units(b, extreme);
            if (step > 0 && step < 10) step = 10;
            const int lpat = code(b);
            PLPAT(zero, lpat, step, zero);
            const int pen = b.u8() % 2 ? 1 : -1;
            int x = units(b, extreme), y = units(b, extreme);
            PLPAT(pen, lpat, x, y);
            for (int k = b.small(0, 4); k > 0; --k) {
                x = units(b, extreme);
                y = units(b, extreme);
                if (extreme && step > 0 && step < (1 << 24)) {
                    int again = 0;
                    int big = 1 << 24;
                    PLPAT(again, lpat, big, again);
                }
                const int p2 = code(b);
                PLPAT(p2, lpat, x, y);
            }
            break;
        }
        case 5: {
            int mode = b.u8() % 8 - 5;
            bool extreme = false;
            int ia = units(b, extreme), ib = units(b, extreme), ic = units(b, extreme),
                id = units(b, extreme);
            if (mode == -3 || mode == -5) {
                if (ia < 0) ia = 0;  // a query stops the run: kept for case 6
            } else if (mode != 3) {
                mode = 1;
            }
            SPLOT(mode, ia, ib, ic, id);
            break;
        }
        case 6: {
            int mode = -3, ia = -1, ib = 0, ic = 10160, id = 10160;
            try {
                SPLOT(mode, ia, ib, ic, id);
            } catch (const RunError&) {
                throw;  // the query of a plot file: a clear stop, ends the run
            }
            break;
        }
        case 7: {
            const float w = inch(b), h = inch(b);
            LTSIZE(w, h);
            break;
        }
        case 8: {
            const float v = b.u8() == 0xff ? b.f32() : inch(b) * 37.0f;
            // Mostly -3 to 40; a byte 0xff is followed by any count, the
            // billions included: the work stays bounded by the label's size.
            auto count = [&b]() {
                const uint8_t k = b.u8();
                return k == 0xff ? b.i32() : -3 + k % 44;
            };
            const int ndig = count();
            const int ndec = count();
            const uint8_t e = b.u8();
            check_numbh(v, ndig, ndec, static_cast<size_t>(e % 51), e & 0x80);
            break;
        }
        case 9: {
            std::string text;
            for (int k = b.small(0, 30); k > 0; --k) text.push_back(static_cast<char>(b.u8()));
            LBREC("LB", text, "");
            LBREC("DI1.,0.;LB", text, " \x03");
            PLREC(" \x03");
            break;
        }
        case 10: {
            const float x = inch(b), y = inch(b), r = inch(b);
            const int lpat = code(b);
            PLOTIF.PINCR = pincr(b);
            CIRCL(x, y, r, lpat);
            break;
        }
        case 11: {
            const float x = inch(b), y = inch(b), r = inch(b);
            CHART(x, y, r);
            break;
        }
        case 12: {
            const float x = inch(b), y = inch(b), r = inch(b);
            PLOTIF.PINCR = pincr(b);
            if (b.u8() % 2)
                SACHART(x, y, r);
            else
                SACHARH(x, y, r);
            break;
        }
        case 13: {
            const float r = inch(b), x = inch(b), y = inch(b);
            // At least a degree between labels, so a chart has at most a
            // few hundred of them; zero and below ask for none.
            float dang = static_cast<float>(static_cast<int8_t>(b.u8()));
            if (dang > 0 && dang < 1) dang = 1;
            if (b.u8() % 2)
                POCLAB(r, x, y, dang);
            else
                POCLAH(r, x, y, dang);
            break;
        }
        case 14:
        case 15:
        case 16: {
            Trace t;
            make_trace(b, t);
            const int itype = b.small(0, 4);
            const int lpat = code(b);
            const float rc = inch(b), xc = inch(b), yc = inch(b), rot = angle(b);
            PLOTIF.PINCR = pincr(b);
            const int npat = static_cast<int>(t.PAT.size());
            const float* pat = t.PAT.empty() ? nullptr : t.PAT.data();
            if (which == 16)
                APATQ(t.TH1, t.TH2, t.DTH, pat, npat, itype, t.PREF, lpat, rc, xc, yc, rot);
            else
                APPLP(t.TH1, t.TH2, t.DTH, pat, npat, itype, t.PREF, lpat, rc, xc, yc, rot);
            break;
        }
        case 17: {
            Trace t;
            make_trace(b, t);
            const int lpat = code(b), pen = code(b), ichart = b.small(0, 2);
            const int npat = static_cast<int>(t.PAT.size());
            PPATR(t.TH1, t.TH2, t.DTH, t.PAT.empty() ? nullptr : t.PAT.data(), npat, t.PREF,
                  lpat, pen, ichart);
            break;
        }
        case 18: {
            const float a = b.f32(), c = b.f32();
            const float d = RELA(a, c);
            // One fold: directions within a turn either way give a
            // difference within a half turn.
            if (std::fabs(double(a)) <= 360.0 && std::fabs(double(c)) <= 360.0 &&
                !(std::fabs(double(d)) <= 180.0))
                fail("RELA did not fold the difference");
            break;
        }
        case 19: {
            float xa[4], ya[4];
            const int na = b.small(0, 4);
            for (int k = 0; k < 4; ++k) {
                xa[k] = static_cast<float>(k * 3 + b.small(0, 2));
                ya[k] = static_cast<float>(static_cast<int8_t>(b.u8()));
            }
            for (int k = 0; k < na; ++k) {
                const float v = ALGIP(xa[k], xa, ya, na);
                if (std::fabs(double(v) - double(ya[k])) > 1e-3 * (1 + std::fabs(double(ya[k]))))
                    fail("ALGIP does not pass through its nodes");
            }
            break;
        }
        case 20: {
            int mode = 3, z = 0;
            SPLOT(mode, z, z, z, z);
            break;
        }
        default: {
            // A new plot file (or the screen, which stops the program).
            const int dev = b.small(0, 3);
            PINITF(dev, b.u8() % 2 ? "draw.plt" : "draw2.plt");
            break;
        }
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
    // The first calls may run before any plot file is open.
    try {
        for (int k = b.small(0, 3); k > 0 && !b.empty(); --k) op(b, false);
        PINITF(2, "draw.plt");
        while (!b.empty()) op(b, true);
    } catch (const RunError&) {
        // a plot file that cannot be written, or the query of one
    } catch (const ProgramStop&) {
        // the screen device
    } catch (const velkor_fuzz::OutputLimit&) {
    }
    try {
        close_plot_file();
    } catch (const RunError&) {
        // the last lines did not reach a full disk: reported like any write
    }
    check_plot_file("draw.plt");
    check_plot_file("draw2.plt");
    velkor_fuzz::show(out.buf.text());
    reset_all();
    return 0;
}
