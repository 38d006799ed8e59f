// Files written beside their name and renamed over it, and the same-file
// rule: a read-only file is never replaced, a failure leaves nothing behind
// and names the real file, temporaries never meet one another or a file of
// the user's.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "dialog/dialog.h"
#include "tests/test_util.h"

using namespace velkor;
using velkor_test::exists;
using velkor_test::fresh_dir;
using velkor_test::slurp;
using velkor_test::spit;

namespace {

// The names in folder DIR, sorted; hidden ones too.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

mode_t mode_of(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The message of the OutputError that BODY throws, "" when none.
std::string output_error(const std::function<void()>& body) {
    try {
        body();
    } catch (const OutputError& e) {
        return e.what();
    }
    return "";
}

// Runs BODY in a child process, with a file size limit of FSIZE bytes when
// above 0, else as a user who is not the superuser (nobody, when the tests
// run as root, for whom no file is read-only).  BODY returns the child's
// status.
int in_child(const std::function<int()>& body, rlim_t fsize = 0) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (fsize == 0 && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(90);
        if (fsize > 0) {
            ::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead
            const struct rlimit lim = {fsize, fsize};
            if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(91);
        }
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(SameFile, NamesOfOneFile) {
    const std::string d = fresh_dir();
    spit(d + "/a", "x");
    spit(d + "/b", "x");
    ASSERT_EQ(::link((d + "/a").c_str(), (d + "/hard").c_str()), 0);
    ASSERT_EQ(::symlink("a", (d + "/soft").c_str()), 0);
    EXPECT_TRUE(same_file(d + "/a", d + "/a"));
    EXPECT_TRUE(same_file(d + "/a", d + "/hard"));
    EXPECT_TRUE(same_file(d + "/soft", d + "/a"));
    EXPECT_TRUE(same_file(d + "/a", "./" + d + "/../" + d + "/a"));
    EXPECT_FALSE(same_file(d + "/a", d + "/b"));  // equal bytes, two files
    EXPECT_FALSE(same_file(d + "/a", d + "/missing"));
    EXPECT_FALSE(same_file(d + "/missing", d + "/missing"));
    FILE* f = std::fopen((d + "/b").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(same_file(d + "/b", ::fileno(f)));
    EXPECT_FALSE(same_file(d + "/a", ::fileno(f)));
    std::fclose(f);
    EXPECT_FALSE(same_file(d + "/a", -1));
}

TEST(FileReplacement, ReplacesWholeAndLeavesNoTemporary) {
    const std::string d = fresh_dir();
    const std::string path = d + "/table.dat";
    spit(path, "old contents, longer than the new\n");
    replace_file(path, "new\n", "the data file");
    EXPECT_EQ(slurp(path), "new\n");
    replace_file(d + "/fresh.dat", "", "the data file");  // an empty file is a file too
    EXPECT_TRUE(exists(d + "/fresh.dat"));
    EXPECT_EQ(names_in(d), (std::vector<std::string>{"fresh.dat", "table.dat"}));
}

TEST(FileReplacement, NewFileTakesTheUmaskAndAReplacedOneKeepsItsMode) {
    const std::string d = fresh_dir();
    const mode_t old_mask = ::umask(027);
    replace_file(d + "/new.plt", "x", "the plot file");
    ::umask(077);
    spit(d + "/kept.plt", "old");
    ASSERT_EQ(::chmod((d + "/kept.plt").c_str(), 0664), 0);
    replace_file(d + "/kept.plt", "new", "the plot file");
    ::umask(old_mask);
    EXPECT_EQ(mode_of(d + "/new.plt"), mode_t(0640));
    EXPECT_EQ(mode_of(d + "/kept.plt"), mode_t(0664));
}

TEST(FileReplacement, ReadOnlyTargetIsRefusedAndKept) {
    const std::string d = fresh_dir();
    ASSERT_EQ(::chmod(d.c_str(), 0777), 0);  // the child may create files here
    const std::string path = d + "/locked.svg";
    spit(path, "the user's picture");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const int status = in_child([&] {
        const std::string msg =
            output_error([&] { replace_file(path, "replaced", "the picture"); });
        if (msg == "cannot write the picture '" + path + "': Permission denied") return 0;
        std::fprintf(stderr, "%s\n", msg.c_str());
        return 1;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(slurp(path), "the user's picture");
    EXPECT_EQ(mode_of(path), mode_t(0444));
    EXPECT_EQ(names_in(d), std::vector<std::string>{"locked.svg"});
}

TEST(FileReplacement, FailureLeavesNothingAndNamesTheRealFile) {
    const std::string d = fresh_dir();
    const std::string path = d + "/out.txt";
    spit(path, "before");

    // Given up before the commit (an exception in the writer): no temporary.
    {
        FileReplacement r(path, "the table");
        r.write("half of it");
        EXPECT_TRUE(exists(r.temp_path()));
        EXPECT_NE(r.temp_path(), path);
    }
    EXPECT_EQ(names_in(d), std::vector<std::string>{"out.txt"});

    // A write that fails (a file size limit, as a full disk): the reason,
    // the real name, the old file as it was.
    const int status = in_child(
        [&] {
            const std::string msg = output_error(
                [&] { replace_file(path, std::string(100000, 'x'), "the table"); });
            if (msg == "cannot write the table '" + path + "': File too large") return 0;
            std::fprintf(stderr, "%s\n", msg.c_str());
            return 1;
        },
        4096);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(slurp(path), "before");
    EXPECT_EQ(names_in(d), std::vector<std::string>{"out.txt"});

    // The writer's own failure: no rename, no temporary.
    {
        FileReplacement r(path, "the plot file");
        EXPECT_EQ(output_error([&] { r.commit(true); }), "cannot write the plot file '" + path + "'");
    }
    EXPECT_EQ(slurp(path), "before");

    // A rename that cannot replace (a folder of that name).
    const std::string folder = d + "/taken";
    std::filesystem::create_directory(folder);
    spit(folder + "/inside", "");
    EXPECT_EQ(output_error([&] { replace_file(folder, "x", "the table"); }),
              "cannot write the table '" + folder + "': Is a directory");
    EXPECT_EQ(names_in(d), (std::vector<std::string>{"out.txt", "taken"}));

    // No folder to put the temporary in.
    EXPECT_EQ(output_error([&] { replace_file(d + "/nosuch/x.svg", "x", "the picture"); }),
              "cannot create the picture '" + d + "/nosuch/x.svg': No such file or directory");
}

// A stop signal's handler removes the temporaries still being written.
TEST(FileReplacement, SignalHandlerRemovesPendingTemporaries) {
    const std::string d = fresh_dir();
    spit(d + "/kept.svg", "old");
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::signal(SIGTERM, [](int) {
            remove_pending_replacements();
            ::_exit(3);
        });
        FileReplacement committed(d + "/done.svg", "the picture");
        committed.write("whole");
        committed.commit();
        FileReplacement a(d + "/kept.svg", "the picture");
        FileReplacement b(d + "/new.svg", "the picture");
        a.write("half");
        ::raise(SIGTERM);
        ::_exit(4);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    EXPECT_EQ(names_in(d), (std::vector<std::string>{"done.svg", "kept.svg"}));
    EXPECT_EQ(slurp(d + "/kept.svg"), "old");
    EXPECT_EQ(slurp(d + "/done.svg"), "whole");
}

TEST(FileReplacement, TemporariesNeverCollide) {
    const std::string d = fresh_dir();
    const std::string path = d + "/run.plt";
    // The user's own files with the names fixed temporaries would take.
    for (const char* own : {"run.plt.tmp", ".run.plt.tmp", ".run.plt.XXXXXX"})
        spit(d + "/" + own, own);

    // Many replacements of one file at once: a temporary each.
    {
        std::vector<std::unique_ptr<FileReplacement>> open;
        std::set<std::string> temps;
        for (int i = 0; i < 64; ++i) {
            open.push_back(std::make_unique<FileReplacement>(path, "the plot file"));
            temps.insert(open.back()->temp_path());
            EXPECT_EQ(open.back()->temp_path().compare(0, d.size() + 10, d + "/.run.plt."), 0);
        }
        EXPECT_EQ(temps.size(), 64u);
    }

    // Runs side by side writing one name: each commit whole, none fails.
    std::vector<std::thread> runs;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t)
        runs.emplace_back([&, t] {
            for (int k = 0; k < 25; ++k) try {
                    replace_file(path, std::string(1000, char('a' + t)), "the plot file");
                } catch (const OutputError&) {
                    ++failures[t];
                }
        });
    for (std::thread& r : runs) r.join();
    EXPECT_EQ(failures, std::vector<int>(8, 0));
    const std::string last = slurp(path);
    ASSERT_EQ(last.size(), 1000u);
    EXPECT_EQ(std::count(last.begin(), last.end(), last[0]), 1000);
    for (const char* own : {"run.plt.tmp", ".run.plt.tmp", ".run.plt.XXXXXX"})
        EXPECT_EQ(slurp(d + "/" + own), own);
    EXPECT_EQ(names_in(d).size(), 4u);
}
