// programs.h: what the plotting programs velkor-graph and velkor-pattern
// share: reading and checking their data files, their command lines, and the
// start-up they make before the first dialogue.
//
// A data file holds two columns of numbers, one row a line: blanks, tabs or
// commas between the numbers, '#' starting a comment that runs to the end of
// the line, blank lines passed over.  Every check runs before any plot file
// is opened, so a bad file never leaves a half-written plot behind.
#pragma once

#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

namespace velkor {

// ---------------------------------------------------------------------------
// Data files

// The two columns of one data file, with the line each row stood on.
struct DataColumns {
    std::string file;           // file name as given on the command line
    std::vector<float> first;   // first column: abscissa, or angle in degrees
    std::vector<float> second;  // second column: ordinate, or level in dB
    std::vector<long> line;     // 1-based line number of each row
};

// A data file that cannot be used.  what() is the whole message: the file
// name, then " line N" when one line is at fault, then ": " and the fault.
struct DataError : std::runtime_error {
    std::string file;  // the file at fault
    long line;         // the line at fault; 0 when the file as a whole is
    DataError(const std::string& f, long l, const std::string& fault);
};

// Reads the data file PATH (in) into COLS (out).  Throws DataError when the
// file cannot be opened or read, when a number cannot be parsed, is not
// finite, or when a data line does not hold exactly two numbers.
void read_columns(const std::string& PATH, DataColumns& COLS);

// The same from a stream IN (in) under the name NAME (in), for tests.
void read_columns(std::istream& IN, const std::string& NAME, DataColumns& COLS);

// The most points one rectangular-graph trace may have: the size of the
// spline storage of the graph library.
constexpr int GRAPH_MAX_POINTS = 32768;

// Checks COLS (in) as one rectangular-graph trace: at least one point, at
// most GRAPH_MAX_POINTS, abscissae strictly increasing.  Throws DataError
// naming the first line at fault.
void check_graph_trace(const DataColumns& COLS);

// The most levels a smoothed pattern trace holds: the working storage of the
// smoothed trace (1444 points) less the two it appends to close a circle.
// The straight-segment trace has no limit.
constexpr int SMOOTH_MAX_LEVELS = 1442;

// A radiation pattern ready for the pattern dialogues.
struct Pattern {
    float TH1;                // angle of the first level, degrees
    float TH2;                // angle of the last level, degrees
    float DTH;                // angle step, degrees; negative for falling angles
    std::vector<float> PAT;   // levels in dB, PAT[k] at TH1 + k * DTH
    float PEAK;               // largest level, dB
};

// Turns COLS (in) into PATTERN (out): at least two levels, at most
// MAXPTS (in; 0: no limit), the angles equally spaced (each step within
// a twentieth of the first, each angle within half a step of its place),
// rising or falling.  Throws DataError naming the first line at fault.
void make_pattern(const DataColumns& COLS, const int& MAXPTS, Pattern& PATTERN);

// ---------------------------------------------------------------------------
// Command lines

// A command line that cannot be run: unknown option, missing value, no file.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What velkor-graph was asked to do.
struct GraphOptions {
    bool help = false;               // --help: print the help and stop
    std::string answers;             // answer file; empty: answers from the console
    std::vector<std::string> files;  // data files, one trace each, in order
    int pictures = 0;                // --svg, --pdf, --png: RENDER_SVG | ... (render.h)
};

// Which pattern dialogue velkor-pattern runs.
enum class PatternDialogue {
    Smoothed,  // full chart, smoothed trace (the default)
    Straight,  // full chart, straight segments between the data points
    Half       // half chart, smoothed trace
};

// What velkor-pattern was asked to do.
struct PatternOptions {
    bool help = false;                                   // --help
    std::string answers;                                 // answer file; empty: console
    PatternDialogue dialogue = PatternDialogue::Smoothed;  // chart and trace kind
    bool has_ref = false;                                // --ref given
    float ref = 0.0f;                                    // reference level, dB
    std::vector<std::string> files;                      // data files, one pattern each
    int pictures = 0;  // --svg, --pdf, --png: RENDER_SVG | ... (render.h)
};

// Parses ARGS (in; the arguments after the program name) into OPT (out).
// Throws UsageError.
void parse_graph_options(const std::vector<std::string>& ARGS, GraphOptions& OPT);
void parse_pattern_options(const std::vector<std::string>& ARGS, PatternOptions& OPT);

// The --help texts, one line a vector element.
std::vector<std::string> graph_help();
std::vector<std::string> pattern_help();

// ---------------------------------------------------------------------------
// Start-up

// What every plotting program does before its first dialogue, as the
// calculator does: the default letter size into PLOTIF, and the answer
// source.  ANSWERS (in): the answer file, empty for the console.  Returns
// the answer unit for the dialogues (50 with a file, which INPUTL.INUNIT
// then names too, so NYES reads the same file; 5 without).  Throws
// InputError(Open) when the answer file cannot be opened.
int start_plotting(const std::string& ANSWERS);

// Runs a program's main body MAIN (in) the way every velkor program ends:
// InputError reported on the console and status 1, ProgramStop status 0,
// DataError "ERROR: " and its message, status 1; UsageError its message
// and a pointer to --help, status 2.  PROG (in): program name; ARGS (in):
// the arguments after the program name, handed to MAIN.  Closes the plot
// file and the answer file before returning the status.
int run_program(const std::string& PROG, int (*MAIN)(const std::vector<std::string>&),
                const std::vector<std::string>& ARGS);

// Closes the plot file and writes a picture beside every plot file the run
// made, in each format of PICTURES (in: RENDER_SVG | RENDER_PDF |
// RENDER_PNG; 0 writes none).  Throws RunError when one cannot be made.
void make_pictures(const int& PICTURES);

}  // namespace velkor
