// programs.h: what the plotting programs velkor-graph and velkor-pattern
// share: reading and checking their data files, their command lines, and the
// start-up they make before the first dialogue.
//
// A data file holds columns of numbers, one row a line, as instruments and
// spreadsheets write them: blanks, tabs, commas or semicolons between the
// numbers; lines starting with '#', '!' or ';' are comments, and '#' or '!'
// later on a line starts one; blank lines are passed over; a first line
// of more words than numbers (column names) is skipped.  velkor-graph also reads
// one-port Touchstone files (.s1p).  Every check runs before any plot file
// is opened, so a bad file never leaves a half-written plot behind.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

#include "dialog/dialog.h"
#include "polar/polar.h"
#include "cli/cli.h"

namespace velkor {

// ---------------------------------------------------------------------------
// Data files

// The longest line a data file may have, characters without its line end.
constexpr size_t DATA_MAX_LINE = size_t(1) << 20;

// The two columns of a data file that make a trace, counted from 1.
// Without a choice (--columns) a line must hold exactly two numbers: a wider
// file is not read in part unless asked.
struct ColumnChoice {
    int x = 1;            // column of the abscissa, or of the angle
    int y = 2;            // column of the ordinate, or of the level
    bool chosen = false;  // given on the command line
};

// The two columns of one data file, with the line each row stood on.
struct DataColumns {
    std::string file;           // file name as given on the command line
    std::vector<float> first;   // first column: abscissa, or angle in degrees
    std::vector<float> second;  // second column: ordinate, or level in dB
    std::vector<double> exact;  // the first column as written, in double (times
                                // the multiplier): tells values that single
                                // precision rounds together from a fault
    std::vector<long> line;     // 1-based line number of each row
    long comments = 0;          // comment lines skipped
    long header = 0;            // line of the column names skipped; 0: none
    std::string touchstone;     // a Touchstone file: what was read; else empty
    // A Touchstone file's points without a usable S11 (|S11| of 1 or more,
    // not a number, a frequency repeated): how many, the first one's line
    // and what is wrong with it (the warning of data_notes).
    long unusable = 0;
    long unusable_line = 0;
    std::string unusable_why;
};

// A data file that cannot be used throws DataError (dialog/dialog.h): the
// file name, then " line N" when one line is at fault, then ": " and the
// fault.

// The most rows a program reads of one data file: the row past them is
// refused on its own line, before the rest is read, so that a pipe or a
// device that never ends is stopped at once.
struct DataLimit {
    size_t rows;         // most rows; 0: no limit
    const char* noun;    // what a row is, for the message ("points")
    const char* holder;  // what holds them ("a trace")
};
constexpr DataLimit NO_DATA_LIMIT = {0, "rows", "a file"};

// The most points one rectangular-graph trace may have: the size of the
// spline storage of the graph library.
constexpr int GRAPH_MAX_POINTS = 32768;
constexpr DataLimit GRAPH_DATA_LIMIT = {GRAPH_MAX_POINTS, "points", "a trace"};

// The most levels velkor-pattern reads of one file: far more than a chart
// can show apart (a smoothed trace is thinned to APPLP_MAX_POINTS), and a
// few megabytes of memory.
constexpr int PATTERN_MAX_LEVELS = 1 << 20;
constexpr DataLimit PATTERN_DATA_LIMIT = {PATTERN_MAX_LEVELS, "levels", "a pattern"};

// The reason given when values that differ as written round to one
// single-precision value, or to steps that are no longer equal.
constexpr const char* SINGLE_PRECISION_LOST =
    "the values differ by less than single precision can hold";

// Reads the data file PATH (in) into COLS (out), after noting it as a file
// the run reads (note_input_file).  With TOUCHSTONE (in) a name ending in
// .s1p is read by read_touchstone, other Touchstone names are refused;
// every other file by read_columns, CHOICE (in) its columns; LIMIT (in):
// the most rows read.  Throws DataError when the file cannot be opened or
// read.
void read_data_file(const std::string& PATH, const ColumnChoice& CHOICE, const bool& TOUCHSTONE,
                    DataColumns& COLS, const DataLimit& LIMIT = NO_DATA_LIMIT);

// Reads columns CHOICE (in) of a data file from IN (in) under the name NAME
// (in) into COLS (out).  Throws DataError naming the line when a line is
// longer than DATA_MAX_LINE, the read fails, a number cannot be parsed or
// is not finite, a decimal comma is used, or a line lacks a chosen column
// (without a choice: does not hold exactly two numbers), or a row is past
// LIMIT (in).
void read_columns(std::istream& IN, const std::string& NAME, DataColumns& COLS,
                  const ColumnChoice& CHOICE = ColumnChoice(),
                  const DataLimit& LIMIT = NO_DATA_LIMIT);

// Reads a one-port Touchstone file from IN (in) under the name NAME (in)
// into COLS (out): frequencies in MHz, and the VSWR of S11 against the
// file's reference impedance.  The option line ("# GHz S MA R 50", any order,
// any case) sets the frequency unit (Hz, kHz, MHz, GHz) and the number
// format (RI real and imaginary, MA magnitude and angle, DB 20 log10 of the
// magnitude and angle); without one: GHz, MA, 50 ohms.  '!' starts a
// comment.  Throws DataError as read_columns, and for a parameter other
// than S, a data line without exactly three numbers, or a negative
// magnitude in an MA line.  A point of |S11| 1 or more or of 'nan' is
// kept at VSWR_UNBOUNDED and one of a frequency repeated is left out, all
// counted in COLS.unusable (data_notes warns).
void read_touchstone(std::istream& IN, const std::string& NAME, DataColumns& COLS,
                     const DataLimit& LIMIT = NO_DATA_LIMIT);

// A one-port sweep as a Touchstone file holds it.
struct OnePort {
    std::string file;
    std::string format = "MA", unit = "GHz";  // as the option line named them
    double ref = 50;                 // the file's reference resistance, ohms
    std::vector<double> mhz;         // frequencies as written, in MHz
    std::vector<float> mhz_single;   // the same read to single precision first
    std::vector<double> re, im;      // S11 against REF
    std::vector<double> mag;         // |S11| as the file's format gives it
    std::vector<long> line;          // 1-based line of each point
    std::vector<char> usable;        // 0: |S11| of 1 or more, NaN, or a frequency repeated
    long comments = 0;               // comment lines
    long unusable = 0;               // points with USABLE 0
    long unusable_line = 0;          // the first of them
    std::string unusable_why;        // what is wrong with it
};

// The VSWR that stands for a point of |S11| 1 or more or of no number: far
// above any chart's top, so that it is drawn clipped at the frame.
constexpr float VSWR_UNBOUNDED = 9999.99f;

// Reads a one-port Touchstone file from IN (in) under the name NAME (in)
// into PORT (out), with the option line's rules of read_touchstone.  A
// point whose S11 is 'nan', whose |S11| is 1 or more, or whose frequency
// repeats the one before is kept with USABLE 0; falling frequencies are
// read as written (the caller refuses them).  Throws DataError as
// read_touchstone for the rest, a row past LIMIT (in) on its own line.
void read_one_port(std::istream& IN, const std::string& NAME, OnePort& PORT,
                   const DataLimit& LIMIT = NO_DATA_LIMIT);

// The warning on PORT's unusable points ("" when none), after "FILE: ":
// their count and the first.
std::string unusable_points(long COUNT, long LINE, const std::string& WHY);

// The console notes on what reading COLS (in) passed over or converted.
std::vector<std::string> data_notes(const DataColumns& COLS);

// Checks COLS (in) as one rectangular-graph trace: at least one point, at
// most GRAPH_MAX_POINTS, abscissae strictly increasing.  Throws DataError
// naming the first line at fault (SINGLE_PRECISION_LOST when the values
// rise as written).
void check_graph_trace(const DataColumns& COLS);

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
// rising or falling.  Throws DataError naming the first line at fault
// (SINGLE_PRECISION_LOST when the angles as written are equally spaced).
void make_pattern(const DataColumns& COLS, const int& MAXPTS, Pattern& PATTERN);

// Thins PATTERN (in/out) for the smoothed trace by the trace's own rule
// (applp_thinning): more than APPLP_MAX_POINTS levels keep every k-th, from
// the first, at k times the step.  Returns k; 1 leaves the pattern as it was.
long thin_pattern(Pattern& PATTERN);

// Keeps of PATTERN (in/out) the levels a half chart shows, the directions
// from -90 to 90 degrees (angles taken modulo 360), in their own order:
// data over the full circle lose their rear half.  When the kept directions
// fall apart into two arcs (data from 60 around to -60 degrees), the longer
// one is kept.  Returns the number of levels left out.  Throws DataError
// naming FILE (in) when fewer than two levels remain.
long half_chart(const std::string& FILE, Pattern& PATTERN);

// Multiplies every value of COLS (in/out) by XMULT and YMULT (in; above 0).
// Throws DataError naming the line of a value that grows too large.
void scale_columns(DataColumns& COLS, const float& XMULT, const float& YMULT);

// ---------------------------------------------------------------------------
// Axis numbers of velkor-graph

// Whether neighbouring axis numbers at VALUES (in; data units) with texts
// TEXTS (in; grdlb_labels) run together on an axis of FAC (in) inches a
// data unit, in letters CHWID (in) inches wide: less than half a letter's
// room between them.  WIDEST (out): the widest text without its blanks;
// WIDTH (out): its width, APART (out): the spacing of the numbers, inches.
bool numbers_run_together(const std::vector<float>& VALUES, const std::vector<std::string>& TEXTS,
                          const float& FAC, const float& CHWID, std::string& WIDEST,
                          double& WIDTH, double& APART);

// After an RCPLT call: for each axis it drew whose numbers run together, a
// console note naming the multiplier that makes them fit (--xmult or
// --ymult, XMULT and YMULT (in) being the ones applied), or else the label
// increment.  Nothing when the call drew no axes.
std::vector<std::string> axis_number_notes(const float& XMULT, const float& YMULT);

// ---------------------------------------------------------------------------
// Command lines

// A command line that cannot be run throws UsageError (dialog/dialog.h).

// What velkor-graph was asked to do.
struct GraphOptions {
    bool help = false;               // --help: print the help and stop
    bool version = false;            // --version: print the version and stop
    std::string answers;             // answer file; empty: answers from the console
    ColumnChoice columns;            // --columns X,Y
    float xmult = 1.0f;              // --xmult: every x value times this
    float ymult = 1.0f;              // --ymult: every y value times this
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
    bool version = false;                                // --version
    std::string answers;                                 // answer file; empty: console
    PatternDialogue dialogue = PatternDialogue::Smoothed;  // chart and trace kind
    bool has_ref = false;                                // --ref given
    float ref = 0.0f;                                    // reference level, dB
    ColumnChoice columns;                                // --columns X,Y
    std::vector<std::string> files;                      // data files, one pattern each
    int pictures = 0;  // --svg, --pdf, --png: RENDER_SVG | ... (render.h)
    std::string title;                                   // --title: above each chart
    bool key = false;                                    // --key: the traces' key
};

// Parses ARGS (in; the arguments after the program name) into OPT (out):
// with --help or --version only those are set.  Throws UsageError.
void parse_graph_options(const std::vector<std::string>& ARGS, GraphOptions& OPT);
void parse_pattern_options(const std::vector<std::string>& ARGS, PatternOptions& OPT);

// The --help texts, one line a vector element.
std::vector<std::string> graph_help();
std::vector<std::string> pattern_help();

// After a pattern dialogue's call that drew TRACE (in; from
// last_chart_trace, polar.h): on a new chart, TITLE (in; none when empty)
// with the level of its outer circle at its top left, drawn when TITLE is
// given or KEY (in) is on, and with KEY the key's -3 dB ring below it;
// with KEY the trace's line sample in its pen, pattern and step beside the
// file name NAME (in; its last ten letters after the folder).  ROW
// (in/out): the key's next row on this chart.  The trace's pen and
// PLOTIF.PINCR are as before.  Returns false when the key had no room left
// for the trace (ten traces a chart are keyed).
bool chart_notes(const ChartTrace& TRACE, const std::string& TITLE, bool KEY,
                 const std::string& NAME, int& ROW);

// ---------------------------------------------------------------------------
// Start-up

// What every plotting program does before its first dialogue, as the
// calculator does: the default letter size into PLOTIF, and the answer
// source.  ANSWERS (in): the answer file, empty for the console.  Returns
// the answer unit for the dialogues (50 with a file, which INPUTL.INUNIT
// then names too, so NYES reads the same file; 5 without).  Throws
// InputError(Open) when the answer file cannot be opened.
int start_plotting(const std::string& ANSWERS);

// Closes the plot file and writes a picture beside every plot file the run
// made, in each format of PICTURES (in: RENDER_SVG | RENDER_PDF |
// RENDER_PNG; 0 writes none).  Throws RunError when one cannot be made.
void make_pictures(const int& PICTURES);

}  // namespace velkor
