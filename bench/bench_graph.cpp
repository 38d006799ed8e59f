// Speed of a rectangular-graph page: the whole plot dialogue answered from
// an answer file (axes, plot file, titles, one labelled trace), drawing the
// trace, legend, border and grid, axes, numbers and titles into a new plot
// file.  One page with 32768 data points (resampled to about 7000 drawn
// points) and one with a thousand (drawn through the data, 3 pieces an
// interval).  The time shown is the time per page; "plot_kb" is the size
// of the plot file a page writes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dialog/dialog.h"
#include "graph/graph.h"
#include "plot/plot.h"

using namespace velkor;

namespace {

const char* const kPlot = "bench_graph.plt";

// Answers for one new page: x 0..100 by 10, y -1.5..1.5 by 0.5, the plot
// file, two axis titles, both titles above the frame, NINTER pieces, solid
// line, pen 2, a labelled trace.
std::string page_answers(int NINTER) {
    return "0 100 10\n-1.5 1.5 0.5\n" + std::string(kPlot) +
           "\nTime (s)\nLevel (V)\ny\nA damped wave\ny\nBenchmark page\n" +
           std::to_string(NINTER) + " 1\n2\ny\nwave\ndamped\n";
}

void BM_Page(benchmark::State& state) {
    const int NDAT = static_cast<int>(state.range(0));
    const int NINTER = static_cast<int>(state.range(1));
    std::vector<float> x(NDAT), y(NDAT);
    for (int i = 0; i < NDAT; ++i) {
        x[i] = float(100.0 * i / (NDAT - 1));
        y[i] = float(std::exp(-0.02 * x[i]) * std::sin(0.5 * x[i]));
    }
    const std::string answers = page_answers(NINTER);
    std::ostringstream con_out;
    std::istringstream con_in;
    const int KUNIT = 50;
    for (auto _ : state) {
        state.PauseTiming();
        reset_dialog();
        reset_plot_state();
        reset_graph_state();
        PLOTIF.CHWID = DEFAULT_CHWID;
        PLOTIF.CHHGT = DEFAULT_CHHGT;
        bind_console(con_in, con_out);
        std::istringstream ans(answers);
        bind_answer_file(ans, "bench answers");
        INPUTL.INUNIT = UNIT_ANSWERS;
        con_out.str("");
        state.ResumeTiming();

        RCPLT(x.data(), y.data(), NDAT, KUNIT);
        close_plot_file();

        state.PauseTiming();
        close_answer_file();
        state.ResumeTiming();
    }
    std::ifstream f(kPlot, std::ios::binary | std::ios::ate);
    state.counters["plot_kb"] = double(f.tellg()) / 1024.0;
    reset_dialog();
}

}  // namespace

BENCHMARK(BM_Page)->Args({32768, 0})->Args({1000, 3})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
