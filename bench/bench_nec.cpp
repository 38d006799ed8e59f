// Speed of velkor-nec: the whole worked-example run (report to deck,
// engine, table, data and plot files); the engine on a 20-element 3:1
// design on one worker and on every core, with its speed-up against
// linear and against what the machine gives for as many engine runs at
// once (the figures to watch: of_linear 0.8 or more on a quiet machine,
// of_machine near 1);
// reading 1 MB of nec2c output; and what the model's checks (the average
// gain test, the refinement, the convergence check) add to a sweep.  The reports are made by the
// calculator in a scratch folder first.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "all/all.h"
#include "cli/cli.h"
#include "nec/nec.h"

using namespace velkor;
using namespace velkor::nec;

namespace {

// The worked example and a 20-element design over 100 to 300 MHz, each with
// task 3 (radius 0.005 m, feeder 100 ohm).
const char* const WORKED = "n\n100 200\n4\n0.9\n1\n0.04\nn\n12\n3\n0.005 100\n0\n";
const char* const TWENTY = "n\n100 300\n4\n0.93\n1\n0.06\nn\n20\n3\n0.005 100\n0\n";

std::ostringstream sink;

void quiet() {
    reset_all();
    static std::istringstream none;
    sink.str("");
    bind_console(none, sink);
}

// DIR/velkor.out from the calculator's dialogue ANSWERS.
void make_report(const std::string& dir, const char* answers) {
    mkdir(dir.c_str(), 0755);
    if (chdir(dir.c_str()) != 0) return;
    std::istringstream in(answers);
    reset_all();
    bind_console(in, sink);
    VELKOR();
    close_report();
    reset_all();
    if (chdir("..") != 0) std::perror("..");
}

struct Scratch {
    std::string dir;
    Scratch() {
        char t[] = "/tmp/bench-nec-XXXXXX";
        dir = mkdtemp(t) ? t : ".";
        if (chdir(dir.c_str()) != 0) std::perror(dir.c_str());
        make_report("w", WORKED);
        make_report("t", TWENTY);
    }
    ~Scratch() { std::system(("rm -rf '" + dir + "'").c_str()); }
};

Scratch& scratch() {
    static Scratch s;
    return s;
}

int run_in(const char* dir, const std::vector<std::string>& args) {
    scratch();
    if (chdir(dir) != 0) return -1;
    quiet();
    // The warnings and the list of files go to standard error: not here.
    std::fflush(stderr);
    const int keep = dup(2);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(null);
    const int st = run_program("velkor-nec", nec_main, args);
    std::fflush(stderr);
    dup2(keep, 2);
    close(keep);
    if (chdir("..") != 0) return -1;
    return st;
}

// What the checks cost: a design's first frequencies solved bare (the cut
// card only), with the average gain test's card, then the whole
// solve_model without the convergence check (the refinement added) and
// with it (every row solved again on the finer model, in the same queue).
// Arg 0: the worked example (0) or the 20-element design (1); arg 1: the
// stage, 0 to 3.  Stage 3 against stage 2 is the price of the convergence
// check; stage 2 against 0 that of the average gain test and the
// refinement.
void BM_Checks(benchmark::State& state) {
    scratch();
    const std::string dir = state.range(0) == 0 ? "w" : "t";
    const int stage = int(state.range(1));
    Options opt;
    parse_options({dir + "/velkor.out"}, opt);
    opt.no_check = stage < 3;
    std::vector<Design> designs;
    read_report(opt.report, designs);
    Setup setup;
    make_setup(opt, designs, setup);
    const Model model = make_model(opt, setup);
    std::string engine;
    try {
        engine = find_nec2c();
    } catch (const EngineError& e) {
        state.SkipWithError(e.what());
        return;
    }
    std::vector<std::vector<std::string>> bare;
    for (double f : setup.freq) bare.push_back({freq_cards(model, {f}).front(), "RP 0 72 2 1000 0 0 5 90"});
    size_t rows = 0;
    // The engine runs' own processor time: on a shared machine the wall
    // time varies with the load, this does not.
    auto children = [] {
        rusage u;
        getrusage(RUSAGE_CHILDREN, &u);
        return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
               1e-6 * double(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
    };
    const double before = children();
    for (auto _ : state) {
        if (stage == 0) {
            rows = solve_frequencies(engine, model, setup.freq, 0, bare, pattern_grid(model), nullptr).size();
        } else if (stage == 1) {
            rows = solve_frequencies(engine, model, setup.freq, 0).size();
        } else {
            const Sweep sw = solve_model(opt, setup, model, engine, 0);
            rows = sw.rows.size() + sw.conv.freq.size();
        }
    }
    state.counters["engine_s"] = (children() - before) / double(state.iterations());
    state.counters["solves"] = double(rows);
    state.counters["segments"] = model.segments;
}

void BM_WorkedExample(benchmark::State& state) {
    for (auto _ : state)
        if (run_in("w", {"--plot"}) != 0) state.SkipWithError(sink.str().c_str());
}

// The schedule: the 20-element design swept over N frequencies
// (range 1) on one worker (range 0 = 1) and on every core (0), set against
// the engine's serial time for the same sweep: one nec2c run of the whole
// sweep's deck (BASE.nec, one FR card), timed in the same iteration (out
// of the benchmark's time), so that both see the same load.  "speedup" is
// the sum of those serial times over the sum of the program's, and
// "of_linear" the speed-up over min(jobs, N), the most that whole
// frequencies on the cores allow (31 frequencies on 15 cores can go at
// most 31 / 3 = 10.3 times: three rounds, so 0.69 of 15); "of_machine"
// the speed-up over machine_speedup's, the most this machine gives.
double serial_seconds(int n) {
    if (run_in("t", {"--deck-only", "--name", "serial", "--freq", "100,300," + std::to_string(n)}) != 0)
        return 0;
    const std::string cmd = "cd '" + scratch().dir + "/t' && '" + find_nec2c() +
                            "' -i serial.nec -o serial.txt";
    const auto a = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) return 0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

// What the machine itself gives: JOBS copies of one engine run (ten
// frequencies of the same model) at once against one alone, as a speed-up.
// The cores share their caches, memory and clock: on the 15-core machine
// here 15 copies take 1.2 to 1.3 times as long as one, so about 0.8 of
// linear is the most any schedule of whole runs can reach on it.
double machine_speedup(int jobs) {
    if (run_in("t", {"--deck-only", "--name", "one", "--freq", "191,200,10"}) != 0) return 0;
    const std::string dir = "cd '" + scratch().dir + "/t' && ";
    const std::string run = "'" + find_nec2c() + "' -i one.nec -o one-$i.txt";
    auto timed = [&](const std::string& cmd) {
        const auto a = std::chrono::steady_clock::now();
        if (std::system((dir + cmd).c_str()) != 0) return 0.0;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
    };
    const double one = timed("i=0; " + run);
    const double all = timed("for i in $(seq " + std::to_string(jobs) + "); do " + run +
                             " & done; wait");
    return one > 0 && all > 0 ? double(jobs) * one / all : 0;
}

void BM_TwentyElements(benchmark::State& state) {
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const int jobs = state.range(0) > 0 ? int(state.range(0)) : cores;
    const int n = int(state.range(1));
    // The sweep alone: the convergence check is a second, smaller batch.
    const std::vector<std::string> args = {"--jobs", std::to_string(jobs), "--no-check", "--freq",
                                           "100,300," + std::to_string(n)};
    double serial = 0, spent = 0, machine = 0;
    for (auto _ : state) {
        state.PauseTiming();
        serial += serial_seconds(n);
        machine += jobs > 1 ? machine_speedup(std::min(jobs, n)) : 1.0;
        state.ResumeTiming();
        const auto a = std::chrono::steady_clock::now();
        if (run_in("t", args) != 0) state.SkipWithError(sink.str().c_str());
        spent += std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
    }
    state.counters["jobs"] = jobs;
    state.counters["freqs"] = n;
    if (serial > 0 && spent > 0) {
        const double speedup = serial / spent;
        state.counters["speedup"] = speedup;
        state.counters["linear"] = std::min(jobs, n);
        state.counters["of_linear"] = speedup / double(std::min(jobs, n));
        // The same against what the machine gives for that many runs at once.
        machine /= double(state.iterations());
        if (machine > 0) state.counters["of_machine"] = speedup / machine;
    }
}

void BM_ReadOutput(benchmark::State& state) {
    if (run_in("w", {"--keep", "--freq", "100,200,31", "--no-check"}) != 0) {
        state.SkipWithError(sink.str().c_str());
        return;
    }
    std::ifstream in("w/velkor-nec-nec2c.out", std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    std::string text;
    std::vector<double> freq;
    while (text.size() < (1u << 20)) {
        text += s.str();
        for (int i = 0; i < 31; ++i) freq.push_back(100.0 + i);
    }
    std::vector<Point> p;
    for (auto _ : state) {
        p.clear();
        read_nec2c_output(text, "bench", freq, PatternGrid(), p);
        benchmark::DoNotOptimize(p.data());
    }
    state.counters["MB"] = double(text.size()) / (1 << 20);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

}  // namespace

BENCHMARK(BM_WorkedExample)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwentyElements)
    ->Args({1, 31})
    ->Args({0, 31})
    ->Args({0, 60})
    ->Args({0, 150})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadOutput)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Checks)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3}})
    ->ArgNames({"design", "stage"})
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
