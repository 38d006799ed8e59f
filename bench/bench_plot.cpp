// Speed of the plot device layer: plain moves and draws into a plot file,
// a dashed line stepped at 0.01 inch, and label text of numbers.  The time
// shown is per batch; "lines" is the count of plot-file lines a batch writes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "plot/plot.h"

using namespace velkor;

namespace {

const char* const kPlot = "bench_plot.plt";

// 10000 draws around a circle of 4 inches.
void BM_MoveapCircle(benchmark::State& state) {
    reset_plot_state();
    PINITF(2, kPlot);
    for (auto _ : state) {
        MOVEAP(-1, 9.0f, 5.0f);
        for (int k = 1; k <= 10000; ++k) {
            double a = k * 6.283185307179586 / 10000;
            MOVEAP(1, float(5.0 + 4.0 * std::cos(a)), float(5.0 + 4.0 * std::sin(a)));
        }
    }
    state.counters["lines"] = 10001;
    close_plot_file();
}
BENCHMARK(BM_MoveapCircle);

// A dash-dot square of 8-inch sides, 0.01 inch a step: 3200 steps.
void BM_MoveppDashDot(benchmark::State& state) {
    reset_plot_state();
    PINITF(2, kPlot);
    PLOTIF.PINCR = 0.01f;
    for (auto _ : state) {
        MOVEPP(-1, 1.0f, 1.0f, 5);
        MOVEPP(1, 9.0f, 1.0f, 5);
        MOVEPP(1, 9.0f, 9.0f, 5);
        MOVEPP(1, 1.0f, 9.0f, 5);
        MOVEPP(1, 1.0f, 1.0f, 5);
    }
    state.counters["lines"] = 3200;
    close_plot_file();
}
BENCHMARK(BM_MoveppDashDot);

// 1000 axis numbers with two decimals.
void BM_NumbhLabels(benchmark::State& state) {
    std::string lab(20, ' ');
    int nch = 0;
    for (auto _ : state) {
        for (int k = 0; k < 1000; ++k) {
            NUMBH(float(k * 0.25 - 100.0), lab, 3, 2, nch);
            benchmark::DoNotOptimize(lab.data());
        }
    }
}
BENCHMARK(BM_NumbhLabels);

}  // namespace

BENCHMARK_MAIN();
