// A plot file drawn whole or not at all, through the dialogue layer's
// replacement beside the real name.
#include <cerrno>
#include <cstring>
#include <optional>

#include "nec/nec.h"
#include "plot/plot.h"

namespace velkor::nec {

std::string cannot_write(const std::string& message) {
    // The files go to the current folder, or where --name points.
    return message + "; " + kNameHint;
}

void write_plot_file(const std::string& path, const std::function<void()>& draw) {
    check_output_file(path);
    std::optional<FileReplacement> made;
    try {
        made.emplace(path, "the plot file");
    } catch (const OutputError& e) {
        throw OutputError(cannot_write(e.what()));
    }
    FileReplacement& out = *made;
    // The plot routines open the temporary by name and report a failed
    // write under that name, without the reason: errno still holds the
    // reason of the write that failed when their OutputError arrives.
    int err = 0;
    bool failed = false;
    try {
        PINITL(2, out.temp_path());  // ready for lettering
        draw();
        close_plot_file();
    } catch (const OutputError&) {
        err = errno;
        failed = true;
    } catch (...) {
        try {
            close_plot_file();
        } catch (const OutputError&) {
        }
        throw;  // OUT removes the temporary
    }
    if (failed) {
        try {
            close_plot_file();  // a plot file left open by the failed write
        } catch (const OutputError&) {
        }
        out.discard();
        throw OutputError(cannot_write("cannot write the plot file '" + path + "'" +
                                       (err != 0 ? ": " + std::string(std::strerror(err))
                                                 : std::string())));
    }
    try {
        out.commit();
    } catch (const OutputError& e) {
        throw OutputError(cannot_write(e.what()));
    }
}

}  // namespace velkor::nec
