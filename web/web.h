// web.h: velkor-web, the programs of velkor served to a browser.
//
// The server answers a JSON API in the programs' own vocabulary (answer-file
// text, report text, option vectors) and serves one page compiled into the
// program.  Every piece of work is a child process of one of the
// command-line programs, in a fresh folder of its own under $TMPDIR, with
// limits on its processor time, memory, file size and wall-clock time; the
// folder goes when the job is cancelled or expires or the server stops.  So a
// job that crashes or runs out of memory costs the server nothing, and no
// request path or option reaches a file outside a job's folder.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace velkor::web {

// The programs a job runs, each a path to an executable.
struct Programs {
    std::string design;  // velkor
    std::string nec;     // velkor-nec
    std::string opt;     // velkor-opt
    std::string build;   // velkor-build
    std::string render;  // velkor-render
};

// The programs beside the executable in folder EXE_DIR (in): an installed
// bin folder holds them all; a build tree's web/ folder has them in
// ../design, ../nec, ../opt, ../cutlist and ../render.  Throws RunError
// naming the first one found in neither place.
Programs find_programs(const std::string& exe_dir);

// What the server listens on and every bound it keeps.
struct Settings {
    std::string host = "127.0.0.1";  // the address listened on
    int port = 8080;                 // 0: any free port (port() tells which)
    std::string token;               // empty: none needed (loopback only)
    int max_running = 2;             // jobs running at once
    int max_queued = 8;              // jobs waiting beyond those
    int max_kept = 32;               // finished jobs kept (oldest go first)
    int keep_seconds = 3600;         // how long a finished job is kept
    int job_seconds = 600;           // wall-clock time of a job
    int design_seconds = 20;         // wall-clock time of a design request
    int job_memory_mb = 2048;        // address space of a job's process, MiB
    int job_file_mb = 256;           // largest file a job may write, MiB
    int max_files = 200;             // files listed a job
    int max_engine_jobs = 0;         // largest --jobs (0: the cores)
    size_t max_answers = 256 * 1024;       // bytes of an answer file
    size_t max_report = 8 * 1024 * 1024;   // bytes of a report
    size_t max_output = 8 * 1024 * 1024;   // bytes of output kept a stream
    int max_args = 64;               // words of an option vector
    size_t max_arg = 1024;           // bytes of one word
    int max_depth = 8;               // nesting of a request's JSON
};

// True for an address only this machine reaches (127.0.0.0/8, ::1,
// localhost).
bool is_loopback(const std::string& host);

// A fresh random token: 32 hexadecimal digits from the system's generator.
std::string make_token();

// The server.  Construct, then listen() (blocking) on one thread and stop()
// from another; the destructor stops it too.
class Server {
public:
    Server(const Settings& settings, const Programs& programs);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds the address; false when it cannot (the port taken).  After it
    // port() is the port bound.
    bool bind();
    // Answers requests until stop(); bind() first.
    void listen();
    // Ends listen(), kills every job (its process group) and removes the
    // folders.  Safe to call more than once and from any thread.
    void stop();
    int port() const;
    // The address to open: http://HOST:PORT/ with ?token=... when one is needed.
    std::string address() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The program: the option table (--listen HOST:PORT, --token T, the
// bounds), the server until SIGINT or SIGTERM.  ARGS (in): the words after
// the program's name.  Returns the exit status.
int web_main(const std::vector<std::string>& args);

}  // namespace velkor::web
