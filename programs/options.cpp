// Command lines of the plotting programs.
#include <cmath>
#include <cstdlib>

#include "programs/programs.h"
#include "render/render.h"

namespace velkor {

namespace {

// An option's value: "--opt=VALUE" or "--opt VALUE" (also "-o VALUE").
// I (in/out): index of the option, moved past a separate value.
bool option_value(const std::vector<std::string>& args, size_t& i, const std::string& longname,
                  const std::string& shortname, std::string& value) {
    const std::string& a = args[i];
    if (a.compare(0, longname.size() + 1, longname + "=") == 0) {
        value = a.substr(longname.size() + 1);
        return true;
    }
    if (a != longname && (shortname.empty() || a != shortname)) return false;
    if (i + 1 >= args.size()) throw UsageError("option " + a + " needs a value");
    value = args[++i];
    return true;
}

bool parse_level(const std::string& t, float& out) {
    if (t.empty()) return false;
    char* end = nullptr;
    out = std::strtof(t.c_str(), &end);
    return *end == '\0' && std::isfinite(double(out));
}

// "X,Y": two column numbers from 1 on.
bool parse_columns(const std::string& t, ColumnChoice& out) {
    const size_t comma = t.find(',');
    if (comma == std::string::npos) return false;
    const std::string a = t.substr(0, comma), b = t.substr(comma + 1);
    for (const std::string& w : {a, b})
        if (w.empty() || w.size() > 4 || w.find_first_not_of("0123456789") != std::string::npos)
            return false;
    out.x = std::atoi(a.c_str());
    out.y = std::atoi(b.c_str());
    out.chosen = true;
    return out.x >= 1 && out.y >= 1;
}

// The words both programs take: data files (every word after "--", and any
// word not starting with '-', "-" included), --help, --answers and
// --columns.
// I (in/out): index of the word, moved past a separate value.  False when
// the word is none of these.
template <class Options>
bool common_word(const std::vector<std::string>& ARGS, size_t& i, bool& only_files,
                 Options& OPT) {
    const std::string& a = ARGS[i];
    std::string v;
    if (only_files || a.empty() || a[0] != '-' || a == "-") {
        OPT.files.push_back(a);
    } else if (a == "--") {
        only_files = true;
    } else if (a == "--help" || a == "-h") {
        OPT.help = true;
    } else if (option_value(ARGS, i, "--answers", "-a", v)) {
        OPT.answers = v;
    } else if (option_value(ARGS, i, "--columns", "-c", v)) {
        if (!parse_columns(v, OPT.columns))
            throw UsageError("columns '" + v + "' are not two column numbers X,Y from 1 on");
    } else if (a == "--svg" || a == "--pdf" || a == "--png") {
        OPT.pictures |= a == "--svg" ? RENDER_SVG : a == "--pdf" ? RENDER_PDF : RENDER_PNG;
    } else {
        return false;
    }
    return true;
}

}  // namespace

void parse_graph_options(const std::vector<std::string>& ARGS, GraphOptions& OPT) {
    OPT = GraphOptions();
    bool only_files = false;
    for (size_t i = 0; i < ARGS.size(); ++i) {
        if (common_word(ARGS, i, only_files, OPT)) continue;
        const std::string& a = ARGS[i];
        std::string v;
        if (option_value(ARGS, i, "--xmult", "", v) || option_value(ARGS, i, "--ymult", "", v)) {
            float m;
            // A multiplier at or below zero would turn rising x values round.
            if (!parse_level(v, m) || !(m > 0.0f))
                throw UsageError("multiplier '" + v + "' is not a number above 0");
            (a.compare(0, 7, "--xmult") == 0 ? OPT.xmult : OPT.ymult) = m;
        } else {
            throw UsageError("unknown option " + a);
        }
    }
    if (!OPT.help && OPT.files.empty()) throw UsageError("no data file given");
}

void parse_pattern_options(const std::vector<std::string>& ARGS, PatternOptions& OPT) {
    OPT = PatternOptions();
    bool only_files = false;
    bool smooth = false, straight = false, half = false;
    for (size_t i = 0; i < ARGS.size(); ++i) {
        if (common_word(ARGS, i, only_files, OPT)) continue;
        const std::string& a = ARGS[i];
        std::string v;
        if (a == "--smooth") {
            smooth = true;
        } else if (a == "--straight") {
            straight = true;
        } else if (a == "--half") {
            half = true;
        } else if (option_value(ARGS, i, "--ref", "-r", v)) {
            if (!parse_level(v, OPT.ref))
                throw UsageError("reference level '" + v + "' is not a number");
            OPT.has_ref = true;
        } else {
            throw UsageError("unknown option " + a);
        }
    }
    // The half chart's dialogue draws smoothed traces only.
    if (half && straight) throw UsageError("--half and --straight cannot be used together");
    if (smooth && straight) throw UsageError("--smooth and --straight cannot be used together");
    OPT.dialogue = half       ? PatternDialogue::Half
                   : straight ? PatternDialogue::Straight
                              : PatternDialogue::Smoothed;
    if (!OPT.help && OPT.files.empty()) throw UsageError("no data file given");
}

namespace {

// TEXT (in) cut at its blanks into lines of at most WIDTH (in) characters;
// the blanks at a cut are dropped, those inside a line kept (two after a
// full stop).
std::vector<std::string> wrapped(const std::string& TEXT, const size_t& WIDTH) {
    std::vector<std::string> lines;
    size_t p = 0;
    while (p < TEXT.size()) {
        if (TEXT.size() - p <= WIDTH) {
            lines.push_back(TEXT.substr(p));
            break;
        }
        size_t cut = TEXT.rfind(' ', p + WIDTH);
        if (cut == std::string::npos || cut <= p) cut = TEXT.find(' ', p + WIDTH);
        if (cut == std::string::npos) {
            lines.push_back(TEXT.substr(p));
            break;
        }
        const size_t end = TEXT.find_last_not_of(' ', cut);
        lines.push_back(TEXT.substr(p, end + 1 - p));
        p = TEXT.find_first_not_of(' ', cut);
        if (p == std::string::npos) break;
    }
    return lines;
}

// The data-file rules both programs follow, for their --help; WHAT (in):
// what one line holds; MORE (in): the program's own rules, after them.
// Wrapped, as every help line, to 79 columns.
std::vector<std::string> data_file_help(const std::string& what, const std::string& more) {
    return wrapped(
        "A data file holds " + what +
            " a line, with blanks, tabs, commas or semicolons between the numbers and a "
            "decimal point in them.  A line starting with '#', '!' or ';' is a comment, and "
            "'#' or '!' later on a line starts one; blank lines are passed over; a first "
            "line of more words than numbers (column names) is skipped.  The console counts "
            "what was skipped.  A decimal comma is refused: on a line with ';' between the "
            "numbers every ',' between digits is taken for one, and so is a ',' between "
            "digits where blanks separate the numbers (\"1,5 2,3\").  A line must hold "
            "exactly two numbers, unless --columns picks two of a wider file.  " + more,
        79);
}

void append(std::vector<std::string>& to, const std::vector<std::string>& lines) {
    to.insert(to.end(), lines.begin(), lines.end());
}

}  // namespace

std::vector<std::string> graph_help() {
    std::vector<std::string> h = {
        "Usage: velkor-graph [--answers FILE] [--columns X,Y] [--xmult M] [--ymult M]",
        "                    DATAFILE...",
        "",
        "Plots each data file as one trace of a rectangular graph, in the order given,",
        "through the rectangular plot dialogue: the first trace asks for the axes, the",
        "plot file name, the axis titles and the titles above the graph; each further",
        "trace goes on the same page, on a new page with the same layout, or on a new",
        "page with a new layout, as the dialogue's answers say.  Plot files are HP-GL.",
        "",
    };
    append(h, data_file_help("one point, x and y,",
                             "The x values must increase from line to line; a trace holds "
                             "at most " + std::to_string(GRAPH_MAX_POINTS) + " points."));
    append(h, {
        "",
        "A file named *.s1p is read as a one-port Touchstone file and plotted as the",
        "VSWR of S11 against frequency in MHz.  Its option line ('# MHz S DB R 50')",
        "gives the frequency unit (Hz, kHz, MHz, GHz) and the format (RI real and",
        "imaginary, MA magnitude and angle, DB dB and angle); without one: GHz, MA,",
        "50 ohms.  '!' starts a comment.  |S11| must stay below 1.",
        "",
        "Options:",
        "  -a, --answers FILE  read the dialogue's answers from FILE instead of the",
        "                      console; each answer is echoed after its prompt",
        "  -c, --columns X,Y   x from column X, y from column Y of every data file",
        "                      but Touchstone ones (columns count from 1)",
        "  --xmult M           every x value times M (above 0) before plotting: give",
        "                      the axes in the multiplied unit (1e-6: Hz to MHz)",
        "  --ymult M           every y value times M likewise",
        "  --svg, --pdf, --png also draw each plot file as a picture beside it (same",
        "                      name, that extension), once the plot is done",
        "  -h, --help          print this help and stop",
        "",
        "When the numbers of an axis would run into each other, the console says so",
        "after the page is drawn and names the multiplier that makes them fit.",
        "",
        "Every data file is read and checked before anything is plotted.  A file that",
        "cannot be read, a line longer than 1 MiB, a number that cannot be parsed, a",
        "line without the numbers it needs, x values that do not increase, or more",
        "points than a trace holds: a message naming the file and the line, exit",
        "status 1, and no plot file written.  A plot file named like a data or answer",
        "file is refused.  An answer that cannot be read, or answers that run out, end",
        "the program with an error message and exit status 1.  Exit status 2: a bad",
        "command line.",
    });
    return h;
}

std::vector<std::string> pattern_help() {
    std::vector<std::string> h = {
        "Usage: velkor-pattern [--smooth | --straight | --half] [--ref DB]",
        "                      [--answers FILE] [--columns X,Y] DATAFILE...",
        "",
        "Plots each data file as one radiation pattern on a polar chart (40 dB from",
        "the outer circle to the centre), in the order given, through a pattern plot",
        "dialogue: the first pattern asks for the plot file name, the line pattern and",
        "the pen; each further one goes on the same chart, overlaid, or starts a new",
        "chart in a new plot file, as the dialogue's answers say.  Plot files are",
        "HP-GL.",
        "",
    };
    append(h, data_file_help("one level, the angle in degrees and the level in dB,",
                             "The angles must be equally spaced, rising or falling.  A "
                             "smoothed trace of more than " + std::to_string(APPLP_MAX_POINTS) +
                                 " levels is thinned to every k-th level, k the smallest "
                                 "whole number that makes it fit, as the console says; a "
                                 "straight one takes any number."));
    append(h, {
        "",
        "Each chart's outer circle stands for its reference level: --ref, or else the",
        "largest level of the file that began the chart.  Levels above it are drawn",
        "on the outer circle, and the console says how many.",
        "",
        "Options:",
        "  --smooth            full chart, smoothed trace (the default)",
        "  --straight          full chart, straight lines between the levels",
        "  --half              half chart, smoothed trace (not with --straight): only",
        "                      the directions from -90 to 90 degrees are drawn, the",
        "                      console says how many levels were left out; the",
        "                      dialogue also asks for the step of patterned lines,",
        "                      in inches",
        "  -r, --ref DB        reference level in dB, drawn on the outer circle of",
        "                      every chart",
        "  -a, --answers FILE  read the dialogue's answers from FILE instead of the",
        "                      console; each answer is echoed after its prompt",
        "  -c, --columns X,Y   angle from column X, level from column Y (from 1)",
        "  --svg, --pdf, --png also draw each plot file as a picture beside it (same",
        "                      name, that extension), once the plot is done",
        "  -h, --help          print this help and stop",
        "",
        "Every data file is read and checked before anything is plotted.  A file that",
        "cannot be read, a line longer than 1 MiB, a number that cannot be parsed, a",
        "line without the numbers it needs, or angles that are not equally spaced: a",
        "message naming the file and the line, exit status 1, and no plot file",
        "written.  A plot file named like a data or answer file is refused.  An",
        "answer that cannot be read, or answers that run out, end the program with an",
        "error message and exit status 1.  Exit status 2: a bad command line.",
    });
    return h;
}

}  // namespace velkor
