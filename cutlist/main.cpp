// velkor-build: what to cut and where to drill for a design of a velkor report.
#include <string>
#include <vector>

#include "cutlist/cutlist.h"
#include "dialog/dialog.h"
#include "programs/programs.h"

int main(int argc, char** argv) {
    velkor::catch_stop_signals();  // a console pipe that closes is a failed write
    return velkor::run_program("velkor-build", velkor::cutlist::build_main,
                               std::vector<std::string>(argv + 1, argv + argc));
}
