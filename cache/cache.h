// cache.h: the results cache, the engine's outputs kept on disk between
// runs and shared by every program that runs the engine.
//
// An entry is keyed on the engine's identity text and the whole deck text,
// compared byte for byte (no hash: two decks never share an entry), and
// holds the engine's output exactly as a program reads it back, so that a
// found output is the bytes a fresh run would give.  The file is an SQLite
// database: several processes may use it at once, a cache that is damaged
// or foreign is set aside with a warning and a new one started, and one
// that cannot be used at all leaves the program running without it.
// Nothing here ever ends a program.
//
// A caller wraps each engine run in two calls:
//
//     std::optional<std::string> out = cache.find(engine, deck);
//     if (!out) {
//         out = run_the_engine(deck);          // may throw: nothing stored
//         cache.store(engine, deck, *out);     // a successful run only
//     }
//
// ENGINE names the engine and its version (the line "nec2c -v" prints,
// "nec2c 1.3") and anything else that may change the output's bytes: which
// program file it is (its path, size and time), so that another build, or
// a stand-in engine of the tests, never shares entries; DECK is the whole
// deck text as the engine reads it.  An output of a run that failed, timed
// out or was cut short is never stored.  One Cache a process, shared by its
// threads, opened after any fork.  At the end of the work, summary() is the
// console's line of counts.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

struct sqlite3;

namespace velkor::cache {

// The default bound of the entries' bytes (keys and outputs), 256 MiB.
constexpr std::int64_t kDefaultMaxBytes = std::int64_t(256) << 20;

// How long a process waits for another's write before the operation fails
// (a warning, never fatal), milliseconds.
constexpr int kDefaultBusyMs = 5000;

// Counts of one Cache's calls since it was opened.
struct Counts {
    long hits = 0;    // find() that returned an output
    long misses = 0;  // find() that did not
    long stores = 0;  // store() that kept an output
};

struct Settings {
    std::string program = "velkor";     // the name every warning begins with
    std::int64_t max_bytes = kDefaultMaxBytes;  // bound of the entries' bytes
    int busy_ms = kDefaultBusyMs;       // wait for another process's write
    // Where warnings go, one line without the program's name; empty: the
    // standard error as "PROGRAM: warning: TEXT" (report_failure, dialog.h).
    std::function<void(const std::string& text)> warn;
};

class Cache {
public:
    // A cache that keeps nothing (--no-cache): find() always misses
    // uncounted, store() does nothing.
    Cache();
    ~Cache();
    Cache(Cache&&) noexcept;
    Cache& operator=(Cache&&) noexcept;

    // Opens the cache file PATH (in), creating it and its missing folders
    // (mode 0700).  Never throws for the file's sake:
    // - a file that is not a database, fails the integrity check, or is a
    //   database of another kind or layout is renamed aside as
    //   PATH.damaged-<unix time> with one warning, and a new one started;
    // - a file that cannot be opened or written at all (a read-only folder,
    //   a full disk, a folder of that name) gives one warning and a Cache
    //   that keeps nothing.
    // An empty PATH: a cache that keeps nothing, without a warning.  Open
    // after a fork, never before: a connection is not to cross one.
    static Cache open(const std::string& path, const Settings& settings = Settings());

    // Whether the cache keeps anything (false: opened with an empty path,
    // could not be opened, or turned off by a damage found later).
    bool enabled() const;

    // The output kept for ENGINE and DECK (in), marked as the most recently
    // used; nullopt when there is none or the cache cannot be read.  Counts
    // a hit or a miss (when enabled).
    std::optional<std::string> find(const std::string& engine, const std::string& deck);

    // Keeps OUTPUT (in) for ENGINE and DECK (in), replacing one kept
    // before, then drops the least recently used entries until the entries'
    // bytes are within the bound.  An output larger than the bound is not
    // kept.  A write that fails (a full disk, another process holding the
    // file past the wait) is a warning, once a Cache, and nothing else.
    void store(const std::string& engine, const std::string& deck, const std::string& output);

    Counts counts() const;

    // The console's line of counts ("results cache: 12 of 40 engine runs
    // found"); empty when the cache keeps nothing or nothing was looked up.
    std::string summary() const;

    // The bytes of the entries kept now (keys and outputs): what the bound
    // bounds.  0 when disabled.
    std::int64_t bytes() const;

    // The path the cache was opened at (empty when it keeps nothing).
    const std::string& path() const { return path_; }

private:
    struct Statements;  // the prepared statements (cache.cpp)
    Cache(sqlite3* db, std::string path, Settings settings);
    void fail(const std::string& what, int rc);  // under mutex_
    void warn(const std::string& text) const;

    // One connection a process, its calls serialised by one mutex: every
    // call is a few statements in microseconds against engine runs of
    // seconds, and a find or store must see no other thread's statement
    // between its own on the connection.
    std::unique_ptr<std::mutex> mutex_ = std::make_unique<std::mutex>();
    sqlite3* db_ = nullptr;
    std::unique_ptr<Statements> st_;
    std::string path_;
    Settings settings_;
    Counts counts_;
    bool write_warned_ = false;
};

}  // namespace velkor::cache
