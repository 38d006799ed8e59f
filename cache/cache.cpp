// The results cache on SQLite.
//
// Facts of SQLite this file relies on:
// - opening a file reads nothing: a file that is not a database shows
//   itself at the first statement (SQLITE_NOTADB), a damaged page when it is
//   read (SQLITE_CORRUPT) or by PRAGMA quick_check;
// - a file that cannot be written is opened read-only without an error
//   (sqlite3_db_readonly tells);
// - in WAL mode readers never wait for the writer and one writer at a time
//   holds the write lock; a statement or BEGIN IMMEDIATE that finds it
//   held calls the busy handler (busy_timeout) while the wait is worth it;
//   the mode is kept in the file, and needs the folder writable (the -wal
//   and -shm files beside it);
// - synchronous=NORMAL in WAL mode loses at most the last transactions on
//   a power cut, never the database's consistency: right for a cache;
// - the application_id and user_version header fields mark the file as
//   ours and its layout;
// - a REPLACE does not fire delete triggers (without recursive_triggers):
//   the total kept by triggers is updated through an upsert instead.
#include "cache/cache.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>
#include <utility>

#include "dialog/dialog.h"

namespace velkor::cache {

namespace {

constexpr int kApplicationId = 0x564b5243;  // marks a velkor results cache
constexpr int kLayout = 1;                  // user_version: the tables below

// The outputs have a table of their own, beside the keys: marking an entry
// used, or summing the sizes to trim, then rewrites and reads small rows
// only (SQLite rewrites a whole row to change one column, and reaches a
// column after a large one through its overflow pages).  The key is the
// exact text of both (the UNIQUE constraint); the integer id joins the two.
const std::string kSchema =
    "CREATE TABLE entries ("
    "  id INTEGER PRIMARY KEY,"
    "  engine TEXT NOT NULL,"
    "  deck TEXT NOT NULL,"
    "  size INTEGER NOT NULL,"  // bytes of engine, deck and output
    "  used INTEGER NOT NULL,"  // larger: used more recently
    "  UNIQUE (engine, deck));"
    "CREATE INDEX entries_used ON entries (used);"
    "CREATE TABLE outputs (id INTEGER PRIMARY KEY, output BLOB NOT NULL);"
    "CREATE TABLE total (bytes INTEGER NOT NULL);"
    "INSERT INTO total VALUES (0);"
    "CREATE TRIGGER entries_added AFTER INSERT ON entries"
    "  BEGIN UPDATE total SET bytes = bytes + new.size; END;"
    "CREATE TRIGGER entries_dropped AFTER DELETE ON entries"
    "  BEGIN UPDATE total SET bytes = bytes - old.size;"
    "  DELETE FROM outputs WHERE id = old.id; END;"
    "CREATE TRIGGER entries_changed AFTER UPDATE OF size ON entries"
    "  BEGIN UPDATE total SET bytes = bytes - old.size + new.size; END;";

// A prepared statement, finalised with its owner.
class Stmt {
public:
    Stmt() = default;
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    ~Stmt() { sqlite3_finalize(s_); }
    int prepare(sqlite3* db, const char* sql) {
        return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s_, nullptr);
    }
    sqlite3_stmt* get() const { return s_; }

private:
    sqlite3_stmt* s_ = nullptr;
};

// Resets a statement, whatever becomes of its use, so that it holds no read
// transaction open between calls.
struct Reset {
    sqlite3_stmt* s;
    ~Reset() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
};

// The result code of running SQL (in) that returns no rows we need.
int exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

// The first column of the first row of SQL (in) as text into OUT (out).
int query(sqlite3* db, const char* sql, std::string& out) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            const unsigned char* t = sqlite3_column_text(s, 0);
            out = t ? reinterpret_cast<const char*>(t) : "";
            rc = SQLITE_OK;
        } else if (rc == SQLITE_DONE) {
            out.clear();
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(s);
    return rc;
}

bool damage(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

std::string message(sqlite3* db, int rc) {
    const char* m = db ? sqlite3_errmsg(db) : nullptr;
    return m && *m && std::strcmp(m, "not an error") != 0 ? m : sqlite3_errstr(rc);
}

// Creates the missing folders of the file PATH (in), each mode 0700: a
// cache holds what the user's designs are.  False with WHY (out) when one
// cannot be made.
bool make_folders(const std::string& path, std::string& why) {
    for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
        std::string folder = path.substr(0, at);
        if (folder.empty() || folder.back() == '/') continue;
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            why = folder + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

// What opening found.
struct Probe {
    enum Kind { Ready, Damaged, Unusable } kind = Unusable;
    sqlite3* db = nullptr;  // Ready: the connection, set up
    std::string why;        // Damaged, Unusable: what was found
    bool busy = false;      // Unusable: another process held a lock
    dev_t dev = 0;          // Damaged: the file that was looked at
    ino_t ino = 0;
};

Probe unusable(sqlite3* db, int rc) {
    Probe p;
    p.why = message(db, rc);
    p.busy = (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED;
    sqlite3_close(db);
    return p;
}

Probe damaged(sqlite3* db, const std::string&, const std::string& why) {
    Probe p;
    p.kind = Probe::Damaged;
    p.why = why;
    sqlite3_close(db);
    return p;
}

// A failure of RC on DB: the file's damage, else a cache that cannot be used.
Probe failed(sqlite3* db, const std::string& path, int rc) {
    if (damage(rc)) return damaged(db, path, (rc & 0xff) == SQLITE_NOTADB ? "not a database"
                                                                          : message(db, rc));
    return unusable(db, rc);
}

// The tables of a new cache, made in one transaction by whichever process
// comes first; another one that finds them made leaves them alone.
int create(sqlite3* db) {
    // Outputs of hundreds of kilobytes: larger pages make shorter chains of
    // overflow pages to walk.  Settable only before the log is.
    int rc = exec(db, "PRAGMA page_size = 16384");
    if (rc != SQLITE_OK) return rc;
    std::string mode;
    rc = query(db, "PRAGMA journal_mode = WAL", mode);
    if (rc != SQLITE_OK) return rc;
    if (mode != "wal") return SQLITE_READONLY;
    rc = exec(db, "BEGIN IMMEDIATE");
    if (rc != SQLITE_OK) return rc;
    std::string tables;
    rc = query(db, "SELECT count(*) FROM sqlite_master", tables);
    if (rc == SQLITE_OK && tables == "0") {
        std::string marks = "PRAGMA application_id = " + std::to_string(kApplicationId) +
                            "; PRAGMA user_version = " + std::to_string(kLayout) + ";";
        rc = exec(db, (kSchema + marks).c_str());
    }
    if (rc == SQLITE_OK) rc = exec(db, "COMMIT");
    if (rc != SQLITE_OK) exec(db, "ROLLBACK");
    return rc;
}

Probe examine(sqlite3* db, const std::string& path);

// Opens PATH (in) and examines what it holds.  A damage found is told with
// the identity of the file that was opened (looked at before and after
// the opening: another process may set the file aside and start a new one
// meanwhile; then the opening is tried again, as for a lock).
Probe probe(const std::string& path, int busy_ms) {
    struct stat before, after;
    bool known = ::stat(path.c_str(), &before) == 0;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) return unusable(db, rc);
    if (!known || ::stat(path.c_str(), &after) != 0 || after.st_dev != before.st_dev ||
        after.st_ino != before.st_ino) {
        Probe p = unusable(db, SQLITE_BUSY);
        p.why = "another process replaced it while it was opened";
        return p;
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busy_ms);
    if (sqlite3_db_readonly(db, "main") == 1) return unusable(db, SQLITE_READONLY);
    Probe p = examine(db, path);
    p.dev = before.st_dev;
    p.ino = before.st_ino;
    return p;
}

// What the file open on DB (in) holds: ready to use, damaged or unusable;
// DB is closed unless ready.
Probe examine(sqlite3* db, const std::string& path) {
    int rc;

    // The marks and the tables read in one transaction: another process
    // may be making them at this moment.
    std::string id, layout, tables;
    if ((rc = exec(db, "BEGIN")) != SQLITE_OK ||
        (rc = query(db, "PRAGMA application_id", id)) != SQLITE_OK ||
        (rc = query(db, "PRAGMA user_version", layout)) != SQLITE_OK ||
        (rc = query(db, "SELECT count(*) FROM sqlite_master", tables)) != SQLITE_OK ||
        (rc = exec(db, "COMMIT")) != SQLITE_OK) {
        exec(db, "ROLLBACK");
        return failed(db, path, rc);
    }
    if (id == "0" && tables == "0") {  // new, or empty: make it ours
        if ((rc = create(db)) != SQLITE_OK) return failed(db, path, rc);
        if ((rc = query(db, "PRAGMA application_id", id)) != SQLITE_OK ||
            (rc = query(db, "PRAGMA user_version", layout)) != SQLITE_OK)
            return failed(db, path, rc);
    }
    if (id != std::to_string(kApplicationId)) return damaged(db, path, "not a velkor results cache");
    if (layout != std::to_string(kLayout))
        return damaged(db, path, "a results cache of another layout (" + layout + ")");

    std::string check;
    if ((rc = query(db, "PRAGMA quick_check", check)) != SQLITE_OK) return failed(db, path, rc);
    if (check != "ok") {
        // Its report is lines under a heading: the first finding, on the
        // warning's one line.
        std::string first;
        for (size_t at = 0; at < check.size() && first.empty();) {
            size_t end = check.find('\n', at);
            if (end == std::string::npos) end = check.size();
            if (check.compare(at, 3, "***") != 0) first = check.substr(at, end - at);
            at = end + 1;
        }
        return damaged(db, path, "failed its integrity check: " + first);
    }

    // Our marks on a file without our tables are damage too; looked for
    // before the file is changed in any way (the journal mode).
    std::string none;
    for (const char* sql : {"SELECT id, engine, deck, size, used FROM entries LIMIT 0",
                            "SELECT id, output FROM outputs LIMIT 0",
                            "SELECT bytes FROM total LIMIT 0"}) {
        rc = query(db, sql, none);
        if ((rc & 0xff) == SQLITE_ERROR) return damaged(db, path, "its tables are not a results cache's");
        if (rc != SQLITE_OK) return failed(db, path, rc);
    }

    std::string mode;
    if ((rc = query(db, "PRAGMA journal_mode = WAL", mode)) != SQLITE_OK)
        return failed(db, path, rc);
    if (mode != "wal") return unusable(db, SQLITE_READONLY);
    if ((rc = exec(db, "PRAGMA synchronous = NORMAL")) != SQLITE_OK) return failed(db, path, rc);
    Probe p;
    p.kind = Probe::Ready;
    p.db = db;
    return p;
}

// Renames the damaged file PATH (in) aside as PATH.damaged-<unix time>
// (with its write-ahead log) unless another process has already put a new
// one in its place: the file must still be the one PROBE (in) looked at.
// The name set aside into ASIDE (out); false with WHY (out) on a failure.
bool set_aside(const std::string& path, const Probe& probe, std::string& aside, bool& replaced,
               std::string& why) {
    struct stat st;
    replaced = false;
    if (::stat(path.c_str(), &st) != 0 || st.st_dev != probe.dev || st.st_ino != probe.ino) {
        replaced = true;  // another process set it aside first
        return true;
    }
    if (!S_ISREG(st.st_mode)) {
        why = "not a file";
        return false;
    }
    std::string base = path + ".damaged-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    aside = base;
    for (int n = 1; ::access(aside.c_str(), F_OK) == 0; ++n) aside = base + "." + std::to_string(n);
    if (std::rename(path.c_str(), aside.c_str()) != 0) {
        why = std::strerror(errno);
        return false;
    }
    // The log belongs to the file set aside; the shared-memory index is
    // made again from it by whoever opens that file.
    std::rename((path + "-wal").c_str(), (aside + "-wal").c_str());
    ::unlink((path + "-shm").c_str());
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    return true;
}

// An exclusive lock on the folder of PATH (in) while a damaged file in it
// is set aside and a new one started: two processes that find the same
// damage at once must not set aside one another's new file.  Without the
// lock (a folder that cannot be locked), the check of the file's identity
// still holds but for a moment.
class FolderLock {
public:
    explicit FolderLock(const std::string& path) {
        size_t slash = path.rfind('/');
        std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ >= 0) {
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) ::close(fd_);  // closing drops the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace

struct Cache::Statements {
    Stmt find, touch, store, store_output, total, trim;
    Stmt begin, commit, rollback;

    int prepare(sqlite3* db) {
        int rc = SQLITE_OK;
        auto p = [&](Stmt& s, const char* sql) {
            if (rc == SQLITE_OK) rc = s.prepare(db, sql);
        };
        p(find,
          "SELECT e.id, o.output FROM entries e JOIN outputs o ON o.id = e.id"
          " WHERE e.engine = ?1 AND e.deck = ?2");
        // The counter of use is the largest one plus one: unique while the
        // writer holds the lock, and no shared counter to keep.
        p(touch,
          "UPDATE entries SET used = (SELECT max(used) FROM entries) + 1"
          " WHERE id = ?1 AND used < (SELECT max(used) FROM entries)");
        p(store,
          "INSERT INTO entries (engine, deck, size, used)"
          " VALUES (?1, ?2, ?3, (SELECT coalesce(max(used), 0) + 1 FROM entries))"
          " ON CONFLICT (engine, deck) DO UPDATE SET size = excluded.size, used = excluded.used"
          " RETURNING id");
        p(store_output, "INSERT OR REPLACE INTO outputs (id, output) VALUES (?1, ?2)");
        p(total, "SELECT bytes FROM total");
        // Keeps the most recent entries whose bytes, summed from the newest,
        // stay within ?1; drops the rest in one statement (their outputs
        // with them, by the trigger).
        p(trim,
          "DELETE FROM entries WHERE id IN (SELECT id FROM"
          " (SELECT id, sum(size) OVER (ORDER BY used DESC ROWS UNBOUNDED PRECEDING)"
          " AS kept FROM entries) WHERE kept > ?1)");
        p(begin, "BEGIN IMMEDIATE");
        p(commit, "COMMIT");
        p(rollback, "ROLLBACK");
        return rc;
    }
};

namespace {

// Whether a text or blob of SIZE (in) bytes is within what SQLite keeps
// (its length limit, 1e9 bytes unless built otherwise; an int for the calls).
bool fits(sqlite3* db, std::int64_t size) {
    return size < sqlite3_limit(db, SQLITE_LIMIT_LENGTH, -1);
}

// Runs a statement that returns no rows; its result code (SQLITE_OK).
int run(const Stmt& s) {
    Reset r{s.get()};
    int rc = sqlite3_step(s.get());
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

}  // namespace

Cache::Cache(sqlite3* db, std::string path, Settings settings)
    : db_(db), st_(std::make_unique<Statements>()), path_(std::move(path)),
      settings_(std::move(settings)) {}

Cache::Cache() = default;

Cache::~Cache() {
    st_.reset();  // statements before their connection
    sqlite3_close(db_);
}

Cache::Cache(Cache&& o) noexcept { *this = std::move(o); }

Cache& Cache::operator=(Cache&& o) noexcept {
    if (this != &o) {
        st_.reset();
        sqlite3_close(db_);
        mutex_ = std::move(o.mutex_);
        o.mutex_ = std::make_unique<std::mutex>();
        db_ = std::exchange(o.db_, nullptr);
        st_ = std::move(o.st_);
        path_ = std::move(o.path_);
        settings_ = std::move(o.settings_);
        counts_ = o.counts_;
        write_warned_ = o.write_warned_;
    }
    return *this;
}

void Cache::warn(const std::string& text) const {
    if (settings_.warn)
        settings_.warn(text);
    else
        report_failure(settings_.program, "warning: " + text);
}

Cache Cache::open(const std::string& path, const Settings& settings) {
    if (path.empty()) return Cache();
    Cache none;
    none.settings_ = settings;
    std::string why;
    if (!make_folders(path, why)) {
        none.warn("the results cache " + path + " cannot be used (" + why + "): running without it");
        return none;
    }
    // A second damage right after a new file was started is not worth
    // another: the folder is then no place for a cache.  A lock that
    // another process holds while this one would change the file's journal
    // (a new file, made by several at once) is not waited for by SQLite,
    // which would risk a deadlock: the whole opening is tried again, within
    // the wait allowed.
    auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(settings.busy_ms);
    for (int attempt = 0;;) {
        // Made here, private, when missing: SQLite would make it readable
        // by all, and its log and index take the file's mode.  A failure
        // is SQLite's to tell.
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
        Probe p = probe(path, settings.busy_ms);
        if (p.kind == Probe::Ready) {
            Cache c(p.db, path, settings);
            int rc = c.st_->prepare(c.db_);
            if (rc == SQLITE_OK) return c;
            p.kind = Probe::Unusable;
            p.why = message(c.db_, rc);
        }
        if (p.kind == Probe::Unusable && p.busy && std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        if (p.kind == Probe::Unusable || attempt++ > 0) {
            none.warn("the results cache " + path + " cannot be used (" + p.why +
                      "): running without it");
            return none;
        }
        std::string aside;
        bool replaced = false;
        bool done;
        {
            FolderLock lock(path);
            done = set_aside(path, p, aside, replaced, why);
        }
        if (!done) {
            none.warn("the results cache " + path + " was damaged (" + p.why +
                      ") and cannot be set aside (" + why + "): running without it");
            return none;
        }
        if (!replaced)
            none.warn("the results cache " + path + " was damaged (" + p.why + "): set aside as " +
                      aside + "; a new one started");
    }
}

bool Cache::enabled() const {
    std::lock_guard<std::mutex> lock(*mutex_);
    return db_ != nullptr;
}

void Cache::fail(const std::string& what, int rc) {
    std::string why = message(db_, rc);
    if (damage(rc)) {
        // Never trusted again this run; the next open sets it aside.
        warn("the results cache " + path_ + " is damaged (" + why + "): running without it");
        st_.reset();
        sqlite3_close(std::exchange(db_, nullptr));
        return;
    }
    if (write_warned_) return;
    write_warned_ = true;
    warn("the results cache " + path_ + " could not be " + what + " (" + why + "): going on; " +
         (what == "read" ? "the engine solves what it could not find"
                         : "what it could not keep is solved again next time"));
}

std::optional<std::string> Cache::find(const std::string& engine, const std::string& deck) {
    std::lock_guard<std::mutex> lock(*mutex_);
    if (!db_) return std::nullopt;
    if (!fits(db_, std::int64_t(engine.size()) + std::int64_t(deck.size()))) {
        ++counts_.misses;  // a key too long to be kept was never stored
        return std::nullopt;
    }
    std::optional<std::string> out;
    sqlite3_int64 row = 0;
    int rc;
    {
        sqlite3_stmt* s = st_->find.get();
        Reset r{s};
        sqlite3_bind_text(s, 1, engine.data(), static_cast<int>(engine.size()), SQLITE_STATIC);
        sqlite3_bind_text(s, 2, deck.data(), static_cast<int>(deck.size()), SQLITE_STATIC);
        rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            row = sqlite3_column_int64(s, 0);
            const void* b = sqlite3_column_blob(s, 1);
            int n = sqlite3_column_bytes(s, 1);
            out.emplace(static_cast<const char*>(b ? b : ""), static_cast<size_t>(n));
            rc = SQLITE_DONE;
        }
    }
    if (rc != SQLITE_DONE) {
        ++counts_.misses;
        fail("read", rc);
        return std::nullopt;
    }
    if (!out) {
        ++counts_.misses;
        return std::nullopt;
    }
    ++counts_.hits;
    sqlite3_stmt* t = st_->touch.get();
    sqlite3_bind_int64(t, 1, row);
    if ((rc = run(st_->touch)) != SQLITE_OK) fail("written", rc);
    return out;
}

void Cache::store(const std::string& engine, const std::string& deck, const std::string& output) {
    std::lock_guard<std::mutex> lock(*mutex_);
    if (!db_) return;
    std::int64_t size = std::int64_t(engine.size()) + std::int64_t(deck.size()) +
                        std::int64_t(output.size());
    if (size > settings_.max_bytes || !fits(db_, size)) return;
    int rc = run(st_->begin);
    if (rc == SQLITE_OK) {
        sqlite3_stmt* s = st_->store.get();
        sqlite3_bind_text(s, 1, engine.data(), static_cast<int>(engine.size()), SQLITE_STATIC);
        sqlite3_bind_text(s, 2, deck.data(), static_cast<int>(deck.size()), SQLITE_STATIC);
        sqlite3_bind_int64(s, 3, size);
        sqlite3_int64 id = 0;
        {
            Reset r{s};
            rc = sqlite3_step(s);
            if (rc == SQLITE_ROW) {
                id = sqlite3_column_int64(s, 0);
                rc = sqlite3_step(s);  // the end of RETURNING's rows
                rc = rc == SQLITE_DONE ? SQLITE_OK : rc;
            } else if (rc == SQLITE_DONE) {
                rc = SQLITE_INTERNAL;  // an upsert returns its row
            }
        }
        if (rc == SQLITE_OK) {
            sqlite3_stmt* o = st_->store_output.get();
            sqlite3_bind_int64(o, 1, id);
            sqlite3_bind_blob(o, 2, output.data(), static_cast<int>(output.size()), SQLITE_STATIC);
            rc = run(st_->store_output);
        }
    }
    bool over = false;
    if (rc == SQLITE_OK) {
        sqlite3_stmt* t = st_->total.get();
        Reset r{t};
        rc = sqlite3_step(t);
        over = rc == SQLITE_ROW && sqlite3_column_int64(t, 0) > settings_.max_bytes;
        rc = rc == SQLITE_ROW ? SQLITE_OK : rc;
    }
    if (rc == SQLITE_OK && over) {
        sqlite3_bind_int64(st_->trim.get(), 1, settings_.max_bytes);
        rc = run(st_->trim);
    }
    if (rc == SQLITE_OK) rc = run(st_->commit);
    if (rc != SQLITE_OK) {
        if (!sqlite3_get_autocommit(db_)) run(st_->rollback);
        fail("written", rc);
        return;
    }
    ++counts_.stores;
}

Counts Cache::counts() const {
    std::lock_guard<std::mutex> lock(*mutex_);
    return counts_;
}

std::string Cache::summary() const {
    Counts c = counts();
    long runs = c.hits + c.misses;
    if (runs == 0) return "";
    return "results cache: " + std::to_string(c.hits) + " of " + std::to_string(runs) +
           " engine run" + (runs == 1 ? "" : "s") + " found";
}

std::int64_t Cache::bytes() const {
    std::lock_guard<std::mutex> lock(*mutex_);
    if (!db_) return 0;
    sqlite3_stmt* t = st_->total.get();
    Reset r{t};
    return sqlite3_step(t) == SQLITE_ROW ? sqlite3_column_int64(t, 0) : 0;
}

}  // namespace velkor::cache
