// Writing a file whole or not at all.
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
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        const int err = errno;
        std::remove(tmp.c_str());
        throw OutputError(cannot_write(path, err));
    }
}

}  // namespace velkor::nec
