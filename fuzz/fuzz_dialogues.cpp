// The plot dialogues on fuzzed answers, called the way a program calls
// them: the pattern dialogues (PPATP, PPATH, PPATQ and the dialogue-free
// PPATR) and the rectangular RCPLT, several calls a run so that the same
// chart, the same page and the same layout come up, on every answer unit
// (5 the console, 50 the answer file, 500 the silent one, any other).
//
// Input: a first line that is the script, one call a byte (which dialogue,
// the answer unit, the device code handed in, the shape of the data), then
// the answer text, which feeds both the console and the answer file.
// Answers that could name a plot file outside the work folder are not run.
// Plot files stop growing at 4 MB as on a full disk.
#include <cmath>
#include <vector>

#include "all/all.h"
#include "dialog/dialog.h"
#include "graph/graph.h"
#include "harness.h"
#include "plot/plot.h"
#include "polar/polar.h"
#include "program_input.h"

using namespace velkor;

namespace {

void pattern_call(uint8_t c, int kunit) {
    // 8 to 79 levels over the full circle or a part of it; now and then
    // the angles ask for more levels than there are.
    const int n = 8 + (c * 7) % 72;
    std::vector<float> pat(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) pat[k] = float(-20.0 * std::fabs(std::sin(k * 0.1 + c)));
    const float TH1 = (c & 0x40) ? -90.0f : 0.0f;
    const float DTH = (c & 0x40) ? 180.0f / float(n - 1) : 360.0f / float(n);
    const float TH2 = (c & 0x04) ? TH1 + DTH * float(2 * n) : TH1 + DTH * float(n - 1);
    const float PREF = (c & 0x02) ? 0.0f : -3.0f;
    int IFLAG = (c & 0x80) ? 0 : 2;
    switch (c % 5) {
        case 0: PPATP(TH1, TH2, DTH, pat.data(), n, PREF, IFLAG, kunit); break;
        case 1: PPATH(TH1, TH2, DTH, pat.data(), n, PREF, IFLAG, kunit); break;
        case 2: PPATQ(TH1, TH2, DTH, pat.data(), n, PREF, IFLAG, kunit); break;
        default: {
            const int lpat = c % 9, npen = c % 11, ichart = c % 3;
            PPATR(TH1, TH2, DTH, pat.data(), n, PREF, lpat, npen, ichart);
            break;
        }
    }
}

void graph_call(uint8_t c, int kunit) {
    const int n = 1 + (c * 5) % 40;
    std::vector<float> x(static_cast<size_t>(n)), y(static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
        x[k] = float(k) * 0.5f + float(c % 3);
        y[k] = float(4.0 * std::sin(k * 0.7 + c));
    }
    RCPLT(x.data(), y.data(), n, kunit);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    velkor_fuzz::enter_work_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    velkor_fuzz::cap_file_size(4u << 20);
    velkor_fuzz::Bytes b{data, size};
    const std::string script = b.line();
    const std::string answers = b.rest();
    if (script.size() > 6 || !velkor_fuzz::names_stay_inside(answers)) return -1;
    std::istringstream con_in(answers), ans_in(answers);
    velkor_fuzz::LimitStream out(1 << 18);
    reset_all();
    bind_console(con_in, out.os);
    bind_answer_file(ans_in, "answers");
    PLOTIF.CHWID = DEFAULT_CHWID;
    PLOTIF.CHHGT = DEFAULT_CHHGT;
    static const int units[] = {50, 5, 500, 7};
    try {
        for (unsigned char c : script) {
            const int kunit = units[(c >> 3) % 4];
            INPUTL.INUNIT = kunit == UNIT_CONSOLE ? UNIT_CONSOLE : UNIT_ANSWERS;
            if (c % 5 == 4)
                graph_call(c, kunit);
            else
                pattern_call(c, kunit);
        }
    } catch (const RunError&) {
        // the answers ran out or did not read, or the plot file filled up
    } catch (const ProgramStop&) {
        // the screen device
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
