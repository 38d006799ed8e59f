// cutlist.h: velkor-build, a design of a velkor report turned into what to
// cut and where to drill.
//
// The parts the program and its tests share: the tube catalogue, the plan of
// the two booms and the half-elements (telescoped where a half is too long
// for one tube), the sheet's tables and CSV files, and the drawing.
//
// Units: every length of the plan in metres (double); the sheet shows them
// in the sheet's unit, rounded to that unit's working precision.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "nec/nec.h"
#include "render/render.h"

namespace velkor::cutlist {

// ---------------------------------------------------------------------------
// Sheet units

// A unit of the sheet and the precision a builder marks in it.
struct Unit {
    std::string name;    // "mm", "cm", "m", "in", "ft"
    double metres = 0;   // metres per unit
    double step = 0;     // marking precision, metres: 0.5 mm, or 1/32 in
    bool imperial = false;  // lengths written in inches with fractions
};

// The unit NAME (in). Throws UsageError for another name.
Unit sheet_unit(const std::string& name);

// LENGTH (metres) rounded to the unit's marking precision.
double round_to_step(double length, const Unit& unit);

// LENGTH (metres) as the sheet writes it, rounded: "1234.5 mm", "48 17/32 in",
// "4 ft 0 17/32 in".  WITH_NAME false leaves the unit name off.
std::string format_length(double length, const Unit& unit, bool with_name = true);

// LENGTH (metres) rounded, in the unit, as a plain decimal for a spreadsheet.
std::string csv_length(double length, const Unit& unit);

// ---------------------------------------------------------------------------
// Tube catalogue

// Aluminium, the density of a tube whose material the catalogue does not
// name, kg/m^3.
constexpr double kAluminiumDensity = 2700;

// One size of tube a builder can buy.
struct Tube {
    double od = 0;     // outer diameter, metres
    double wall = 0;   // wall thickness, metres
    double stock = 0;  // stock length, metres
    long line = 0;     // line of the catalogue (0: the default catalogue)
    std::string series;   // the sizes that telescope together ("inch", "metric" or named)
    std::string material = "aluminium";
    double density = kAluminiumDensity;  // kg/m^3
    double id() const { return od - 2 * wall; }
};

// Reads a catalogue: one tube a line, "outer diameter, wall, stock length"
// and optionally its series and its material, each length with its unit
// (25mm, 0.058in, 12ft, 6m; mm cm m in ft, or " for inches).  A line without
// a series is of the "inch" series when its diameter is in inches or feet,
// of the "metric" one otherwise; the material is one of aluminium, steel,
// stainless, copper, brass, fibreglass or a density ("2.7g/cm3"), aluminium
// when not named.  Blank lines and lines starting with # are skipped, and so
// is a first line of column names.  NAME (in) names the file in messages.
// Throws DataError naming the line of a value that is not a length or is
// out of range for a tube.
std::vector<Tube> read_catalogue(std::istream& in, const std::string& name);
std::vector<Tube> read_catalogue_file(const std::string& path);

// The catalogue that ships with the program: common metric and imperial
// aluminium tube sizes.
std::vector<Tube> default_catalogue();
extern const char* const kDefaultCatalogue;

// ---------------------------------------------------------------------------
// The plan

struct PlanOptions {
    double boom = 0.025;         // boom tube diameter (side for a square tube), metres
    bool boom_square = true;
    double boom_wall = 0;        // boom tube wall, metres (0: a 16th of its size)
    double z0 = 0;               // feeder impedance of the two booms, ohms
    double max_section = 1.8;    // longest tube section, metres
    double overlap = 0.075;      // length of a joint, metres
    double mount = 0;            // tube beyond the boom's centre line, metres
    double radius = 0;           // modelled element radius, metres (element 1)
    bool taper = false;          // radius in proportion to the element length
    double stub = 0;             // shorted stub behind the longest element, metres (0: none)
    double termination = 0;      // resistor across the booms at the rear, ohms (0: none)
    double clearance = 0.0001;   // least radial play of a joint and of a hole, metres
    double insulator = 0;        // outer diameter of the elements' insulators, metres (0: none)
    bool inch_drills = false;    // holes from the inch drill series (else metric)
};

// The most radial play a telescoped joint may have, metres: a slit end
// closed by a hose clamp takes up to kClampPlay, a shim of sheet the rest.
constexpr double kClampPlay = 0.00025;
constexpr double kMaxJointPlay = 0.0005;

// A drill a builder has: its diameter (metres) and its name as the trade
// writes it ("10.2 mm", "17/64 in", "#7", "letter F").
struct Drill {
    double diameter = 0;
    std::string name;
};

// The smallest standard drill whose hole clears a round part of DIAMETER
// (in, metres) by CLEARANCE (in, metres) all round: metric drills in 0.1 mm
// steps, or with INCH the number, letter and fractional series.
Drill drill_for(double diameter, double clearance, bool inch);

// One section of a half-element: a tube cut to length.
struct Section {
    Tube tube;
    double cut = 0;      // cut length, metres
    double exposed = 0;  // length outside the section before it (or from the boom's centre line)
};

// One half of an element, on one boom, pointing to one side.
struct Half {
    int element = 0;     // 1: the longest
    bool upper = false;  // on the upper boom
    bool left = false;   // points to the left of the boom, seen from the front
    double length = 0;   // from the boom's centre line to the tip, metres
    double cut = 0;      // the tube's length in all: length + mount, metres
    std::vector<Section> sections;  // from the boom outward
};

// A hole through both booms.
struct Hole {
    int element = 0;
    double position = 0;  // from the front end (the shortest element), metres
    double diameter = 0;  // the tube that enters it, metres (or the insulator)
    Drill drill;          // what drills it
};

struct Plan {
    nec::Design design;
    PlanOptions options;
    double spacing = 0;       // boom centre spacing, metres
    double boom_length = 0;   // each boom's cut length, metres
    double overhang = 0;      // boom beyond the front and rear element (or stub), metres
    std::vector<Half> halves; // two an element, element 1 first, upper half first
    std::vector<Hole> holes;  // element 1 first
};

// Works out the plan of DESIGN (in, its own unit) with OPTIONS (in) from the
// tubes of CATALOGUE (in).  Throws DataError naming the element and what is
// missing when the catalogue cannot build a half-element, when a half ends
// inside the boom or within a boom's width of it, or when neighbouring holes
// run into each other; UsageError when the booms would touch or a hole
// leaves nothing of the boom.
Plan make_plan(const nec::Design& design, const PlanOptions& options,
               const std::vector<Tube>& catalogue);

// ---------------------------------------------------------------------------
// Mechanics: engineering estimates of what the antenna weighs and bears

// Air at sea level and 15 degrees C, kg/m^3; gravity, m/s^2.
constexpr double kAirDensity = 1.225;
constexpr double kGravity = 9.80665;
// Aluminium's Young's modulus, Pa (the 6000 series alloys booms are made of).
constexpr double kAluminiumModulus = 69e9;
// Force coefficients of long members (more than 25 diameters) in wind
// across them: a round tube (a cylinder below the critical Reynolds number)
// and a flat-sided one (a square tube, as a flat plate).
constexpr double kCdRound = 1.2, kCdFlat = 2.0;
// The sag at a boom end past which the sheet warns, as a part of the boom's
// length.
constexpr double kSagLimit = 1.0 / 200;

// The mass of LENGTH (in, metres) of TUBE (in), kg.
double tube_mass(const Tube& tube, double length);

// The boom tube's wall (the option, or a 16th of its size to 0.1 mm), its section's
// area (m^2) and its second moment of area about a horizontal axis (m^4).
double boom_wall(const PlanOptions& options);
double boom_area(const PlanOptions& options);
double boom_inertia(const PlanOptions& options);

struct Mechanics {
    double mass = 0;       // the whole antenna, kg
    double boom_mass = 0;  // one boom, kg
    double balance = 0;    // centre of mass along the boom from the front hole, metres
    double area = 0;       // projected: elements broadside plus both booms side-on, m^2
    double drag_area = 0;  // the sum of each part's force coefficient times its area, m^2
    double wind = 0;       // m/s
    double pressure = 0;   // q = rho V^2 / 2, Pa
    double force = 0;      // q times DRAG_AREA, N
    double moment = 0;     // the boom's bending moment at a clamp at BALANCE, N m
    double sag = 0;        // the larger of the two ends' sag under the antenna's weight, metres
    bool sag_rear = false; // that end is the rear
};

// The weight, balance point, wind load at WIND (in, m/s) and boom sag of
// PLAN (in), the mast clamp at the balance point.
Mechanics mechanics(const Plan& plan, double wind);

// ---------------------------------------------------------------------------
// Feed and matching

// The input impedance of the antenna at one frequency, ohms.
struct Impedance {
    double freq = 0;  // MHz (0: an element of the design's own estimate)
    double r = 0, x = 0;
};

// The estimate of the design itself when no model is solved: each element's
// antenna impedance from the feeder impedance Z0 of SETUP (in) by the
// design's own relation, Z0 / sqrt(Z0 / (4 sigma' Zavg) + 1), with sigma' =
// sigma / sqrt(tau) and Zavg = 120 (ln(half length / radius) - 2.25).
std::vector<Impedance> design_impedances(const nec::Setup& setup);

// The balun ratios a builder can buy.
constexpr double kBalunRatios[] = {1, 1.5, 2, 4};

struct Feed {
    bool from_model = false;   // the impedances are the model's (else the design's estimate)
    int points = 0;            // how many
    double mean_r = 0;         // ohms
    double zref = 50;          // ohms, the coax
    double ratio = 1;          // the balun of the lowest worst VSWR
    double vswr = 0;           // that worst VSWR through it
    double direct = 0;         // the worst VSWR fed directly (1:1)
    // A quarter-wave section of Z0 = sqrt(zref R) at the band's centre, for
    // a narrow band (0 otherwise).
    double section_z0 = 0, section_length = 0;  // ohms; metres, with a velocity factor
};

// The velocity factor of the coax a matching section is cut from (solid
// polyethylene).
constexpr double kCoaxVelocity = 0.66;
// A band at most this ratio wide is narrow: a quarter-wave section matches it.
constexpr double kNarrowBand = 1.25;

// The feed of the antenna of input impedances Z (in) against ZREF (in,
// ohms) over the band FL to FU (in, MHz): through each ratio of
// kBalunRatios (an ideal transformer: the impedances against ZREF times
// the ratio), the worst VSWR, and the ratio that gives the lowest (1:1
// when none is lower than feeding directly).  FROM_MODEL (in): Z is the
// model's.
Feed feed_advice(const std::vector<Impedance>& z, double zref, double fl, double fu,
                 bool from_model);

// "1:1", "1.5:1", "2:1", "4:1".
std::string balun_text(double ratio);

// ---------------------------------------------------------------------------
// The sheet

// The cut list, the drilling table and the notes, a line an element, as the
// console and BASE-build.out show them.  SOURCE (in) names the report.
std::vector<std::string> sheet_lines(const Plan& plan, const Unit& unit, const std::string& source);

// The mechanics of the sheet: weight, balance point, wind and sag, each
// figure with its method.
std::vector<std::string> mechanics_lines(const Plan& plan, const Mechanics& m, const Unit& unit);

// The feed note: the mean input resistance, the balun and its VSWR, the
// matching section of a narrow band, the coax and its choke.
std::vector<std::string> feed_lines(const Feed& feed, const Unit& unit);

// The CSV files: BASE-cut.csv and BASE-drill.csv, with the sheet's rounded
// values in UNIT.
std::string cut_csv(const Plan& plan, const Unit& unit);
std::string drill_csv(const Plan& plan, const Unit& unit);

// Draws BASE-build.plt: a to-scale top view of every half-element and its
// sections, a side view of the booms with the holes dimensioned from the
// front, and a title block.  Throws OutputError.
void write_drawing(const std::string& path, const Plan& plan, const Unit& unit,
                   const std::string& source);

// The pages of the drawing of PLAN (in): one unless more elements than a
// page can label legibly, and the files write_drawing writes for PATH (in):
// PATH, then BASE-build-2.plt and on, the top views joining at match lines.
int drawing_pages(const Plan& plan);
std::vector<std::string> drawing_files(const std::string& path, const Plan& plan);

// ---------------------------------------------------------------------------
// The antenna as built

// The model's design of PLAN (in): each element's half a run of its
// sections' tubes (the mount behind the centre line left out), its two
// halves the boom spacing apart on the sides the plan gives them.
nec::Design built_design(const Plan& plan);

// The design's own model and the antenna as built, each solved over the
// design's sweep (the built one at the frequencies the design's sweep
// ended with), and the largest differences of their figures.
struct Check {
    std::vector<nec::Row> design, built;  // row by row, the same frequencies
    float d_vswr = 0, d_gain = 0, d_fb = 0;  // largest changes (VSWR capped)
    double f_vswr = 0;                       // MHz: where the VSWR changes most
    std::vector<std::string> warnings;       // of the built model
    // The model as built as solved, for its charts.
    nec::Setup built_setup;
    nec::Model built_model;
    nec::Sweep built_sweep;
};

// Solves the design of SETUP (in, as make_setup gives it for OPT) and its
// PLAN (in) with ENGINE in JOBS runs at once.  Throws EngineError, DataError.
Check check_as_built(const Plan& plan, const nec::Options& opt, const nec::Setup& setup,
                     const std::string& engine, int jobs);

// The one line of the comparison: "As built: VSWR within X, gain within Y
// dB, F/B within Z dB of the design".
std::string check_line(const Check& check);

// ---------------------------------------------------------------------------
// The summary: BASE-summary.pdf, the design, its figures, charts, sheet and
// drawing as the pages of one document to print or share

// What the summary shows.  The pointers are the caller's and outlive it.
struct SummaryInput {
    const Plan* plan = nullptr;
    const nec::Setup* setup = nullptr;   // the design's (make_setup)
    const nec::Options* model = nullptr; // the model's options (zref, ground)
    Unit unit;
    std::string source;                  // the report's name
    std::vector<std::string> sheet;      // the sheet's lines, as BASE-build.out holds them
    Mechanics mechanics;
    Feed feed;
    const Check* check = nullptr;        // the model as built (--check), or none
    std::vector<nec::Point> azimuth;     // over ground: the azimuth cuts of the pattern rows
};

// The figures of ROWS (in) within FL to FU (in, MHz): the worst VSWR, the
// median, how many below 2, the gain's and the F/B's range with the
// frequencies of their lowest.
struct BandFigures {
    int points = 0, below2 = 0;
    float worst_vswr = 0, median_vswr = 0;
    double f_worst = 0;
    float gain_lo = 0, gain_hi = 0, fb_lo = 0, fb_hi = 0;
    double f_gain = 0, f_fb = 0;
};
BandFigures band_figures(const std::vector<nec::Row>& rows, double fl, double fu);

// The text of the summary's first page: the design (band, tau, sigma,
// elements, booms, feed), the model's key figures with the checks' verdicts,
// or, without a model, that it was not run and the design's own figures.
std::vector<std::string> summary_design_lines(const SummaryInput& in);

// The lines of LINES (in) on the text pages of the summary, spelt in
// seven-bit letters (m2, N m, rho): a page holds kSummaryLines, a line
// kSummaryColumns letters (longer ones broken at a blank, indented); the
// blank-separated blocks are kept whole where they fit.
constexpr int kSummaryLines = 34, kSummaryColumns = 84;
std::vector<std::vector<std::string>> summary_text_pages(const std::vector<std::string>& lines);

// The heading of page K of N: "velkor-build: design 1 of velkor.out - page 2 of 5"
// (on the page, what the page shows follows after a colon).
std::string summary_heading(const SummaryInput& in, int k, int n);

// Writes the plot files of the summary's pages into FOLDER (in, existing):
// the first page, the charts of the model as built (the VSWR beside the
// design's, the gain, the patterns: with a model only), the sheet's pages
// and the drawing's; each page with a plot file of its heading, lettered
// above the page's drawing.  Returns the pages in order.  Throws
// OutputError.
std::vector<render::DocumentPage> write_summary_pages(const std::string& folder,
                                                      const SummaryInput& in);

// Writes the summary PDF (in) of IN on sheets PAGE (letter or A4), its
// plot files in a temporary folder under TMPDIR, removed however the run
// ends.  Throws OutputError.
void write_summary(const std::string& pdf, const SummaryInput& in, render::RenderPage page);

// velkor-build's main body: ARGS (in), the words after the program name.
int build_main(const std::vector<std::string>& args);

}  // namespace velkor::cutlist
