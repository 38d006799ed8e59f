// velkor: the interactive design calculator for log-periodic dipole arrays.
#include <iostream>

#include "design/design.h"
#include "plot/plot.h"

namespace {

// Closes the files at the end of a run and returns the exit status.  A
// report whose last lines could not be written is one more error.
int finish(int status) {
    try {
        velkor::close_report();  // every line written so far stays
    } catch (const velkor::InputError& e) {
        velkor::report_input_error(e);
        status = 1;
    }
    velkor::close_answer_file();
    return status;
}

}  // namespace

int main() {
    std::ios::sync_with_stdio(false);
    try {
        velkor::VELKOR();
    } catch (const velkor::InputError& e) {
        velkor::report_input_error(e);
        return finish(1);
    } catch (const velkor::ProgramStop&) {
        return finish(0);
    }
    return finish(0);
}
