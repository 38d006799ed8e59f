// The results cache: outputs kept byte for byte under their exact key, the
// least recently used dropped at the bound, damaged and foreign files set
// aside, files that cannot be used leaving the program without a cache,
// writes that fail told once, several processes and threads at once; and
// the programs' --cache and --no-cache.
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "cache/cache.h"
#include "cli/cli.h"
#include "tests/test_util.h"

using namespace velkor;
using velkor::cache::Cache;
using velkor::cache::Settings;
using velkor_test::exists;
using velkor_test::files_in;
using velkor_test::fresh_dir;
using velkor_test::slurp;
using velkor_test::spit;

namespace {

// Settings whose warnings land in WARNINGS (out).
Settings collecting(std::vector<std::string>& warnings, std::int64_t max_bytes = 1 << 20) {
    Settings s;
    s.program = "velkor-nec";
    s.max_bytes = max_bytes;
    s.warn = [&warnings](const std::string& t) { warnings.push_back(t); };
    return s;
}

// An output of N bytes that differs with SEED, with the bytes an output
// can hold that text handling would spoil (a NUL, a carriage return).
std::string output_of(int seed, size_t n = 1000) {
    std::string o = "SEED " + std::to_string(seed) + "\r\n";
    o += std::string(1, '\0');
    while (o.size() < n) o += static_cast<char>('A' + (o.size() * 7 + seed) % 26);
    return o;
}

// Runs SQL (in) on a database file PATH (in) of our own making.
void sql_file(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
    sqlite3_free(err);
    sqlite3_close(db);
}

// A cache that works: a store found again.
void expect_working(Cache& c) {
    ASSERT_TRUE(c.enabled());
    c.store("nec2c 1.3", "CE\nEN\n", "out");
    EXPECT_EQ(c.find("nec2c 1.3", "CE\nEN\n"), std::optional<std::string>("out"));
}

const std::string kEngine = "nec2c 1.3";
const std::string kDeck = "CM test\nCE\nGW 1 9 0 -1 0 0 1 0 .001\nGE\nFR 0 1 0 0 14 0\nXQ\nEN\n";

}  // namespace

TEST(Cache, KeepsOutputsByteForByteUnderTheExactKey) {
    std::string dir = fresh_dir();
    std::string path = dir + "/a/b/results.sqlite";  // folders and file made, private
    std::vector<std::string> warnings;
    {
        Cache c = Cache::open(path, collecting(warnings));
        ASSERT_TRUE(c.enabled());
        struct stat st;
        ASSERT_EQ(stat((dir + "/a").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        EXPECT_FALSE(c.find(kEngine, kDeck));
        c.store(kEngine, kDeck, output_of(1));
        EXPECT_EQ(c.find(kEngine, kDeck), output_of(1));
        // The key is exact: another engine version, one byte more or less of
        // the deck, are other entries.
        for (const auto& [engine, deck] : std::vector<std::pair<std::string, std::string>>{
                 {"nec2c 1.4", kDeck}, {kEngine, kDeck + " "}, {kEngine, kDeck.substr(1)},
                 {"", kDeck}, {kEngine + kDeck, ""}})
            EXPECT_FALSE(c.find(engine, deck)) << engine << "|" << deck;
        c.store(kEngine, kDeck, output_of(2));  // a second store replaces
        EXPECT_EQ(c.find(kEngine, kDeck), output_of(2));
        c.store(kEngine, "empty output", "");
        EXPECT_EQ(c.find(kEngine, "empty output"), std::optional<std::string>(""));

        cache::Counts n = c.counts();
        EXPECT_EQ(n.hits, 3);
        EXPECT_EQ(n.misses, 6);
        EXPECT_EQ(n.stores, 3);
        EXPECT_EQ(c.summary(), "results cache: 3 of 9 engine runs found");
        EXPECT_EQ(c.bytes(), std::int64_t(2 * kEngine.size() + kDeck.size() + 1000 + 12));
    }
    Cache again = Cache::open(path, collecting(warnings));  // kept between runs
    EXPECT_EQ(again.find(kEngine, kDeck), output_of(2));
    EXPECT_TRUE(warnings.empty());

    Cache none;  // --no-cache
    EXPECT_FALSE(none.enabled());
    none.store(kEngine, kDeck, "x");
    EXPECT_FALSE(none.find(kEngine, kDeck));
    EXPECT_EQ(none.summary(), "");
    EXPECT_FALSE(Cache::open("").enabled());
}

TEST(Cache, DropsTheLeastRecentlyUsedAtTheBound) {
    std::string dir = fresh_dir();
    std::vector<std::string> warnings;
    size_t entry = kEngine.size() + 2 + 1000;  // decks "d0" to "d9"
    Cache c = Cache::open(dir + "/r.sqlite", collecting(warnings, 3 * entry + 10));
    auto deck = [](int i) { return "d" + std::to_string(i); };
    for (int i = 0; i < 3; ++i) c.store(kEngine, deck(i), output_of(i));
    EXPECT_TRUE(c.find(kEngine, deck(0)));  // d0 now the most recent
    c.store(kEngine, deck(3), output_of(3));  // over the bound: d1 goes
    EXPECT_FALSE(c.find(kEngine, deck(1)));
    for (int i : {0, 2, 3}) EXPECT_EQ(c.find(kEngine, deck(i)), output_of(i)) << i;
    EXPECT_EQ(c.bytes(), std::int64_t(3 * entry));

    c.store(kEngine, deck(4), output_of(4, 3000));  // needs all three places
    EXPECT_EQ(c.bytes(), std::int64_t(entry + 2000));
    EXPECT_EQ(c.find(kEngine, deck(4)), output_of(4, 3000));
    c.store(kEngine, deck(5), output_of(5, 4000));  // larger than the bound: not kept
    EXPECT_FALSE(c.find(kEngine, deck(5)));
    EXPECT_TRUE(c.find(kEngine, deck(4)));

    // A use through another connection (another program) counts as well.
    Cache other = Cache::open(dir + "/r.sqlite", collecting(warnings, 3 * entry + 10));
    for (int i : {6, 7}) other.store(kEngine, deck(i), output_of(i));  // d4 goes
    EXPECT_TRUE(c.find(kEngine, deck(6)));
    for (int i : {8, 9}) other.store(kEngine, deck(i), output_of(i));  // d7 goes, not d6
    for (int i : {4, 7}) EXPECT_FALSE(c.find(kEngine, deck(i))) << i;
    for (int i : {6, 8, 9}) EXPECT_TRUE(c.find(kEngine, deck(i))) << i;
    EXPECT_TRUE(warnings.empty());
}

TEST(Cache, SetsADamagedOrForeignFileAsideAndStartsANewOne) {
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> make;
        const char* why;
    };
    std::vector<Case> cases = {
        {"garbage", [](const std::string& p) { spit(p, std::string(5000, '\x5a') + "garbage"); },
         "(not a database)"},
        {"another program's database",
         [](const std::string& p) { sql_file(p, "CREATE TABLE notes (t TEXT); INSERT INTO notes VALUES ('mine');"); },
         "(not a velkor results cache)"},
        {"a cache of another layout",
         [](const std::string& p) {
             sql_file(p, "CREATE TABLE results (k); PRAGMA application_id = 1447776835; "
                         "PRAGMA user_version = 7;");
         },
         "(a results cache of another layout (7))"},
        {"a cache without its tables",
         [](const std::string& p) {
             sql_file(p, "CREATE TABLE other (k); PRAGMA application_id = 1447776835; "
                         "PRAGMA user_version = 1;");
         },
         "(its tables are not a results cache's)"},
        {"a cache with a page overwritten",
         [](const std::string& p) {
             {
                 Cache c = Cache::open(p);
                 for (int i = 0; i < 40; ++i) c.store(kEngine, "d" + std::to_string(i), output_of(i, 300));
             }
             std::string bytes = slurp(p);
             size_t page = (size_t(uint8_t(bytes[16])) << 8 | uint8_t(bytes[17]));
             ASSERT_GE(page, 512u);
             ASSERT_GT(bytes.size(), 3 * page);
             bytes.replace(page, page, std::string(page, '\xff'));  // the second page
             spit(p, bytes);
         },
         "(failed its integrity check: "},
    };
    for (const Case& k : cases) {
        std::string dir = fresh_dir(std::string("_") + std::to_string(&k - &cases[0]));
        std::string path = dir + "/results.sqlite";
        k.make(path);
        std::string before = slurp(path);
        std::vector<std::string> warnings;
        Cache c = Cache::open(path, collecting(warnings));
        ASSERT_EQ(warnings.size(), 1u) << k.what;
        EXPECT_EQ(warnings[0].find('\n'), std::string::npos) << warnings[0];
        EXPECT_NE(warnings[0].find("the results cache " + path + " was damaged " + k.why),
                  std::string::npos)
            << k.what << ": " << warnings[0];
        EXPECT_NE(warnings[0].find(": set aside as " + path + ".damaged-"), std::string::npos);
        EXPECT_NE(warnings[0].find("; a new one started"), std::string::npos);
        // The file set aside is the one found, untouched.
        std::vector<std::string> names = files_in(dir);
        auto aside = std::find_if(names.begin(), names.end(), [](const std::string& n) {
            return n.rfind("results.sqlite.damaged-", 0) == 0 && n.find("-wal") == std::string::npos;
        });
        ASSERT_NE(aside, names.end()) << k.what;
        EXPECT_TRUE(slurp(dir + "/" + *aside) == before) << k.what;  // bytes: not printed
        expect_working(c);
    }
}

TEST(Cache, TellsTheDamageOnTheStandardErrorAfterTheProgramsName) {
    std::string dir = fresh_dir();
    spit(dir + "/results.sqlite", "not a database, not at all, whatever its name says....");
    Settings s;
    s.program = "velkor-opt";
    testing::internal::CaptureStderr();
    Cache c = Cache::open(dir + "/results.sqlite", s);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("velkor-opt: warning: the results cache " + dir +
                            "/results.sqlite was damaged (not a database): set aside as ",
                        0),
              0u)
        << err;
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    expect_working(c);
}

TEST(Cache, RunsWithoutACacheThatCannotBeOpened) {
    std::string dir = fresh_dir();
    spit(dir + "/file", "x");
    ::mkdir((dir + "/folder.sqlite").c_str(), 0700);
    std::vector<std::string> paths = {dir + "/file/results.sqlite",  // a folder that is a file
                                      dir + "/file/deeper/results.sqlite",
                                      dir + "/folder.sqlite"};       // a folder of the file's name
    if (geteuid() != 0) {  // the superuser writes where permissions say no
        ::mkdir((dir + "/ro").c_str(), 0500);
        paths.push_back(dir + "/ro/results.sqlite");
        paths.push_back(dir + "/ro/sub/results.sqlite");
    }
    for (const std::string& path : paths) {
        std::vector<std::string> warnings;
        Cache c = Cache::open(path, collecting(warnings));
        EXPECT_FALSE(c.enabled()) << path;
        ASSERT_EQ(warnings.size(), 1u) << path;
        EXPECT_EQ(warnings[0].rfind("the results cache " + path + " cannot be used (", 0), 0u)
            << warnings[0];
        EXPECT_NE(warnings[0].find("): running without it"), std::string::npos) << warnings[0];
        c.store(kEngine, kDeck, "x");
        EXPECT_FALSE(c.find(kEngine, kDeck));
        EXPECT_EQ(warnings.size(), 1u);
    }
    EXPECT_TRUE(exists(dir + "/folder.sqlite"));  // never set aside
}

TEST(Cache, AWriteThatFailsIsOneWarningAndNothingElse) {
    std::string dir = fresh_dir();
    std::string path = dir + "/results.sqlite";
    std::vector<std::string> warnings;
    Settings s = collecting(warnings);
    s.busy_ms = 20;
    Cache c = Cache::open(path, s);
    c.store(kEngine, "kept", "before");

    // Another process's writer that holds the file past the wait.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    c.store(kEngine, kDeck, "lost");
    c.store(kEngine, kDeck + "2", "lost");
    EXPECT_EQ(c.find(kEngine, "kept"), std::optional<std::string>("before"));  // readers go on
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].rfind("the results cache " + path + " could not be written (", 0), 0u)
        << warnings[0];
    EXPECT_EQ(c.counts().stores, 1);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    c.store(kEngine, kDeck, "now kept");
    EXPECT_EQ(c.find(kEngine, kDeck), std::optional<std::string>("now kept"));
    EXPECT_EQ(warnings.size(), 1u);
}

TEST(Cache, AFullDiskIsOneWarningAndTheRunGoesOn) {
    // A child whose files may not grow past 300 kB, as on a full disk: the
    // first outputs are kept, the rest told once and dropped, the kept ones
    // still found.
    std::string path = fresh_dir() + "/results.sqlite";
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails, no signal
        std::vector<std::string> warnings;
        int status = 0;
        {
            Cache c = Cache::open(path, collecting(warnings, 64 << 20));
            struct rlimit limit = {300 * 1000, 300 * 1000};
            setrlimit(RLIMIT_FSIZE, &limit);
            for (int i = 0; i < 8; ++i) c.store(kEngine, "d" + std::to_string(i), output_of(i, 100 * 1000));
            long stores = c.counts().stores;
            if (warnings.size() != 1 || warnings[0].find(" could not be written (") == std::string::npos)
                status = 1;
            else if (stores == 0 || stores == 8)
                status = 2;
            else if (c.find(kEngine, "d0") != output_of(0, 100 * 1000))
                status = 3;
            else if (warnings.size() != 1 || !c.enabled())
                status = 4;
        }
        _exit(status);
    }
    int status = -1;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST(Cache, SeveralProcessesShareOneFile) {
    // Each child opens the same file at once, stores decks of its own and
    // decks every child stores, and reads them back; a wrong output or a
    // warning fails it.  A new file: one of them makes its tables.  A
    // damaged one: one of them sets it aside, with the one warning allowed,
    // and all share the new one.
    for (bool damaged : {false, true}) {
        std::string dir = fresh_dir(damaged ? "_damaged" : "_new");
        std::string path = dir + "/results.sqlite";
        if (damaged) spit(path, std::string(20000, '#'));
        constexpr int kChildren = 4, kDecks = 60;
        constexpr int kWarned = 5;  // the status of a child that set it aside
        std::vector<pid_t> children;
        for (int k = 0; k < kChildren; ++k) {
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                int status = 0;
                {
                    int warned = 0;
                    Settings s;
                    s.warn = [&](const std::string& t) {
                        std::fprintf(stderr, "child's warning: %s\n", t.c_str());
                        ++warned;
                        bool set_aside =
                            t.find(" was damaged (not a database): set aside as ") != std::string::npos;
                        status = damaged && warned == 1 && set_aside ? kWarned : 2;
                    };
                    Cache c = Cache::open(path, s);
                    if (!c.enabled()) status = 3;
                    for (int i = 0; i < kDecks && (status == 0 || status == kWarned); ++i) {
                        std::string own = "child " + std::to_string(k) + " deck " + std::to_string(i);
                        std::string shared = "shared deck " + std::to_string(i);
                        c.store(kEngine, own, output_of(1000 * k + i, 5000));
                        if (!c.find(kEngine, shared)) c.store(kEngine, shared, output_of(i, 5000));
                        if (c.find(kEngine, own) != output_of(1000 * k + i, 5000)) status = 1;
                        if (c.find(kEngine, shared) != output_of(i, 5000)) status = 1;
                    }
                }
                _exit(status);
            }
            children.push_back(pid);
        }
        int warned = 0;
        for (pid_t pid : children) {
            int status = -1;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status)) << status;
            if (WEXITSTATUS(status) == kWarned)
                ++warned;
            else
                EXPECT_EQ(WEXITSTATUS(status), 0);
        }
        EXPECT_EQ(warned, damaged ? 1 : 0);
        // The last to close folds the log into the file and removes it.
        std::vector<std::string> names = files_in(dir);
        ASSERT_EQ(names.size(), damaged ? 2u : 1u);
        EXPECT_EQ(names[0], "results.sqlite");
        if (damaged) {
            EXPECT_EQ(names[1].rfind("results.sqlite.damaged-", 0), 0u) << names[1];
        }
        std::vector<std::string> warnings;
        Cache c = Cache::open(path, collecting(warnings));
        for (int k = 0; k < kChildren; ++k)
            EXPECT_EQ(c.find(kEngine, "child " + std::to_string(k) + " deck 0"),
                      output_of(1000 * k, 5000));
        EXPECT_TRUE(warnings.empty());
    }
}

TEST(Cache, ManyThreadsShareOneCache) {
    std::string path = fresh_dir() + "/results.sqlite";
    std::vector<std::string> warnings;
    Cache c = Cache::open(path, collecting(warnings, 20 * 1000));  // trims as they go
    constexpr int kThreads = 8, kDecks = 100;
    std::vector<int> wrong(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kDecks; ++i) {
                std::string deck = "deck " + std::to_string(i % 30);
                std::optional<std::string> out = c.find(kEngine, deck);
                if (!out)
                    c.store(kEngine, deck, output_of(i % 30));
                else if (*out != output_of(i % 30))
                    ++wrong[t];
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong, std::vector<int>(kThreads, 0));
    cache::Counts n = c.counts();
    EXPECT_EQ(n.hits + n.misses, kThreads * kDecks);
    EXPECT_EQ(n.stores, n.misses);
    EXPECT_LE(c.bytes(), 20 * 1000);
    EXPECT_TRUE(warnings.empty());
}

// ---------------------------------------------------------------------------
// The programs' options

namespace {

// The cache file a command line ARGS (in) chooses.
std::string chosen(const std::vector<std::string>& args) {
    CacheChoice choice;
    CommandLine cl("velkor-nec", {"Usage: velkor-nec [OPTION]..."}, {});
    add_cache_options(cl, choice);
    cl.parse(args);
    return resolve_cache_path(choice);
}

// Sets or (NULL) unsets NAME in the environment.
void set_env(const char* name, const char* value) {
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

}  // namespace

TEST(CacheOptions, ChooseTheFileOrNone) {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    const char* off = std::getenv("VELKOR_CACHE");
    std::string saved_xdg = xdg ? xdg : "", saved_home = home ? home : "",
                saved_off = off ? off : "";
    struct Case {
        const char* xdg;
        const char* home;
        const char* velkor_cache;  // $VELKOR_CACHE
        std::vector<std::string> args;
        std::string path;
    } cases[] = {
        {"/x/cache", "/home/u", nullptr, {}, "/x/cache/velkor/results.sqlite"},
        {nullptr, "/home/u", nullptr, {}, "/home/u/.cache/velkor/results.sqlite"},
        {"", "/home/u", nullptr, {}, "/home/u/.cache/velkor/results.sqlite"},
        {"relative", "/home/u", nullptr, {}, "/home/u/.cache/velkor/results.sqlite"},
        {nullptr, nullptr, nullptr, {}, ""},
        {"/x/cache", "/home/u", nullptr, {"--cache", "mine.sqlite"}, "mine.sqlite"},
        {"/x/cache", "/home/u", nullptr, {"--cache=mine.sqlite"}, "mine.sqlite"},
        {"/x/cache", "/home/u", nullptr, {"--no-cache"}, ""},
        {"/x/cache", "/home/u", nullptr, {"--no-cache", "--cache", "f"}, "f"},
        {"/x/cache", "/home/u", nullptr, {"--cache", "f", "--no-cache"}, ""},
        // The test suite's switch: the default off, a named file still used.
        {"/x/cache", "/home/u", "off", {}, ""},
        {"/x/cache", "/home/u", "off", {"--cache", "f"}, "f"},
        {"/x/cache", "/home/u", "on", {}, "/x/cache/velkor/results.sqlite"},
    };
    for (const Case& k : cases) {
        set_env("XDG_CACHE_HOME", k.xdg);
        set_env("HOME", k.home);
        set_env("VELKOR_CACHE", k.velkor_cache);
        std::string args;
        for (const std::string& a : k.args) args += a + " ";
        EXPECT_EQ(chosen(k.args), k.path) << args;
    }
    set_env("XDG_CACHE_HOME", xdg ? saved_xdg.c_str() : nullptr);
    set_env("HOME", home ? saved_home.c_str() : nullptr);
    set_env("VELKOR_CACHE", off ? saved_off.c_str() : nullptr);

    EXPECT_THROW(chosen({"--cache", ""}), UsageError);
    EXPECT_THROW(chosen({"--cache"}), UsageError);

    CacheChoice choice;
    CommandLine cl("velkor-nec", {"Usage: velkor-nec [OPTION]..."}, {});
    add_cache_options(cl, choice);
    std::string help;
    for (const std::string& l : cl.help()) help += l + "\n";
    EXPECT_NE(help.find("--cache FILE"), std::string::npos) << help;
    EXPECT_NE(help.find("--no-cache"), std::string::npos) << help;
}
