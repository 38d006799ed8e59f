// velkor-opt: the LPDA design that meets the targets, with NEC-2 in the loop.
#include "opt/opt.h"
#include "cli/cli.h"

int main(int argc, char** argv) {
    return velkor::run_program("velkor-opt", velkor::opt::opt_main, argc, argv);
}
