// Speed of velkor-web: a design request over a kept-alive connection (goal
// under 5 ms) beside the same velkor run as a bare child process; 100
// clients at once on the design endpoint (errors counted, goal none); the
// page's files fetched as a first load does; a simulate job of the worked
// example through the API beside velkor-nec run directly (goal: under 5 %
// more); and the longest gap between progress events of a running search
// (goal: at most a second).  The server runs in-process on a free port.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "web/web.h"
#include "web/web_internal.h"

using namespace velkor::web;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

const char* const kWorked = "100 200\n4\n0.9\n1\n0.04\nn\n12\n3\n0.005 100\n0\n";

struct Fixture {
    Settings settings;
    std::unique_ptr<Server> server;
    std::thread thread;
    Programs programs = find_programs(VELKOR_WEB_DIR);
    std::string report;

    Fixture() {
        settings.port = 0;
        settings.max_running = 4;
        server = std::make_unique<Server>(settings, programs);
        server->bind();
        thread = std::thread([this] { server->listen(); });
        httplib::Client c("127.0.0.1", server->port());
        auto r = c.Post("/api/design", json{{"answers", kWorked}}.dump(), "application/json");
        report = json::parse(r->body)["report"];
    }
    ~Fixture() {
        server->stop();
        thread.join();
    }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

void BM_DesignRequest(benchmark::State& state) {
    Fixture& f = fixture();
    httplib::Client c("127.0.0.1", f.server->port());
    c.set_keep_alive(true);
    c.set_tcp_nodelay(true);
    const std::string body = json{{"answers", kWorked}}.dump();
    for (auto _ : state) {
        auto r = c.Post("/api/design", body, "application/json");
        if (!r || r->status != 200) state.SkipWithError("the design request failed");
    }
}
BENCHMARK(BM_DesignRequest)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same run of velkor as a child in a fresh folder, without HTTP.
void BM_DesignChildAlone(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        const std::string dir = make_job_folder();
        std::ofstream(dir + "/velkor.answers") << kWorked;
        run_child({f.programs.design, "velkor.answers"}, dir, Limits{}, 10,
                  [](int, const char*, size_t) {}, [] { return false; });
        remove_folder(dir);
    }
}
BENCHMARK(BM_DesignChildAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HundredClientsDesign(benchmark::State& state) {
    Fixture& f = fixture();
    const std::string body = json{{"answers", kWorked}}.dump();
    long errors = 0;
    for (auto _ : state) {
        std::atomic<long> bad{0};
        std::vector<std::thread> clients;
        for (int i = 0; i < 100; ++i)
            clients.emplace_back([&] {
                httplib::Client c("127.0.0.1", f.server->port());
                c.set_read_timeout(60, 0);
                auto r = c.Post("/api/design", body, "application/json");
                if (!r || r->status != 200) ++bad;
            });
        for (auto& t : clients) t.join();
        errors += bad;
    }
    state.counters["errors"] = double(errors);
    if (errors) state.SkipWithError("some of the 100 clients got no design");
}
BENCHMARK(BM_HundredClientsDesign)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_PageFirstLoad(benchmark::State& state) {
    Fixture& f = fixture();
    for (auto _ : state) {
        httplib::Client c("127.0.0.1", f.server->port());
        for (const char* p : {"/", "/style.css", "/app.js", "/common.js", "/design.js",
                              "/simulate.js", "/search.js", "/build.js"}) {
            auto r = c.Get(p);
            if (!r || r->status != 200) state.SkipWithError("a page file failed");
        }
    }
}
BENCHMARK(BM_PageFirstLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// A job through the API, from its POST to its end read back.
double api_job(Fixture& f, const std::string& kind, const json& body) {
    httplib::Client c("127.0.0.1", f.server->port());
    c.set_read_timeout(300, 0);
    const Clock::time_point t0 = Clock::now();
    auto r = c.Post(("/api/" + kind).c_str(), body.dump(), "application/json");
    const std::string id = json::parse(r->body)["job"];
    c.Get(("/api/jobs/" + id + "/events").c_str(), [](const char*, size_t) { return true; });
    c.Get(("/api/jobs/" + id).c_str());
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    c.Delete(("/api/jobs/" + id).c_str());
    return s;
}

void BM_SimulateOverhead(benchmark::State& state) {
    Fixture& f = fixture();
    double api = 0, alone = 0;
    for (auto _ : state) {
        api += api_job(f, "simulate", {{"report", f.report}, {"args", {"--svg"}}});
        const std::string dir = make_job_folder();
        std::ofstream(dir + "/velkor.out") << f.report;
        const Clock::time_point t0 = Clock::now();
        run_child({f.programs.nec, "velkor.out", "--svg"}, dir, Limits{}, 300,
                  [](int, const char*, size_t) {}, [] { return false; });
        alone += std::chrono::duration<double>(Clock::now() - t0).count();
        remove_folder(dir);
    }
    state.counters["api_s"] = api / double(state.iterations());
    state.counters["alone_s"] = alone / double(state.iterations());
    state.counters["overhead_pct"] = 100 * (api / alone - 1);
}
BENCHMARK(BM_SimulateOverhead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The longest gap between two events of a search's stream.
void BM_ProgressEventGap(benchmark::State& state) {
    Fixture& f = fixture();
    double worst = 0;
    for (auto _ : state) {
        httplib::Client c("127.0.0.1", f.server->port());
        c.set_read_timeout(300, 0);
        auto r = c.Post("/api/search",
                        json{{"args", {"--band", "144,148", "--budget", "200", "--jobs", "1"}}}.dump(),
                        "application/json");
        const std::string id = json::parse(r->body)["job"];
        Clock::time_point last = Clock::now();
        c.Get(("/api/jobs/" + id + "/events").c_str(), [&](const char*, size_t) {
            const Clock::time_point now = Clock::now();
            worst = std::max(worst, std::chrono::duration<double>(now - last).count());
            last = now;
            return true;
        });
        c.Delete(("/api/jobs/" + id).c_str());
    }
    state.counters["max_gap_s"] = worst;
}
BENCHMARK(BM_ProgressEventGap)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
