// program.cpp: velkor-web's command line and its run until a signal.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "dialog/dialog.h"
#include "cli/cli.h"
#include "web/web_internal.h"

namespace velkor::web {

namespace {

// Asks the kernel whether this process may execute PATH, so a file that is missing gives false as
// well as one without the permission.
bool runnable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

// The folder of the running executable.
std::string own_folder() {
    char b[4096];
    // readlink() writes no terminating NUL, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", b, sizeof b - 1);
    if (n <= 0) throw RunError("/proc/self/exe: cannot tell where velkor-web is");
    std::string p(b, size_t(n));
    // Cuts at the last slash, keeping none: "/opt/velkor/web/velkor-web" gives "/opt/velkor/web",
    // to which find_programs adds its own "/".
    return p.substr(0, p.rfind('/'));
}

}  // namespace

// Fills each path of Programs through a pointer to member. With EXE_DIR "/src/web", velkor-build
// is tried as "/src/web/velkor-build", then as "/src/web/../cutlist/velkor-build". The first
// program found in neither place throws, so a returned Programs has no empty path.
Programs find_programs(const std::string& exe_dir) {
    const struct {
        std::string Programs::*field;
        const char* name;
        const char* folder;
    } all[] = {{&Programs::design, "velkor", "design"},
               {&Programs::nec, "velkor-nec", "nec"},
               {&Programs::opt, "velkor-opt", "opt"},
               {&Programs::build, "velkor-build", "cutlist"},
               {&Programs::render, "velkor-render", "render"}};
    Programs p;
    for (const auto& a : all) {
        const std::string beside = exe_dir + "/" + a.name;
        const std::string tree = exe_dir + "/../" + a.folder + "/" + a.name;
        if (runnable(beside)) p.*a.field = beside;
        else if (runnable(tree)) p.*a.field = tree;
        else
            throw RunError(std::string(a.name) + " is neither in " + exe_dir + " nor in " +
                           exe_dir + "/../" + a.folder + ": velkor-web runs it");
    }
    return p;
}

int web_main(const std::vector<std::string>& args) {
    Settings s;
    std::string listen = "127.0.0.1:8080";
    CommandLine cl("velkor-web", {"Usage: velkor-web [OPTION]..."},
                   {"Serves velkor's programs to a browser: the page and its JSON API (/api)",
                    "on http://127.0.0.1:8080/ by default.  Every job is a child process of",
                    "its own in a fresh folder, with limits, removed when the job ends its",
                    "time, is cancelled, or the server stops (SIGINT, SIGTERM)."});
    cl.text("--listen", "HOST:PORT",
            "the address to listen on (default 127.0.0.1:8080; any other than this machine's "
            "own needs a token)",
            listen);
    cl.text("--token", "T", "the token every request must carry (default: none on 127.0.0.1, "
                            "a fresh one on any other address)",
            s.token);
    cl.integer("--jobs", "N", "jobs running at once (default 2)", s.max_running);
    cl.integer("--queue", "N", "jobs waiting beyond those (default 8)", s.max_queued);
    cl.integer("--job-time", "S", "seconds a job may run (default 600)", s.job_seconds);
    cl.integer("--job-memory", "MB", "address space of a job's process, MiB (default 2048)",
               s.job_memory_mb);
    cl.integer("--keep", "S", "seconds a finished job's results are kept (default 3600)",
               s.keep_seconds);
    cl.failure("the server cannot start (a program missing, the address taken)");
    if (!cl.parse(args)) {
        for (const std::string& l : cl.answer()) write_console(l);
        return 0;
    }
    // The last colon parts host from port, since an IPv6 host has colons itself: "[::1]:8080"
    // splits at 5 into "[::1]" and "8080", and the brackets then come off to leave "::1". An empty
    // host, as in ":8080", is refused.
    const size_t colon = listen.rfind(':');
    if (colon == std::string::npos || colon == 0)
        throw UsageError("--listen: '" + listen + "' is not HOST:PORT");
    s.host = listen.substr(0, colon);
    if (s.host.size() > 2 && s.host.front() == '[' && s.host.back() == ']')
        s.host = s.host.substr(1, s.host.size() - 2);
    s.port = option_int("--listen", listen.substr(colon + 1));
    // Port 0 passes: bind() then takes a free port, and the printed address tells which.
    if (s.port < 0 || s.port > 65535)
        throw UsageError("--listen: the port must be 0 to 65535, not " + listen.substr(colon + 1));
    for (const auto& [name, v] : {std::pair<const char*, long>{"--jobs", s.max_running},
                                  {"--job-time", s.job_seconds},
                                  {"--job-memory", s.job_memory_mb},
                                  {"--keep", s.keep_seconds}})
        if (v < 1) throw UsageError(std::string(name) + ": must be at least 1");
    // 0 is allowed here, unlike above: submit() then refuses a job once max_running others are
    // running.
    if (s.max_queued < 0) throw UsageError("--queue: must not be below 0");
    // Must come before the Server is made, whose constructor refuses such a host without a token.
    if (!is_loopback(s.host) && s.token.empty()) s.token = make_token();
    const Programs programs = find_programs(own_folder());

    // Every thread is made with the stop signals blocked; one waits for them.
    sigset_t stops;
    // A new thread inherits its maker's signal mask, and the Server's constructor already starts
    // the job table's workers. Blocking later would leave them open to a signal's default action,
    // which ends the process without any cleaning up.
    sigemptyset(&stops);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, sig);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    // Shared with the signal thread, which may outlive this call.
    auto server = std::make_shared<Server>(s, programs);
    auto signal_seen = std::make_shared<std::atomic<int>>(0);
    if (!server->bind()) throw RunError("--listen " + listen + ": cannot listen there: " +
                                       std::strerror(errno));
    std::printf("%s\n", server->address().c_str());
    // Standard output into a pipe or file is buffered in full, so without this a reader would not
    // see the address while the server runs.
    std::fflush(stdout);
    // Detached, because a join would wait forever in sigwait() if listen() ended with no signal.
    std::thread([server, signal_seen, stops] {
        int sig = 0;
        if (sigwait(&stops, &sig) == 0) {
            *signal_seen = sig;
            // The signal's number is stored first, as stop() lets listen() return and the main
            // thread then reads it.
            server->stop();
        }
    }).detach();
    server->listen();
    // Covers a listen() that ended by itself; after a signal's stop() it does nothing.
    server->stop();
    if (*signal_seen != 0)
        tell(std::string("velkor-web: stopped by ") +
             (*signal_seen == SIGINT ? "SIGINT" : *signal_seen == SIGTERM ? "SIGTERM" : "SIGHUP") +
             "; every job ended and its folder removed");
    return 0;
}

}  // namespace velkor::web
