// velkor-nec's report reader on fuzzed reports.
//
// The input is a report.  Every element table read from it is checked, and
// a table that passes is made into a set-up and, when it is small, into the
// NEC-2 model with the default options: the reader, the set-up's checks and
// the model's arithmetic see whatever a report can hold.  A failure of the
// library's own family (a message and a status) is a sound end; anything
// else escaping is a finding.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "dialog/dialog.h"
#include "harness.h"
#include "nec/nec.h"

using namespace velkor;

namespace {

// Tables longer than this are read and set up but not modelled: a model
// of many elements takes long to build and says nothing new.
constexpr size_t kMaxModelled = 40;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<nec::Design> designs;
    try {
        nec::read_report(in, "fuzz.out", designs);
    } catch (const RunError&) {
        return 0;
    }
    if (designs.empty()) velkor_fuzz::fail("a report read without a design and without an error");
    for (size_t i = 0; i < designs.size(); ++i) {
        try {
            nec::check_design("fuzz.out", designs[i]);
        } catch (const RunError&) {
            continue;
        }
        nec::Options opt;
        opt.report = "fuzz.out";
        opt.design = int(i) + 1;
        nec::Setup setup;
        try {
            nec::make_setup(opt, designs, setup);
        } catch (const RunError&) {
            continue;
        }
        if (designs[i].el.size() > kMaxModelled) continue;
        try {
            const nec::Model model = nec::make_model(opt, setup);
            if (model.segments <= 0) velkor_fuzz::fail("a model without segments");
        } catch (const RunError&) {
        }
    }
    return 0;
}
