// velkor-nec's reader of an analyser's measurement on fuzzed files, and
// what is made of one: the comparison with a model, the feed line taken
// out, the overlay.
//
// The first byte picks the kind (even: a Touchstone .s1p, odd: a CSV);
// the rest is the file.  A measurement that reads is compared with a small
// model sweep over 100 to 200 MHz.  A failure of the library's own family
// is a sound end; anything else escaping, or figures that do not add up,
// is a finding.
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "dialog/dialog.h"
#include "harness.h"
#include "nec/nec.h"

using namespace velkor;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    velkor_fuzz::enter_work_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string path = (data[0] % 2 == 0) ? "m.s1p" : "m.csv";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), std::streamsize(size - 1));
    }
    nec::Measurement m;
    try {
        m = nec::read_measurement(path, 50);
        nec::check_overlap(m, 100, 200);
    } catch (const RunError&) {
        return 0;
    }
    const size_t n = m.mhz.size();
    if (m.re.size() != n || m.im.size() != n || m.usable.size() != n)
        velkor_fuzz::fail("a measurement whose columns differ in length");
    long bad = 0;
    for (size_t i = 0; i < n; ++i) {
        bad += m.usable[i] ? 0 : 1;
        if (i > 0 && m.mhz[i] < m.mhz[i - 1]) velkor_fuzz::fail("falling frequencies read");
        if (m.usable[i] && !(std::hypot(m.re[i], m.im[i]) < 1))
            velkor_fuzz::fail("a usable point of |S11| 1 or more");
    }
    if (bad != m.unusable) velkor_fuzz::fail("the unusable points miscounted");
    std::vector<nec::Row> rows;
    for (int k = 0; k <= 8; ++k) {
        nec::Row w;
        w.freq = 100 * std::pow(2.0, k / 8.0);
        w.r = float(40 + 5 * k);
        w.x = float(-20 + 4 * k);
        rows.push_back(w);
    }
    nec::Feedline line;
    line.present = true;
    line.len = 2;
    line.vf = 0.66;
    line.loss = 10;
    line.f_loss = 141;
    const nec::Comparison c = nec::compare(m, rows, 50, line, 100, 200);
    if (c.counted < 0 || c.counted > int(n) || !std::isfinite(c.rms) || c.rms > c.worst + 1e-12)
        velkor_fuzz::fail("a comparison that does not add up");
    nec::deembed_measurement(m, line, 50);
    (void)nec::measured_overlay(m);
    return 0;
}
