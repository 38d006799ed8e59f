// polar_internal.h: pieces the routines of polar/ share but do not export.
#pragma once

#include <cmath>
#include <string>

#include "plot/trunc.h"

namespace velkor {
namespace polar_detail {

// Radians per degree of the chart grids, the labels and APATQ.
constexpr float RADPD = 0.01745329f;

// Relative radius of level P against the reference PREF on scale ITYPE:
// 1 (and any other value) logarithmic, 40 dB from rim to centre; 2 relative
// power; 3 relative field strength.
inline float relative_radius(float P, float PREF, int ITYPE) {
    const double dl = double(P) - double(PREF);
    if (ITYPE == 2) return float(std::pow(10.0, dl / 10.0));
    if (ITYPE == 3) return float(std::pow(10.0, dl / 20.0));
    return float(1.0 + std::fmax(dl, -40.0) / 40.0);
}

// Chart of every pattern dialogue: centre and outer radius, inches.
constexpr float DLG_XC = 5.1f;
constexpr float DLG_YC = 4.0f;
constexpr float DLG_RC = 3.75f;

// What a pattern dialogue keeps from its last new plot; each dialogue
// keeps its own.
struct DialogKept {
    std::string FNAME;  // plot file name, PLOT_NAME_WIDTH characters
    int LPAT;           // line pattern
    int NPEN;           // trace pen
    float XC, YC, RC;   // chart centre and outer radius, inches
    int ITYPE;          // scale type
    float PREF;         // reference the chart was begun with, dB
};

// The program-start state of a dialogue's kept values: a blank file name
// and zeros.
inline DialogKept fresh_kept() {
    return {std::string(40, ' '), 0, 0, 0.0f, 0.0f, 0.0f, 0, 0.0f};
}

// The reference REF (out) and the levels a dialogue call draws with: PREF
// (in) and PAT (in, NPAT levels) as given, unless chart_reference_mode is
// on; then a call that begins a chart (NEW, in) keeps PREF in KEPT, a
// later one draws with the kept reference, and the levels returned are a
// copy with those above the reference brought down to it.
const float* chart_levels(DialogKept& KEPT, bool NEW, const float& PREF, const float* PAT,
                          const int& NPAT, float& REF);

// The end of every new plot: the dialogues' chart and scale 1 into KEPT,
// then PINITF(IFLAG, KEPT.FNAME), pen 1, the full chart (or the half chart
// when HALF), and the trace pen KEPT.NPEN.
void start_chart(DialogKept& KEPT, const int& IFLAG, bool HALF);

// PINCR for line pattern LPAT: 0 for a solid line, else 0.05 inch.
void set_pattern_step(int LPAT);

// Start-up state of each dialogue (one a file).
void reset_ppatp();
void reset_ppath();
void reset_ppatq();
void reset_applp();

}  // namespace polar_detail
}  // namespace velkor
