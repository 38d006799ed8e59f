// velkor: the interactive design calculator for log-periodic dipole arrays.
#include "design/design.h"
#include "plot/plot.h"

namespace {

// Closes the files at the end of a run and returns the exit status.  A
// report whose last lines could not be written is one more error, and so
// is a console that could not be written.
int finish(int status) {
    try {
        velkor::close_report();  // every line written so far stays
    } catch (const velkor::RunError& e) {
        velkor::report_input_error(e);
        status = 1;
    }
    velkor::close_answer_file();
    return velkor::finish_console(status);
}

}  // namespace

int main() {
    // A closed console pipe and a stop signal leave the report whole.
    velkor::catch_stop_signals();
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
