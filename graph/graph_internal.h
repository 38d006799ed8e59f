// graph_internal.h: pieces the routines of graph/ share but do not export.
#pragma once

#include <cmath>
namespace velkor {
namespace graph_detail {

// Cuts a real toward zero to an integer no larger in size than LIMIT.  An
// undefined value gives 0; an infinite or too large one gives +-LIMIT.  The
// processor's own conversion is undefined for those, and the counts and
// exponents formed from odd axes (a zero increment, a zero range) reach
// here.
inline long long trunc_to(double v, long long limit) {
    if (std::isnan(v)) return 0;
    if (v >= double(limit)) return limit;
    if (v <= -double(limit)) return -limit;
    return static_cast<long long>(v);
}

// The label terminator record: a blank and the end-of-text character.
void write_terminator();

// Program-start state of the dialogue and of the curve storage.
void reset_rcplt();
void reset_raplc();
void reset_grdlb();

}  // namespace graph_detail
}  // namespace velkor
