// velkor-opt: the LPDA design that meets the targets, with NEC-2 in the loop.
#include <cstdio>
#include <string>
#include <vector>

#include "dialog/dialog.h"
#include "opt/opt.h"
#include "programs/programs.h"

namespace {

// Every message on stderr under the program's name: status 2 for the
// command line, 1 for the rest.
int run(const std::vector<std::string>& args) {
    const char* const prog = "velkor-opt";
    auto say = [prog](std::string m) {
        // The engine layer names the program it was written for.
        if (m.compare(0, 12, "velkor-nec: ") == 0) m.erase(0, 12);
        std::fprintf(stderr, "%s: %s\n", prog, m.c_str());
    };
    int status = 0;
    try {
        status = velkor::opt::opt_main(args);
    } catch (const velkor::UsageError& e) {
        say(e.what());
        std::fprintf(stderr, "Try '%s --help' for more information.\n", prog);
        status = 2;
    } catch (const velkor::DataError& e) {
        say(e.what());
        status = 1;
    } catch (const velkor::RunError& e) {
        say(e.what());
        status = 1;
    }
    return velkor::finish_console(status);
}

}  // namespace

int main(int argc, char** argv) {
    velkor::catch_stop_signals();  // a console pipe that closes is a failed write
    return run(std::vector<std::string>(argv + 1, argv + argc));
}
