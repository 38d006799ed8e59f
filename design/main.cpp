// velkor: the interactive design calculator for log-periodic dipole arrays.
#include <cstdio>
#include <iostream>

#include "design/design.h"
#include "plot/plot.h"

namespace {

// Closes the files at the end of a run and returns the exit status.  A
// report whose last lines could not be written is one more error.
int finish(int status) {
    try {
        velkor::close_report();  // every line written so far stays
    } catch (const velkor::RunError& e) {
        velkor::report_input_error(e);
        status = 1;
    }
    velkor::close_answer_file();
    return status;
}

}  // namespace

int main() {
    // The console goes through C's standard output with a large buffer, so
    // a long table leaves in few writes; the dialogue flushes it before
    // every console read, so each prompt shows before its answer is typed.
    static char out_buf[1 << 20];
    std::setvbuf(stdout, out_buf, _IOFBF, sizeof out_buf);
    try {
        velkor::VELKOR();
    } catch (const velkor::RunError& e) {
        velkor::report_input_error(e);
        return finish(1);
    } catch (const velkor::ProgramStop&) {
        return finish(0);
    }
    return finish(0);
}
