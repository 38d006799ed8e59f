// Draws a small polar chart with one pattern and a graph frame with a
// trace into outside.plt, through the installed headers and libraries.
#include <cstdio>

#include "graph/graph.h"
#include "plot/plot.h"
#include "polar/polar.h"

int main() {
    using namespace velkor;
    PLOTIF.CHWID = DEFAULT_CHWID;
    PLOTIF.CHHGT = DEFAULT_CHHGT;
    const int IDEVC = 2;
    PINITL(IDEVC, "outside.plt");

    // A cardioid-like pattern, 0 to 330 degrees in 30 degree steps.
    const float PAT[12] = {0.f, -1.f, -3.f, -6.f, -10.f, -15.f, -20.f,
                           -15.f, -10.f, -6.f, -3.f, -1.f};
    const float TH1 = 0.f, TH2 = 330.f, DTH = 30.f, PREF = 0.f;
    const int NPAT = 12, LPAT = 1, NPEN = 2, ICHART = 1;
    PPATR(TH1, TH2, DTH, PAT, NPAT, PREF, LPAT, NPEN, ICHART);

    // A graph frame beside it, with a smoothed trace through four points.
    PLOTIF.XORG = 0.5f;
    PLOTIF.YORG = 0.5f;
    PLOTIF.XEND = 3.0f;
    PLOTIF.YEND = 2.0f;
    const float X[4] = {0.f, 1.f, 2.f, 3.f};
    const float Y[4] = {0.f, 1.f, 0.5f, 1.f};
    const int NDAT = 4, NINTER = 4;
    const float XSTRT = 0.f, XINC = 1.f, XSTOP = 3.f, YSTRT = 0.f, YINC = 0.5f, YSTOP = 1.f;
    PPEN(NPEN);
    RAPLC(X, Y, NDAT, XSTRT, YSTRT, XSTOP, YSTOP, NINTER, LPAT);
    PPEN(1);
    GRIDL(XINC, YINC, XSTRT, YSTRT, XSTOP, YSTOP, LPAT);
    XSCALE(XSTRT, XINC, XSTOP);
    YSCALE(YSTRT, YINC, YSTOP);

    close_plot_file();
    std::printf("outside: plot written\n");
    return 0;
}
