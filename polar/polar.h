// polar.h: polar radiation-pattern charts of velkor's plotting library.
//
// Chart grids (CIRCL, CHART, SACHART, SACHARH), their angle and level labels
// (POCLAB, POCLAH), pattern traces in dB (APPLP smoothed, APATQ straight
// segments, with ALGIP and RELA), and the pattern plot dialogues (PPATP,
// PPATH, PPATQ, PPATR) with the shared record PLOTCC.
//
// Units: lengths in inches (single precision), angles in degrees counted
// counter-clockwise from +x, levels in dB.  Every drawing routine assumes an
// open plot file (PINITF) and draws with the pen already selected.
//
// Arrays: a pattern is passed as a pointer to its first level and NPAT, the
// number of levels the caller holds there.  The routines derive the number
// of points they draw from TH1, TH2 and DTH and never read beyond NPAT
// levels: a pattern shorter than its angles call for is drawn as far as
// its levels go, as an open trace.
#pragma once

#include <string>

#include "plot/plot.h"

namespace velkor {

// ---------------------------------------------------------------------------
// Shared record of the pattern dialogues: four words, zero at program start.
struct PLOTCC_t {
    int IPSTAT;  // 0 until PPATH has begun a plot, then 2
    int IUNUS1;  // not used by any routine
    int IUNUS2;  // not used by any routine
    int IUNUS3;  // not used by any routine
};
extern PLOTCC_t PLOTCC;

// ---------------------------------------------------------------------------
// Chart grids

// One circle of 180 chords of 2 degrees, drawn with MOVEPP.
// XC, YC (in): centre, inches; RR (in): radius, inches; LPAT (in): line
// pattern (1 solid).
void CIRCL(const float& XC, const float& YC, const float& RR, const int& LPAT);

// Plain chart: diameters at 0, 45, 90 and 135 degrees, then solid circles at
// RC, 3/4, 1/2 and 1/4 of RC.  XC, YC (in): centre, inches; RC (in): outer
// radius, inches.
void CHART(const float& XC, const float& YC, const float& RC);

// Full labelled chart: 24 radial lines, eight rings (0 to -35 dB), the
// dashed -3 dB ring, the centre cross, then POCLAB(RC, XC, YC, 15.0).
// XC, YC (in): centre, inches; RC (in): outer radius, inches.
void SACHART(const float& XC, const float& YC, const float& RC);

// Half labelled chart (directions -90 to +90 degrees): 13 radial lines,
// eight half rings, the dashed half ring, three centre marks, then
// POCLAH(RC, XC, YC, 15.0).  XC, YC (in): centre, inches; RC (in): outer
// radius, inches.
void SACHARH(const float& XC, const float& YC, const float& RC);

// ---------------------------------------------------------------------------
// Line patterns and the samples of a chart's key (outside the routine set)

// The -3 dB ring of SACHART and SACHARH is dashed in arcs of 1 degree, on
// the 3.75-inch chart of the dialogues about 0.06 inch each, and pattern 2
// at the dialogues' 0.05-inch step (TRACE_STEP) dashes a trace almost alike:
// in colour the pens tell them apart, with every pen black nothing does.
// A second trace on a chart that must read in black is drawn dash-dot.
constexpr int TRACE_SOLID = 1;     // LPAT: solid
constexpr int TRACE_DASHED = 2;    // LPAT: one step drawn, one up
constexpr int TRACE_DASH_DOT = 5;  // LPAT: two steps drawn, one up, one drawn, one up
constexpr float TRACE_STEP = 0.05f;           // the dialogues' PINCR, inches
constexpr float TRACE_DASH_DOT_STEP = 0.12f;  // PINCR of dash-dot: a 0.24-inch
                                              // dash, a 0.12-inch dot
// The length of a key's line sample, inches.
constexpr double KEY_SAMPLE = 0.6;

// A sample of a trace line for a chart's key: KEY_SAMPLE inches from (X, Y)
// (in, inches) along +x in line pattern LPAT (in) with steps of STEP (in,
// inches, set into PLOTIF.PINCR; 0 after), with the pen selected.
void draw_line_sample(float x, float y, int lpat, float step);

// A sample of the -3 dB ring of a chart of outer radius RC (in, inches)
// for its key: five dashes from (X, Y) (in, inches) along +x, each one
// degree of the ring's radius (37/40 of RC) with a gap as long after it.
void draw_ring_sample(float x, float y, float rc);

// ---------------------------------------------------------------------------
// Chart labels

// Angle labels of the full chart every DANG degrees from -165, then the
// level labels 10, 20, 30; lettering 0.114 x 0.15 inch running toward -y;
// the letter size in PLOTIF is restored afterwards.  RC (in): outer radius,
// inches; XC, YC (in): centre, inches; DANG (in): degrees between labels
// (none when DANG <= 0).
void POCLAB(const float& RC, const float& XC, const float& YC, const float& DANG);

// As POCLAB for the half chart: angle labels from -90 to +90 degrees.
void POCLAH(const float& RC, const float& XC, const float& YC, const float& DANG);

// ---------------------------------------------------------------------------
// Pattern traces

// Smoothed pattern trace: Lagrange interpolation through three or four
// neighbouring points, a vertex every 0.5 degree (1 degree for patterned
// lines), closed when the data cover the full circle.
// TH1, TH2 (in): angles of the first and last level, degrees; DTH (in):
// angle step, degrees (negative for falling angles); PAT (in): levels, dB,
// NPAT (in) of them; ITYPE (in): scale, 1 logarithmic 40 dB (also any value
// other than 2 and 3), 2 relative power, 3 relative field strength; PREF
// (in): level on the outer circle, dB; LPAT (in): line pattern (1 solid);
// RC (in): outer radius, inches; XC, YC (in): centre, inches; ROT (in):
// degrees added to every direction.
// A trace of more points than the working storage holds (1442) is thinned:
// it uses every k-th level, k the smallest whole number that makes it fit
// (applp_thinning).
void APPLP(const float& TH1, const float& TH2, const float& DTH, const float* PAT,
           const int& NPAT, const int& ITYPE, const float& PREF, const int& LPAT,
           const float& RC, const float& XC, const float& YC, const float& ROT);

// The most points of a trace APPLP draws without thinning: its working
// storage less the two points it appends to close a circle.
constexpr int APPLP_MAX_POINTS = 1442;

// The k by which APPLP thins a trace of NPTS (in) points: every k-th point
// kept, k the smallest whole number that brings it within APPLP_MAX_POINTS;
// 1 when it fits.
constexpr long long applp_thinning(long long NPTS) {
    return NPTS <= APPLP_MAX_POINTS
               ? 1
               : (NPTS - 1 + (APPLP_MAX_POINTS - 1) - 1) / (APPLP_MAX_POINTS - 1);
}

// Straight-segment pattern trace: one vertex at each level, closed when the
// data cover the full circle.  Arguments as APPLP; an ITYPE other than 1, 2
// and 3 is taken as 1.
void APATQ(const float& TH1, const float& TH2, const float& DTH, const float* PAT,
           const int& NPAT, const int& ITYPE, const float& PREF, const int& LPAT,
           const float& RC, const float& XC, const float& YC, const float& ROT);

// Value at XP (in) of the Lagrange polynomial through the NA (in) points
// (XA(i), YA(i)); XA, YA (in): NA reals each, the XA distinct.  0 when NA <= 0.
float ALGIP(const float& XP, const float* XA, const float* YA, const int& NA);

// ANGA - ANGB (in, degrees) folded into -180 ... +180 degrees; an exact half
// turn keeps the sign the difference has.
float RELA(const float& ANGA, const float& ANGB);

// ---------------------------------------------------------------------------
// Pattern plot dialogues.  The chart is centred at (5.1, 4.0) inches with an
// outer radius of 3.75 inches; the scale is the logarithmic 40 dB one.
// Common arguments: TH1, TH2, DTH, PAT, NPAT as for APPLP; PREF (in):
// reference level, dB; IFLAG (in/out): device code handed to PINITF (2 the
// plot file; 1 the screen, refused); KUNIT (in): answer unit, 5 the console,
// 50 the answer file (echoed), any other unit the answer file unechoed.
// A failed read throws InputError.

// Full chart, smoothed trace; asks " Plot on same page? " (NYES) once a plot
// is begun; a new plot sets IFLAG to 2.
void PPATP(const float& TH1, const float& TH2, const float& DTH, const float* PAT,
           const int& NPAT, const float& PREF, int& IFLAG, const int& KUNIT);

// Half chart, smoothed trace; asks " Enter 1 for Same Coordinates " (a
// number) once PLOTCC.IPSTAT is 2; reads the pattern increment PINCR; with
// KUNIT 500 writes only the file-name prompt.  A new plot sets IFLAG to 2.
void PPATH(const float& TH1, const float& TH2, const float& DTH, const float* PAT,
           const int& NPAT, const float& PREF, int& IFLAG, const int& KUNIT);

// Full chart, straight-segment trace; asks " Same Coordinates? " (NYES) once
// a plot is begun; asks for the file name only when IFLAG is 2 and leaves
// IFLAG unchanged.
void PPATQ(const float& TH1, const float& TH2, const float& DTH, const float* PAT,
           const int& NPAT, const float& PREF, int& IFLAG, const int& KUNIT);

// No dialogue: the full chart when ICHART (in) is 1, then pen NPEN (in) and
// a straight-segment trace in line pattern LPAT (in) on the plot already
// open.  PINCR is left as it is.
void PPATR(const float& TH1, const float& TH2, const float& DTH, const float* PAT,
           const int& NPAT, const float& PREF, const int& LPAT, const int& NPEN,
           const int& ICHART);

// ---------------------------------------------------------------------------
// Outside the routine set: for tests and programs that run twice.

// Puts every routine of this library back in its program-start state: the
// dialogues' kept answers and started flags, PLOTCC and APPLP's storage,
// the chart reference mode off.
void reset_polar_state();

// Per-chart references, for programs that plot files of different peaks.
// With ON (in) true, a dialogue call (PPATP, PPATH, PPATQ) that begins a
// chart keeps its PREF; a later call on that chart draws with the kept
// reference instead of its own, and levels above the reference are drawn
// on the outer ring.  Off (the program-start state), every call draws with
// its own PREF, levels above it outside the ring.
void chart_reference_mode(bool ON);

// What the last dialogue call drew with: REF (out) the reference, dB; NCUT
// (out) its levels above REF, drawn on the outer ring (0 with the mode off).
void last_chart_reference(float& REF, int& NCUT);

// The chart and the trace of the last dialogue call (PPATP, PPATH, PPATQ),
// for a program that adds a title or a key beside them.
struct ChartTrace {
    bool NEW = false;              // the call began the chart (a new plot file)
    float XC = 0, YC = 0, RC = 0;  // the chart's centre and outer radius, inches
    int LPAT = 0;                  // the trace's line pattern
    int NPEN = 0;                  // its pen
    float PINCR = 0;               // its plotter increment, inches
    float REF = 0;                 // the level on the outer circle, dB
};

// TRACE (out): what the last dialogue call drew; zeros before the first.
void last_chart_trace(ChartTrace& TRACE);

}  // namespace velkor
