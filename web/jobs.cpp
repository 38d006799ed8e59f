// jobs.cpp: the job table.  A job is queued, run by one of max_running
// worker threads as a child process (child.cpp), and kept until it expires
// (keep_seconds after its end, or when more than max_kept have ended);
// then, as on cancel and on stop, its folder is removed.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "dialog/dialog.h"
#include "web/web_internal.h"

namespace velkor::web {

namespace {

using Clock = std::chrono::steady_clock;

// The progress a program's standard error tells: velkor-nec's "N of M
// frequencies", velkor-opt's "generation G of N, evaluations E of B".
double fraction_of(const std::string& line) {
    // A / B read at AT, as "A of B"; -1 when it is not there.
    auto ratio = [&](size_t at) {
        const char* start = line.c_str() + at;
        char* end = nullptr;
        const long a = std::strtol(start, &end, 10);
        if (end == start || std::strncmp(end, " of ", 4) != 0) return -1.0;
        char* end2 = nullptr;
        const long b = std::strtol(end + 4, &end2, 10);
        if (end2 == end + 4 || b <= 0 || a < 0) return -1.0;
        return std::min(1.0, double(a) / double(b));
    };
    const size_t e = line.find("evaluations ");
    if (e != std::string::npos) return ratio(e + 12);
    const size_t f = line.find(" frequencies");
    const size_t of = f == std::string::npos || f == 0 ? std::string::npos : line.rfind(" of ", f);
    if (of == std::string::npos || of == 0) return -1;
    const size_t blank = line.rfind(' ', of - 1);
    return ratio(blank == std::string::npos ? 0 : blank + 1);
}

// The last line of TEXT that holds anything, a carriage return starting a
// line afresh as a terminal would.
std::string last_line(const std::string& text) {
    size_t end = text.size();
    while (end > 0) {
        while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
        size_t begin = end;
        while (begin > 0 && text[begin - 1] != '\n' && text[begin - 1] != '\r') --begin;
        if (begin < end) return text.substr(begin, std::min<size_t>(end - begin, 300));
        end = begin;
    }
    return "";
}

// Text written to a terminal, kept as the screen shows it: a carriage
// return starts its line afresh (the progress lines overwrite themselves),
// an escape sequence (the clearing of a line's end) is dropped.  The line
// overwritten is the job's progress line.
void take_terminal(Job& job, const char* data, size_t size, size_t cap) {
    std::string& m = job.messages;
    bool erased = false;
    for (size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (job.escape == 1) {
            job.escape = c == '[' ? 2 : 0;
            continue;
        }
        if (job.escape == 2) {
            if (c >= '@' && c <= '~') job.escape = 0;
            continue;
        }
        if (c == '\033') {
            job.escape = 1;
            continue;
        }
        if (c == '\r') {
            const size_t begin = m.rfind('\n') == std::string::npos ? 0 : m.rfind('\n') + 1;
            if (m.find_first_not_of(' ', begin) != std::string::npos) {
                job.line = m.substr(begin);
                erased = true;
            }
            m.resize(begin);
            continue;
        }
        if (m.size() < cap) m += c;
        else job.messages_cut = true;
    }
    // The line being written, else the one a carriage return just took
    // away, else the last whole line.
    const size_t begin = m.rfind('\n') == std::string::npos ? 0 : m.rfind('\n') + 1;
    if (m.find_first_not_of(' ', begin) != std::string::npos) job.line = m.substr(begin);
    else if (!erased) job.line = last_line(m);
    const double f = fraction_of(job.line);
    if (f >= 0) job.fraction = f;
}

}  // namespace

const char* state_name(JobState s) {
    switch (s) {
    case JobState::Queued: return "queued";
    case JobState::Running: return "running";
    case JobState::Done: return "done";
    case JobState::Failed: return "failed";
    case JobState::Cancelled: return "cancelled";
    }
    return "failed";
}

std::string make_id() {
    unsigned char b[8] = {};
    const int fd = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::read(fd, b, sizeof b) != ssize_t(sizeof b)) {
        if (fd >= 0) ::close(fd);
        throw RunError("/dev/urandom: cannot be read");
    }
    ::close(fd);
    char s[17];
    for (int i = 0; i < 8; ++i) std::snprintf(s + 2 * i, 3, "%02x", b[i]);
    return s;
}

JobTable::JobTable(const Settings& settings, const Limits& limits)
    : settings_(settings), limits_(limits) {
    for (int i = 0; i < std::max(1, settings_.max_running); ++i)
        workers_.emplace_back([this] { worker(); });
    // Results expire on time even when no request comes to notice it.
    workers_.emplace_back([this] {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stopping_) {
            changed_.wait_for(lock, std::chrono::seconds(5));
            if (!stopping_) expire_locked();
        }
    });
}

JobTable::~JobTable() { stop(); }

std::shared_ptr<Job> JobTable::submit(const std::string& kind, std::vector<std::string> argv,
                                      const std::string& folder, Refusal& refusal) {
    std::lock_guard<std::mutex> lock(mutex_);
    refusal = Refusal::None;
    expire_locked();
    if (stopping_) refusal = Refusal::Stopping;
    else if (int(queue_.size()) >= settings_.max_queued && running_ >= settings_.max_running)
        refusal = Refusal::Full;
    if (refusal != Refusal::None) {
        remove_folder(folder);
        return nullptr;
    }
    auto job = std::make_shared<Job>();
    do job->id = make_id();
    while (jobs_.count(job->id));
    job->kind = kind;
    job->argv = std::move(argv);
    job->folder = folder;
    job->queued_at = Clock::now();
    jobs_[job->id] = job;
    queue_.push_back(job);
    work_.notify_one();
    return job;
}

std::shared_ptr<Job> JobTable::find(const std::string& id) {
    std::lock_guard<std::mutex> lock(mutex_);
    expire_locked();
    auto it = jobs_.find(id);
    return it == jobs_.end() ? nullptr : it->second;
}

bool JobTable::cancel(const std::string& id) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto it = jobs_.find(id);
    if (it == jobs_.end()) return false;
    std::shared_ptr<Job> job = it->second;
    job->cancel = true;
    if (job->state == JobState::Queued) {
        queue_.erase(std::remove(queue_.begin(), queue_.end(), job), queue_.end());
        job->state = JobState::Cancelled;
        job->ended_at = Clock::now();
        remove_folder(job->folder);
        ++job->serial;
        changed_.notify_all();
        return true;
    }
    // A running job: its worker kills it and removes the folder; the
    // answer waits for that, so the files are gone when DELETE returns.
    changed_.wait_for(lock, std::chrono::seconds(5),
                      [&] { return job->state != JobState::Running; });
    if (job->state == JobState::Done || job->state == JobState::Failed) {
        remove_folder(job->folder);
        job->state = JobState::Cancelled;
        ++job->serial;
        changed_.notify_all();
    }
    return true;
}

unsigned JobTable::wait_change(const Job& job, unsigned serial, double seconds) {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(long(seconds * 1000)),
                      [&] { return job.serial != serial || stopping_; });
    return job.serial;
}

void JobTable::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_ && workers_.empty()) return;
        stopping_ = true;
        for (auto& [id, job] : jobs_) job->cancel = true;
        for (auto& job : queue_) {
            job->state = JobState::Cancelled;
            ++job->serial;
        }
        queue_.clear();
        work_.notify_all();
        changed_.notify_all();
    }
    for (std::thread& t : workers_)
        if (t.joinable()) t.join();
    workers_.clear();
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [id, job] : jobs_) remove_folder(job->folder);
}

void JobTable::worker() {
    for (;;) {
        std::shared_ptr<Job> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            job = queue_.front();
            queue_.erase(queue_.begin());
            job->state = JobState::Running;
            job->started_at = Clock::now();
            ++job->serial;
            ++running_;
            changed_.notify_all();
        }
        run(job);
        std::lock_guard<std::mutex> lock(mutex_);
        --running_;
        changed_.notify_all();
    }
}

void JobTable::run(const std::shared_ptr<Job>& job) {
    const size_t cap = settings_.max_output;
    Outcome o = run_child(
        job->argv, job->folder, limits_, settings_.job_seconds,
        [&](int stream, const char* data, size_t size) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stream == 1) {
                const size_t room = job->output.size() < cap ? cap - job->output.size() : 0;
                job->output.append(data, std::min(room, size));
                if (size > room) job->output_cut = true;
            }
            else
                take_terminal(*job, data, size, cap);
            ++job->serial;
            changed_.notify_all();
        },
        [&] {
            std::lock_guard<std::mutex> lock(mutex_);
            return job->cancel;
        },
        true);
    std::lock_guard<std::mutex> lock(mutex_);
    job->status = o.status;
    job->ended_at = Clock::now();
    if (!o.spawned) job->messages += "velkor-web: cannot start " + job->argv[0] + ": " + o.message + "\n";
    if (o.timed_out)
        job->messages += "velkor-web: the job was stopped after " +
                         std::to_string(settings_.job_seconds) + " s, its time\n";
    if (o.stopped || job->cancel) {
        job->state = JobState::Cancelled;
        remove_folder(job->folder);
    }
    else if (o.spawned && o.status == 0 && !o.timed_out) {
        job->state = JobState::Done;
        job->fraction = 1;
    }
    else
        job->state = JobState::Failed;
    ++job->serial;
    changed_.notify_all();
}

void JobTable::expire_locked() {
    const Clock::time_point now = Clock::now();
    std::vector<std::shared_ptr<Job>> ended;
    for (auto& [id, job] : jobs_)
        if (job->state != JobState::Queued && job->state != JobState::Running)
            ended.push_back(job);
    std::sort(ended.begin(), ended.end(),
              [](const auto& a, const auto& b) { return a->ended_at < b->ended_at; });
    size_t extra = ended.size() > size_t(settings_.max_kept) ? ended.size() - settings_.max_kept : 0;
    for (const auto& job : ended) {
        const bool old = now - job->ended_at > std::chrono::seconds(settings_.keep_seconds);
        if (!old && extra == 0) continue;
        if (extra > 0) --extra;
        remove_folder(job->folder);
        jobs_.erase(job->id);
    }
}

}  // namespace velkor::web
