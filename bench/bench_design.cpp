// Speed of the design calculator's long tables against copying their bytes.
//
// Each benchmark runs the program itself on an answer file that asks for
// one table (the element table, task 5, task 6 with typed constants, task
// 6 with fitted ones) of 10^6 or 10^7 rows, the console and the report
// going to files in a scratch folder.  Beside every run of the program the
// same bytes are written by `cat`: the console's bytes to one file, then
// the report's to another, each from a copy just written (so read from
// memory, as the program's rows come from memory too).  The runs of the
// two alternate, so that a busy machine slows both alike.  Each run writes
// over the files of the last, as a user's next run writes over its report
// and its console file, once the disk has those files' last pages (untimed):
// else each run would wait, by chance, for the last one's pages to reach the
// disk.
//
// Beside them, the program runs once more with both files /dev/null: what
// the table costs without a byte written, its own arithmetic and
// formatting, which no way of writing can beat.
//
// Counters: velkor_ms, cat_ms and null_ms, the medians of the runs; ratio,
// the median of the ratios of each run to the copy beside it (the goal: at
// most 1.3); null_ratio, the same for the run to /dev/null; bytes, the two
// files together; peak_rss_mb, the program's largest resident size, which
// stays flat as the rows grow.  The time Google Benchmark shows is the
// program's.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#ifndef VELKOR_PROGRAM
#error "VELKOR_PROGRAM: the path of the velkor program"
#endif

extern char** environ;

namespace {

// The worked design: 100 to 200 MHz in metres, TAU 0.9, SIGMA 0.04, the
// constants fitted or typed, 12 elements unless said.
const std::string kFitted = "100 200\n4\n0.9\n1\n0.04\nn\n";
const std::string kTyped = "100 200\n4\n0.9\n1\n0.04\nyes\n0.55 0.38\n";

std::string answers(int table, long rows) {
    const std::string n = std::to_string(rows);
    const std::string last6 = std::to_string(rows + 9);
    switch (table) {
        case 0: return kFitted + std::to_string(rows + 1) + "\n0\n";        // element table
        case 1: return kFitted + "12\n5\n1 " + n + " 1\n0\n";               // task 5
        case 2: return kTyped + "12\n6\n0.893\n10 " + last6 + " 1\n0\n";    // task 6, typed
        default: return kFitted + "12\n6\n0.893\n10 " + last6 + " 1\n0\n";  // task 6, fitted
    }
}

// Runs ARGV in DIR with its standard output to OUT (standard input and
// error /dev/null); returns the seconds it took, and its peak resident
// size in RSS_MB.  Aborts the benchmark when it fails.
double run(const std::string& dir, const std::vector<std::string>& argv, const std::string& out,
           double& rss_mb) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addchdir_np(&fa, dir.c_str());
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    struct rusage use {};
    if (rc != 0 || ::wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "bench_design: %s failed\n", argv[0].c_str());
        std::abort();
    }
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    rss_mb = double(use.ru_maxrss) / 1024.0;
    return t;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Waits until the disk has the file at PATH, if there is one.
void on_disk(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return;
    ::fdatasync(fd);
    ::close(fd);
}

long file_size(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? long(st.st_size) : 0;
}

void BM_Table(benchmark::State& state, int table) {
    const long rows = long(state.range(0));
    char dir_name[] = "bench_design.XXXXXX";
    if (!::mkdtemp(dir_name)) {
        state.SkipWithError("no scratch folder");
        return;
    }
    const std::string dir = dir_name;
    std::ofstream(dir + "/table.ans") << answers(table, rows);
    const std::vector<std::string> velkor = {VELKOR_PROGRAM, "table.ans"};
    // The run to /dev/null: its report, velkor.out, is a link to it.
    const std::string null_dir = dir + "/null";
    if (::mkdir(null_dir.c_str(), 0755) != 0 ||
        ::symlink("/dev/null", (null_dir + "/velkor.out").c_str()) != 0) {
        state.SkipWithError("no scratch folder for the run to /dev/null");
        return;
    }
    std::ofstream(null_dir + "/table.ans") << answers(table, rows);
    // One run first: the bytes to copy, and the files' first allocation.
    double rss = 0;
    run(dir, velkor, "console.txt", rss);
    std::rename((dir + "/console.txt").c_str(), (dir + "/console.ref").c_str());
    std::rename((dir + "/velkor.out").c_str(), (dir + "/report.ref").c_str());
    const double bytes = double(file_size(dir + "/console.ref") + file_size(dir + "/report.ref"));

    std::vector<double> program, copy, ratio, null_run, null_ratio;
    double peak = 0;
    for (auto _ : state) {
        for (const char* f : {"console.txt", "velkor.out", "console.cat", "report.cat"})
            on_disk(dir + "/" + f);
        const double t = run(dir, velkor, "console.txt", rss);
        double unused = 0;
        const double c = run(dir, {"cat", "console.ref"}, "console.cat", unused) +
                         run(dir, {"cat", "report.ref"}, "report.cat", unused);
        const double z = run(null_dir, velkor, "/dev/null", unused);
        state.SetIterationTime(t);
        program.push_back(t);
        copy.push_back(c);
        ratio.push_back(t / c);
        null_run.push_back(z);
        null_ratio.push_back(z / c);
        peak = std::max(peak, rss);
    }
    state.counters["velkor_ms"] = median(program) * 1e3;
    state.counters["cat_ms"] = median(copy) * 1e3;
    state.counters["ratio"] = median(ratio);
    state.counters["null_ms"] = median(null_run) * 1e3;
    state.counters["null_ratio"] = median(null_ratio);
    state.counters["bytes"] = bytes;
    state.counters["peak_rss_mb"] = peak;
    for (const char* f : {"table.ans", "console.txt", "velkor.out", "console.ref", "report.ref",
                          "console.cat", "report.cat"})
        std::remove((dir + "/" + f).c_str());
    for (const char* f : {"table.ans", "velkor.out"}) std::remove((null_dir + "/" + f).c_str());
    ::rmdir(null_dir.c_str());
    ::rmdir(dir.c_str());
}

void BM_ElementTable(benchmark::State& state) { BM_Table(state, 0); }
void BM_PhaseCentreTable(benchmark::State& state) { BM_Table(state, 1); }
void BM_GivenLengthTyped(benchmark::State& state) { BM_Table(state, 2); }
void BM_GivenLengthFitted(benchmark::State& state) { BM_Table(state, 3); }

// Nine pairs of runs at a million rows, five at ten million.
void million(benchmark::internal::Benchmark* b) {
    b->Arg(1000000)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);
}
void ten_million(benchmark::internal::Benchmark* b) {
    b->Arg(10000000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
}

}  // namespace

BENCHMARK(BM_ElementTable)->Apply(million);
BENCHMARK(BM_PhaseCentreTable)->Apply(million);
BENCHMARK(BM_GivenLengthTyped)->Apply(million);
BENCHMARK(BM_GivenLengthFitted)->Apply(million);
BENCHMARK(BM_ElementTable)->Apply(ten_million);
BENCHMARK(BM_PhaseCentreTable)->Apply(ten_million);
BENCHMARK(BM_GivenLengthTyped)->Apply(ten_million);
BENCHMARK(BM_GivenLengthFitted)->Apply(ten_million);

BENCHMARK_MAIN();
