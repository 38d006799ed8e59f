// Start-up and end of the plotting programs.
#include <exception>
#include <ostream>

#include "dialog/dialog.h"
#include "plot/plot.h"
#include "programs/programs.h"

namespace velkor {

int start_plotting(const std::string& ANSWERS) {
    // Left at zero, the chart labels would restore a letter size of 0, a
    // size line that plot readers refuse.
    PLOTIF.CHWID = DEFAULT_CHWID;
    PLOTIF.CHHGT = DEFAULT_CHHGT;
    // Every plot file gets that size before its first label: readers
    // letter a file without one at their own, far larger, default.
    LTOPEN(1);
    INPUTL.INUNIT = UNIT_CONSOLE;
    if (ANSWERS.empty()) return UNIT_CONSOLE;
    open_answer_file(ANSWERS);
    INPUTL.INUNIT = UNIT_ANSWERS;
    return UNIT_ANSWERS;
}

int run_program(const std::string& PROG, int (*MAIN)(const std::vector<std::string>&),
                const std::vector<std::string>& ARGS) {
    int status = 0;
    try {
        status = MAIN(ARGS);
    } catch (const DataError& e) {
        write_console("ERROR: " + std::string(e.what()));
        status = 1;
    } catch (const UsageError& e) {
        write_console(PROG + ": " + e.what());
        write_console("Try '" + PROG + " --help' for more information.");
        status = 2;
    } catch (const RunError& e) {
        report_input_error(e);
        status = 1;
    } catch (const ProgramStop&) {
        status = 0;
    }
    // Closing flushes the plot file's last lines; a write that fails there
    // (a full disk) ends the program like any failed write, reported once.
    try {
        close_plot_file();
    } catch (const RunError& e) {
        if (status == 0) {
            report_input_error(e);
            status = 1;
        }
    }
    close_answer_file();
    console().flush();
    return status;
}

}  // namespace velkor
