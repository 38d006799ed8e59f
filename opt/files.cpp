// The files of a run of velkor-opt: their names, the checks made before the
// first engine run, and the locks that keep two runs off one base name or
// one checkpoint.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "opt/opt.h"
#include "render/render.h"

namespace velkor::opt {

namespace {

// Two names of one file: the same inode when both are there, else the same
// text but for a leading "./".
bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    auto plain = [](std::string s) {
        while (s.compare(0, 2, "./") == 0) s.erase(0, 2);
        return s;
    };
    return plain(a) == plain(b);
}

void add_plot(std::vector<std::string>& out, const std::string& plot, int pictures) {
    out.push_back(plot);
    if (pictures & RENDER_SVG) out.push_back(beside_name(plot, ".svg"));
    if (pictures & RENDER_PDF) out.push_back(beside_name(plot, ".pdf"));
    if (pictures & RENDER_PNG) out.push_back(beside_name(plot, ".png"));
}

}  // namespace

std::string checkpoint_path(const Request& cl) {
    if (!cl.checkpoint.empty()) return cl.checkpoint;
    if (!cl.resume.empty()) return cl.resume;
    return cl.name + ".ckpt";
}

std::string checkpoint_option(const Request& cl) {
    if (!cl.checkpoint.empty()) return "--checkpoint";
    if (!cl.resume.empty()) return "--resume";
    return "--name";
}

std::vector<std::string> output_paths(const Request& cl) {
    const std::string& b = cl.name;
    std::vector<std::string> out;
    if (!cl.yield.empty()) {
        out = {b + "-yield.out", b + "-yield-swr.dat"};
        add_plot(out, b + "-yield-swr.plt", cl.pictures);
        return out;
    }
    out = {b + "-front.out", b + "-front.dat", b + "-pick.ans"};
    if (cl.plot) add_plot(out, b + "-front.plt", cl.pictures);
    return out;
}

void check_files(const Request& cl) {
    const std::vector<std::string> out = output_paths(cl);
    for (const std::string& o : out) {
        // What the run reads or keeps its state in is never one of its results.
        if (!cl.yield.empty() && same_file(o, cl.yield))
            throw UsageError("--yield " + cl.yield + ": the report is " + o +
                             ", which the yield writes; choose another --name");
        if (cl.yield.empty() && !cl.checkpoint.empty() && same_file(o, cl.checkpoint))
            throw UsageError("--checkpoint " + cl.checkpoint + " is " + o +
                             ", which the results are written to; choose another file");
        if (cl.yield.empty() && !cl.resume.empty() && same_file(o, cl.resume))
            throw UsageError("--resume " + cl.resume + " is " + o +
                             ", which the results are written to; choose another --name");
    }
    std::vector<std::string> all = out;
    if (cl.yield.empty()) all.push_back(checkpoint_path(cl));
    check_outputs(all, cl.yield.empty() && checkpoint_option(cl) != "--name"
                           ? "choose another --name or --checkpoint"
                           : "choose another --name");
}

RunLocks::RunLocks(const Request& cl) {
    take(cl.name + ".lock", "the files of --name " + cl.name, "--name");
    if (cl.yield.empty()) {
        const std::string ckpt = checkpoint_path(cl);
        if (ckpt != cl.name + ".ckpt")
            take(ckpt + ".lock", "the checkpoint " + ckpt,
                 cl.checkpoint.empty() ? "--checkpoint" : checkpoint_option(cl));
    }
}

RunLocks::~RunLocks() { release(); }

void RunLocks::take(const std::string& path, const std::string& what, const std::string& option) {
    // flock: the kernel lets it go however the run ends, even by SIGKILL,
    // so a lock left behind never blocks the next run.
    for (;;) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            throw OutputError("cannot create the lock " + path + ": " + std::strerror(errno));
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int e = errno;
            ::close(fd);
            if (e == EWOULDBLOCK)
                throw OutputError("another run of velkor-opt is using " + what + " (it holds " +
                                  path + "); wait for its end or choose another " + option);
            throw OutputError("cannot lock " + path + ": " + std::strerror(e));
        }
        // A lock on a file another run removed as it ended is no lock:
        // the name must still be the file locked.
        struct stat a, b;
        if (::fstat(fd, &a) == 0 && ::stat(path.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
            a.st_ino == b.st_ino) {
            held_.emplace_back(path, fd);
            return;
        }
        ::close(fd);
    }
}

void RunLocks::release() {
    // Removed while still held, so that no run takes the old file's lock.
    for (auto& h : held_) {
        ::unlink(h.first.c_str());
        ::close(h.second);
    }
    held_.clear();
}

}  // namespace velkor::opt
