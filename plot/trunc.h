// trunc.h: the cut of a real toward zero to a whole number, shared by the
// plot, graph and polar folders (not part of the installed interface).
#pragma once

#include <climits>

namespace velkor {

// Cuts V toward zero.  Inside (-LIMIT - 1, LIMIT + 1) the cut is exact; a
// value beyond that, or an undefined one, gives -LIMIT - 1.  With the
// default LIMIT this is the plot file's rule: INT_MIN, what the processor's
// own conversion gives, so that a coordinate out of range prints as
// asterisks rather than the program failing.  A count formed from odd
// arguments (a zero step, an infinite range) thus comes out negative, no
// count at all; a count that must stop at a bound instead is capped before
// the cut.
inline long long trunc_int(double v, long long limit = INT_MAX) {
    const double edge = double(limit) + 1.0;
    // NaN fails both tests.
    if (v > -edge && v < edge) return static_cast<long long>(v);
    return -limit - 1;
}

}  // namespace velkor
