// velkor-nec: a design of a velkor report simulated with NEC-2 and plotted.
#include <string>
#include <vector>

#include "dialog/dialog.h"
#include "nec/nec.h"
#include "programs/programs.h"

int main(int argc, char** argv) {
    velkor::catch_stop_signals();  // a console pipe that closes is a failed write
    return velkor::run_program("velkor-nec", velkor::nec::nec_main,
                               std::vector<std::string>(argv + 1, argv + argc));
}
