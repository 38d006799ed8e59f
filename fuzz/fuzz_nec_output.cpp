// velkor-nec's reader of the engine's output on fuzzed output text.
//
// The input is what an engine run printed for three planned frequencies
// of a free-space model (its pattern card the two cuts of 72 levels).  A
// failure of the library's own family is a sound end; a sound read gives
// one point a frequency, each with a gain and a power for every direction
// of the grid.
#include <cstdint>
#include <string>
#include <vector>

#include "dialog/dialog.h"
#include "harness.h"
#include "nec/nec.h"

using namespace velkor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<double> freq = {100.0, 150.0, 200.0};
    const nec::PatternGrid grid;  // free space: theta 0 to 355 by 5, phi 0 and 90
    std::vector<nec::Point> points;
    try {
        nec::read_nec2c_output(text, "fuzz-nec2c.out", freq, grid, points);
    } catch (const RunError&) {
        return 0;
    }
    if (points.size() != freq.size()) velkor_fuzz::fail("a read without a point a frequency");
    const size_t cells = size_t(grid.ntheta) * size_t(grid.nphi);
    for (const nec::Point& p : points)
        if (p.gain.size() != cells || p.power.size() != cells)
            velkor_fuzz::fail("a point without a value for every direction");
    return 0;
}
