// velkor-opt's main body: the command line, the farm, the search, the
// results, the checkpoint and the signals.
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "opt/opt.h"
#include "programs/programs.h"

namespace velkor::opt {

int yield_main(const Request& cl, const Farm& farm);

namespace {

extern "C" void on_stop_signal(int sig) { request_stop(sig); }

void catch_signals() {
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

std::string clock_text(double s) {
    const long t = long(s + 0.5);
    char b[32];
    if (t >= 3600)
        std::snprintf(b, sizeof b, "%ld:%02ld:%02ld", t / 3600, t / 60 % 60, t % 60);
    else
        std::snprintf(b, sizeof b, "%ld:%02ld", t / 60, t % 60);
    return b;
}

std::string progress_text(const Progress& p) {
    char best[32] = "none";
    if (p.has_best) std::snprintf(best, sizeof best, "%.2f dBi", double(p.best_gain));
    char b[256];
    std::snprintf(b, sizeof b, "generation %d of %d, evaluations %ld of %ld, hits %ld, "
                               "feasible %ld, best %s, %s gone, %s left",
                  p.generation, p.generations, p.evaluations, p.budget, p.hits, p.feasible, best,
                  clock_text(p.elapsed).c_str(), clock_text(p.remaining).c_str());
    return b;
}

// Ends the run the way the signal SIG would have: its own status.
[[noreturn]] void end_by_signal(int sig) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    std::_Exit(128 + sig);
}

void write_text(const std::string& path, const std::vector<std::string>& lines) {
    std::string t;
    for (const std::string& l : lines) t += l + "\n";
    nec::write_file_atomic(path, t);
}

}  // namespace

int opt_main(const std::vector<std::string>& args) {
    const Request cl = parse_request(args);
    if (cl.help || cl.version) {
        for (const std::string& l : cl.answer) write_console(l);
        return 0;
    }
    // The engine is looked for before any work: a missing nec2c is told
    // at once, as velkor-nec does.
    nec::find_nec2c();
    nec::set_engine_kind(cl.engine);
    nec::prepare_engine();

    Cluster cluster = start_cluster();
    struct Guard {
        Cluster& c;
        ~Guard() { stop_cluster(c); }
    } guard{cluster};
    if (cluster.rank > 0) {
        serve(cl.jobs);
        return 0;
    }
    const Farm farm = cluster.size > 1 ? cluster_farm(cluster, cl.jobs) : local_farm(cl.jobs);
    if (!cl.yield.empty()) {
        catch_signals();
        return yield_main(cl, farm);
    }

    Evaluator ev(cl.prob, farm, cl.jobs * std::max(1, cluster.size - 1));
    State state;
    if (!cl.resume.empty()) state = read_checkpoint(cl.resume, cl);
    const std::string ckpt =
        !cl.checkpoint.empty() ? cl.checkpoint : !cl.resume.empty() ? cl.resume : cl.name + ".ckpt";
    const bool each = !cl.checkpoint.empty() || !cl.resume.empty();
    const bool tty = isatty(2) != 0;
    catch_signals();

    SearchResult res;
    try {
        res = run_search(cl.settings, ev, state, [&](const State& s, const Progress& p) {
            if (each) write_checkpoint(ckpt, cl, s);
            std::string l = "velkor-opt: " + progress_text(p);
            if (tty) {
                // One line, cut to the terminal's width so that it never wraps.
                struct winsize ws {};
                if (ioctl(2, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1 && l.size() >= ws.ws_col)
                    l.resize(size_t(ws.ws_col) - 1);
                std::fprintf(stderr, "\r%s\033[K", l.c_str());
            }
            else
                std::fprintf(stderr, "%s\n", l.c_str());
            std::fflush(stderr);
        });
    } catch (const Interrupted&) {
        if (tty) std::fprintf(stderr, "\n");
        write_checkpoint(ckpt, cl, state);
        if (state.x.empty())
            std::fprintf(stderr, "velkor-opt: stopped by a signal before the first generation was "
                                 "whole; --resume %s starts afresh\n", ckpt.c_str());
        else
            std::fprintf(stderr, "velkor-opt: stopped by a signal; the state of generation %d is in "
                                 "%s (--resume %s goes on)\n",
                         state.generation, ckpt.c_str(), ckpt.c_str());
        end_by_signal(stop_signal());
    }
    if (tty) std::fprintf(stderr, "\n");

    Entry ref;
    ref.p = reference_params(cl.prob);
    ref.f = ev.evaluate({ref.p}, false)[0];

    std::vector<std::string> lines = result_lines(cl, ev, res, ref);
    const std::string base = cl.name;
    write_text(base + "-front.out", lines);
    nec::write_file_atomic(base + "-front.dat", front_data(cl.prob, ev.archive(), res.front));
    if (cl.plot)
        write_front_plot(base + "-front.plt", cl.prob, ev.archive(), res.front, res.pick, ref,
                         cl.pictures);
    if (res.pick >= 0) {
        const Params& p = ev.archive()[size_t(res.pick)].p;
        nec::write_file_atomic(base + "-pick.ans", pick_answers(cl.prob, p));
        lines.push_back("");
        lines.push_back(" The pick again: velkor writes its report, velkor-nec gives its figures:");
        lines.push_back("   velkor --report " + base + "-pick.out " + base + "-pick.ans");
        lines.push_back("   " + nec_command(cl.prob, p, base + "-pick.out"));
    }
    for (const std::string& l : lines) write_console(l);
    return 0;
}

}  // namespace velkor::opt
