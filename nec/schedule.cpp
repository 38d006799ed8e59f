// How the engine runs are cut and how many run at once: the size of a run
// from the engine's measured costs, the job count from the cores and the
// memory, and the checks made before the first run.
//
// Figures of nec2c measured here (one core, Release, a quiet machine):
//   fixed cost of a run (start, deck, geometry, no frequency):  3.4 ms
//   a frequency of the worked example (130 segments):           12 ms
//   a frequency of the 20-element benchmark (370 segments):     61 ms
//   peak memory: 2.6 MB + 16 N^2 bytes + about 240 bytes a segment
//     (N = 499: 6.5 MB, 999: 18.3 MB, 1999: 65.4 MB)
// A frequency is the engine's matrix fill and solve (N^3) and its pattern
// (a row of 144 angles over every segment): about 6.0e-10 N^3 + 8.2e-5 N
// seconds, fitted to the two models above.
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "nec/nec.h"
#include "cli/cli.h"
#include "render/render.h"

namespace velkor::nec {

namespace {

constexpr double kFixedSeconds = 3.4e-3;
constexpr double kCubeSeconds = 6.0e-10;    // a segment cubed
constexpr double kLinearSeconds = 8.2e-5;   // a segment
constexpr double kRunSeconds = 1.0;         // engine work a run holds at most, where it can
constexpr double kRunOutput = 64.0 * 1024 * 1024;  // output bound of a run, bytes, where it can

// Seconds of one frequency of a model of SEGMENTS segments.
double frequency_seconds(long segments) {
    const double n = double(std::max(1L, segments));
    return kCubeSeconds * n * n * n + kLinearSeconds * n;
}

std::string megabytes(double bytes) {
    char b[32];
    std::snprintf(b, sizeof b, "%.0f MB", std::ceil(bytes / 1e6));
    return b;
}

}  // namespace

int machine_cores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// MemAvailable of /proc/meminfo in bytes; 0 when it cannot be read (no cap).
double available_memory() {
    std::ifstream in("/proc/meminfo");
    std::string key;
    double kb = 0;
    std::string unit;
    while (in >> key >> kb) {
        std::getline(in, unit);
        if (key == "MemAvailable:") return kb * 1024.0;
    }
    return 0;
}

long deck_segments(const std::string& deck) {
    long total = 0;
    std::istringstream in(deck);
    std::string card;
    while (std::getline(in, card)) {
        if (card.compare(0, 3, "GW ") != 0) continue;
        std::istringstream f(card.substr(3));
        long tag = 0, segs = 0;
        if (f >> tag >> segs && segs > 0) total += std::min(segs, 1L << 30);
    }
    return total;
}

double deck_pattern_points(const std::string& deck) {
    double points = 0;
    long nfrq = 1;
    std::istringstream in(deck);
    std::string card;
    while (std::getline(in, card)) {
        std::istringstream f(card.size() > 3 ? card.substr(3) : std::string());
        long a = 0, b = 0, c = 0;
        if (card.compare(0, 3, "FR ") == 0 && f >> a >> b) nfrq = std::max(1L, b);
        if (card.compare(0, 3, "RP ") == 0 && f >> a >> b >> c)
            points += double(std::max(1L, b)) * double(std::max(1L, c)) * double(nfrq);
    }
    return points;
}

size_t engine_output_limit(long segments, int nfreq, double pattern_points) {
    // The engine prints about 45 KB of cards and segment data, 25 KB a
    // frequency of the 20-element benchmark, and a line of about 100
    // bytes a pattern point: four times that, and more.
    const double b = 4194304.0 + double(std::max(1, nfreq)) *
                                     (262144.0 + 512.0 * double(std::max(0L, segments))) +
                     512.0 * std::max(0.0, pattern_points);
    return size_t(std::min(b, 1e15));
}

double engine_memory(long segments, int nfreq) {
    const double n = double(std::max(0L, segments));
    // The output held is a run's, and run_size keeps a run's bound within
    // kRunOutput where a frequency allows.
    const double held = std::min(double(engine_output_limit(segments, nfreq)),
                                 std::max(kRunOutput, double(engine_output_limit(segments, 1))));
    return 16.0 * n * n + 256.0 * n + 4194304.0 + held;
}

int engine_jobs(int requested, long segments, int nfreq, int cores, double available,
                std::vector<std::string>& notes) {
    notes.clear();
    cores = std::max(1, cores);
    int jobs = requested > 0 ? requested : cores;
    if (jobs > cores) {
        notes.push_back("--jobs " + std::to_string(requested) + " is more than the " +
                        std::to_string(cores) + " cores: " + std::to_string(cores) +
                        " engine runs at once");
        jobs = cores;
    }
    if (available > 0) {
        const double need = engine_memory(segments, nfreq);
        // A tenth of what is free stays for everything else.
        const double usable = 0.9 * available;
        if (need > usable)
            throw EngineError("one engine run of this model (" +
                              std::to_string(segments) + " segments) needs about " +
                              megabytes(need) + " of memory, and " + megabytes(usable) +
                              " can be had; choose a design of fewer elements or a lower "
                              "--seg-per-wl");
        const double fit = std::floor(usable / need);
        if (fit < double(jobs)) {
            notes.push_back("the memory available (" + megabytes(available) + ") holds " +
                            std::to_string(int(fit)) + " engine runs of this model (about " +
                            megabytes(need) + " each): " + std::to_string(int(fit)) +
                            " at once instead of " + std::to_string(jobs));
            jobs = int(fit);
        }
    }
    return std::max(1, jobs);
}

int engine_jobs(int requested, long segments, int nfreq, std::vector<std::string>& notes) {
    // Each engine run inherits this process's address-space limit (ulimit -v).
    rlimit as;
    if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY &&
        engine_memory(segments, nfreq) > double(as.rlim_cur))
        throw EngineError("one engine run of this model (" + std::to_string(segments) +
                          " segments) needs about " + megabytes(engine_memory(segments, nfreq)) +
                          " of memory, more than the " + megabytes(double(as.rlim_cur)) +
                          " a process may have here (ulimit -v)");
    return engine_jobs(requested, segments, nfreq, machine_cores(), available_memory(), notes);
}

int engine_jobs(int requested, long segments, int nfreq, bool say) {
    std::vector<std::string> notes;
    const int jobs = engine_jobs(requested, segments, nfreq, notes);
    if (say)
        for (const std::string& n : notes) tell("velkor-nec: " + n);
    return jobs;
}

int run_size(long segments, int nfreq, int jobs, size_t deck_bytes) {
    if (nfreq <= 1) return 1;
    jobs = std::max(1, jobs);
    const double tf = frequency_seconds(segments);
    // The fewest frequencies a run that keeps the decks within bounds.
    int least = 1;
    if (deck_bytes > 0) {
        const double most_runs = std::max(1.0, std::floor(kDeckMemory / double(deck_bytes)));
        least = int(std::min(double(nfreq), std::ceil(double(nfreq) / most_runs)));
    }
    // The most: about a second of engine work a run, so that the work
    // evens out across the workers, the progress moves and a failure
    // costs little (the fixed cost is then under 0.4 % of a run).
    int most = std::max(least, int(std::min(double(nfreq), std::floor(kRunSeconds / tf))));
    // And no more output than kRunOutput a run, the memory engine_memory
    // counts for it, unless the decks' bound asks for more.
    while (most > least && double(engine_output_limit(segments, most)) > kRunOutput)
        most = std::max(least, most / 2);
    // The estimated finish: rounds of JOBS runs at once, each the fixed
    // cost and its frequencies.
    auto finish = [&](int k) {
        const long runs = (nfreq + k - 1) / k;
        const long rounds = (runs + jobs - 1) / jobs;
        return double(rounds) * (kFixedSeconds + double(k) * tf);
    };
    double best = finish(least);
    for (int k = least + 1; k <= most; ++k) best = std::min(best, finish(k));
    // With workers, the smallest size within 5 % of the least: the
    // engine's times vary from run to run and from core to core on a
    // shared machine, and smaller runs even them out across the workers.
    const double slack = jobs > 1 ? 1.05 : 1.0;
    for (int k = least; k <= most; ++k)
        if (finish(k) <= slack * best) return k;
    return least;
}

std::vector<std::string> output_names(const Options& opt, const Setup& setup) {
    const std::string& b = opt.name;
    std::vector<std::string> out = {b + ".nec"};
    if (opt.deck_only) return out;
    out.insert(out.end(), {b + "-nec2c.out", b + ".out", b + "-swr.dat", b + "-gain.dat",
                           b + "-fb.dat"});
    const bool ground = opt.ground != Ground::None || opt.has_height;
    if (ground) out.push_back(b + "-takeoff.dat");
    if (!opt.plot) return out;
    for (const char* p : {"-swr", "-gain", "-fb", "-z", "-smith"}) {
        if (!sweep_charts(setup) && std::string(p) != "-smith") continue;
        out.push_back(b + p + ".plt");
        if (opt.pictures & RENDER_SVG) out.push_back(b + p + ".svg");
        if (opt.pictures & RENDER_PDF) out.push_back(b + p + ".pdf");
        if (opt.pictures & RENDER_PNG) out.push_back(b + p + ".png");
    }
    return out;
}

bool read_report_line(std::istream& in, const std::string& name, long line_no, std::string& line) {
    int err = 0;
    switch (read_bounded_line(in, kMaxReportLine, line, err)) {
        case LineRead::End:
            return false;
        case LineRead::TooLong:
            throw DataError(name, line_no,
                            "a line longer than " + std::to_string(kMaxReportLine) +
                                " bytes: not a report");
        case LineRead::Failed:
            throw DataError(name, line_no, "cannot be read");
        case LineRead::Line:
            break;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

}  // namespace velkor::nec
