// Writing a file whole or not at all.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "nec/nec.h"

namespace velkor::nec {

std::string cannot_write(const std::string& path, int err) {
    // The files go to the current folder, or where --name points.
    return path + ": cannot be written" + (err != 0 ? std::string(": ") + std::strerror(err) : "") +
           "; choose a folder that can be written with --name";
}

void write_file_atomic(const std::string& path, const std::string& text) {
    const std::string tmp = path + ".tmp";
    check_output_file(path);
    check_output_file(tmp);
    // The rename would replace a file that a plain write could not; one
    // that can be written keeps its permissions, as under a plain write.
    struct stat old;
    const bool there = ::stat(path.c_str(), &old) == 0;
    if (there && ::access(path.c_str(), W_OK) != 0) throw OutputError(cannot_write(path, errno));
    {
        errno = 0;
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f << text;
        f.close();
        if (!f) {
            const int err = errno;
            std::remove(tmp.c_str());
            throw OutputError(cannot_write(path, err));
        }
    }
    if (there && S_ISREG(old.st_mode)) ::chmod(tmp.c_str(), old.st_mode & 0777);
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        std::remove(tmp.c_str());
        throw OutputError(cannot_write(path, err));
    }
}

}  // namespace velkor::nec
