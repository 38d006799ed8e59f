// velkor-nec: a design of a velkor report simulated with NEC-2 and plotted.
#include "nec/nec.h"
#include "cli/cli.h"

int main(int argc, char** argv) {
    return velkor::run_program("velkor-nec", velkor::nec::nec_main, argc, argv);
}
