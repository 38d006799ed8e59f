// Speed of velkor-render's library: a page of 32768 points to SVG and to
// PNG at 150 dpi (fit page, the extent measured first).  Two pages: the
// rectangular-graph page of 32768 data points that the plot dialogue draws
// (axes, grid, numbers, titles, a labelled trace), and a raw trace of
// 32768 points, each one draw line of the plot file, with a frame and a
// label.  "plot_kb" is the size of the plot file.
#include <benchmark/benchmark.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dialog/dialog.h"
#include "graph/graph.h"
#include "plot/plot.h"
#include "render/render.h"

using namespace velkor;

namespace {

const char* const kGraph = "bench_render_graph.plt";
const char* const kTrace = "bench_render_trace.plt";
constexpr int NPOINTS = 32768;

// The dialogue's page, as bench_graph draws it.
void write_graph_page() {
    std::vector<float> x(NPOINTS), y(NPOINTS);
    for (int i = 0; i < NPOINTS; ++i) {
        x[i] = float(100.0 * i / (NPOINTS - 1));
        y[i] = float(std::exp(-0.02 * x[i]) * std::sin(0.5 * x[i]));
    }
    const std::string answers = "0 100 10\n-1.5 1.5 0.5\n" + std::string(kGraph) +
                                "\nTime (s)\nLevel (V)\ny\nA damped wave\ny\nBenchmark page\n"
                                "0 1\n2\ny\nwave\ndamped\n";
    reset_dialog();
    reset_plot_state();
    reset_graph_state();
    PLOTIF.CHWID = DEFAULT_CHWID;
    PLOTIF.CHHGT = DEFAULT_CHHGT;
    std::ostringstream con_out;
    std::istringstream con_in;
    bind_console(con_in, con_out);
    std::istringstream ans(answers);
    bind_answer_file(ans, "bench answers");
    INPUTL.INUNIT = UNIT_ANSWERS;
    const int KUNIT = 50;
    RCPLT(x.data(), y.data(), NPOINTS, KUNIT);
    close_plot_file();
    close_answer_file();
    reset_dialog();
}

// Every point one draw: a wave across 9 inches in a frame.
void write_trace_page() {
    reset_plot_state();
    PLOTIF.CHWID = DEFAULT_CHWID;
    PLOTIF.CHHGT = DEFAULT_CHHGT;
    PINITF(2, kTrace);
    PPEN(1);
    MOVEAP(-1, 0.0f, 0.0f);
    MOVEAP(1, 9.5f, 0.0f);
    MOVEAP(1, 9.5f, 7.0f);
    MOVEAP(1, 0.0f, 7.0f);
    MOVEAP(1, 0.0f, 0.0f);
    MOVEAP(-1, 0.5f, 6.5f);
    LBREC("LB", "A trace of 32768 points", " \x03");
    PPEN(2);
    for (int i = 0; i < NPOINTS; ++i) {
        const double t = double(i) / (NPOINTS - 1);
        MOVEAP(i == 0 ? -1 : 1, float(0.25 + 9.0 * t),
               float(3.5 + 3.0 * std::exp(-2.0 * t) * std::sin(400.0 * t)));
    }
    close_plot_file();
}

void BM_Render(benchmark::State& state, const char* plot, const char* out) {
    RenderOptions options;
    RenderCounts counts;
    for (auto _ : state) render_plot(plot, out, options, counts);
    std::ifstream f(plot, std::ios::binary | std::ios::ate);
    state.counters["plot_kb"] = double(f.tellg()) / 1024.0;
}

}  // namespace

BENCHMARK_CAPTURE(BM_Render, graph_svg, kGraph, "bench_render_graph.svg")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Render, graph_png, kGraph, "bench_render_graph.png")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Render, trace_svg, kTrace, "bench_render_trace.svg")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Render, trace_png, kTrace, "bench_render_trace.png")
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    write_graph_page();
    write_trace_page();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
