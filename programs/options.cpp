// Command lines of the plotting programs: one table each, from which the
// parser and --help both come.
#include "programs/programs.h"
#include "render/render.h"

namespace velkor {

namespace {

// "X,Y": two column numbers from 1 on.
ColumnChoice columns_of(const std::string& name, const std::string& text) {
    // Built before the checks so that text which does not parse and a column number below 1 give
    // the same message, with the option's name and the text as typed.
    const std::string why = name + ": '" + text + "' is not two column numbers X,Y from 1 on";
    std::vector<std::string> w;
    ColumnChoice c;
    // option_list is asked for at least and at most two fields. A UsageError from it or from
    // option_int is replaced by the message above, so the user reads about the pair and not about
    // one half of it.
    try {
        w = option_list(name, text, 2, 2);
        c.x = option_int(name, w[0]);
        c.y = option_int(name, w[1]);
    } catch (const UsageError&) {
        throw UsageError(why);
    }
    // Columns count from 1, so "0,2" stops here although both parts are whole numbers. "3,1" gives
    // x 3 and y 1: the order is free, and the same column twice is not refused.
    if (c.x < 1 || c.y < 1) throw UsageError(why);
    // Set last, after both numbers have passed, so a choice marked as chosen holds two columns of
    // 1 or more.
    c.chosen = true;
    return c;
}

// The options both programs take, and their data files: every word after
// "--", and any word not starting with '-', "-" included.
template <class Options>
void common_options(CommandLine& cl, Options& opt, const std::string& columns_help) {
    // A template because it needs only the members answers and columns, which both option structs
    // have.
    cl.text("-a,--answers", "FILE",
            "read the dialogue's answers from FILE instead of the console; each answer is "
            "echoed after its prompt",
            opt.answers);
    // The function given here keeps a reference to opt and runs during parsing, so opt must live
    // as long as cl is used.
    cl.option("-c,--columns", "X,Y", columns_help,
              [&opt](const std::string& n, const std::string& t) { opt.columns = columns_of(n, t); });
}

// An int holds the chosen formats in these options, so the compiler would not notice if the two
// sets of constants drifted apart; this check stops the build instead.
static_assert(kPictureSvg == RENDER_SVG && kPicturePdf == RENDER_PDF && kPicturePng == RENDER_PNG,
              "the picture options give the formats render_beside takes");

// Kept apart from common_options so that each program can list its own options first and the
// shared picture options where they read best in --help.
void picture_options(CommandLine& cl, int& pictures) {
    cl.pictures("also draw each plot file as a picture beside it (same name, that extension), "
                "once the plot is done",
                pictures);
}

// A multiplier at or below zero would turn rising x values round.
float multiplier(const std::string& name, const std::string& text) {
    // The test is written as "not above 0" rather than "0 or less" so that a NaN, for which every
    // comparison is false, is refused too. 1e-6 passes; 0 and -1 do not.
    const float m = option_real(name, text);
    if (!(m > 0.0f)) throw UsageError(name + ": '" + text + "' is not a number above 0");
    return m;
}

// Used when parse returns false: the command line asked for help or the version, and the main
// program prints it and ends before it touches a data file.
void take_answer(const CommandLine& cl, bool& help, bool& version) {
    help = cl.help_asked();
    version = cl.version_asked();
}

// Declared ahead because the parsers below need the tables, while the definitions with their long
// help texts follow further down in the same unnamed namespace.
CommandLine graph_line(GraphOptions& opt);
CommandLine pattern_line(PatternOptions& opt, bool& smooth, bool& straight, bool& half);

}  // namespace

// Throws UsageError when the words do not make a valid command. OPT is reset first, so nothing
// from an earlier use survives, and then the table is tied to it so that parsing writes straight
// into it.
void parse_graph_options(const std::vector<std::string>& ARGS, GraphOptions& OPT) {
    OPT = GraphOptions();
    CommandLine cl = graph_line(OPT);
    // Returning here skips the check for data files, so --help alone is a complete command and not
    // a missing-file error.
    if (!cl.parse(ARGS)) {
        take_answer(cl, OPT.help, OPT.version);
        return;
    }
    if (OPT.files.empty()) throw UsageError("no data file given");
}

// Works as parse_graph_options does, but the three chart flags land in locals first. They are
// judged together once the whole line is read, so their order on the command line does not matter.
void parse_pattern_options(const std::vector<std::string>& ARGS, PatternOptions& OPT) {
    OPT = PatternOptions();
    bool smooth = false, straight = false, half = false;
    CommandLine cl = pattern_line(OPT, smooth, straight, half);
    if (!cl.parse(ARGS)) {
        take_answer(cl, OPT.help, OPT.version);
        return;
    }
    // The half chart's dialogue draws smoothed traces only.
    if (half && straight) throw UsageError("--half and --straight cannot be used together");
    // The remaining pair, --smooth with --half, is allowed, since the half chart is smoothed
    // anyway; it gives the half chart.
    if (smooth && straight) throw UsageError("--smooth and --straight cannot be used together");
    // Half is looked at first, so it wins over smooth. With no flag at all the result is Smoothed,
    // which is why --smooth changes nothing except to clash with --straight.
    OPT.dialogue = half       ? PatternDialogue::Half
                   : straight ? PatternDialogue::Straight
                              : PatternDialogue::Smoothed;
    if (OPT.files.empty()) throw UsageError("no data file given");
}

namespace {

// The data-file rules both programs follow, for their --help; WHAT (in):
// what one line holds; MORE (in): the program's own rules, after them.
// Wrapped, as every help line, to 79 columns.
std::vector<std::string> data_file_help(const std::string& what, const std::string& more) {
    // Joined into one paragraph before wrapping, because WHAT and MORE differ in length between
    // the programs and fixed line breaks would not suit both.
    return wrap_text(
        "A data file holds " + what +
            " a line, with blanks, tabs, commas or semicolons between the numbers and a "
            "decimal point in them.  A line starting with '#', '!' or ';' is a comment, and "
            "'#' or '!' later on a line starts one; blank lines are passed over; a first "
            "line of more words than numbers (column names) is skipped.  The console counts "
            "what was skipped.  A decimal comma is refused: on a line with ';' between the "
            "numbers every ',' between digits is taken for one, and so is a ',' between "
            "digits where blanks separate the numbers (\"1,5 2,3\").  A line must hold "
            "exactly two numbers, unless --columns picks two of a wider file.  " + more,
        kHelpWidth);
}

// Copies LINES to the end of TO in their order; the help texts are built from fixed lines and
// wrapped paragraphs this way.
void append(std::vector<std::string>& to, const std::vector<std::string>& lines) {
    to.insert(to.end(), lines.begin(), lines.end());
}

// Builds the table that serves both parsing and --help. The returned CommandLine writes through
// references into opt, so opt must outlive it; the caller's own variable does.
CommandLine graph_line(GraphOptions& opt) {
    std::vector<std::string> about = {
        "Plots each data file as one trace of a rectangular graph, in the order given,",
        "through the rectangular plot dialogue: the first trace asks for the axes, the",
        "plot file name, the axis titles and the titles above the graph; each further",
        "trace goes on the same page, on a new page with the same layout, or on a new",
        "page with a new layout, as the dialogue's answers say.  Plot files are HP-GL.",
        "",
    };
    // The limit is put in from the constant, so the help text follows when the constant changes.
    append(about, data_file_help("one point, x and y,",
                                 "The x values must increase from line to line; a trace holds "
                                 "at most " + std::to_string(GRAPH_MAX_POINTS) + " points."));
    append(about, {
        "",
        "A file named *.s1p is read as a one-port Touchstone file and plotted as the",
        "VSWR of S11 against frequency in MHz.  Its option line ('# MHz S DB R 50')",
        "gives the frequency unit (Hz, kHz, MHz, GHz) and the format (RI real and",
        "imaginary, MA magnitude and angle, DB dB and angle); without one: GHz, MA,",
        "50 ohms.  '!' starts a comment.  A point of |S11| 1 or more or 'nan' is",
        "drawn at VSWR 9999.99 (clipped at the chart's top), a frequency repeated",
        "is left out, and one warning counts them.",
    });
    CommandLine cl("velkor-graph",
                   {"Usage: velkor-graph [--answers FILE] [--columns X,Y] [OPTION]... DATAFILE..."},
                   about);
    common_options(cl, opt,
                   "x from column X, y from column Y of every data file but Touchstone ones "
                   "(columns count from 1)");
    // The value goes through multiplier, so xmult is above 0 whenever this option sets it, and
    // rising x values stay rising when they are scaled.
    cl.option("--xmult", "M",
              "every x value times M (above 0) before plotting: give the axes in the "
              "multiplied unit (1e-6: Hz to MHz)",
              [&opt](const std::string& n, const std::string& t) { opt.xmult = multiplier(n, t); });
    cl.option("--ymult", "M", "every y value times M likewise",
              [&opt](const std::string& n, const std::string& t) { opt.ymult = multiplier(n, t); });
    picture_options(cl, opt.pictures);
    // Words that are not options collect in opt.files in the order typed, which is also the order
    // in which the traces are plotted.
    cl.words(opt.files);
    cl.epilogue({
        "When the numbers of an axis would run into each other, the console says so",
        "after the page is drawn and names the multiplier that makes them fit.",
        "",
        "Every data file is read and checked before anything is plotted.  A file that",
        "cannot be read, a line longer than 1 MiB, a number that cannot be parsed, a",
        "line without the numbers it needs, x values that do not increase, or more",
        "points than a trace holds: a message naming the file and the line, exit",
        "status 1, and no plot file written.  A plot file named like a data or answer",
        "file is refused.  An answer that cannot be read, or answers that run out, end",
        "the program with an error message and exit status 1.  Messages and warnings",
        "go to the standard error; the dialogue and its notes to the standard output.",
    });
    return cl;
}

// Besides opt, the table refers to the three bools of the caller, which must live until parsing or
// help is done.
CommandLine pattern_line(PatternOptions& opt, bool& smooth, bool& straight, bool& half) {
    std::vector<std::string> about = {
        "Plots each data file as one radiation pattern on a polar chart (40 dB from",
        "the outer circle to the centre), in the order given, through a pattern plot",
        "dialogue: the first pattern asks for the plot file name, the line pattern and",
        "the pen; each further one goes on the same chart, overlaid, or starts a new",
        "chart in a new plot file, as the dialogue's answers say.  Plot files are",
        "HP-GL.",
        "",
    };
    // Both limits come from the constants. The thinning described here is for smoothed traces, the
    // half chart's included; a straight trace is never thinned.
    append(about, data_file_help("one level, the angle in degrees and the level in dB,",
                                 "The angles must be equally spaced, rising or falling.  A "
                                 "smoothed trace of more than " +
                                     std::to_string(APPLP_MAX_POINTS) +
                                     " levels is thinned to every k-th level, k the smallest "
                                     "whole number that makes it fit, as the console says; a "
                                     "straight one takes every level, at most " +
                                     std::to_string(PATTERN_MAX_LEVELS) + " a file."));
    append(about, {
        "",
        "Each chart's outer circle stands for its reference level: --ref, or else the",
        "largest level of the file that began the chart.  Levels above it are drawn",
        "on the outer circle, and the console says how many.",
    });
    CommandLine cl("velkor-pattern",
                   {"Usage: velkor-pattern [--smooth | --straight | --half] [OPTION]... DATAFILE..."},
                   about);
    // The flag functions only record that a flag was seen. Which combinations are allowed, and
    // which dialogue they choose, is settled in parse_pattern_options.
    cl.flag("--smooth", "full chart, smoothed trace (the default)", [&smooth] { smooth = true; });
    cl.flag("--straight", "full chart, straight lines between the levels",
            [&straight] { straight = true; });
    cl.flag("--half",
            "half chart, smoothed trace (not with --straight): only the directions from -90 "
            "to 90 degrees are drawn, the console says how many levels were left out; the "
            "dialogue also asks for the step of patterned lines, in inches",
            [&half] { half = true; });
    // A reference may be any level, 0 and negative ones included, so no value of ref could mean
    // "not given"; has_ref says it instead. Without it each file's own peak is handed to the
    // dialogue.
    cl.option("-r,--ref", "DB", "reference level in dB, drawn on the outer circle of every chart",
              [&opt](const std::string& n, const std::string& t) {
                  opt.ref = option_real(n, t);
                  opt.has_ref = true;
              });
    cl.text("--title", "TEXT",
            "a title at the top left of each chart, with the level of its outer circle "
            "(\"TEXT - 0 dB = 7.25 dB\")",
            opt.title);
    cl.flag("--key",
            "a key below the title: the -3 dB ring, and each trace's line in its pen with "
            "its file's name",
            [&opt] { opt.key = true; });
    // The chart flags were added above, so the options shared with the other program follow those
    // of this one.
    common_options(cl, opt, "angle from column X, level from column Y (from 1)");
    picture_options(cl, opt.pictures);
    cl.words(opt.files);
    cl.epilogue({
        "Every data file is read and checked before anything is plotted.  A file that",
        "cannot be read, a line longer than 1 MiB, a number that cannot be parsed, a",
        "line without the numbers it needs, or angles that are not equally spaced: a",
        "message naming the file and the line, exit status 1, and no plot file",
        "written.  A plot file named like a data or answer file is refused.  An",
        "answer that cannot be read, or answers that run out, end the program with an",
        "error message and exit status 1.  Messages and warnings go to the standard",
        "error; the dialogue and its notes to the standard output.",
    });
    return cl;
}

}  // namespace

// The options are a throwaway: the table needs variables to refer to, but asking for its help
// parses nothing into them.
std::vector<std::string> graph_help() {
    GraphOptions opt;
    return graph_line(opt).help();
}

// The three bools stand in for the smooth, straight and half flags, in that order, and are never
// read.
std::vector<std::string> pattern_help() {
    PatternOptions opt;
    bool a = false, b = false, c = false;
    return pattern_line(opt, a, b, c).help();
}

}  // namespace velkor
