// Running nec2c.
//
// Facts of the engine: it aborts on a path over 75 characters, and without
// -o it names its output by cutting the input path at its first '.'; so
// each run works in a private temporary folder under short relative names
// (c1.nec, c1.out), the folder given to the child as its working folder.
// It exits 255 on an error, whose message is only in its output file.  No
// shell is involved: no path is ever interpreted.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "nec/nec.h"

extern char** environ;

namespace velkor::nec {

namespace {

bool executable_file(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(p.c_str(), X_OK) == 0;
}

// P as an absolute path: the child runs in another folder.
std::string absolute(const std::string& p) {
    if (!p.empty() && p[0] == '/') return p;
    std::string cwd(4096, '\0');
    while (!getcwd(&cwd[0], cwd.size())) {
        if (errno != ERANGE)
            throw EngineError(std::string("cannot name the working folder: ") + std::strerror(errno));
        cwd.resize(cwd.size() * 2);
    }
    cwd.resize(std::strlen(cwd.c_str()));
    return cwd + "/" + p;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The private folder and every file in it, removed however the run ends.
struct Scratch {
    std::string dir;
    std::vector<std::string> files;
    ~Scratch() {
        for (const std::string& f : files) unlink((dir + "/" + f).c_str());
        if (!dir.empty()) rmdir(dir.c_str());
    }
};

}  // namespace

std::string find_nec2c() {
    const char* env = std::getenv("VELKOR_NEC2C");
    if (env && *env) {
        if (!executable_file(env))
            throw EngineError(std::string("VELKOR_NEC2C names ") + env +
                              ", which is not an executable file");
        return absolute(env);
    }
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    size_t b = 0;
    while (b <= rest.size()) {
        size_t e = rest.find(':', b);
        if (e == std::string::npos) e = rest.size();
        std::string d = rest.substr(b, e - b);
        if (d.empty()) d = ".";
        const std::string c = d + "/nec2c";
        if (executable_file(c)) return absolute(c);
        b = e + 1;
    }
    throw EngineError(
        "nec2c not found; install the Debian package nec2c (scripts/deps does)");
}

void split_chunks(int n, int jobs, std::vector<int>& first, std::vector<int>& count) {
    first.clear();
    count.clear();
    const int k = std::max(1, std::min(n, jobs));
    int at = 0;
    for (int i = 0; i < k; ++i) {
        const int size = n / k + (i < n % k ? 1 : 0);
        first.push_back(at);
        count.push_back(size);
        at += size;
    }
}

void run_nec2c(const std::string& engine, const std::vector<std::string>& decks,
               std::vector<std::string>& outputs) {
    outputs.assign(decks.size(), std::string());
    Scratch s;
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/velkor-nec-XXXXXX";
    if (!mkdtemp(&templ[0])) {
        templ = "/tmp/velkor-nec-XXXXXX";
        if (!mkdtemp(&templ[0]))
            throw EngineError("cannot create a temporary folder: " +
                              std::string(std::strerror(errno)));
    }
    s.dir = templ;
    std::vector<pid_t> pids(decks.size(), -1);
    std::string failure;
    for (size_t k = 0; k < decks.size(); ++k) {
        const std::string base = "c" + std::to_string(k + 1);
        const std::string deck = base + ".nec", out = base + ".out", log = base + ".log";
        s.files.insert(s.files.end(), {deck, out, log});
        {
            errno = 0;
            std::ofstream f(s.dir + "/" + deck, std::ios::binary);
            f << decks[k];
            f.close();
            if (!f) {
                const int err = errno;
                failure = "cannot write the engine's deck in " + s.dir +
                          (err != 0 ? std::string(": ") + std::strerror(err) : std::string()) +
                          "; TMPDIR chooses another folder";
                break;
            }
        }
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addchdir_np(&fa, s.dir.c_str());
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        std::vector<std::string> words = {engine, "-i", deck, "-o", out};
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(&w[0]);
        argv.push_back(nullptr);
        pid_t pid;
        const int rc = posix_spawn(&pid, engine.c_str(), &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        if (rc != 0) {
            failure = "cannot run " + engine + ": " + std::strerror(rc);
            break;
        }
        pids[k] = pid;
    }
    // Every child started is waited for, even after a failure.
    for (size_t k = 0; k < decks.size(); ++k) {
        if (pids[k] < 0) continue;
        int st = 0;
        while (waitpid(pids[k], &st, 0) < 0 && errno == EINTR) {
        }
        const std::string base = s.dir + "/c" + std::to_string(k + 1);
        outputs[k] = slurp(base + ".out");
        if (!failure.empty()) continue;
        if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) {
            std::string why = WIFEXITED(st) ? "exit status " + std::to_string(WEXITSTATUS(st))
                                            : "signal " + std::to_string(WTERMSIG(st));
            std::string tail = last_lines(outputs[k], 4);
            if (tail.empty()) tail = last_lines(slurp(base + ".log"), 4);
            failure = "nec2c failed (" + why + ")" + (tail.empty() ? "" : ":\n" + tail);
        }
    }
    if (!failure.empty()) throw EngineError(failure);
}

}  // namespace velkor::nec
