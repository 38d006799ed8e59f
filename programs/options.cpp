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

// The words both programs take: data files (every word after "--", and any
// word not starting with '-', "-" included), --help and --answers.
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
        if (!common_word(ARGS, i, only_files, OPT))
            throw UsageError("unknown option " + ARGS[i]);
    }
    if (!OPT.help && OPT.files.empty()) throw UsageError("no data file given");
}

void parse_pattern_options(const std::vector<std::string>& ARGS, PatternOptions& OPT) {
    OPT = PatternOptions();
    bool only_files = false;
    for (size_t i = 0; i < ARGS.size(); ++i) {
        if (common_word(ARGS, i, only_files, OPT)) continue;
        const std::string& a = ARGS[i];
        std::string v;
        if (a == "--smooth") {
            OPT.dialogue = PatternDialogue::Smoothed;
        } else if (a == "--straight") {
            OPT.dialogue = PatternDialogue::Straight;
        } else if (a == "--half") {
            OPT.dialogue = PatternDialogue::Half;
        } else if (option_value(ARGS, i, "--ref", "-r", v)) {
            if (!parse_level(v, OPT.ref))
                throw UsageError("reference level '" + v + "' is not a number");
            OPT.has_ref = true;
        } else {
            throw UsageError("unknown option " + a);
        }
    }
    if (!OPT.help && OPT.files.empty()) throw UsageError("no data file given");
}

std::vector<std::string> graph_help() {
    return {
        "Usage: velkor-graph [--answers FILE] DATAFILE...",
        "",
        "Plots each data file as one trace of a rectangular graph, in the order given,",
        "through the rectangular plot dialogue: the first trace asks for the axes, the",
        "plot file name, the axis titles and the titles above the graph; each further",
        "trace goes on the same page, on a new page with the same layout, or on a new",
        "page with a new layout, as the dialogue's answers say.  Plot files are HP-GL.",
        "",
        "A data file holds one point a line: x and y, with blanks or a comma between",
        "them.  '#' starts a comment that runs to the end of the line; blank lines are",
        "passed over.  The x values must increase from line to line; a trace holds at",
        "most " + std::to_string(GRAPH_MAX_POINTS) + " points.",
        "",
        "Options:",
        "  -a, --answers FILE  read the dialogue's answers from FILE instead of the",
        "                      console; each answer is echoed after its prompt",
        "  --svg, --pdf, --png also draw each plot file as a picture beside it (same",
        "                      name, that extension), once the plot is done",
        "  -h, --help          print this help and stop",
        "",
        "Every data file is read and checked before anything is plotted.  A file that",
        "cannot be read, a number that cannot be parsed, a line without exactly two",
        "numbers, x values that do not increase, or more points than a trace holds:",
        "a message naming the file and the line, exit status 1, and no plot file",
        "written.  An answer that cannot be read, or answers that run out, end the",
        "program with an error message and exit status 1.  Exit status 2: a bad",
        "command line.",
    };
}

std::vector<std::string> pattern_help() {
    return {
        "Usage: velkor-pattern [--smooth | --straight | --half] [--ref DB]",
        "                      [--answers FILE] DATAFILE...",
        "",
        "Plots each data file as one radiation pattern on a polar chart (40 dB from",
        "the outer circle to the centre), in the order given, through a pattern plot",
        "dialogue: the first pattern asks for the plot file name, the line pattern and",
        "the pen; each further one goes on the same chart, overlaid, or starts a new",
        "chart in a new plot file, as the dialogue's answers say.  Plot files are",
        "HP-GL.",
        "",
        "A data file holds one level a line: the angle in degrees and the level in dB,",
        "with blanks or a comma between them, at equally spaced angles, rising or",
        "falling.  '#' starts a comment that runs to the end of the line; blank lines",
        "are passed over.  A smoothed trace holds at most " +
            std::to_string(SMOOTH_MAX_LEVELS) + " levels; a straight one",
        "any number.",
        "",
        "Options:",
        "  --smooth            full chart, smoothed trace (the default)",
        "  --straight          full chart, straight lines between the levels",
        "  --half              half chart, smoothed trace; the dialogue also asks for",
        "                      the step of patterned lines, in inches",
        "  -r, --ref DB        reference level in dB, drawn on the outer circle",
        "                      (default: the largest level of the first file)",
        "  -a, --answers FILE  read the dialogue's answers from FILE instead of the",
        "                      console; each answer is echoed after its prompt",
        "  --svg, --pdf, --png also draw each plot file as a picture beside it (same",
        "                      name, that extension), once the plot is done",
        "  -h, --help          print this help and stop",
        "",
        "Every data file is read and checked before anything is plotted.  A file that",
        "cannot be read, a number that cannot be parsed, a line without exactly two",
        "numbers, angles that are not equally spaced, or more levels than a trace",
        "holds: a message naming the file and the line, exit status 1, and no plot",
        "file written.  An answer that cannot be read, or answers that run out, end",
        "the program with an error message and exit status 1.  Exit status 2: a bad",
        "command line.",
    };
}

}  // namespace velkor
