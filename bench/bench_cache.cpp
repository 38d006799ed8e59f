// Speed of the results cache against the engine run it saves (seconds):
// finding a kept output of 200 KB, a typical engine output (entries taken in
// turn, each find marking its entry used), keeping a new one, and opening a
// full cache of 256 MiB (the integrity check reads the whole file), the cost
// a program pays at its start.  The files are in a scratch folder.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "cache/cache.h"

using velkor::cache::Cache;

namespace {

const std::string kEngine = "nec2c 1.3";

// A scratch folder for the run, removed at its end.
struct Scratch {
    std::string dir;
    Scratch() {
        char name[] = "/tmp/velkor-bench-cache-XXXXXX";
        dir = mkdtemp(name) ? name : ".";
    }
    ~Scratch() { std::filesystem::remove_all(dir); }
};

// An output of about 200 KB of engine-like lines, different for each SEED.
std::string output_of(int seed) {
    std::string o;
    char line[128];
    for (int i = 0; o.size() < 200 * 1024; ++i) {
        std::snprintf(line, sizeof line, " %5d %11.4E %11.4E %11.4E %11.4E %9.3f %9.3f\n", i,
                      0.001 * (i + seed), -0.002 * i, 1.5e-3 * seed, 2.5e-4 * i, 0.01 * i,
                      -0.03 * seed);
        o += line;
    }
    return o;
}

std::string deck_of(int seed) {
    return "CM bench\nCE\nGW 1 21 0 -" + std::to_string(seed) + " 0 0 1 0 .001\nGE\nEX 0 1 11 0 1 0\n"
           "FR 0 1 0 0 14 0\nXQ\nEN\n";
}

void BM_CacheHit(benchmark::State& state) {
    Scratch s;
    Cache c = Cache::open(s.dir + "/results.sqlite");
    constexpr int kEntries = 16;
    for (int i = 0; i < kEntries; ++i) c.store(kEngine, deck_of(i), output_of(i));
    int i = 0;
    for (auto _ : state) {
        auto out = c.find(kEngine, deck_of(i++ % kEntries));
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * 200 * 1024);
}
BENCHMARK(BM_CacheHit)->Unit(benchmark::kMicrosecond);

void BM_CacheStore(benchmark::State& state) {
    Scratch s;
    Cache c = Cache::open(s.dir + "/results.sqlite");
    std::string out = output_of(1);
    int i = 0;
    for (auto _ : state) c.store(kEngine, deck_of(i++), out);
    state.SetBytesProcessed(state.iterations() * 200 * 1024);
}
BENCHMARK(BM_CacheStore)->Unit(benchmark::kMicrosecond);

void BM_CacheOpenFull(benchmark::State& state) {
    Scratch s;
    std::string path = s.dir + "/results.sqlite";
    {
        Cache c = Cache::open(path);
        std::string out = output_of(1);
        for (int i = 0; c.bytes() + std::int64_t(out.size()) < velkor::cache::kDefaultMaxBytes; ++i)
            c.store(kEngine, deck_of(i), out);
    }
    for (auto _ : state) {
        Cache c = Cache::open(path);
        benchmark::DoNotOptimize(c.enabled());
    }
}
BENCHMARK(BM_CacheOpenFull)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
