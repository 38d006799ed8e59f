// nec.h: velkor-nec, a design of a velkor report simulated with NEC-2.
//
// The parts that the program and its tests share: reading the element tables
// of a report, the command line, the NEC-2 deck, running the engine nec2c in
// chunks, reading its output, the figures of merit, the results
// table, the data files and the plot files.
//
// Units: lengths of a design in its own unit (the report's), lengths of the
// deck in metres, frequencies in MHz, impedances in ohms, gains in dBi.
#pragma once

#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

#include "dialog/dialog.h"

namespace velkor::nec {

// ---------------------------------------------------------------------------
// Designs of a report

// One row of an element table, in the design's unit.
struct Element {
    float len;   // full length, tip to tip
    float spac;  // spacing to the next element; 0 for the last
    float dist;  // distance from the apex
    long line;   // line of the row in the report
};

// One element table of a report with what the report says around it.
struct Design {
    int k = 0;                    // 1 for the report's first table
    long line = 0;                // line of the table's heading
    float fl = 0, fu = 0;         // band of the design, MHz, in order
    std::string uname;            // unit name as printed, 4 characters
    float ufact = 0;              // metres per unit
    float tau = 0, sigma = 0;     // from the design summary (0 when absent)
    std::vector<Element> el;   // element 1 (the longest) first
    bool has_task3 = false;       // a task 3 heading followed the table
    float radius = 0, zfeed = 0;  // the last task 3 heading's values
    std::string radius_text;      // that radius as printed (F7.4, blanks cut)
    long task3_line = 0;          // the line of those values in the report
    std::string fault;            // empty, or why the design cannot be used
    long fault_line = 0;          // the line at fault (0: the table as a whole)
};

// Reads every element table of the report PATH (in) into DESIGNS (out).
// Throws DataError when the file cannot be opened or holds no table; a table
// that is broken is kept with its fault, which check_design reports.
void read_report(const std::string& path, std::vector<Design>& designs);
void read_report(std::istream& in, const std::string& name, std::vector<Design>& designs);

// TEXT without the blanks around it.
std::string trim_blanks(const std::string& text);

// Throws DataError naming FILE (in), the design and the line when DESIGN
// (in) carries a fault.
void check_design(const std::string& file, const Design& design);

// ---------------------------------------------------------------------------
// Command line

struct Options {
    bool help = false;
    bool version = false;            // --version
    std::string report = "velkor.out";
    int design = 0;                  // K; 0: the last table
    bool has_radius = false;         // --radius R
    float radius = 0;                // design units
    bool taper = false;              // --taper
    bool has_z0 = false;             // --z0
    float z0 = 0;                    // feeder, ohms
    float zref = 50;                 // --zref, ohms
    bool has_freq = false;           // --freq START,STOP,N
    float fstart = 0, fstop = 0;     // MHz
    int nfreq = 31;
    std::vector<float> at;           // --at F1,F2,..., MHz
    bool has_stub = false;           // --stub LEN[,Z0[,VF]]
    float stub_len = 0;              // design units
    float stub_z0 = 0;               // ohms; 0: the feeder's
    float stub_vf = 1;               // velocity factor
    bool has_cond = false;           // --conductivity S
    float cond = 0;                  // S/m
    bool has_boom = false;           // --boom D[,square]
    float boom_d = 0;                // design units
    bool boom_square = false;
    int seg_per_wl = 20;             // segments a wavelength at the top frequency
    std::vector<float> pattern_freq; // --pattern-freq, MHz
    int jobs = 0;                    // 0: the number of cores
    std::string name = "velkor-nec"; // BASE of the files written
    bool deck_only = false, plot = false, keep = false;
    int pictures = 0;                // --svg, --pdf, --png: RENDER_* or-ed (render/render.h)
};

// Parses ARGS (in; the words after the program name) into OPT (out).
// Throws UsageError (dialog/dialog.h).
void parse_options(const std::vector<std::string>& args, Options& opt);

// The --help text, a line an element.
std::vector<std::string> help_lines();

// What the options make of the chosen design: the checks that need the
// design (radius against the shortest half length, feeder, band) and the
// defaults it gives.  Throws UsageError for a value typed, DataError naming
// the report's line for a value the report gave.
struct Setup {
    Design design;                  // the design
    float r = 0;                  // element radius, design units
    float z0 = 0;                 // feeder impedance, ohms
    std::vector<double> freq;     // planned frequencies, MHz, rising
    bool sweep = true;            // one FR sweep card (false: --at)
    double fstart = 0, fstep = 0; // the sweep card's start and step, MHz
    std::vector<int> pattern;     // indices into freq of the pattern files
    float boom_s = 0;             // boom centre spacing, design units (0: none)
};
void make_setup(const Options& opt, const std::vector<Design>& designs, Setup& setup);

// ---------------------------------------------------------------------------
// Deck

// The cards before the frequency cards, and what they came to.
struct Deck {
    std::vector<std::string> cards;  // CM ... EX, in order
    std::vector<int> nseg;           // segments of each element
    std::vector<float> radius;       // radius of each element, metres
    int segments = 0;                // over every wire
    std::vector<std::string> warnings;
};

// Builds the deck of SETUP (in) with OPT (in) into DECK (out).  Throws
// UsageError when a segment is shorter than two radii.
void make_deck(const Options& opt, const Setup& setup, Deck& deck);

// The frequency and pattern cards of frequencies FIRST to FIRST + N - 1 of
// SETUP (in): SINGLE false gives the sweep card of the whole sweep (the deck
// file), true one FR card a frequency (the engine's chunks: a frequency is
// then reached the same way whatever the chunk it falls in).
std::vector<std::string> freq_cards(const Setup& setup, int first, int n, bool single);

// A whole deck text: CARDS, then FREQ, then EN; a line end after each.
std::string deck_text(const std::vector<std::string>& cards,
                      const std::vector<std::string>& freq);

// ---------------------------------------------------------------------------
// Engine output

// One frequency's results as nec2c prints them.
struct Point {
    double freq = 0;      // MHz, the planned one
    float r = 0, x = 0;   // input impedance, ohms
    float e[72];          // total gain at phi 0, theta 0 to 355 by 5, dBi
    float h[72];          // the same at phi 90
};

// The null marker of nec2c's gain columns.
constexpr float kNull = -999.99f;

// An engine run that failed throws EngineError (dialog/dialog.h).

// Reads the output TEXT (in) of one engine run whose planned frequencies are
// FREQ (in) and appends its points to POINTS (in/out).  Throws EngineError
// (naming NAME) when the output holds another number of results, or a
// block that cannot be read.
void read_nec2c_output(const std::string& text, const std::string& name,
                       const std::vector<double>& freq, std::vector<Point>& points);

// The last non-blank lines (at most N) of TEXT, joined with line ends.
std::string last_lines(const std::string& text, int n);

// ---------------------------------------------------------------------------
// Engine

// The engine to run: $VELKOR_NEC2C when set, else nec2c on PATH, as an
// absolute path.  Throws EngineError with the install hint when neither is
// an executable file.
std::string find_nec2c();

// Runs ENGINE (in) on every deck of DECKS (in) at once, each in a private
// temporary folder, and returns each run's output in OUTPUTS (out).  Throws
// EngineError when a run fails; OUTPUTS then holds what the runs wrote.
void run_nec2c(const std::string& engine, const std::vector<std::string>& decks,
               std::vector<std::string>& outputs);

// The chunks of N frequencies for JOBS runs: contiguous, the first ones a
// frequency longer when N does not divide.  FIRST and COUNT (out).
void split_chunks(int n, int jobs, std::vector<int>& first, std::vector<int>& count);

// ---------------------------------------------------------------------------
// Figures and results

struct Result {
    double freq;   // MHz
    float r, x;    // ohms
    float vswr;    // against the reference impedance; +Inf when |rho| >= 1
    float gain;    // forward (theta 0) power gain, dBi
    float fb;      // front to back, dB (nulls counted as -99.99 dBi)
};

float vswr(float r, float x, float zref);

// Forward gain and front to back ratio of a point.
void figures(const Point& p, float zref, Result& res);

// Full width in degrees between the -3 dB points around theta 0 of a cut of
// 72 levels (5 degree steps), interpolated linearly in dB; 360 when the cut
// never falls 3 dB below its forward level.
float beamwidth(const float* cut);

// A level for the data and plot files: nulls as -99.99.
float level(float g);

// The median of V (in); 0 for none.
float median(std::vector<float> v);

// The results table and the summary lines (without line ends) of SETUP,
// DECK and RES, as the console and BASE.out show them.
std::vector<std::string> results_lines(const Options& opt, const Setup& setup,
                                       const Deck& deck, const std::vector<Result>& res);

// The file name part of a pattern frequency: "FFF.FF".
std::string freq_tag(double f);

// The text of the data files.
std::string sweep_data(const std::vector<Result>& res, int which, const std::string& title);
std::string cut_data(const Point& p, bool hplane, const std::string& title);

// ---------------------------------------------------------------------------
// Files

// The message of an output file PATH (in) that cannot be written, with the
// system's reason ERR (in: an errno value, 0 for none) and the next step.
std::string cannot_write(const std::string& path, int err);

// Writes TEXT to PATH by way of a temporary file beside it and a rename, so
// that a failure never leaves half a file.  check_output_file first.
// Throws OutputError.
void write_file_atomic(const std::string& path, const std::string& text);

// The plot files of --plot: BASE-swr.plt, BASE-gain.plt and one
// BASE-pattern-FFF.FF.plt for each pattern frequency.  ZREF (in): the
// reference impedance of the VSWR, ohms.  PICTURES (in): the formats of
// the picture drawn beside each plot file (render_beside; 0: none).
void write_plots(const std::string& base, const Setup& setup, float zref,
                 const std::vector<Result>& res, const std::vector<Point>& pts,
                 int pictures);

// ---------------------------------------------------------------------------
// The program

// velkor-nec's main body: ARGS (in), the words after the program name.
// Returns the exit status; throws what run_program turns into one.
int nec_main(const std::vector<std::string>& args);

}  // namespace velkor::nec
