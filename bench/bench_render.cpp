// Speed of velkor-render's library: whole pictures (fit page, the extent
// measured by a first walk, then the drawing) of three plot files, to SVG
// and to PNG at 150 dpi:
//   graph  the rectangular-graph page of 32768 data points that the plot
//          dialogue draws (axes, grid, numbers, titles, a labelled trace):
//          a typical page;
//   trace  a raw trace of 32768 points, each one draw line of the plot
//          file, with a frame and a label;
//   big    the same trace with 3.3 million points (a 65 MB plot file).
// "plot_mb" is the size of the plot file.  Each benchmark also shows the
// figure of the reader before it dispatched on a switch and parsed its
// numbers in place, stroked labels and dashed lines whole, drew a page
// from a second reading of the file and wrote its PNG through cairo at
// libpng's defaults ("before_ms": measured on a quiet machine, below) and
// "x_faster", that figure over this run's mean.  The graph and trace
// pages are drawn from the calls the measuring walk kept; the big trace,
// beyond what is kept, is read twice.  The figures of a shared machine
// vary by a fifth from run to run.  The large file is written only when a
// big_ benchmark runs (--benchmark_filter=big for it alone) and removed at
// the end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "dialog/dialog.h"
#include "graph/graph.h"
#include "plot/plot.h"
#include "render/render.h"

using namespace velkor;

namespace {

const char* const kGraph = "bench_render_graph.plt";
const char* const kTrace = "bench_render_trace.plt";
const char* const kBig = "bench_render_big.plt";
constexpr int kPoints = 32768;
constexpr int kBigPoints = 3300000;

// The dialogue's page, as bench_graph draws it.
void write_graph_page() {
    std::vector<float> x(kPoints), y(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        x[i] = float(100.0 * i / (kPoints - 1));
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
    RCPLT(x.data(), y.data(), kPoints, KUNIT);
    close_plot_file();
    close_answer_file();
    reset_dialog();
}

// Every point one draw: a wave across 9 inches in a frame.
void write_trace_page(const char* name, int points) {
    reset_plot_state();
    PLOTIF.CHWID = DEFAULT_CHWID;
    PLOTIF.CHHGT = DEFAULT_CHHGT;
    PINITF(2, name);
    PPEN(1);
    MOVEAP(-1, 0.0f, 0.0f);
    MOVEAP(1, 9.5f, 0.0f);
    MOVEAP(1, 9.5f, 7.0f);
    MOVEAP(1, 0.0f, 7.0f);
    MOVEAP(1, 0.0f, 0.0f);
    MOVEAP(-1, 0.5f, 6.5f);
    const std::string label = "A trace of " + std::to_string(points) + " points";
    LBREC("LB", label.c_str(), " \x03");
    PPEN(2);
    for (int i = 0; i < points; ++i) {
        const double t = double(i) / (points - 1);
        MOVEAP(i == 0 ? -1 : 1, float(0.25 + 9.0 * t),
               float(3.5 + 3.0 * std::exp(-2.0 * t) * std::sin(400.0 * t)));
    }
    close_plot_file();
}

double file_mb(const char* path) {
    struct stat st;
    return ::stat(path, &st) == 0 ? double(st.st_size) / (1024.0 * 1024.0) : 0.0;
}

void BM_Render(benchmark::State& state, const char* plot, const char* out, double before_ms) {
    if (std::string(plot) == kBig && file_mb(kBig) == 0.0) write_trace_page(kBig, kBigPoints);
    RenderOptions options;
    RenderCounts counts;
    double total_ms = 0.0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        render_plot(plot, out, options, counts);
        total_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                        .count();
    }
    state.counters["plot_mb"] = file_mb(plot);
    state.counters["before_ms"] = before_ms;
    if (state.iterations() > 0 && total_ms > 0.0)
        state.counters["x_faster"] = before_ms / (total_ms / double(state.iterations()));
}

// The reader before (see the top): milliseconds a picture, wall clock, on
// a quiet 15-core machine (load under 1): for the graph and the trace the
// medians of three runs of this benchmark built against that library,
// alternated with three of today's (6.2, 15.7, 14.0 and 30.3 then); for
// the big trace, which that benchmark lacked, the median of three runs of
// that velkor-render as a command, alternated with today's (333 and 380
// then), its 4 ms of starting taken off.  On a shared machine both take a
// fifth longer and more; the README's velkor-render section has the
// figures and where the instructions go.
constexpr double kBeforeGraphSvg = 9.8;
constexpr double kBeforeGraphPng = 41.9;
constexpr double kBeforeTraceSvg = 26.1;
constexpr double kBeforeTracePng = 74.0;
constexpr double kBeforeBigSvg = 1576.0;
constexpr double kBeforeBigPng = 1616.0;

}  // namespace

BENCHMARK_CAPTURE(BM_Render, graph_svg, kGraph, "bench_render_graph.svg", kBeforeGraphSvg)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Render, graph_png, kGraph, "bench_render_graph.png", kBeforeGraphPng)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Render, trace_svg, kTrace, "bench_render_trace.svg", kBeforeTraceSvg)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Render, trace_png, kTrace, "bench_render_trace.png", kBeforeTracePng)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Render, big_svg, kBig, "bench_render_big.svg", kBeforeBigSvg)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_Render, big_png, kBig, "bench_render_big.png", kBeforeBigPng)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

int main(int argc, char** argv) {
    write_graph_page();
    write_trace_page(kTrace, kPoints);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::remove(kBig);
    return 0;
}
