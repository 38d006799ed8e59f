// velkor: the interactive design calculator for log-periodic dipole arrays.
#include <string>
#include <vector>

#include "design/design.h"
#include "plot/plot.h"
#include "cli/cli.h"

namespace {

// The command line's table; OPTIONS (out) and ANSWERS (out, the words) take
// what it gives.
velkor::CommandLine velkor_line(velkor::RunOptions& options, std::vector<std::string>& words) {
    velkor::CommandLine cl(
        "velkor", {"Usage: velkor [--report FILE] [--save-answers FILE] [ANSWERS]"},
        {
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
        });
    // The table writes into the caller's objects instead of returning values, so options and words
    // must outlive the parser; velkor_main declares both before it.
    cl.text("-r,--report", "FILE", "write the report to FILE instead of velkor.out",
            options.REPORT);
    // This option takes a callback so that its value can be checked as it is stored. The lambda
    // holds options by reference, which stays valid after the return because the object belongs to
    // the caller.
    cl.option("--save-answers", "FILE",
              "write every answer line read to FILE, one a line, an answer file that replays "
              "the run",
              [&options](const std::string&, const std::string& t) {
                  // An empty name, as in --save-answers "", throws before SAVE_ANSWERS is
                  // assigned.
                  if (t.empty()) throw velkor::UsageError("the answers file needs a name");
                  options.SAVE_ANSWERS = t;
              });
    // Plain words are gathered here without a limit on their number; velkor_main does the counting
    // after the parse.
    cl.words(words);
    cl.epilogue({
        "An answer that cannot be read, or answers that run out, end the program",
        "with an error message on the standard error and exit status 1; the",
        "report keeps every line written.  The answers typed at the console so",
        "far are then in velkor.ans beside the report (velkor-1.ans ... where",
        "that name is taken): fix the line the message names and run",
        "'velkor velkor.ans' to go on.  Ctrl-C (SIGINT), SIGTERM and SIGHUP at",
        "the console keep them there too, and say so.",
        "",
        "Lengths are answered in one of the four units the units question offers",
        "(1 inches, 2 ft, 3 cm, 4 m): the question and its codes are those every",
        "answer file replays, so they stay as they are.  For mm answer cm (the",
        "tables then read in cm); velkor-build's sheet can be in mm (--unit).",
    });
    return cl;
}

// Wrong usage leaves by a UsageError, not by a return value; both returns here give 0.
int velkor_main(const std::vector<std::string>& args) {
    velkor::RunOptions options;
    std::vector<std::string> words;
    velkor::CommandLine cl = velkor_line(options, words);
    // A false result means the command line was itself the whole request: its answer is printed
    // and no design run starts.
    if (!cl.parse(args)) {
        for (const std::string& line : cl.answer()) velkor::write_console(line);
        return 0;
    }
    // Two names, as in "velkor a.ans b.ans", make the size 2 and end here, before the dialogue
    // begins.
    if (words.size() > 1) throw velkor::UsageError("more than one answer file given");
    // Without a word ANSWERS keeps its initial value, and the dialogue asks where the answers come
    // from.
    if (!words.empty()) options.ANSWERS = words[0];
    // Tested before VELKOR is entered, so no question is asked for a run whose report has no name.
    if (options.REPORT.empty()) throw velkor::UsageError("the report needs a name");
    velkor::VELKOR(options);
    return 0;
}

}  // namespace

// A closed console pipe and a stop signal leave the report whole; a run
// that fails says where its answers are kept.
int main(int argc, char** argv) {
    // What run_program returns becomes the exit status of the process.
    return velkor::run_program("velkor", velkor_main, argc, argv, velkor::kept_answers_advice);
}
