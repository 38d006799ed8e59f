// jobs.cpp: the job table.  A job is queued, run by one of max_running
// worker threads as a child process (child.cpp), and kept until it expires
// (keep_seconds after its end, or when more than max_kept have ended);
// then, as on cancel and on stop, its folder is removed.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <regex>

#include "dialog/dialog.h"
#include "web/web_internal.h"

namespace velkor::web {

namespace {

using Clock = std::chrono::steady_clock;

// The progress a program's standard error tells: velkor-nec's "N of M
// frequencies", velkor-opt's "generation G of N, evaluations E of B".
double fraction_of(const std::string& line) {
    static const std::regex freq(R"((\d+) of (\d+) frequencies)");
    static const std::regex evals(R"(evaluations (\d+) of (\d+))");
    std::smatch m;
    if (std::regex_search(line, m, evals) || std::regex_search(line, m, freq)) {
        const double a = std::stod(m[1]), b = std::stod(m[2]);
        if (b > 0) return std::min(1.0, a / b);
    }
    return -1;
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
            std::string& s = stream == 1 ? job->output : job->messages;
            bool& cut = stream == 1 ? job->output_cut : job->messages_cut;
            const size_t room = s.size() < cap ? cap - s.size() : 0;
            s.append(data, std::min(room, size));
            if (size > room) cut = true;
            if (stream == 2) {
                job->line = last_line(job->messages);
                const double f = fraction_of(job->line);
                if (f >= 0) job->fraction = f;
            }
            ++job->serial;
            changed_.notify_all();
        },
        [&] {
            std::lock_guard<std::mutex> lock(mutex_);
            return job->cancel;
        });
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
