// Speed of a whole pattern chart: the full labelled chart (SACHART with its
// labels) and a smoothed trace of a full circle at 0.5 degree (720 levels,
// closed), written to a plot file.  One iteration is one chart in a new
// file; "lines" is the number of plot-file lines a chart takes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "polar/polar.h"

using namespace velkor;

namespace {

const char* const kPlot = "bench_polar.plt";

// A two-lobe pattern in dB, a level every 0.5 degree from 0 to 359.5.
std::vector<float> levels() {
    std::vector<float> pat(720);
    for (int i = 0; i < 720; ++i) {
        const double a = i * 0.5 * 3.14159265358979 / 180.0;
        pat[i] = float(20.0 * std::log10(0.02 + std::fabs(std::cos(a))));
    }
    return pat;
}

long count_lines(const char* path) {
    std::ifstream in(path, std::ios::binary);
    long n = 0;
    for (std::string l; std::getline(in, l);) ++n;
    return n;
}

void BM_FullChartWithSmoothedTrace(benchmark::State& state) {
    reset_plot_state();
    reset_polar_state();
    PLOTIF.CHWID = DEFAULT_CHWID;
    PLOTIF.CHHGT = DEFAULT_CHHGT;
    const std::vector<float> pat = levels();
    const int NPAT = static_cast<int>(pat.size());
    const int IDEVC = 2, PEN1 = 1, PEN2 = 2, ITYPE = 1, LPAT = 1;
    const float XC = 5.1f, YC = 4.0f, RC = 3.75f, PREF = 0.0f, ROT = 0.0f;
    const float TH1 = 0.0f, TH2 = 359.5f, DTH = 0.5f;
    for (auto _ : state) {
        PINITF(IDEVC, kPlot);
        PPEN(PEN1);
        SACHART(XC, YC, RC);
        PPEN(PEN2);
        PLOTIF.PINCR = 0.0f;
        APPLP(TH1, TH2, DTH, pat.data(), NPAT, ITYPE, PREF, LPAT, RC, XC, YC, ROT);
        close_plot_file();
    }
    state.counters["lines"] = double(count_lines(kPlot));
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("time per chart");
}
BENCHMARK(BM_FullChartWithSmoothedTrace)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
