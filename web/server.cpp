// server.cpp: the HTTP side of velkor-web: the checks every request passes
// (Host, token, Origin, sizes), the API's routes and the compiled-in page.
//
// cpp-httplib serves (Debian's build, linked as a library); TCP_NODELAY is
// set on its sockets, without which a keep-alive request waits on the
// delayed acknowledgement (about 28 ms a request on the development
// machine instead of about 1).  nlohmann-json reads and writes the JSON.
#include <httplib.h>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>

#include "dialog/dialog.h"
#include "web/web_internal.h"

namespace velkor::web {

using json = nlohmann::json;

namespace {

using Clock = std::chrono::steady_clock;

// The page's own policy: scripts, styles and images from the server alone,
// no inline script, no framing, no form or fetch elsewhere.
const char* const kPagePolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' blob: data:; "
    "connect-src 'self'; form-action 'none'; base-uri 'none'; frame-ancestors 'none'";
// A job's file opened by itself (an SVG is a document that could hold a
// script): nothing runs, nothing loads.
const char* const kFilePolicy =
    "default-src 'none'; style-src 'unsafe-inline'; img-src 'self' data:; sandbox; "
    "frame-ancestors 'none'";

// Options that name a file: a job writes only in its own folder, under the
// names the program gives.
const std::set<std::string> kFileOptions = {
    "--name", "--checkpoint", "--resume", "--report", "-r", "--save-answers", "--tubes",
    "--yield", "--cache", "--answers", "--output", "-o"};

// Event streams open at once: each holds a thread of the server's 32.
constexpr int kMaxStreams = 16;

// Thrown by the checks below a route and turned into a JSON answer by guarded(). It does not
// derive from std::exception, so it needs a catch clause of its own there.
struct RequestError {
    int status;
    std::string message;
};

// Thrown out of the parser's callback and caught in read_body. As it is no json::exception, the
// two failures get different messages.
struct TooDeep {};

// Adds just the headers a response lacks. That lets job_file put its own stricter policy in first,
// and lets several handlers call this for one response without doubling a header.
void add_headers(httplib::Response& res) {
    const std::pair<const char*, const char*> common[] = {
        {"Content-Security-Policy", kPagePolicy},
        {"X-Content-Type-Options", "nosniff"},
        {"X-Frame-Options", "DENY"},
        {"Referrer-Policy", "no-referrer"},
        {"Cross-Origin-Resource-Policy", "same-origin"},
        {"Cache-Control", "no-store"}};
    for (const auto& [k, v] : common)
        if (!res.has_header(k)) res.set_header(k, v);
}

void send_json(httplib::Response& res, int status, const json& j) {
    res.status = status;
    res.set_content(j.dump(), "application/json");
}

// EXTRA carries further fields beside "error", such as the report and console text of a failed
// design run. It must be a JSON object, and an "error" already in it is overwritten.
void send_error(httplib::Response& res, int status, const std::string& message,
                json extra = json::object()) {
    extra["error"] = message;
    send_json(res, status, extra);
}

// Compares without leaking, by its time, how much of a token was right.
bool same_secret(const std::string& a, const std::string& b) {
    // The loop below indexes both strings by the length of A, so it needs equal lengths.
    if (a.size() != b.size()) return false;
    unsigned char d = 0;
    // D gathers the differing bits of every position and the loop has no early exit; one differing
    // byte is enough to leave it nonzero.
    for (size_t i = 0; i < a.size(); ++i) d |= static_cast<unsigned char>(a[i] ^ b[i]);
    return d == 0;
}

// Takes the value from a Cookie header: in "a=1; velkor_token=ab; b=2" the key is found at 5, its
// value starts at 18 and the next semicolon is at 20, which gives "ab". Without the cookie the
// result is "", which admit() treats as no token given.
std::string cookie_token(const std::string& cookies) {
    const std::string key = "velkor_token=";
    size_t at = 0;
    while ((at = cookies.find(key, at)) != std::string::npos) {
        // The key must begin a cookie's name. In "my_velkor_token=x" it follows an underscore, so
        // the search goes on behind it.
        if (at == 0 || cookies[at - 1] == ' ' || cookies[at - 1] == ';') {
            const size_t b = at + key.size();
            const size_t e = cookies.find(';', b);
            return cookies.substr(b, e == std::string::npos ? std::string::npos : e - b);
        }
        at += key.size();
    }
    return "";
}

// The request's JSON body: an object, no deeper than MAX_DEPTH.
json read_body(const httplib::Request& req, int max_depth) {
    const std::string type = req.get_header_value("Content-Type");
    // A prefix test, so that "application/json; charset=utf-8" passes too.
    if (type.rfind("application/json", 0) != 0)
        throw RequestError{415, "the body must be JSON (Content-Type: application/json)"};
    json j;
    try {
        // The callback sees the depth while the parser is still reading, so a body nested too deep
        // is dropped there instead of being built whole first. Returning true keeps the value just
        // read.
        j = json::parse(req.body, [&](int depth, json::parse_event_t, json&) {
            if (depth > max_depth) throw TooDeep{};
            return true;
        });
    } catch (const TooDeep&) {
        throw RequestError{400, "the JSON is nested deeper than " + std::to_string(max_depth)};
    } catch (const json::exception& e) {
        throw RequestError{400, std::string("the body is not JSON: ") + e.what()};
    }
    if (!j.is_object()) throw RequestError{400, "the body must be a JSON object"};
    return j;
}

// A misspelt field gets a 400 that names it, where ignoring it would run the job without what the
// caller meant to set.
void only_fields(const json& j, const std::set<std::string>& known) {
    for (auto it = j.begin(); it != j.end(); ++it)
        if (!known.count(it.key())) throw RequestError{400, "unknown field \"" + it.key() + "\""};
}

// An absent field is an error when REQUIRED and "" otherwise, so a caller cannot tell an absent
// optional field from an empty one. MAX counts bytes, not characters, and a longer text gets 413
// where the other faults get 400.
std::string text_field(const json& j, const std::string& key, size_t max, bool required) {
    auto it = j.find(key);
    if (it == j.end()) {
        if (required) throw RequestError{400, "\"" + key + "\" is missing"};
        return "";
    }
    if (!it->is_string()) throw RequestError{400, "\"" + key + "\" must be a string"};
    const std::string& s = it->get_ref<const std::string&>();
    if (s.size() > max)
        throw RequestError{413, "\"" + key + "\" is longer than " + std::to_string(max) + " bytes"};
    if (s.find('\0') != std::string::npos)
        throw RequestError{400, "\"" + key + "\" holds a NUL character"};
    return s;
}

// commit() is reached only when write() did not throw.
void write_whole(const std::string& path, const std::string& what, const std::string& text) {
    FileReplacement f(path, what);
    f.write(text);
    f.commit();
}


}  // namespace

// Holds everything the handlers share. The routes capture its address, so it must not move while
// the server lives; Server keeps it behind a unique_ptr. Requests run on several threads: the
// counters and flags they change are atomic, a Job's fields are read under the table's mutex, and
// the settings and hosts stay as they are once listening has begun.
struct Server::Impl {
    Settings settings;
    Programs programs;
    Limits limits;
    httplib::Server http;
    // Must stay declared after limits: members are built in the order of their declaration, and
    // the constructor hands limits to the table.
    JobTable jobs;
    std::set<std::string> hosts;  // Host values taken; empty: any (a wildcard address)
    int port = 0;
    std::atomic<bool> stopped{false};
    int engine_jobs = 1;
    int listen_fd = -1;
    std::atomic<int> streams{0};  // event streams open

    Impl(const Settings& s, const Programs& p)
        : settings(s), programs(p), limits(make_limits(s)), jobs(s, limits) {
        // A max_engine_jobs of 0 or less means the number of hardware threads.
        // hardware_concurrency() may return 0 when it cannot tell, hence the floor of 1.
        engine_jobs = s.max_engine_jobs > 0
                          ? s.max_engine_jobs
                          : std::max(1, int(std::thread::hardware_concurrency()));
        routes();
    }

    static Limits make_limits(const Settings& s) {
        Limits l;
        // The processor time allowed lies 5 s above the elapsed time run() gives the child: for
        // job_seconds 600 it is 605. A program busy on one core thus meets the time limit first,
        // which is the one that leaves a message in the job.
        l.cpu_seconds = s.job_seconds + 5;
        l.memory_mb = s.job_memory_mb;
        l.file_mb = s.job_file_mb;
        return l;
    }

    // Needs the real port, so bind() calls it after binding. For host "::1" and port 8080 the set
    // holds "[::1]:8080" and "localhost:8080".
    void set_hosts() {
        hosts.clear();
        const std::string& h = settings.host;
        // A wildcard address can be reached under names that are not known here, so the set stays
        // empty and admit() skips its Host check.
        if (h == "0.0.0.0" || h == "::" || h.empty()) return;
        const std::string p = ":" + std::to_string(port);
        const std::string name = h.find(':') != std::string::npos ? "[" + h + "]" : h;
        for (const std::string& n : {name, std::string("localhost")}) {
            hosts.insert(n + p);
            // Browsers leave the default port out of the Host header, so on port 80 the bare name
            // must match as well.
            if (port == 80) hosts.insert(n);
        }
    }

    // The checks before any route: false when RES already holds a refusal.
    bool admit(const httplib::Request& req, httplib::Response& res) {
        // The Host header is matched whole, port included, against what set_hosts() made.
        const std::string host = req.get_header_value("Host");
        if (!hosts.empty() && !hosts.count(host)) {
            send_error(res, 403, "the Host \"" + host + "\" is not this server's address");
            return false;
        }
        if (!settings.token.empty()) {
            // The token is looked for in the query, then in the Authorization header, then in the
            // cookie, and the first one that is not empty decides: a wrong token in the query is
            // refused even when the cookie holds the right one.
            std::string given = req.get_param_value("token");
            const std::string auth = req.get_header_value("Authorization");
            if (given.empty() && auth.rfind("Bearer ", 0) == 0) given = auth.substr(7);
            if (given.empty()) given = cookie_token(req.get_header_value("Cookie"));
            if (given.empty()) {
                // No token at all is answered 401, a wrong one below 403.
                send_error(res, 401, "this server needs its token: open the address velkor-web "
                                     "printed, or send Authorization: Bearer TOKEN");
                return false;
            }
            if (!same_secret(given, settings.token)) {
                send_error(res, 403, "the token is not this server's");
                return false;
            }
            // Opening the printed address with its ?token= leaves the cookie behind, so the page's
            // scripts and later requests pass without repeating the token.
            if (req.has_param("token"))
                res.set_header("Set-Cookie", "velkor_token=" + settings.token +
                                                 "; Path=/; HttpOnly; SameSite=Strict");
        }
        const bool changes = req.method != "GET" && req.method != "HEAD";
        // GET and HEAD skip the Origin check, so a route for them must not change anything.
        if (changes) {
            const std::string origin = req.get_header_value("Origin");
            // A request without an Origin passes this test, as programs other than browsers
            // commonly send none.
            bool ok = origin.empty();
            if (!ok) {
                // With no list of hosts to compare to, the Origin must name the same host and port
                // as the request's own Host header.
                if (hosts.empty()) ok = origin == "http://" + host;
                else
                    for (const std::string& h : hosts) ok = ok || origin == "http://" + h;
            }
            // Refuses even when the Origin test passed, including the case of no Origin at all.
            if (req.get_header_value("Sec-Fetch-Site") == "cross-site") ok = false;
            if (!ok) {
                send_error(res, 403, "a request from another site (Origin \"" + origin +
                                         "\") may not change anything here");
                return false;
            }
        }
        return true;
    }

    // The words of a request's "args": strings, bounded, no path, no option
    // that names a file.
    std::vector<std::string> read_args(const json& j) {
        std::vector<std::string> args;
        auto it = j.find("args");
        if (it == j.end()) return args;
        if (!it->is_array()) throw RequestError{400, "\"args\" must be an array of strings"};
        if (int(it->size()) > settings.max_args)
            throw RequestError{400, "\"args\" holds more than " +
                                        std::to_string(settings.max_args) + " words"};
        // True while the word being read follows "--jobs" or "-j" and so is that option's value.
        bool jobs_next = false;
        for (const json& w : *it) {
            if (!w.is_string()) throw RequestError{400, "\"args\" must be an array of strings"};
            const std::string& a = w.get_ref<const std::string&>();
            if (a.size() > settings.max_arg || a.find('\0') != std::string::npos)
                throw RequestError{400, "a word of \"args\" is longer than " +
                                            std::to_string(settings.max_arg) + " bytes"};
            // Refuses a slash anywhere in a word, an option's value included: "--x=a/b" fails like
            // "a/b".
            if (a.find('/') != std::string::npos)
                throw RequestError{400, "'" + a + "': no paths here: a job reads and writes "
                                                  "only the files of its own folder"};
            // The option's name without its value: "--report=x" gives "--report", which is then
            // found in kFileOptions. A word without "=" is its own name, as substr() takes npos to
            // mean the rest.
            const std::string name = a.substr(0, a.find('='));
            if (a.size() > 1 && a[0] == '-' && kFileOptions.count(name))
                throw RequestError{400, name + " names a file, which a request may not: a job "
                                               "writes only in its own folder, under the "
                                               "program's names"};
            if (a == "--") throw RequestError{400, "'--': a request names no files"};
            // --jobs is the program's, bounded here by the server's cores.
            std::string n;
            if (jobs_next) n = a;
            else if (name == "--jobs" && a.size() > name.size()) n = a.substr(name.size() + 1);
            // With engine_jobs 4, both "--jobs=8" and "--jobs" followed by "8" give N "8" and a
            // 400. A value that is not a whole number passes on, for the program itself to judge.
            if (!n.empty()) {
                char* end = nullptr;
                const long v = std::strtol(n.c_str(), &end, 10);
                if (end && *end == '\0' && v > engine_jobs)
                    throw RequestError{400, "--jobs: at most " + std::to_string(engine_jobs) +
                                                " here"};
            }
            jobs_next = a == "--jobs" || a == "-j";
            args.push_back(a);
        }
        return args;
    }

    // Runs velkor within the request and answers with its result; the job table is not involved,
    // so neither max_running nor the queue bounds it. The request's thread is held until the child
    // ends, which is why it has the separate limit design_seconds.
    void design(const httplib::Request& req, httplib::Response& res) {
        const json j = read_body(req, settings.max_depth);
        only_fields(j, {"answers"});
        const std::string answers = text_field(j, "answers", settings.max_answers, true);
        const std::string folder = make_job_folder();
        // Its destructor removes the folder on every way out of this method: the early returns, an
        // exception from write_whole, and the normal end.
        struct Gone {
            std::string f;
            ~Gone() { remove_folder(f); }
        } gone{folder};
        write_whole(folder + "/velkor.answers", "the answer file", answers);
        std::string console, messages;
        const size_t cap = settings.max_output;
        Limits l = limits;
        l.cpu_seconds = settings.design_seconds + 1;
        const Outcome o = run_child(
            {programs.design, "velkor.answers"}, folder, l, settings.design_seconds,
            [&](int stream, const char* d, size_t n) {
                std::string& s = stream == 1 ? console : messages;
                // Text beyond the cap is dropped while the callback goes on taking it, so a
                // program that writes too much still runs to its end. With a cap of 100 and 90
                // held, a piece of 30 adds 10.
                s.append(d, std::min(n, s.size() < cap ? cap - s.size() : 0));
            },
            [&] { return stopped.load(); });
        std::string report;
        read_job_file(folder, "velkor.out", report);
        if (report.size() > cap) report.resize(cap);
        // Built before the outcome is looked at, so that each error answer below carries what the
        // program wrote up to then.
        json out = {{"report", report}, {"console", console}, {"messages", messages},
                    {"command", "velkor velkor.answers"}};
        if (!o.spawned) return send_error(res, 500, "cannot start velkor: " + o.message, out);
        if (o.timed_out)
            return send_error(res, 504, "velkor took more than " +
                                            std::to_string(settings.design_seconds) + " s", out);
        // Status 1 or 2 is taken as the program refusing its input and becomes 400; other failures
        // become 500. The first line of its standard error serves as the message, when there is
        // one.
        if (o.status != 0) {
            std::string first = messages.substr(0, messages.find('\n'));
            return send_error(res, o.status == 1 || o.status == 2 ? 400 : 500,
                              first.empty() ? "velkor failed (status " +
                                                  std::to_string(o.status) + ")"
                                            : first,
                              out);
        }
        send_json(res, 200, out);
    }

    void submit(const std::string& kind, const httplib::Request& req, httplib::Response& res) {
        const json j = read_body(req, settings.max_depth);
        only_fields(j, {"report", "args"});
        // A search starts without a report: neither the file nor its name in the command line is
        // made for it.
        const bool needs_report = kind != "search";
        const std::string report = text_field(j, "report", settings.max_report, needs_report);
        // Arguments are checked before the folder is made, so a refused request leaves nothing
        // behind to remove.
        std::vector<std::string> args = read_args(j);
        const std::string& exe =
            kind == "simulate" ? programs.nec : kind == "search" ? programs.opt : programs.build;
        std::vector<std::string> argv = {exe};
        // The report first: no option of ARGS can take it as its value.
        if (needs_report) argv.push_back("velkor.out");
        argv.insert(argv.end(), args.begin(), args.end());
        const std::string folder = make_job_folder();
        if (needs_report) {
            // Until the table takes the job, the folder is this method's to remove. From
            // jobs.submit() on it is the table's, which also removes it when it refuses the job,
            // so the branch for a refusal below does not.
            try {
                write_whole(folder + "/velkor.out", "the report", report);
            } catch (...) {
                remove_folder(folder);
                throw;
            }
        }
        JobTable::Refusal why;
        std::shared_ptr<Job> job = jobs.submit(kind, argv, folder, why);
        if (!job) {
            res.set_header("Retry-After", "10");
            return send_error(res, 503, why == JobTable::Refusal::Full
                                            ? "the queue of jobs is full: try again later"
                                            : "the server is stopping");
        }
        // A command line the program refuses it refuses at once (status 2):
        // that answer is the request's, with the program's own message.
        unsigned serial = 0;
        // The wait for a quick refusal lasts a second at most; a job still running then is
        // answered 202 and followed through its id.
        const Clock::time_point until = Clock::now() + std::chrono::seconds(1);
        for (;;) {
            {
                // The lock must end with this block, because wait_change() takes the same mutex
                // and would otherwise block on it.
                std::lock_guard<std::mutex> lock(jobs.mutex());
                // A job still queued after a moment waits for another's end.
                if (job->state != JobState::Running &&
                    (job->state != JobState::Queued || Clock::now() > until - std::chrono::milliseconds(950)))
                    break;
                // Read under the same lock as the state: a change that falls between this block
                // and the wait makes the serials differ, and wait_change() returns at once instead
                // of missing it.
                serial = job->serial;
            }
            const double left = std::chrono::duration<double>(until - Clock::now()).count();
            if (left <= 0) break;
            jobs.wait_change(*job, serial, left);
        }
        std::lock_guard<std::mutex> lock(jobs.mutex());
        if (job->state == JobState::Failed && job->status == 2) {
            const std::string first = job->messages.substr(0, job->messages.find('\n'));
            // The job stays in the table although the request failed, so its id goes along with
            // the answer.
            return send_error(res, 400, first, {{"job", job->id}, {"messages", job->messages}});
        }
        send_json(res, 202, {{"job", job->id}});
    }

    json job_json(const Job& job) {
        // Under the table's mutex.
        const Clock::time_point now = Clock::now();
        double elapsed = 0;
        if (job.state != JobState::Queued) {
            const bool going = job.state == JobState::Running;
            // A job cancelled while queued never started and has no start time; its elapsed time
            // stays 0.
            if (job.started_at != Clock::time_point{})
                elapsed = std::chrono::duration<double>((going ? now : job.ended_at) -
                                                        job.started_at)
                              .count();
        }
        // The command as a user could type it in a shell, for display: the child gets the words of
        // argv, not this string. The program's folder is cut off.
        std::string command;
        for (size_t i = 0; i < job.argv.size(); ++i) {
            std::string w = i == 0 ? job.argv[0].substr(job.argv[0].rfind('/') + 1) : job.argv[i];
            // A word that is empty or holds a character special to a shell goes in single quotes.
            // A quote inside closes them, adds an escaped one and opens them again: it's becomes
            // 'it'\''s'.
            if (w.empty() || w.find_first_of(" \t'\"\\$`*?;&|<>()[]{}!#~") != std::string::npos) {
                std::string q = "'";
                for (char c : w) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
                w = q + "'";
            }
            command += (i ? " " : "") + w;
        }
        // Null stands for what is not known: a negative fraction, and a status that is negative or
        // belongs to a job not yet ended.
        json j = {{"job", job.id},
                  {"kind", job.kind},
                  {"state", state_name(job.state)},
                  {"progress", job.fraction >= 0 ? json(job.fraction) : json(nullptr)},
                  {"line", job.line},
                  {"elapsed", std::round(elapsed * 10) / 10},  // s, to a tenth
                  {"command", command},
                  {"status", job.status >= 0 && job.state != JobState::Running &&
                                     job.state != JobState::Queued
                                 ? json(job.status)
                                 : json(nullptr)}};
        return j;
    }

    // The shared pointer keeps the Job usable even if it expires from the table during the
    // request; its folder may be gone by then. find() locks the table's mutex itself, so this must
    // not be called with it held.
    std::shared_ptr<Job> job_of(const httplib::Request& req) {
        std::shared_ptr<Job> job = jobs.find(req.matches[1]);
        if (!job) throw RequestError{404, "no job " + std::string(req.matches[1]) +
                                              " (never made, or expired)"};
        return job;
    }

    void job_status(const httplib::Request& req, httplib::Response& res) {
        std::shared_ptr<Job> job = job_of(req);
        std::unique_lock<std::mutex> lock(jobs.mutex());
        json j = job_json(*job);
        j["output"] = job->output;
        j["messages"] = job->messages;
        j["output_cut"] = job->output_cut;
        j["messages_cut"] = job->messages_cut;
        // Noted under the lock, since the state may change once it is released. A cancelled job's
        // folder is removed, so there is nothing to list for it.
        const bool has_files = job->state != JobState::Cancelled;
        lock.unlock();
        // Listed outside the lock: a folder read must not hold up the jobs.
        j["files"] = has_files ? list_files(job->folder, settings.max_files)
                               : std::vector<std::string>{};
        send_json(res, 200, j);
    }

    void job_events(const httplib::Request& req, httplib::Response& res) {
        std::shared_ptr<Job> job = job_of(req);
        // Each stream holds one of the server's threads while the job runs.
        if (streams.fetch_add(1) >= kMaxStreams) {
            --streams;
            res.set_header("Retry-After", "10");
            throw RequestError{503, "too many event streams at once: try again later, or read "
                                    "/api/jobs/ID"};
        }
        res.set_header("X-Accel-Buffering", "no");
        // The provider runs after this method has returned, so it holds the job by shared pointer.
        res.set_chunked_content_provider(
            "text/event-stream", [this, job](size_t, httplib::DataSink& sink) {
                // The first pass waits for nothing: a client that joins late gets the present
                // state at once, and for an ended job just the one "end" event.
                unsigned serial = ~0U;
                for (;;) {
                    std::string event;
                    bool end = false;
                    {
                        std::lock_guard<std::mutex> lock(jobs.mutex());
                        serial = job->serial;
                        json j = job_json(*job);
                        end = job->state != JobState::Queued && job->state != JobState::Running;
                        event = std::string("event: ") + (end ? "end" : "progress") +
                                "\ndata: " + j.dump() + "\n\n";
                    }
                    // Written after the lock is released, so a slow client does not hold up the
                    // table. A failed write means the client is gone and ends the stream.
                    if (!sink.write(event.data(), event.size())) return false;
                    // A stopping server closes the stream even without an "end" event, which gives
                    // its thread back.
                    if (end || jobs.stopping()) {
                        sink.done();
                        return true;
                    }
                    // An event on every change, at most ten a second, and
                    // at least one every 0.9 s while nothing changes.
                    jobs.wait_change(*job, serial, 0.8);
                    // This pause sets the pace: changes made meanwhile are told together by the
                    // next event, which sends the state as it is then, not one event for each
                    // change.
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            },
            [this](bool) { --streams; });
    }

    // The name must pass file_name_ok and then stand in the folder's own listing before the file
    // is read.
    void job_file(const httplib::Request& req, httplib::Response& res) {
        std::shared_ptr<Job> job = job_of(req);
        const std::string name = req.matches[2];
        if (!file_name_ok(name)) throw RequestError{400, "'" + name + "' is not a job's file name"};
        {
            // Held just for the look at the state; the reading of the file below is done without
            // it.
            std::lock_guard<std::mutex> lock(jobs.mutex());
            if (job->state == JobState::Cancelled)
                throw RequestError{404, "the job was cancelled: its files are gone"};
        }
        const std::vector<std::string> names = list_files(job->folder, settings.max_files);
        std::string content;
        if (std::find(names.begin(), names.end(), name) == names.end() ||
            !read_job_file(job->folder, name, content))
            throw RequestError{404, "the job has no file " + name};
        // Set here because add_headers() runs later and leaves a policy that is already present.
        res.set_header("Content-Security-Policy", kFilePolicy);
        res.set_header("Content-Disposition", "inline; filename=\"" + name + "\"");
        res.set_content(content, content_type(name).c_str());
    }

    // "/" and "/api" are short names for index.html and api.html. The type comes from the ending
    // after the last dot: "/style.css" gives "css" and so text/css, and an ending not listed is
    // served as plain text.
    void page(const std::string& path, httplib::Response& res) {
        std::string content;
        const std::string p = path == "/" ? "/index.html" : path == "/api" ? "/api.html" : path;
        if (!static_file(p, content)) throw RequestError{404, "no page " + path};
        const size_t dot = p.rfind('.');
        const std::string e = p.substr(dot + 1);
        const char* type = e == "html"  ? "text/html; charset=utf-8"
                           : e == "css" ? "text/css; charset=utf-8"
                           : e == "js"  ? "text/javascript; charset=utf-8"
                           : e == "svg" ? "image/svg+xml"
                                        : "text/plain; charset=utf-8";
        res.set_content(content, type);
    }

    // Wraps a route: a RequestError or RunError becomes its JSON answer.
    template <class F>
    httplib::Server::Handler guarded(F f) {
        return [this, f](const httplib::Request& req, httplib::Response& res) {
            try {
                f(req, res);
            } catch (const RequestError& e) {
                // Headers set before the throw stay in the response: the Retry-After of a refused
                // event stream still goes out.
                send_error(res, e.status, e.message);
            } catch (const std::exception& e) {
                send_error(res, 500, e.what());
            }
        };
    }

    // Called from the constructor, so all handlers and options are in place before bind() makes a
    // socket.
    void routes() {
        http.set_tcp_nodelay(true);
        // The library listens with a backlog of 5, too short for many
        // clients at once: the listening socket is kept to raise it.
        http.set_socket_options([this](int fd) {
            // Setting a callback replaces the library's default one, so its options must be
            // applied here by hand.
            httplib::default_socket_options(fd);
            listen_fd = fd;
        });
        // A body holds the report together with its JSON and the arguments, so the ceiling lies
        // above max_report; text_field() still holds the report itself to its limit.
        http.set_payload_max_length(settings.max_report + 64 * 1024);
        http.set_read_timeout(10, 0);
        http.set_write_timeout(10, 0);
        // The library takes ownership of the pool and deletes it.
        http.new_task_queue = [] { return new httplib::ThreadPool(32); };
        // Unhandled lets the request go on to its route; Handled ends it with the refusal admit()
        // has written, which needs the common headers as well.
        http.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            if (admit(req, res)) return httplib::Server::HandlerResponse::Unhandled;
            add_headers(res);
            return httplib::Server::HandlerResponse::Handled;
        });
        http.set_post_routing_handler(
            [](const httplib::Request&, httplib::Response& res) { add_headers(res); });
        http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
            // An empty body means the library itself refused the request, for its size or for want
            // of a route. An error written by send_error() has a body and is left as it is.
            if (res.body.empty()) {
                const char* why = res.status == 413 ? "the body is too large"
                                  : res.status == 404 ? "no such page"
                                                      : "the request cannot be answered";
                send_error(res, res.status, why);
            }
            add_headers(res);
        });
        http.Post("/api/design", guarded([this](const auto& q, auto& s) { design(q, s); }));
        for (const char* kind : {"simulate", "search", "build"}) {
            const std::string k = kind;
            http.Post("/api/" + k, guarded([this, k](const auto& q, auto& s) { submit(k, q, s); }));
        }
        // Sixteen lower-case hex digits, the form make_id() gives. The pattern must match the
        // whole path, so the address of a job's events or files does not fall into this route.
        const std::string id = "/api/jobs/([0-9a-f]{16})";
        http.Get(id, guarded([this](const auto& q, auto& s) { job_status(q, s); }));
        http.Get(id + "/events", guarded([this](const auto& q, auto& s) { job_events(q, s); }));
        http.Get(id + "/files/([^/]+)", guarded([this](const auto& q, auto& s) { job_file(q, s); }));
        http.Delete(id, guarded([this](const auto& q, auto& s) {
                        if (!jobs.cancel(q.matches[1]))
                            throw RequestError{404, "no job " + std::string(q.matches[1])};
                        send_json(s, 200, {{"job", std::string(q.matches[1])},
                                           {"state", "cancelled"}});
                    }));
        // Must stay after the routes above: the library takes the first that matches, and this one
        // takes in all of their GET addresses. It gives a malformed id a message in JSON.
        http.Get("/api/jobs/(.*)", guarded([](const auto& q, auto&) {
                     throw RequestError{404, "no job " + std::string(q.matches[1])};
                 }));
        http.Get("/(|index\\.html|api|api\\.html|style\\.css|[a-z]+\\.js)",
                 guarded([this](const auto& q, auto& s) { page(q.path, s); }));
    }
};

// Decides whether web_main makes a token and whether the constructor insists on one. It compares
// the text and looks no name up.
bool is_loopback(const std::string& host) {
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

// Two ids of 8 random bytes each, written as 32 hex digits; it throws as make_id() does when
// /dev/urandom cannot be read.
std::string make_token() { return make_id() + make_id(); }

Server::Server(const Settings& settings, const Programs& programs)
    : impl_(std::make_unique<Impl>(settings, programs)) {
    // web_main has made a token by now, so this stops other callers. The throw comes after impl_
    // is built, whose destruction ends the table's threads again.
    if (!is_loopback(settings.host) && settings.token.empty())
        throw UsageError("--listen " + settings.host + ": an address other machines reach "
                         "needs a token");
}

Server::~Server() { stop(); }

// Must come before listen() and address(), which need the bound socket and the real port. A false
// result leaves the port at no usable value.
bool Server::bind() {
    Impl& m = *impl_;
    if (m.settings.port == 0) m.port = m.http.bind_to_any_port(m.settings.host.c_str());
    else if (m.http.bind_to_port(m.settings.host.c_str(), m.settings.port))
        m.port = m.settings.port;
    else
        m.port = -1;
    // Both ways of failing end here: -1 from the branch above, or no valid port from
    // bind_to_any_port().
    if (m.port <= 0) return false;
    // A second listen() on a listening socket sets its backlog anew.
    if (m.listen_fd >= 0) ::listen(m.listen_fd, 1024);
    m.set_hosts();
    return true;
}

void Server::listen() {
    // Blocks until the library's server stops; after stop() it returns at once.
    if (!impl_->stopped) impl_->http.listen_after_bind();
}

void Server::stop() {
    // The signal thread, web_main and the destructor may all call this; the exchange lets just the
    // first one through. Setting the flag also ends a design run, whose child is watched through
    // it.
    if (impl_->stopped.exchange(true)) return;
    // The jobs go first: this call returns when the workers are joined and the folders removed. A
    // listen() that is then ended by http.stop() thus returns with that work done, as web_main's
    // closing message says.
    impl_->jobs.stop();
    impl_->http.stop();
}

// 0 before bind(); after it the port really bound, also when the setting was 0.
int Server::port() const { return impl_->port; }

// The address to open in a browser, with an IPv6 host in brackets. It contains the token when
// there is one, so whoever reads the printed line can use the server.
std::string Server::address() const {
    const std::string& h = impl_->settings.host;
    std::string a = "http://" + (h.find(':') != std::string::npos ? "[" + h + "]" : h) + ":" +
                    std::to_string(impl_->port) + "/";
    if (!impl_->settings.token.empty()) a += "?token=" + impl_->settings.token;
    return a;
}

}  // namespace velkor::web
