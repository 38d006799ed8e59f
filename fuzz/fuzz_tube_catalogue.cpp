// velkor-build's tube catalogue reader on fuzzed catalogues.
//
// The input is a catalogue file.  Every tube read must be one a builder
// can hold (finite sizes above 0, a bore left inside the wall, a density),
// and a catalogue that reads is planned against a fixed 12-element design,
// so that the telescoping, the joints and the drills see whatever sizes a
// catalogue can name.  A failure of the library's own family (a message
// and a status) is a sound end; anything else escaping is a finding.
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "cutlist/cutlist.h"
#include "dialog/dialog.h"
#include "harness.h"
#include "nec/nec.h"

using namespace velkor;

namespace {

// A 14 to 30 MHz design in metres, as velkor reports it.
const char* const kReport =
    "\n\n Log Periodic Dipole Antenna\n\n"
    " Lower, Upper Frequency (MHz):   14.00     30.00\n"
    " Length units: m. \n"
    " Scaling Factor =  0.900\n"
    " Spacing Constant = 0.0400\n"
    " Half Apex Angle =   32.01\n"
    " Bandwidth =    2.14\n"
    " Number of Elements Required =  11.5\n\n"
    " Number of Elements:  12\n"
    " Upper Frequency (MHz) =    31.6\n"
    " Lower Truncation Constant K1 =  0.543\n"
    " Upper Truncation Constant K2 =  0.385\n"
    " Number of Elements in Active Region =    4.3\n\n"
    "      Element                Apex\n"
    " NO   Length    Spacing   Distance\n\n"
    "  1    11.626     0.930     9.300\n"
    "  2    10.463     0.837     8.370\n"
    "  3     9.417     0.753     7.533\n"
    "  4     8.475     0.678     6.780\n"
    "  5     7.628     0.610     6.102\n"
    "  6     6.865     0.549     5.492\n"
    "  7     6.178     0.494     4.943\n"
    "  8     5.560     0.445     4.448\n"
    "  9     5.004     0.400     4.004\n"
    " 10     4.504     0.360     3.603\n"
    " 11     4.054     0.324     3.243\n"
    " 12     3.648               2.919\n\n"
    " Total Length =     6.382\n";

const nec::Design& design() {
    static const nec::Design d = [] {
        std::istringstream in(kReport);
        std::vector<nec::Design> designs;
        nec::read_report(in, "fuzz.out", designs);
        return designs.at(0);
    }();
    return d;
}

bool sound(const cutlist::Tube& t) {
    return std::isfinite(t.od) && std::isfinite(t.wall) && std::isfinite(t.stock) && t.od > 0 &&
           t.wall > 0 && t.id() >= 0 && t.stock > 0 && std::isfinite(t.density) &&
           t.density > 0 && !t.series.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<cutlist::Tube> tubes;
    try {
        tubes = cutlist::read_catalogue(in, "fuzz.csv");
    } catch (const RunError&) {
        return 0;
    }
    for (const cutlist::Tube& t : tubes)
        if (!sound(t)) velkor_fuzz::fail("a tube read that no builder can hold");
    cutlist::PlanOptions options;
    options.z0 = 200;
    options.radius = 0.0125;
    try {
        const cutlist::Plan plan = cutlist::make_plan(design(), options, tubes);
        if (plan.halves.size() != 2 * design().el.size())
            velkor_fuzz::fail("a plan without two halves an element");
        for (const cutlist::Half& h : plan.halves) {
            if (h.sections.empty()) velkor_fuzz::fail("a half-element of no tube");
            for (const cutlist::Section& s : h.sections)
                if (!(s.cut > 0) || !(s.cut <= s.tube.stock * (1 + 1e-9)))
                    velkor_fuzz::fail("a section cut longer than its stock, or of nothing");
        }
    } catch (const RunError&) {
    }
    return 0;
}
