// Speed of the design calculator's tables: the element table, the
// phase-centre table and the design to a given length, each streaming its
// rows to a console file and a report file.  Beside each time stands the
// time to write the same bytes with one write a file ("one_write_ms") and
// the ratio of the two (goal: at most 1.3).  "peak_rss_mb" shows that the
// memory stays flat as the number of rows grows: no row is stored.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "design/design.h"

using namespace velkor;

namespace {

const char* const kConsole = "bench_design.console";
const char* const kReport = "bench_design.report";

std::string slurp(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Seconds to write TEXT to PATH with one write, from a fresh file.
double one_write(const char* path, const std::string& text) {
    const auto t0 = std::chrono::steady_clock::now();
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        ::close(fd);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Resets the peak resident size of the process (Linux), so that the peak
// read after a run is that run's own.
void reset_peak_rss() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Peak resident size since the last reset, MB (VmHWM; 0 where unknown).
double peak_rss_mb() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, 6, "VmHWM:") == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// The worked design: 100 to 200 MHz in metres, TAU 0.9, SIGMA 0.04.
DESIGN_t worked_design(int nel) {
    DESIGN_t D{};
    D.FL = 100;
    D.FU = 200;
    D.BW = 2;
    D.IUNIT = 4;
    D.TAU = 0.9f;
    D.SIGMA = 0.04f;
    D.ALPHA = 32.0054f;
    SCALK(D.TAU, D.SIGMA, D.K1, D.K2);
    D.NEL = nel;
    D.DISTN = 0.409f;
    return D;
}

// Runs TABLE with the console and the report going to files and ANSWERS
// as the answer file, once an iteration; then times the one-write copy.
template <class Table>
void run_table(benchmark::State& state, const std::string& answers, Table table) {
    double best = 1e300;  // the quickest run: the machine's noise only adds
    std::istringstream in;
    std::istringstream con_in;
    reset_peak_rss();
    for (auto _ : state) {
        // The console a file on the program's standard output, and the
        // report opened the way the program opens it.
        std::fflush(stdout);
        const int saved_out = ::dup(STDOUT_FILENO);
        const int con = ::open(kConsole, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(con, STDOUT_FILENO);
        ::close(con);
        in.str(answers);
        in.clear();
        const auto t0 = std::chrono::steady_clock::now();
        bind_console(con_in, std::cout);
        open_report(kReport);
        bind_answer_file(in, "bench answers");
        INPUTL.INUNIT = UNIT_ANSWERS;
        table();
        close_report();
        console().flush();
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ::dup2(saved_out, STDOUT_FILENO);
        ::close(saved_out);
        if (t < best) best = t;
    }
    const double rss = peak_rss_mb();
    reset_dialog();
    const std::string c = slurp(kConsole), r = slurp(kReport);
    double once = 1e300;
    for (int k = 0; k < 3; ++k) {
        const double t = one_write(kConsole, c) + one_write(kReport, r);
        if (t < once) once = t;
    }
    state.counters["bytes"] = double(c.size() + r.size());
    state.counters["one_write_ms"] = once * 1e3;
    state.counters["best_ms"] = best * 1e3;
    state.counters["ratio"] = best / once;
    state.counters["peak_rss_mb"] = rss;
    std::remove(kConsole);
    std::remove(kReport);
}

void BM_ElementTable(benchmark::State& state) {
    DESIGN_t D = worked_design(static_cast<int>(state.range(0)));
    run_table(state, "", [&] { ELTAB(D); });
}

void BM_PhaseCentreTable(benchmark::State& state) {
    const DESIGN_t D = worked_design(12);
    // Rows from 100 MHz in steps of 0.001 MHz.
    const std::string answers = "100 " + std::to_string(100 + (state.range(0) - 1) * 0.001) +
                                " 0.001\n";
    run_table(state, answers, [&] { PHASEC(D); });
}

void BM_GivenLengthFitted(benchmark::State& state) {
    const std::string answers =
        "0.893\n10 " + std::to_string(10 + state.range(0) - 1) + " 1\n";
    DESIGN_t D = worked_design(12);
    run_table(state, answers, [&] {
        SCALK(D.TAU, D.SIGMA, D.K1, D.K2);  // every run from the same fit
        GIVLEN(D);
    });
}

void BM_GivenLengthTyped(benchmark::State& state) {
    const std::string answers =
        "0.893\n10 " + std::to_string(10 + state.range(0) - 1) + " 1\n";
    DESIGN_t D = worked_design(12);
    D.KGIVEN = 1;
    run_table(state, answers, [&] { GIVLEN(D); });
}

}  // namespace

BENCHMARK(BM_ElementTable)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhaseCentreTable)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GivenLengthTyped)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GivenLengthFitted)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
