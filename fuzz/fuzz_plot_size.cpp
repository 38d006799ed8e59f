// The half-chart pattern dialogue PPATH on fuzzed plotter increments: most
// of them far finer than a plot unit (down to 1e-45 inch), some ordinary,
// some any bit pattern, over fuzzed smoothed traces drawn onto new or the
// same charts.  The property: the plot file stays bounded by what is drawn,
// at most about one line a plot unit of the pen's path, plus a few lines
// for every vertex of the traces and the chart.  An increment that
// multiplies lines without moving the pen breaks it at once; a file that
// keeps growing reaches the 64 MB cap first and breaks it too.
//
// Input: a count of calls, then for each call its answers (same chart or
// not, pattern, increment, pen) and its trace (levels, angle step, start).
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "dialog/dialog.h"
#include "harness.h"
#include "plot/plot.h"
#include "polar/polar.h"

using namespace velkor;
using velkor_fuzz::Bytes;
using velkor_fuzz::fail;

namespace {

struct Call {
    std::vector<float> levels;
    float TH1, DTH;
};

// An increment as typed: mostly 1e-N, sometimes an ordinary step, now and
// then any single-precision value (Inf and NaN included).
std::string increment(Bytes& b) {
    const uint8_t k = b.u8();
    char buf[40];
    if (k < 120)
        std::snprintf(buf, sizeof buf, "1e-%d", k % 46);
    else if (k < 200)
        std::snprintf(buf, sizeof buf, "%.9g", double(k - 120) / 1000.0);
    else
        std::snprintf(buf, sizeof buf, "%.9g", double(b.f32()));
    return buf;
}

// The PA records of a plot file and the length of the path through them,
// device units.
void measure(const std::string& name, long long& records, double& length) {
    std::ifstream f(name, std::ios::binary);
    const std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    records = 0;
    length = 0.0;
    bool have = false;
    int px = 0, py = 0;
    for (size_t p = s.find(";PA"); p != std::string::npos; p = s.find(";PA", p + 3)) {
        ++records;
        int x = 0, y = 0;
        if (std::sscanf(s.c_str() + p + 3, "%d,%d", &x, &y) != 2) continue;
        if (have) length += std::hypot(double(x - px), double(y - py));
        have = true;
        px = x;
        py = y;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    velkor_fuzz::enter_work_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    velkor_fuzz::cap_file_size(64u << 20);
    Bytes b{data, size};
    const int ncalls = b.small(1, 3);
    std::string answers;
    std::vector<Call> calls;
    static const float steps[] = {1.0f, 2.0f, 5.0f, 10.0f, 15.0f};
    static const float starts[] = {-90.0f, 0.0f, -180.0f};
    for (int k = 0; k < ncalls; ++k) {
        const bool same = k > 0 && b.u8() % 2 == 1;
        if (k > 0) answers += same ? "1\n" : "0\n";
        const int lpat = b.small(-1, 9);
        if (same) {
            answers += std::to_string(lpat) + " " + std::to_string(b.small(0, 9)) + "\n";
        } else {
            answers += "size.plt\n" + std::to_string(lpat) + " " + increment(b) + "\n";
            answers += std::to_string(b.small(0, 9)) + "\n";
        }
        Call c;
        c.levels.resize(static_cast<size_t>(b.small(2, 80)));
        c.DTH = steps[b.u8() % 5];
        c.TH1 = starts[b.u8() % 3];
        // -32 to +32 dB about the reference: up to 1.8 chart radii.
        for (float& v : c.levels) v = float(static_cast<int8_t>(b.u8())) / 4.0f;
        calls.push_back(c);
    }

    std::istringstream none, ans(answers);
    velkor_fuzz::LimitStream out(1 << 18);
    reset_dialog();
    reset_plot_state();
    reset_polar_state();
    bind_console(none, out.os);
    bind_answer_file(ans, "answers");
    PLOTIF.CHWID = DEFAULT_CHWID;
    PLOTIF.CHHGT = DEFAULT_CHHGT;
    try {
        for (const Call& c : calls) {
            const int n = static_cast<int>(c.levels.size());
            const float TH2 = c.TH1 + c.DTH * float(n - 1);
            const float PREF = 0.0f;
            int IFLAG = 0;
            const int KUNIT = UNIT_ANSWERS;
            PPATH(c.TH1, TH2, c.DTH, c.levels.data(), n, PREF, IFLAG, KUNIT);
        }
    } catch (const RunError&) {
        // an increment that does not read, or the file cap
    } catch (const velkor_fuzz::OutputLimit&) {
    }
    try {
        close_plot_file();
    } catch (const RunError&) {
    }
    long long records = 0;
    double length = 0.0;
    measure("size.plt", records, length);
    // The trace's vertices: at most 82 points of at most 30 sub-steps each
    // (a 15 degree step at 0.5 degree); the chart's lines and labels.
    const double vertices = double(ncalls) * 82.0 * 30.0;
    if (double(records) > length + 4.0 * vertices + 4000.0)
        fail("more plot file lines than the pen's path can hold");
    std::remove("size.plt");
    velkor_fuzz::show(out.buf.text());
    reset_dialog();
    reset_plot_state();
    reset_polar_state();
    return 0;
}
