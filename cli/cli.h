// cli.h: the command-line front end of every velkor program.
//
// A program describes its command line once, as a table: each option with
// its names, the name of its value and its help line.  Parsing and --help
// both come from that table, so an option is spelled in one place.  Every
// program gets the same conventions from it: -h and --help, --version,
// --opt=value and --opt value, "--" before words that start with '-',
// numbers read by one set of rules, lists of numbers with or without blanks
// after the commas, and the exit statuses at the end of --help.
//
// A command line that cannot be run throws UsageError (dialog/dialog.h);
// the catcher, run_program below, says it and ends with status 2.  A new
// program links velkor_cli and reads, in its main body:
//
//     CommandLine cl("velkor-opt", {"Usage: velkor-opt [OPTION]... REPORT"}, {"..."});
//     cl.integer("-j,--jobs", "N", "runs at once", opt.jobs);
//     cl.words(files);
//     if (!cl.parse(args)) {  // --help or --version
//         for (const std::string& l : cl.answer()) write_console(l);
//         return 0;
//     }
//
// and its main() is one call: run_program("velkor-opt", opt_main, argc, argv).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "dialog/dialog.h"

namespace velkor {

// ---------------------------------------------------------------------------
// Numbers

// The one reader of a number on a command line: the answer syntax of
// parse_int and parse_real (dialog.h), blanks around the number allowed; a
// real must be finite.  OPTION (in) names the option in the message, as
// typed ("--freq").  Throws UsageError.
float option_real(const std::string& option, const std::string& text);
int option_int(const std::string& option, const std::string& text);

// A list of values separated by commas, blanks before and after each comma
// allowed ("13.5, 30, 31"): the words, trimmed.  Throws UsageError unless
// there are from MIN_COUNT to MAX_COUNT (in) of them, none empty.
std::vector<std::string> option_list(const std::string& option, const std::string& text,
                                     size_t min_count, size_t max_count);

// option_list, each word read by option_real.
std::vector<float> option_reals(const std::string& option, const std::string& text,
                                size_t min_count, size_t max_count);

// ---------------------------------------------------------------------------
// Help text

// TEXT (in) cut at its blanks into lines of at most WIDTH (in) characters;
// the blanks at a cut are dropped, those inside a line kept (two after a
// full stop).  A word longer than WIDTH stands on a line of its own.
std::vector<std::string> wrap_text(const std::string& text, size_t width);

// The widest line a --help may have.
constexpr size_t kHelpWidth = 79;

// The --version line of PROGRAM (in): its name and the project's version.
std::string version_line(const std::string& program);

// A line of the program's own talk (a note, a warning) to the standard
// error, after the console's text: the console keeps the dialogue's bytes.
void tell(const std::string& line);

// ---------------------------------------------------------------------------
// The table

// The picture formats of --svg, --pdf and --png, to be or-ed together: the
// values of RENDER_SVG, RENDER_PDF and RENDER_PNG (render/render.h), which
// the programs that render check them against.
constexpr int kPictureSvg = 1;
constexpr int kPicturePdf = 2;
constexpr int kPicturePng = 4;

class CommandLine {
public:
    // PROGRAM (in): the name in --version and in messages.  USAGE (in): the
    // usage lines, each as printed ("Usage: velkor [--report FILE] ...").
    // ABOUT (in): the lines after them, before the options, as printed.
    CommandLine(const std::string& program, const std::vector<std::string>& usage,
                const std::vector<std::string>& about);

    // An option without a value.  NAMES (in): short and long names, comma
    // separated ("-t,--taper", "--plot"); HELP (in): one help text, wrapped
    // into the help's column; ON (in): what the option does, called in the
    // order of the command line.
    CommandLine& flag(const std::string& names, const std::string& help,
                      std::function<void()> on);

    // Options without a value that share one help row ("--svg, --pdf,
    // --png"): ON (in) is told which long name was given.
    CommandLine& flags(const std::vector<std::string>& names, const std::string& help,
                       std::function<void(const std::string& name)> on);

    // The picture options --svg, --pdf and --png, in one help row HELP
    // (in): each or-s its format (kPictureSvg, ...) into FORMATS (in/out),
    // then calls ALSO (in; may be empty: what a picture implies, --plot).
    CommandLine& pictures(const std::string& help, int& formats,
                          std::function<void()> also = nullptr);

    // An option with a value: VALUE (in) the value's name in the help
    // ("FILE"); ON (in) gets the option's long name (its short one when it
    // has none) and the text as typed, once for each time it is given.
    CommandLine& option(const std::string& names, const std::string& value,
                        const std::string& help,
                        std::function<void(const std::string& name, const std::string& text)> on);

    // The shorthands of the common kinds: a text, a real and a whole number
    // stored in TARGET (in/out: its value before parsing is the default).
    CommandLine& text(const std::string& names, const std::string& value,
                      const std::string& help, std::string& target);
    CommandLine& real(const std::string& names, const std::string& value,
                      const std::string& help, float& target);
    CommandLine& integer(const std::string& names, const std::string& value,
                         const std::string& help, int& target);

    // The words that are not options (every word after "--", and "-"), in
    // order, into WORDS (out).  Their number the program checks.
    CommandLine& words(std::vector<std::string>& words);

    // Lines printed after the options, before the exit statuses (a blank
    // line before them).
    CommandLine& epilogue(const std::vector<std::string>& lines);

    // What exit status 1 means for this program, after "1  " (wrapped).
    CommandLine& failure(const std::string& what);

    // Parses ARGS (in: the words after the program's name).  Returns true
    // when the program is to run; false when the command line is the whole
    // work (--help or --version): answer() is then what to print.  Throws
    // UsageError, and whatever an option's ON throws.
    bool parse(const std::vector<std::string>& args);

    // After parse: --help (or -h) given; --version given.
    bool help_asked() const { return help_; }
    bool version_asked() const { return version_; }

    // The lines that answer the command line: the help when it was asked,
    // else the version line.
    std::vector<std::string> answer() const;

    // The --help text, a line an element, none wider than kHelpWidth.
    std::vector<std::string> help() const;

    // The --version line: the program's name and the project's version.
    std::string version() const;

private:
    struct Entry {
        std::vector<std::string> names;  // each with its dashes
        std::string value;               // empty: a flag
        std::string help;
        std::function<void(const std::string&, const std::string&)> on;
        bool shown = true;  // false: shown in the row of the entry before
    };
    std::string program_;
    std::vector<std::string> usage_, about_, epilogue_;
    std::string failure_;
    std::vector<Entry> entries_;
    std::vector<std::string>* words_ = nullptr;
    bool help_ = false, version_ = false;

    CommandLine& add(const std::string& names, const std::string& value,
                     const std::string& help,
                     std::function<void(const std::string&, const std::string&)> on);
};

// ---------------------------------------------------------------------------
// The results cache's options, shared by the programs that run the engine

// What the command line chose for the results cache.
struct CacheChoice {
    std::string file;  // --cache FILE; empty: the default file
    bool off = false;  // --no-cache
};

// Adds --cache FILE and --no-cache to CL (in/out), into CHOICE (out); the
// later of the two given wins.
void add_cache_options(CommandLine& cl, CacheChoice& choice);

// The cache file CHOICE (in) names: empty for --no-cache; FILE of --cache;
// else $XDG_CACHE_HOME/velkor/results.sqlite, $HOME/.cache/velkor/... when
// that is unset, empty or relative, and empty (no cache) without a home
// or when $VELKOR_CACHE is "off" (the test suite's setting).
std::string resolve_cache_path(const CacheChoice& choice);

// ---------------------------------------------------------------------------
// The catcher

// What a program says after the message of the failure that ends its run
// (velkor: where the answers typed so far are kept): lines, each ended by a
// line end; empty for nothing.
using FailureAdvice = std::function<std::string(const std::exception&)>;

// Runs a program's main body MAIN (in) the way every velkor program ends,
// after catch_stop_signals: a RunError is told on the standard error after
// PROGRAM (in) and ": " and ends the run with its status(), a usage error
// followed by a pointer to --help, a failure of the run by what ADVICE (in;
// may be empty) adds; ProgramStop is status 0; memory that runs out and
// any other failure are status 1 with a message.  ARGV (in) with ARGC
// words: the command line, handed to MAIN without the program's name.
// Closes the outputs the layers named (run_end_closers, dialog.h: the plot
// file), the report and the answer file before returning the status; a
// last write that fails there is one more failure.
int run_program(const std::string& program,
                const std::function<int(const std::vector<std::string>&)>& main, int argc,
                char** argv, const FailureAdvice& advice = nullptr);

// The same without the signals: the arguments ARGS (in) as MAIN gets them
// (tests).
int run_program(const std::string& program,
                const std::function<int(const std::vector<std::string>&)>& main,
                const std::vector<std::string>& args, const FailureAdvice& advice = nullptr);

}  // namespace velkor
