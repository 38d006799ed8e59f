// velkor-opt: the LPDA design that meets the targets, with NEC-2 in the loop.
#include <string>
#include <vector>

#include "dialog/dialog.h"
#include "opt/opt.h"
#include "programs/programs.h"

int main(int argc, char** argv) {
    velkor::catch_stop_signals();  // a console pipe that closes is a failed write
    return velkor::run_program("velkor-opt", velkor::opt::opt_main,
                               std::vector<std::string>(argv + 1, argv + argc));
}
