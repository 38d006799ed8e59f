// Runs hp2xx on a plot file and reads its log.
#include "tests/hp2xx_check.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tests/test_util.h"

#ifndef VELKOR_HP2XX
#define VELKOR_HP2XX "hp2xx"
#endif

namespace velkor {

namespace {

using velkor_test::quote;

// The number after "label" on a summary line of the log, -1 when absent.
long count_after(const std::string& line, const std::string& label) {
    std::size_t at = line.find(label);
    if (at == std::string::npos) return -1;
    return std::strtol(line.c_str() + at + label.size(), nullptr, 10);
}

}  // namespace

::testing::AssertionResult HpglReadable(const std::string& plot_file) {
    {
        std::ifstream probe(plot_file, std::ios::binary);
        if (!probe) return ::testing::AssertionFailure() << plot_file << ": no such plot file";
    }
    const std::string log = plot_file + ".hp2xx.log";
    // hp2xx aborts on long file names (about a hundred characters), so it
    // runs in the file's folder on the bare names.
    const std::size_t slash = plot_file.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : plot_file.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? plot_file : plot_file.substr(slash + 1);
    // hp2xx crashes on a picture of a single point and can run away on
    // some degenerate ones: bound its memory and time.
    const std::string cmd = "cd " + quote(dir) +
                            " && ulimit -v 2000000 && exec timeout -s KILL 60 " +
                            std::string(VELKOR_HP2XX) + " -m png -f " +
                            quote(base + ".hp2xx.png") + " " + quote(base) +
                            " </dev/null >" + quote(base + ".hp2xx.log") + " 2>&1";
    int rc = std::system(cmd.c_str());

    std::ifstream in(log, std::ios::binary);
    std::string line;
    std::ostringstream trouble;
    int troubles = 0;  // log lines that tell of trouble; the first ten are shown
    long ignored = -1, unexpected = -1, internal = -1;
    while (std::getline(in, line)) {
        long n;
        if ((n = count_after(line, "HPGL command(s) ignored:")) >= 0) ignored = n;
        if ((n = count_after(line, "Unexpected event(s):")) >= 0) unexpected = n;
        if ((n = count_after(line, "Internal command(s):")) >= 0) internal = n;
        if (line.find("Error") != std::string::npos || line.find("Illegal") != std::string::npos ||
            line.find("ignored") != std::string::npos ||
            line.find("Warning") != std::string::npos) {
            // A draw to the point the pen stands on is sound HP-GL; hp2xx
            // only notes that it skips it.
            if (line.find("command(s) ignored:") == std::string::npos &&
                line.find("Zero line segment length") == std::string::npos &&
                ++troubles <= 10)
                trouble << "\n  " << line;
        }
    }
    std::ostringstream why;
    if (rc == -1)
        why << "\n hp2xx could not be started";
    else if (WIFSIGNALED(rc))
        why << "\n hp2xx was killed by signal " << WTERMSIG(rc)
            << " (a crash, or its bound of time or memory)";
    else if (WEXITSTATUS(rc) != 0)
        why << "\n hp2xx ended with status " << WEXITSTATUS(rc);
    if (ignored < 0 || unexpected < 0 || internal < 0)
        why << "\n hp2xx wrote no command summary (is hp2xx installed?)";
    if (ignored > 0) why << "\n " << ignored << " command(s) ignored";
    if (unexpected > 0) why << "\n " << unexpected << " unexpected event(s)";
    if (internal == 0) why << "\n nothing drawn: the picture is blank";
    if (troubles > 0) why << "\n log (" << troubles << " lines of trouble):" << trouble.str();
    if (why.str().empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << plot_file << " is not clean HP-GL for hp2xx (log "
                                         << log << "):" << why.str();
}

}  // namespace velkor
