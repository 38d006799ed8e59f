// graph.h: rectangular graphs of velkor's plotting library.
//
// The data-to-inch mapping of a graph frame and its axes with ticks (XSCALE,
// YSCALE, PLIMIT), the set-up, grid and axis numbers (GRAF, GRIDL, GRDLB),
// the axis titles and legend entries (XNAME, YNAME, TRACEL), the natural
// cubic spline and the smoothed trace (SPLINP, SPEVP, RAPLC), and the
// interactive plot dialogue that builds pages of traces (RCPLT).
//
// Units: positions on the paper in inches (single precision); data values in
// the caller's own units.  The frame (XORG, YORG, XEND, YEND) and the
// mapping (XMIN, YMIN, XFAC, YFAC) live in PLOTIF:
//     inch x = XORG + (x - XMIN) * XFAC,   inch y = YORG + (y - YMIN) * YFAC.
// An axis is a triplet start, increment, stop; a start above the stop gives
// a falling axis (negative factor).
//
// Arrays: a data set is passed as pointers to its first abscissa and
// ordinate and the number of points.  No routine reads or writes beyond the
// count it is given.
#pragma once

#include <string>
#include <vector>

#include "plot/plot.h"

namespace velkor {

// ---------------------------------------------------------------------------
// Graph frame and axis scaling

// Draws the bottom axis line of the frame with its major ticks (0.2 inch) and
// minor ticks (0.1 inch), ending with the pen up on the axis line.  At most
// 10000 major ticks are drawn (the console line " Axis Error: more than
// 10000 ticks" beyond, the first ones drawn).
// XSTRT, XINC, XSTOP (in): axis start, tick increment and stop, data units;
// PLOTIF.XFAC must be set for this axis (GRAF or RAPLC).
void XSCALE(const float& XSTRT, const float& XINC, const float& XSTOP);

// Draws the left axis line of the frame with its ticks; as XSCALE.
// YSTRT, YINC, YSTOP (in): axis start, tick increment and stop, data units.
void YSCALE(const float& YSTRT, const float& YINC, const float& YSTOP);

// Returns VAL clamped to the axis range.
// VAL (in): data value; VSTRT, VSTOP (in): axis start and stop, data units;
// VFAC (in): the axis factor, inches per data unit (its sign says whether
// the axis rises or falls).
float PLIMIT(const float& VAL, const float& VSTRT, const float& VSTOP, const float& VFAC);

// ---------------------------------------------------------------------------
// Grid lines and grid labels

// Sets the mapping of both axes for the frame in PLOTIF; draws the axes and
// ticks when IAX is 1, and the axis numbers when a plot file is open.
// XSTRT, XINC, XSTOP, YSTRT, YINC, YSTOP (in): the axis triplets, data
// units; IAX (in): 1 draws the axes; XMULT, YMULT (in): label multipliers.
void GRAF(const float& XSTRT, const float& XINC, const float& XSTOP, const float& YSTRT,
          const float& YINC, const float& YSTOP, const int& IAX, const float& XMULT,
          const float& YMULT);

// Draws the solid border of the data area and at most 100 vertical and 100
// horizontal grid lines in pattern LPAT (message on the console beyond).
// XGINC, YGINC (in): line spacings, data units; XSTRT, YSTRT, XSTOP, YSTOP
// (in): the data area, data units; LPAT (in): line pattern of MOVEPP.
void GRIDL(const float& XGINC, const float& YGINC, const float& XSTRT, const float& YSTRT,
           const float& XSTOP, const float& YSTOP, const int& LPAT);

// Writes the axis numbers along the bottom edge and, upward, along the left
// edge (at most 100 each); nothing unless a plot file is open.
// XLINC, YLINC (in): label spacings, data units; XSTRT, YSTRT, XSTOP, YSTOP
// (in): the axis ranges, data units; XMULT, YMULT (in): the number shown is
// the data value times the multiplier.
void GRDLB(const float& XLINC, const float& YLINC, const float& XSTRT, const float& YSTRT,
           const float& XSTOP, const float& YSTOP, const float& XMULT, const float& YMULT);

// ---------------------------------------------------------------------------
// Axis titles and trace labels

// Writes the x-axis title centred under the frame; nothing unless a plot
// file is open.  TITLE (in): the text; NCH (in): characters to write (at
// most the text's length are written).
void XNAME(const std::string& TITLE, const int& NCH);

// Writes the y-axis title upward, centred beside the left edge; nothing
// unless a plot file is open.  TITLE (in), NCH (in): as XNAME.
void YNAME(const std::string& TITLE, const int& NCH);

// Writes legend entry NTRACE in the column right of the frame: a sample of
// pattern LPAT nine PLOTIF.PINCR long, the upper and the lower label, in
// letters two thirds of the current size.
// NTRACE (in): 1 for the first trace of the page; LPAT (in): line pattern;
// UPLAB (in): upper label, its first 16 characters used; LOLAB (in): lower
// label, its first 20 characters used.
void TRACEL(const int& NTRACE, const int& LPAT, const std::string& UPLAB,
            const std::string& LOLAB);

// ---------------------------------------------------------------------------
// Smoothed curves

// Computes the natural cubic spline through NDAT points.
// XDAT, YDAT (in): NDAT abscissae (strictly increasing) and ordinates;
// NDAT (in): number of points; B, C, D (out): arrays of at least NDAT
// elements: node slopes, and the quadratic and cubic coefficient of each
// interval (element NDAT of C and D is work space).
void SPLINP(const float* XDAT, const float* YDAT, const int& NDAT, float* B, float* C,
            float* D);

// Evaluates a spline of SPLINP, value and slope, at XV.
// XDAT, YDAT, B, C, D (in): the nodes and coefficients; NDAT (in): number of
// nodes; XV (in): abscissa (outside the nodes the end cubics run on);
// YV, DYV (out): S(XV) and S'(XV).  NDAT < 1 leaves YV and DYV as they were.
void SPEVP(const float* XDAT, const float* YDAT, const float* B, const float* C,
           const float* D, const int& NDAT, const float& XV, float& YV, float& DYV);

// The most data points RAPLC holds.
constexpr int RAPLC_MAX_POINTS = 32768;

// Sets the mapping for the axis ranges and draws one trace as a natural
// spline through the data, NINTER + 1 pieces a data interval (resampled to
// about 7000 points when more), clamped to the axis ranges, in pattern LPAT.
// XDAT, YDAT (in): NDAT points, abscissae strictly increasing; NDAT (in):
// 1 to RAPLC_MAX_POINTS (more are refused: a console message and nothing
// drawn); XSTRT, YSTRT, XSTOP, YSTOP (in): axis ranges, data units; NINTER
// (in): intermediate points a data interval; LPAT (in): line pattern.
void RAPLC(const float* XDAT, const float* YDAT, const int& NDAT, const float& XSTRT,
           const float& YSTRT, const float& XSTOP, const float& YSTOP, const int& NINTER,
           const int& LPAT);

// ---------------------------------------------------------------------------
// Rectangular plot dialogue

// Plots one trace through the console dialogue: on a new page (axes, plot
// file, titles asked), on the same page as the last trace, or on a new page
// with the same layout.
// XDAT, YDAT (in): NDAT points, abscissae strictly increasing; NDAT (in):
// at most RAPLC_MAX_POINTS; KUNIT (in): answer unit, 5 console, 50 answer
// file (echoed), any other the answer file unechoed.  Yes/no answers come
// from INPUTL.INUNIT.
void RCPLT(const float* XDAT, const float* YDAT, const int& NDAT, const int& KUNIT);

// ---------------------------------------------------------------------------
// Outside the routine set: for programs and tests.

// Puts the routines of this library back in their program-start state (the
// dialogue's page, answers, titles and edit flags; RAPLC's storage).
void reset_graph_state();

// The axes of the last RCPLT call, as answered: XSTRT, XSTOP, XINC, YSTRT,
// YSTOP, YINC (out).  Returns false when that call drew no axes (its trace
// went on the page before) or no call has been made.
bool rcplt_axes(float& XSTRT, float& XSTOP, float& XINC, float& YSTRT, float& YSTOP,
                float& YINC);

// The axis numbers GRDLB writes along one axis, in its order (at most 101):
// VALUES (out) their data values, TEXTS (out) their texts, two characters a
// NUMBH element (a blank may pad the last).  LINC, STRT, STOP, MULT (in):
// GRDLB's spacing, axis start and stop and multiplier of that axis; FIRST
// (in): the first label's number, 0 on the x axis, 1 on the y axis.
void grdlb_labels(const float& LINC, const float& STRT, const float& STOP, const float& MULT,
                  const int& FIRST, std::vector<float>& VALUES, std::vector<std::string>& TEXTS);

}  // namespace velkor
