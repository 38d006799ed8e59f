// velkor-build: what to cut and where to drill for a design of a velkor report.
#include "cutlist/cutlist.h"
#include "cli/cli.h"

int main(int argc, char** argv) {
    return velkor::run_program("velkor-build", velkor::cutlist::build_main, argc, argv);
}
