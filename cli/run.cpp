// The end of every program: the catcher.
#include <exception>
#include <new>
#include <ostream>

#include "cli/cli.h"
#include "dialog/dialog.h"

namespace velkor {

namespace {

// The status of a failure, after its message on the standard error.
int told(const std::string& program, const std::exception& e, int status,
         const FailureAdvice& advice) {
    std::string message = e.what();
    if (status == kStatusUsage) {
        message += "\nTry '" + program + " --help' for more information.";
    } else if (advice) {
        std::string more = advice(e);
        if (!more.empty() && more.back() == '\n') more.pop_back();
        if (!more.empty()) message += "\n" + more;
    }
    report_failure(program, message);
    return status;
}

}  // namespace

int run_program(const std::string& program,
                const std::function<int(const std::vector<std::string>&)>& main,
                const std::vector<std::string>& args, const FailureAdvice& advice) {
    int status = 0;
    name_warnings(program);
    // One catch for the whole family: the kind carries its status.
    try {
        status = main(args);
    } catch (const RunError& e) {
        status = told(program, e, e.status(), advice);
    } catch (const ProgramStop&) {
        status = 0;
    } catch (const std::bad_alloc&) {
        report_failure(program, "out of memory");
        status = kStatusFailure;
    } catch (const std::exception& e) {
        status = told(program, e, kStatusFailure, advice);
    }
    // Closing flushes the last lines of the run's outputs (the plot file
    // the plot layer named, then the report); a write that fails there (a
    // full disk) ends the program like any failed write, told once.
    std::vector<void (*)()> closers = run_end_closers();
    closers.push_back(close_report);
    for (void (*close)() : closers) {
        try {
            close();
        } catch (const RunError& e) {
            if (status == 0) status = told(program, e, e.status(), advice);
        }
    }
    close_answer_file();
    return finish_console(status, program);  // a console that could not be written fails the run
}

int run_program(const std::string& program,
                const std::function<int(const std::vector<std::string>&)>& main, int argc,
                char** argv, const FailureAdvice& advice) {
    catch_stop_signals();  // a console pipe that closes is a failed write
    return run_program(program, main, std::vector<std::string>(argv + 1, argv + argc), advice);
}

}  // namespace velkor
