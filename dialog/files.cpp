// The files a run reads, so that none of them is created or replaced by the
// same run: a plot file or a report named like an input would otherwise
// destroy the user's answers or data while they are being read.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "dialog/dialog.h"
#include "dialog/dialog_internal.h"

namespace velkor {

namespace {

struct InputFile {
    dev_t dev;
    ino_t ino;
    std::string name;  // as the run was given it, for messages
};

std::vector<InputFile> g_inputs;

}  // namespace

void note_input_file(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return;
    for (const InputFile& f : g_inputs)
        if (f.dev == st.st_dev && f.ino == st.st_ino) return;
    g_inputs.push_back({st.st_dev, st.st_ino, path});
}

void check_output_file(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return;  // not there yet: nothing to lose
    for (const InputFile& f : g_inputs)
        if (f.dev == st.st_dev && f.ino == st.st_ino)
            throw OutputError("refusing to write '" + path + "': it is '" + f.name +
                              "', which this run reads");
}

void forget_input_files() { g_inputs.clear(); }

}  // namespace velkor
