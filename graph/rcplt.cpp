// RCPLT: the rectangular plot dialogue, one trace a call.
#include <cmath>
#include <cstdio>
#include <string>

#include "graph/graph.h"
#include "graph/graph_internal.h"

namespace velkor {

namespace {

// Frame of a page, inches: the lower left corner, and the upper right one
// with and without a legend column.
constexpr float PAGE_XORG = 1.5f;
constexpr float PAGE_YORG = 1.2f;
constexpr float LEGEND_XEND = 8.7f;
constexpr float LEGEND_YEND = 6.0f;
constexpr float WIDE_XEND = 9.0f;
constexpr float WIDE_YEND = 6.2f;

const std::string BLANK_TITLE(76, ' ');

// The dialogue's state between calls.
struct Dialogue {
    int NTRACE = 0;    // trace number on the current page; 0: no page yet
    int ISAMEP = 0;    // answer code to " Plot on Same Page? "
    int ISAMEL = -1;   // answer code to " Use same plot layout? "
    float XSTRT = 0.0f, XSTOP = 0.0f, XINC = 0.0f;  // x axis; XINC labels, ticks, grid
    float YSTRT = 0.0f, YSTOP = 0.0f, YINC = 0.0f;  // y axis likewise
    std::string FNAME = std::string(PLOT_NAME_WIDTH, ' ');     // plot file of the current page
    std::string XTITLE = BLANK_TITLE, YTITLE = BLANK_TITLE;  // axis titles
    int NXT = 0, NYT = 0;                                    // their lengths
    std::string LOTITL = BLANK_TITLE, UPTITL = BLANK_TITLE;  // titles above the frame
    int NLOT = 0, NUPT = 0;                                  // their lengths
    int ILOT = 0, IUPT = 0;  // title switches: written unless -1
    int NINTER = 0;          // intermediate points a data interval
    int LPAT = 0;            // line pattern of the trace
    int NPEN = 0;            // pen of the trace
    int ILABPG = 0;          // 1: the first trace of the page was labelled
    int ILABTR = 0;          // answer code to " Label trace? "
    std::string ULABEL = BLANK_TITLE, LLABEL = BLANK_TITLE;  // trace labels as entered
    int NUL = 0, NLL = 0;                                    // their lengths
    // Edit flags of TITLL, one a text: 0 until the text is first entered.
    int IEDXT = 0, IEDYT = 0, IEDLO = 0, IEDUP = 0, IEDUL = 0, IEDLL = 0;
};
Dialogue R;

// A real in scientific notation, one digit before the point and four after
// it, right-aligned in 13 columns.  Infinite and undefined values show as
// Inf, -Inf and NaN, as in every other field.
void put_e13(std::string& line, float value) {
    char buf[32];
    const double v = double(value);
    if (std::isnan(v))
        std::snprintf(buf, sizeof buf, "%13s", "NaN");
    else if (std::isinf(v))
        std::snprintf(buf, sizeof buf, "%13s", v < 0 ? "-Inf" : "Inf");
    else
        std::snprintf(buf, sizeof buf, "%13.4E", v);
    line += buf;
}

// " X axis limits: " (or Y) and the extent of the data.
void write_limits(const char* axis, float LOW, float HIGH) {
    std::string line = std::string(" ") + axis + " axis limits: ";
    put_e13(line, LOW);
    put_e13(line, HIGH);
    write_console(line);
}

// Smallest and largest of N values, scanning from the first; a value
// replaces the current extreme only when strictly beyond it.
void extent(const float* V, int N, float& LOW, float& HIGH) {
    LOW = N > 0 ? V[0] : 0.0f;
    HIGH = LOW;
    for (int i = 1; i < N; ++i) {
        if (V[i] < LOW) LOW = V[i];
        if (V[i] > HIGH) HIGH = V[i];
    }
}

// A question whose answer is a text: the question on its own line, then
// the text (edited at the console once it exists).
void ask_title(const char* question, std::string& TITLE, int& NCHAR, int KUNIT, int& IEDIT) {
    write_console(question);
    TITLL(TITLE, NCHAR, KUNIT, IEDIT);
}

// A yes/no question that leaves the cursor on its line.
int ask_yes_no(const char* question) {
    prompt(question);
    return NYES();
}

// Writes characters 1 to N of TEXT as a text label and its terminator at (x, y).
void write_title(float x, double y, const std::string& TEXT, int N) {
    MOVEAP(-1, x, float(y));
    LBREC(LB_TEXT, N > 0 ? TEXT.substr(0, std::size_t(N)) : std::string());
    graph_detail::write_terminator();
}

}  // namespace

namespace graph_detail {

void reset_rcplt() { R = Dialogue(); }

}  // namespace graph_detail

void RCPLT(const float* XDAT, const float* YDAT, const int& NDAT, const int& KUNIT) {
    PLOTIF_t& P = PLOTIF;
    const int N = NDAT > 0 ? NDAT : 0;

    // A. Entry: a later call asks where the trace goes.
    R.NTRACE = R.NTRACE + 1;
    bool new_layout = true;
    bool same_page = false;
    if (R.NTRACE != 1) {
        R.ISAMEP = ask_yes_no(" Plot on Same Page? ");
        if (R.ISAMEP == 1) {
            same_page = true;
        } else {
            R.ISAMEL = ask_yes_no(" Use same plot layout? ");
            if (R.ISAMEL == 1) {
                R.NTRACE = 1;
                new_layout = false;
            }
        }
    }

    if (!same_page) {
        if (new_layout) {
            // B. Axis ranges, shown against the data's extent.
            float XLOW, XHIGH, YLOW, YHIGH;
            extent(XDAT, N, XLOW, XHIGH);
            extent(YDAT, N, YLOW, YHIGH);
            R.NTRACE = 1;
            write_limits("X", XLOW, XHIGH);
            prompt(" Enter X axis: start,stop,label increment ");
            ask_free(KUNIT, {R.XSTRT, R.XSTOP, R.XINC});
            write_limits("Y", YLOW, YHIGH);
            prompt(" Enter Y axis: start,stop,label increment ");
            ask_free(KUNIT, {R.YSTRT, R.YSTOP, R.YINC});
        }

        // C. Plot file name: the first 40 characters of a line.
        prompt(" Enter Plot File Name ");
        read_plot_name(KUNIT, R.FNAME);

        // D. Titles.  A code 0 to an "add" question skips the entry but
        // leaves the switch at 0: the title kept from before is written.
        if (R.ISAMEL != 1) {
            ask_title(" Enter X axis title", R.XTITLE, R.NXT, KUNIT, R.IEDXT);
            ask_title(" Enter Y axis title", R.YTITLE, R.NYT, KUNIT, R.IEDYT);
            R.ILOT = ask_yes_no(" Add Title? ");
            if (R.ILOT == 1) ask_title(" Enter Lower Title", R.LOTITL, R.NLOT, KUNIT, R.IEDLO);
            R.IUPT = ask_yes_no(" Add Upper Title? ");
            if (R.IUPT == 1) ask_title(" Enter Upper Title", R.UPTITL, R.NUPT, KUNIT, R.IEDUP);
        } else {
            if (ask_yes_no(" Change lower title? ") == 1) {
                ask_title(" Enter Lower Title", R.LOTITL, R.NLOT, KUNIT, R.IEDLO);
                R.ILOT = 1;
            }
            if (ask_yes_no(" Change or add upper title? ") == 1) {
                ask_title(" Enter upper title ", R.UPTITL, R.NUPT, KUNIT, R.IEDUP);
                R.IUPT = 1;
            }
        }
    }

    // E. The trace.
    prompt(" Enter # of steps between data, Plot Pattern ");
    ask_free(KUNIT, {R.NINTER, R.LPAT});
    // A solid line needs no steps: each call of the patterned-line routine
    // draws one straight piece.
    P.PINCR = R.LPAT == 1 ? 0.0f : 0.05f;
    prompt(" Enter Pen Number ");
    ask_free(KUNIT, {R.NPEN});
    if (R.NTRACE == 1) PINITF(2, R.FNAME);
    if (R.ILABPG == 1 || R.NTRACE == 1) {
        R.ILABTR = ask_yes_no(" Label trace? ");
        if (R.NTRACE == 1) R.ILABPG = R.ILABTR;
    }
    if (R.ILABTR == 1) {
        ask_title(" Enter upper trace label", R.ULABEL, R.NUL, KUNIT, R.IEDUL);
        ask_title(" Enter lower trace label", R.LLABEL, R.NLL, KUNIT, R.IEDLL);
    }

    // F. Drawing: the trace and its legend entry, then on a new page the
    // border and grid, axes, numbers, axis titles and the two titles.
    P.XORG = PAGE_XORG;
    P.YORG = PAGE_YORG;
    P.XEND = R.ILABPG == 1 ? LEGEND_XEND : WIDE_XEND;
    P.YEND = R.ILABPG == 1 ? LEGEND_YEND : WIDE_YEND;
    PPEN(R.NPEN);
    RAPLC(XDAT, YDAT, NDAT, R.XSTRT, R.YSTRT, R.XSTOP, R.YSTOP, R.NINTER, R.LPAT);
    if (R.ILABTR == 1) {
        // The legend sample is patterned even for a solid trace; the grid
        // below is then drawn with this step too.
        P.PINCR = 0.05f;
        TRACEL(R.NTRACE, R.LPAT, R.ULABEL.substr(0, 16), R.LLABEL.substr(0, 20));
    }
    if (R.ISAMEP == 1) return;
    if (P.IDEV == PLOT_FILE_DEVICE) {
        PPEN(1);
        GRIDL(R.XINC, R.YINC, R.XSTRT, R.YSTRT, R.XSTOP, R.YSTOP, 1);
    }
    XSCALE(R.XSTRT, R.XINC, R.XSTOP);
    YSCALE(R.YSTRT, R.YINC, R.YSTOP);
    GRDLB(R.XINC, R.YINC, R.XSTRT, R.YSTRT, R.XSTOP, R.YSTOP, 1.0f, 1.0f);
    XNAME(R.XTITLE, R.NXT);
    YNAME(R.YTITLE, R.NYT);
    const float x = float(double(P.XORG) + double(P.CHWID));
    const float y = float(double(P.YEND) + double(P.CHHGT) / 3.0);
    if (R.ILOT != -1) write_title(x, y, R.LOTITL, R.NLOT);
    if (R.IUPT != -1) {
        const float KEEPW = P.CHWID;
        const float KEEPH = P.CHHGT;
        LTSIZE(float(1.5 * double(KEEPW)), float(1.5 * double(KEEPH)));
        write_title(x, double(y) + double(KEEPH), R.UPTITL, R.NUPT);
        LTSIZE(KEEPW, KEEPH);
    }
}

bool rcplt_axes(float& XSTRT, float& XSTOP, float& XINC, float& YSTRT, float& YSTOP,
                float& YINC) {
    XSTRT = R.XSTRT, XSTOP = R.XSTOP, XINC = R.XINC;
    YSTRT = R.YSTRT, YSTOP = R.YSTOP, YINC = R.YINC;
    return R.NTRACE > 0 && R.ISAMEP != 1;
}

void reset_graph_state() {
    graph_detail::reset_rcplt();
    graph_detail::reset_raplc();
    graph_detail::reset_grdlb();
}

}  // namespace velkor
