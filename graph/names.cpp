// XNAME, YNAME: the axis titles; TRACEL: one legend entry.
#include <string>

#include "graph/graph.h"
#include "graph/graph_internal.h"

namespace velkor {

namespace graph_detail {

void write_terminator() { PLREC(REC_LB_END); }

}  // namespace graph_detail

namespace {

// Characters 1 to NCH of TITLE (none for NCH <= 0, no more than it holds).
std::string first_chars(const std::string& TITLE, int NCH) {
    if (NCH <= 0) return std::string();
    return TITLE.substr(0, std::size_t(NCH));
}

// Length of a legend label: the last non-blank among its first WIDTH
// characters, 1 when they are all blank (the plotter gets one blank).
std::string legend_text(const std::string& LAB, std::size_t WIDTH) {
    std::string t = LAB.substr(0, WIDTH);
    t.resize(WIDTH, ' ');
    const std::size_t last = t.find_last_not_of(' ');
    return t.substr(0, last == std::string::npos ? 1 : last + 1);
}

}  // namespace

void XNAME(const std::string& TITLE, const int& NCH) {
    const PLOTIF_t& P = PLOTIF;
    if (P.IDEV != PLOT_FILE_DEVICE) return;
    // Centred between the frame's sides, 2.5 letter heights below it.
    MOVEAP(-1,
           float((double(P.XEND) + double(P.XORG)) / 2.0 -
                 double(NCH) * double(P.CHWID) / 2.0),
           float(double(P.YORG) - double(2.5f) * double(P.CHHGT)));
    LBREC(LB_TEXT, first_chars(TITLE, NCH));
    graph_detail::write_terminator();
}

void YNAME(const std::string& TITLE, const int& NCH) {
    const PLOTIF_t& P = PLOTIF;
    if (P.IDEV != PLOT_FILE_DEVICE) return;
    // Upward, its baseline 1.7 letter heights left of the frame.
    MOVEAP(-1, float(double(P.XORG) - double(1.7f) * double(P.CHHGT)),
           float((double(P.YORG) + double(P.YEND) - double(NCH) * double(P.CHWID)) / 2.0));
    PLREC(REC_DI_UP);
    LBREC(LB_TEXT, first_chars(TITLE, NCH));
    graph_detail::write_terminator();
    PLREC(REC_DI_ACROSS);
}

void TRACEL(const int& NTRACE, const int& LPAT, const std::string& UPLAB,
            const std::string& LOLAB) {
    PLOTIF_t& P = PLOTIF;
    const float KEEPW = P.CHWID;
    const float KEEPH = P.CHHGT;
    const float W = float(double(P.CHWID) * 2.0 / 3.0);
    const float H = float(double(P.CHHGT) * 2.0 / 3.0);
    LTSIZE(W, H);
    // Three reduced letter heights an entry; the first sample line lies
    // 1.5 H below the top of the frame.
    const float xl = float(double(P.XEND) + double(1.5f) * double(W));
    const float yl = float(double(P.YEND) - 3.0 * double(H) * (double(NTRACE) - 1.0) -
                           double(1.5f) * double(H));
    MOVEPP(-1, xl, yl, LPAT);
    MOVEPP(1, float(double(xl) + 9.0 * double(P.PINCR)), yl, LPAT);
    MOVEAP(-1, float(double(xl) + 9.0 * double(P.PINCR) + double(W) / 2.0),
           float(double(yl) - double(H) / 2.0));
    LBREC(LB_ACROSS, legend_text(UPLAB, 16));
    PLREC(REC_LB_END_BARE);
    const float xlow = xl;
    const float ylow = float(double(yl) - double(H) / 2.0 - double(H));
    MOVEAP(-1, xlow, ylow);
    LBREC(LB_ACROSS, legend_text(LOLAB, 20));
    PLREC(REC_LB_END_BARE);
    MOVEAP(-1, xlow, ylow);
    LTSIZE(KEEPW, KEEPH);
}

}  // namespace velkor
