// velkor: the interactive design calculator for log-periodic dipole arrays.
#include <getopt.h>

#include <string>

#include "design/design.h"
#include "plot/plot.h"

namespace {

const char* const kHelp[] = {
    "Usage: velkor [--report FILE] [--save-answers FILE] [ANSWERS]",
    "",
    "Designs a log-periodic dipole array through a dialogue at the console: the",
    "band and the unit, the design procedure and its element table, then a menu",
    "of tasks (antenna and feed impedance, phase centre, design to a given",
    "length).  Every result also goes to the report, velkor.out in the current",
    "folder.",
    "",
    "Without ANSWERS the program asks whether the answers come from a file.",
    "With it, they are read from the file ANSWERS, as if 'y' and its name had",
    "been typed at the first two questions; each answer is echoed after its",
    "prompt.",
    "",
    "Options:",
    "  -r, --report FILE  write the report to FILE instead of velkor.out",
    "      --save-answers FILE",
    "                     write every answer line read to FILE, one a line,",
    "                     an answer file that replays the run",
    "  -h, --help         print this help and stop",
    "      --version      print the version and stop",
    "",
    "An answer that cannot be read, or answers that run out, end the program",
    "with an error message on the standard error and exit status 1; the",
    "report keeps every line written.  The answers typed at the console so",
    "far are then in velkor.ans beside the report (velkor-1.ans ... where",
    "that name is taken): fix the line the message names and run",
    "'velkor velkor.ans' to go on.  Exit status 2: a bad command line.",
};

// Reads the command line into OPTIONS.  Returns -1 to run, or the exit
// status when the command line itself is all the work (--help, --version)
// or is refused (2, with a message and a pointer to --help).
int read_command_line(int argc, char** argv, velkor::RunOptions& OPTIONS) {
    enum { kVersion = 1000, kSaveAnswers };
    static const option kLong[] = {
        {"report", required_argument, nullptr, 'r'},
        {"save-answers", required_argument, nullptr, kSaveAnswers},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, kVersion},
        {nullptr, 0, nullptr, 0},
    };
    auto refuse = [](const std::string& why) {
        velkor::write_console("velkor: " + why);
        velkor::write_console("Try 'velkor --help' for more information.");
        return 2;
    };
    opterr = 0;  // the messages are ours
    bool help = false, version = false;
    for (int c; (c = getopt_long(argc, argv, ":r:h", kLong, nullptr)) != -1;) {
        switch (c) {
            case 'r': OPTIONS.REPORT = optarg; break;
            case 'h': help = true; break;
            case kVersion: version = true; break;
            case kSaveAnswers:
                if (!*optarg) return refuse("the answers file needs a name");
                OPTIONS.SAVE_ANSWERS = optarg;
                break;
            case ':': return refuse(std::string("option ") + argv[optind - 1] + " needs a value");
            default:  // a short option is named by optopt, a long one by its word
                return refuse("unknown option " + (optopt ? std::string("-") + char(optopt)
                                                           : std::string(argv[optind - 1])));
        }
    }
    if (argc - optind > 1) return refuse("more than one answer file given");
    if (optind < argc) OPTIONS.ANSWERS = argv[optind];
    if (help) {
        for (const char* line : kHelp) velkor::write_console(line);
        return 0;
    }
    if (version) {
        velkor::write_console("velkor " VELKOR_VERSION);
        return 0;
    }
    if (OPTIONS.REPORT.empty()) return refuse("the report needs a name");
    return -1;
}

// Closes the files at the end of a run and returns the exit status.  A
// report whose last lines could not be written is one more error, and so
// is a console that could not be written.
int finish(int status) {
    try {
        velkor::close_report();  // every line written so far stays
    } catch (const velkor::RunError& e) {
        velkor::report_run_error(e);
        status = 1;
    }
    velkor::close_answer_file();
    return velkor::finish_console(status);
}

}  // namespace

int main(int argc, char** argv) {
    // A closed console pipe and a stop signal leave the report whole.
    velkor::catch_stop_signals();
    velkor::RunOptions options;
    const int status = read_command_line(argc, argv, options);
    if (status >= 0) return finish(status);
    try {
        velkor::VELKOR(options);
    } catch (const velkor::RunError& e) {
        velkor::report_run_error(e);  // with where the answers are kept
        return finish(1);
    } catch (const velkor::ProgramStop&) {
        return finish(0);
    }
    return finish(0);
}
