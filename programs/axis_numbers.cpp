// Axis numbers that would run together on a page of velkor-graph.
#include <cmath>
#include <cstdio>

#include "graph/graph.h"
#include "programs/programs.h"

namespace velkor {

namespace {

// The part of a label text that shows: its blanks at either end off.
void visible(const std::string& TEXT, size_t& FIRST, size_t& END) {
    FIRST = TEXT.find_first_not_of(' ');
    END = FIRST == std::string::npos ? 0 : TEXT.find_last_not_of(' ') + 1;
    if (FIRST == std::string::npos) FIRST = 0;
}

std::string decimal(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// The labels GRDLB would write on one axis, run together or not.
bool labels_run_together(const float& LINC, const float& STRT, const float& STOP,
                         const float& MULT, const int& FIRST, const float& FAC,
                         const float& CHWID, std::string& WIDEST, double& WIDTH, double& APART) {
    std::vector<float> values;
    std::vector<std::string> texts;
    grdlb_labels(LINC, STRT, STOP, MULT, FIRST, values, texts);
    return numbers_run_together(values, texts, FAC, CHWID, WIDEST, WIDTH, APART);
}

// The note for one axis, empty when its numbers fit.  NAME: "X" or "Y";
// OPTION: its multiplier option; KEPT: the multiplier already applied.
std::string axis_note(const char* NAME, const char* OPTION, const float& KEPT, const float& STRT,
                      const float& STOP, const float& INC, const int& FIRST, const float& FAC) {
    const float CHWID = PLOTIF.CHWID;
    // A zero spacing or an empty range draws the numbers on one spot, which
    // no multiplier mends; GRDLB tells its own limit of 100 labels.
    if (INC == 0.0f || FAC == 0.0f || !std::isfinite(double(FAC)) || !std::isfinite(double(INC)))
        return "";
    std::string widest;
    double width, apart;
    if (!labels_run_together(INC, STRT, STOP, 1.0f, FIRST, FAC, CHWID, widest, width, apart))
        return "";
    char sizes[96];
    std::snprintf(sizes, sizeof sizes, "\" is %.2f inch wide, the numbers %.2f inch apart.", width,
                  apart);
    const std::string what =
        std::string("NOTE: the ") + NAME + "-axis numbers run together: \"" + widest + sizes;
    std::string dummy;
    double w, a;
    // Thousands first, the unit prefixes of the data a user has in mind
    // (Hz to kHz or MHz).
    for (int k : {-3, 3, -6, 6, -9, 9, -12, 12}) {
        const float M = float(std::pow(10.0, double(k)));
        if (!labels_run_together(INC, STRT, STOP, M, FIRST, FAC, CHWID, dummy, w, a))
            return what + " Run again with " + OPTION + " " +
                   decimal(double(KEPT) * double(M)) + " and give the " + NAME +
                   " axis in the multiplied unit.";
    }
    // Wider spacings 2, 5 and 10 times a power of ten the one answered, up
    // to the axis range: a spacing a thousand times too small still gets
    // its advice.
    const double range = std::fabs(double(STOP) - double(STRT));
    for (int k = 0; k < 60; ++k) {
        const double f =
            std::pow(10.0, double(k / 3)) * (k % 3 == 0 ? 2.0 : k % 3 == 1 ? 5.0 : 10.0);
        const float wider = float(double(INC) * f);
        if (!(std::fabs(double(wider)) <= range)) break;
        if (!labels_run_together(wider, STRT, STOP, 1.0f, FIRST, FAC, CHWID, dummy, w, a))
            return what + " Answer a label increment of " + decimal(double(wider)) +
                   " or more.";
    }
    return what;
}

}  // namespace

bool numbers_run_together(const std::vector<float>& VALUES, const std::vector<std::string>& TEXTS,
                          const float& FAC, const float& CHWID, std::string& WIDEST,
                          double& WIDTH, double& APART) {
    WIDEST.clear();
    WIDTH = 0.0;
    APART = 0.0;
    bool together = false;
    double last_lo = 0.0, last_hi = 0.0;
    for (size_t i = 0; i < VALUES.size(); ++i) {
        // GRDLB centres the 2 NCH letters of a label on its tick, one letter
        // width CHWID each; blanks at either end show nothing.
        const double centre = double(VALUES[i]) * double(FAC);
        const double start = centre - double(TEXTS[i].size()) / 2.0 * double(CHWID);
        size_t first, end;
        visible(TEXTS[i], first, end);
        const double lo = start + double(first) * double(CHWID);
        const double hi = start + double(end) * double(CHWID);
        if (hi - lo > WIDTH) {
            WIDTH = hi - lo;
            WIDEST = TEXTS[i].substr(first, end - first);
        }
        if (i > 0) {
            // A letter's cell holds the letter and a third of its width of
            // space: numbers with less than half a cell between them read as
            // one strip.
            const double gap = lo > last_lo ? lo - last_hi : last_lo - hi;
            if (gap < 0.5 * double(CHWID)) together = true;
            APART = std::fabs(double(VALUES[i]) - double(VALUES[i - 1])) * std::fabs(double(FAC));
        }
        last_lo = lo;
        last_hi = hi;
    }
    return together;
}

std::vector<std::string> axis_number_notes(const float& XMULT, const float& YMULT) {
    std::vector<std::string> notes;
    float XSTRT, XSTOP, XINC, YSTRT, YSTOP, YINC;
    if (!rcplt_axes(XSTRT, XSTOP, XINC, YSTRT, YSTOP, YINC) || PLOTIF.IDEV != PLOT_FILE_DEVICE) return notes;
    for (const std::string& n :
         {axis_note("X", "--xmult", XMULT, XSTRT, XSTOP, XINC, 0, PLOTIF.XFAC),
          axis_note("Y", "--ymult", YMULT, YSTRT, YSTOP, YINC, 1, PLOTIF.YFAC)})
        if (!n.empty()) notes.push_back(n);
    return notes;
}

}  // namespace velkor
