// The files a run reads, so that none of them is created or replaced by the
// same run: a plot file or a report named like an input would otherwise
// destroy the user's answers or data while they are being read.  Whether
// two names are one file is decided here, for every part of the system;
// so are the closers of the outputs a run closes at its end.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "dialog/dialog.h"
#include "dialog/dialog_internal.h"

namespace velkor {

namespace {

bool same_inode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

struct InputFile {
    struct stat st;    // the file when noted
    std::string name;  // as the run was given it, for messages
};

std::vector<InputFile> g_inputs;

std::vector<void (*)()> g_closers;  // close_at_run_end's, in order

}  // namespace

void close_at_run_end(void (*close)()) {
    for (void (*c)() : g_closers)
        if (c == close) return;
    g_closers.push_back(close);
}

const std::vector<void (*)()>& run_end_closers() { return g_closers; }

void note_input_file(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return;
    for (const InputFile& f : g_inputs)
        if (same_inode(f.st, st)) return;
    g_inputs.push_back({st, path});
}

void check_output_file(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return;  // not there yet: nothing to lose
    for (const InputFile& f : g_inputs)
        if (same_inode(f.st, st))
            throw OutputError("refusing to write '" + path + "': it is '" + f.name +
                              "', which this run reads");
}

void forget_input_files() { g_inputs.clear(); }

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && same_inode(sa, sb);
}

bool same_file(const std::string& a, int fd) {
    struct stat sa, sf;
    return fd >= 0 && ::stat(a.c_str(), &sa) == 0 && ::fstat(fd, &sf) == 0 && same_inode(sa, sf);
}

}  // namespace velkor
