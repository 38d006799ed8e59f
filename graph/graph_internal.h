// graph_internal.h: pieces the routines of graph/ share but do not export.
#pragma once

#include <cmath>

#include "plot/plot.h"
#include "plot/trunc.h"

namespace velkor {
namespace graph_detail {

// Data to inches along x and y, the mapping of the frame in PLOTIF, in
// double: inch = XORG + (x - XMIN) * XFAC.  Callers round to single
// precision where they store the result.
inline double inch_x(float x) {
    const PLOTIF_t& P = PLOTIF;
    return double(P.XORG) + (double(x) - double(P.XMIN)) * double(P.XFAC);
}
inline double inch_y(float y) {
    const PLOTIF_t& P = PLOTIF;
    return double(P.YORG) + (double(y) - double(P.YMIN)) * double(P.YFAC);
}

// The label terminator record: a blank and the end-of-text character.
void write_terminator();

// Program-start state of the dialogue and of the curve storage.
void reset_rcplt();
void reset_raplc();
void reset_grdlb();

}  // namespace graph_detail
}  // namespace velkor
