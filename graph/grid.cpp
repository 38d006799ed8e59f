// GRAF, GRIDL, GRDLB: the mapping of a graph, its border and grid, and its
// axis numbers.
#include <cmath>
#include <string>
#include <vector>

#include "graph/graph.h"
#include "graph/graph_internal.h"

namespace velkor {

namespace {

using graph_detail::inch_x;
using graph_detail::inch_y;

// Lines or labels in each direction before the routine gives up.
constexpr int LINE_LIMIT = 100;

// GRDLB's own storage.
struct LabelState {
    int KSTRT = 0;  // decimal exponent of the label value at the axis start
    int KSTOP = 0;  // decimal exponent of the label value at the axis stop
    int NDIG = 0;   // integer digit positions asked of NUMBH
    int NDEC = 0;   // decimals asked of NUMBH
    // Label text, two characters an element; as wide as NUMBH's own text.
    std::string LABTXT = std::string(80, ' ');
    int NCH = 0;    // elements filled in LABTXT
};
LabelState G;

// Decimal exponent of |value|, cut toward zero; 0 for magnitudes up to 1.0E-6.
// An infinite value counts as 100000, beyond any label NUMBH writes.
int label_exponent(double value) {
    const double a = std::fabs(value);
    if (a > double(1.0E-6f)) {
        const double e = std::log10(a);
        return int(trunc_int(e > 100000.0 ? 100000.0 : e));
    }
    return 0;
}

// Digit and decimal counts for an axis from its end values and spacing.
void label_format(float STRT, float STOP, float LINC, float MULT) {
    G.KSTRT = label_exponent(double(STRT) * double(MULT));
    G.KSTOP = label_exponent(double(STOP) * double(MULT));
    G.NDIG = G.KSTOP > G.KSTRT ? G.KSTOP + 1 : G.KSTRT + 1;
    if (G.NDIG < 0) G.NDIG = 0;
    // A zero spacing asks for 100000 decimals, more than NUMBH writes; an
    // undefined one for none.
    const double dec = double(1.4f) - std::log10(std::fabs(double(LINC) * double(MULT)));
    G.NDEC = int(trunc_int(dec > 100000.0 ? 100000.0 : dec));
    if (G.NDEC < 0) G.NDEC = 0;
}

// True once label I lies more than 0.11 % of the range beyond the stop.
bool labels_done(int I, float LINC, float RANGE) {
    return (double(I) * double(LINC) / double(RANGE)) * double(9999.0f) >= 10010.0;
}

// The text of the label for data value v: v times the multiplier, pushed
// away from zero by a tenth of the last decimal shown, so that a value held
// as 0.2999999 still prints as 0.3.
void label_text(float v, float MULT) {
    const float w = float(double(v) * double(MULT));
    const double push = std::pow(10.0, -double(G.NDEC) - 1.0);
    const float shown = float(w >= 0.0f ? double(w) + push : double(w) - push);
    NUMBH(shown, G.LABTXT, G.NDIG, G.NDEC, G.NCH);
}

// The label records at the current pen position: text labels of at most six
// elements a record, further records for the rest, then the terminator.
void write_number() {
    const std::size_t n = std::size_t(G.NCH) * 2;
    std::size_t k = 0;
    do {
        const std::size_t len = n - k < 12 ? n - k : 12;
        LBREC(LB_TEXT, G.LABTXT.substr(k, len));
        k += len;
    } while (k < n);
    graph_detail::write_terminator();
}

}  // namespace

namespace graph_detail {

void reset_grdlb() { G = LabelState(); }

}  // namespace graph_detail

void GRAF(const float& XSTRT, const float& XINC, const float& XSTOP, const float& YSTRT,
          const float& YINC, const float& YSTOP, const int& IAX, const float& XMULT,
          const float& YMULT) {
    PLOTIF_t& P = PLOTIF;
    P.XMIN = XSTRT;
    P.YMIN = YSTRT;
    P.XFAC = float((double(P.XEND) - double(P.XORG)) / (double(XSTOP) - double(XSTRT)));
    P.YFAC = float((double(P.YEND) - double(P.YORG)) / (double(YSTOP) - double(YSTRT)));
    if (IAX == 1) {
        XSCALE(XSTRT, XINC, XSTOP);
        YSCALE(YSTRT, YINC, YSTOP);
    }
    // The tick increments serve as the label increments.
    if (P.IDEV == PLOT_FILE_DEVICE) GRDLB(XINC, YINC, XSTRT, YSTRT, XSTOP, YSTOP, XMULT, YMULT);
}

void GRIDL(const float& XGINC, const float& YGINC, const float& XSTRT, const float& YSTRT,
           const float& XSTOP, const float& YSTOP, const int& LPAT) {
    const float x1 = float(inch_x(XSTRT));
    const float y1 = float(inch_y(YSTRT));
    const float x2 = float(inch_x(XSTOP));
    const float y2 = float(inch_y(YSTOP));
    MOVEAP(-1, x1, y1);
    MOVEAP(1, x2, y1);
    MOVEAP(1, x2, y2);
    MOVEAP(1, x1, y2);
    MOVEAP(1, x1, y1);

    // Vertical lines, top edge down; a line exactly at the stop is drawn.
    for (int I = 1;;) {
        const float v = float(double(I) * double(XGINC) + double(XSTRT));
        if ((XGINC > 0.0f && v > XSTOP) || (XGINC < 0.0f && v < XSTOP)) break;
        const float x = float(inch_x(v));
        MOVEPP(-1, x, y2, LPAT);
        MOVEPP(1, x, y1, LPAT);
        I = I + 1;
        if (I > LINE_LIMIT) {
            write_free_line(" Grid Error: more than " + std::to_string(LINE_LIMIT) + " lines");
            return;
        }
    }
    // Horizontal lines, right edge to left.  Without any, the pen comes to
    // rest at the lower right corner.
    float y = y1;
    for (int I = 1;;) {
        const float v = float(double(I) * double(YGINC) + double(YSTRT));
        if ((YGINC > 0.0f && v > YSTOP) || (YGINC < 0.0f && v < YSTOP)) break;
        y = float(inch_y(v));
        MOVEPP(-1, x2, y, LPAT);
        MOVEPP(1, x1, y, LPAT);
        I = I + 1;
        if (I > LINE_LIMIT) {
            write_free_line(" Grid Error: more than " + std::to_string(LINE_LIMIT) + " lines");
            return;
        }
    }
    MOVEAP(-1, x2, y);
}

void GRDLB(const float& XLINC, const float& YLINC, const float& XSTRT, const float& YSTRT,
           const float& XSTOP, const float& YSTOP, const float& XMULT, const float& YMULT) {
    const PLOTIF_t& P = PLOTIF;
    if (P.IDEV != PLOT_FILE_DEVICE) return;
    const float XRANGE = float(double(XSTOP) - double(XSTRT));
    const float YRANGE = float(double(YSTOP) - double(YSTRT));

    // x labels from the start value on, centred on their ticks, the baseline
    // 1.1 letter heights below the frame.
    label_format(XSTRT, XSTOP, XLINC, XMULT);
    for (int I = 0;;) {
        if (labels_done(I, XLINC, XRANGE)) break;
        const float v = float(double(I) * double(XLINC) + double(XSTRT));
        label_text(v, XMULT);
        MOVEAP(-1,
               float(inch_x(v) - double(G.NCH) * double(P.CHWID)),
               float(double(P.YORG) - double(1.1f) * double(P.CHHGT)));
        write_number();
        I = I + 1;
        if (I >= LINE_LIMIT + 1) {
            write_free_line(" Number of X-axis labels exceeds " + std::to_string(LINE_LIMIT));
            return;
        }
    }

    // y labels upward, none at the start (the corner the first x label has).
    PLREC(REC_DI_UP);
    label_format(YSTRT, YSTOP, YLINC, YMULT);
    for (int I = 1;;) {
        if (labels_done(I, YLINC, YRANGE)) break;
        const float v = float(double(I) * double(YLINC) + double(YSTRT));
        label_text(v, YMULT);
        MOVEAP(-1, float(double(P.XORG) - double(0.3f) * double(P.CHHGT)),
               float(inch_y(v) - double(G.NCH) * double(P.CHWID) + double(P.CHWID) / 2.0));
        write_number();
        I = I + 1;
        if (I >= LINE_LIMIT + 1) {
            write_free_line(" Number of Y-axis labels exceeds " + std::to_string(LINE_LIMIT));
            return;
        }
    }
    PLREC(REC_DI_ACROSS);
    // Park the pen at P1.
    SPLOT(1, -1, 1, 0, 0);
}

void grdlb_labels(const float& LINC, const float& STRT, const float& STOP, const float& MULT,
                  const int& FIRST, std::vector<float>& VALUES, std::vector<std::string>& TEXTS) {
    VALUES.clear();
    TEXTS.clear();
    const float RANGE = float(double(STOP) - double(STRT));
    label_format(STRT, STOP, LINC, MULT);
    for (int I = FIRST; I < LINE_LIMIT + 1 && !labels_done(I, LINC, RANGE); ++I) {
        const float v = float(double(I) * double(LINC) + double(STRT));
        label_text(v, MULT);
        VALUES.push_back(v);
        TEXTS.push_back(G.LABTXT.substr(0, std::size_t(G.NCH) * 2));
    }
}

}  // namespace velkor
