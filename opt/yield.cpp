// --yield: how precisely a design must be built, by Monte Carlo.
#include <cmath>

#include "opt/opt.h"
#include "programs/programs.h"

namespace velkor::opt {

Interval wilson(long k, long n) {
    if (n <= 0) return {0, 1};
    const double z = 1.959963984540054;
    const double p = double(k) / double(n);
    const double d = 1 + z * z / double(n);
    const double c = (p + z * z / (2 * double(n))) / d;
    const double h = z * std::sqrt(p * (1 - p) / double(n) + z * z / (4 * double(n) * double(n))) / d;
    return {std::max(0.0, c - h), std::min(1.0, c + h)};
}

int yield_main(const CommandLine&, const Farm&) {
    throw UsageError("--yield is not ready");
}

}  // namespace velkor::opt
