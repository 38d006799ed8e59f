// web_internal.h: the pieces of velkor-web its files share (not installed).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "web/web.h"

namespace velkor::web {

// ---------------------------------------------------------------------------
// Child processes (child.cpp)

// The limits of a child process: processor time (s), address space and the
// largest file it may write (MiB).  Its children inherit them.
struct Limits {
    long cpu_seconds = 600;
    long memory_mb = 2048;
    long file_mb = 256;
};

// What a child's run came to.
struct Outcome {
    int status = -1;         // exit status, or 128 + the signal that ended it
    bool timed_out = false;  // killed when its time was up
    bool stopped = false;    // killed because STOP said so
    bool spawned = false;    // false: it never started (MESSAGE says why)
    std::string message;
};

// Runs ARGV (in; ARGV[0] the executable's path) in the folder DIR (in) as a
// process group of its own, standard input /dev/null, under LIMITS (in),
// for at most SECONDS (in) of wall-clock time.  ON_DATA (in) gets what the
// child writes, STREAM 1 or 2, as it comes; STOP (in) is asked a few times
// a second and a true kills the group (SIGTERM, SIGKILL two seconds later)
// as the time's end does.  TERMINAL (in): the standard error is a
// pseudo-terminal, so that the programs show their progress lines (they
// do only on a terminal); else a pipe like the standard output.  Never
// runs a shell.
Outcome run_child(const std::vector<std::string>& argv, const std::string& dir,
                  const Limits& limits, double seconds,
                  const std::function<void(int stream, const char* data, size_t size)>& on_data,
                  const std::function<bool()>& stop, bool terminal = false);

// A fresh folder under $TMPDIR (or /tmp), mode 0700.  Throws RunError.
std::string make_job_folder();

// Removes the folder DIR (in) and everything in it; quiet about failures.
void remove_folder(const std::string& dir);

// The regular files of DIR (in) whose names pass file_name_ok, sorted, at
// most MAX (in) of them.
std::vector<std::string> list_files(const std::string& dir, int max);

// A name a job's file may have: a letter or digit, then letters, digits,
// '.', '_' and '-', at most 100 characters (no '/', no "..", no hidden file).
bool file_name_ok(const std::string& name);

// The content type of a job's file, by its ending.
std::string content_type(const std::string& name);

// The whole content of the regular file NAME (in) of DIR (in), not
// following a symbolic link; false when it is not there or not regular.
bool read_job_file(const std::string& dir, const std::string& name, std::string& content);

// ---------------------------------------------------------------------------
// Jobs (jobs.cpp)

enum class JobState { Queued, Running, Done, Failed, Cancelled };
const char* state_name(JobState s);

struct Job {
    std::string id;
    std::string kind;               // simulate, search or build
    std::vector<std::string> argv;  // as run (argv[0] the program's name)
    std::string folder;
    // Under the table's mutex:
    JobState state = JobState::Queued;
    std::string output, messages;  // standard output and error, as far as kept
    bool output_cut = false, messages_cut = false;
    int status = -1;
    double fraction = -1;   // progress 0..1, -1: not known
    std::string line;       // the last line of the standard error
    int escape = 0;         // within a terminal's escape sequence: 1 after ESC, 2 after ESC [
    std::chrono::steady_clock::time_point queued_at, started_at, ended_at;
    bool cancel = false;
    unsigned serial = 0;    // grows with every change, for the event stream
};

// The jobs: a queue run by at most max_running threads, each job a child.
class JobTable {
public:
    JobTable(const Settings& settings, const Limits& limits);
    ~JobTable();

    // Why submit() refused, if it did.
    enum class Refusal { None, Full, Stopping };
    // Queues a job of KIND (in) with ARGV (in: argv[0] the executable's
    // path, the words after it run in FOLDER, which the table now owns and
    // removes).  Returns the job, or null with REFUSAL (out) set.
    std::shared_ptr<Job> submit(const std::string& kind, std::vector<std::string> argv,
                                const std::string& folder, Refusal& refusal);
    std::shared_ptr<Job> find(const std::string& id);
    // Cancels a job: a queued one at once, a running one killed; its folder
    // removed.  False when there is no such job.
    bool cancel(const std::string& id);
    // Waits until job's serial passes SERIAL (in) or SECONDS (in) pass;
    // returns the serial now.
    unsigned wait_change(const Job& job, unsigned serial, double seconds);
    // Kills every job and removes every folder; later submits are refused.
    void stop();
    bool stopping() const { return stopping_; }
    std::mutex& mutex() { return mutex_; }

private:
    void worker();
    void run(const std::shared_ptr<Job>& job);
    void expire_locked();

    Settings settings_;
    Limits limits_;
    std::mutex mutex_;
    std::condition_variable work_, changed_;
    std::map<std::string, std::shared_ptr<Job>> jobs_;
    std::vector<std::shared_ptr<Job>> queue_;
    int running_ = 0;
    std::atomic<bool> stopping_{false};
    std::vector<std::thread> workers_;
};

// A fresh job id: 16 hexadecimal digits.
std::string make_id();

// The static files compiled in (page.cpp, made by CMake from web/page/):
// the file's content and true when PATH ("/index.html") is one of them.
bool static_file(const std::string& path, std::string& content);

}  // namespace velkor::web
