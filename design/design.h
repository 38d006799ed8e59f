// design.h: the design calculator of velkor, for log-periodic dipole arrays.
//
// The record DESIGN of the current design, the length-unit table, the
// constants of the design arithmetic, the truncation-constant fit SCALK and
// the routines of a run: the main routine VELKOR, the design procedure, the
// element table and the four further tasks of the menu.
//
// Every named real is single precision; each formula is evaluated in double
// in the order written and rounded to single precision where a value is
// stored, so that every printed digit comes out the same on every machine.
// Lengths are in the length unit the user chose, frequencies in MHz.
#pragma once

#include <string>
#include <vector>

#include "dialog/dialog.h"

namespace velkor {

// ---------------------------------------------------------------------------
// The current design: one instance for the whole run, all zero at start.
struct DESIGN_t {
    float FL;     // lower band edge, MHz (after ordering)
    float FU;     // upper band edge, MHz (after ordering)
    float BW;     // bandwidth ratio FU / FL
    int IUNIT;    // length-unit code as answered, 1 to 4 in the table
    float TAU;    // scaling factor
    float SIGMA;  // spacing constant
    float ALPHA;  // half apex angle, degrees
    int KGIVEN;   // answer code of the truncation question; 1: K1, K2 typed
    float K1;     // lower truncation constant (task 6 may change it)
    float K2;     // upper truncation constant (task 6 may change it)
    int NEL;      // number of elements chosen
    float DISTN;  // apex distance of the shortest element, length unit
};

// ---------------------------------------------------------------------------
// Constants of the design arithmetic.

// Wavelength in metres times frequency in MHz.
constexpr float CLIGHT = 299.79254f;
// Degrees per radian, this rounded value and not the exact quotient.
constexpr float RADDEG = 57.2958f;

// The length-unit table: codes 1 to 4.
constexpr int NUNITS = 4;
// Four-character names of the units, in the order of the codes.
extern const char* const UNAME[NUNITS];
// Metres per unit, in the order of the codes.
extern const float UFACT[NUNITS];

// Four-character name of unit code IUNIT (in); " ???" for a code outside
// the table.
std::string UNITNM(const int& IUNIT);

// Metres per unit of code IUNIT (in); NaN for a code outside the table, so
// every length of such a design prints as undefined instead of a value
// read from beyond the table.
float UNITFC(const int& IUNIT);

// ---------------------------------------------------------------------------
// The routines of a run.

// The whole interactive design calculator: start-up and input choice, band
// and unit entry, the design, then the task menu until task 0.  Answers come
// from the console or the answer file, results go to the console and to the
// report "velkor.out" in the working folder.  A failed read throws
// InputError, a failed write OutputError; the report keeps what was
// written.
void VELKOR();

// What the command line asks of a run.
struct RunOptions {
    // The answer file, as if "y" and this name had been typed at the first
    // two questions (their prompts are written all the same); empty: the
    // program asks.
    std::string ANSWERS;
    std::string REPORT = "velkor.out";  // the report's name
    // A file that receives every answer line as it is read, one a line as
    // the answer file is read; empty: none (a console session that ends on
    // an error still leaves its answers in velkor.ans).
    std::string SAVE_ANSWERS;
};

// VELKOR as OPTIONS (in) ask.
void VELKOR(const RunOptions& OPTIONS);

// What follows the message of a run that ends on the failure E (the
// catcher, run_program, writes both on the standard error): where the run
// kept its answers, the file that holds them, the line in error and the
// command that goes on from there, each line ended; empty where there is
// nothing to add, and from the second call on.  A console session's answers
// are written to velkor.ans beside the report here (velkor-1.ans,
// velkor-2.ans ... where that name is taken: no file is written over).
std::string kept_answers_advice(const std::exception& E);

// The design and every value the routines keep from one run to the next
// (the last band, the answers a slash leaves) back to their program-start
// state, all zero, for a second VELKOR in the same process.
void reset_design();

// Truncation-constant curve fit.  TAU (in): scaling factor; SIGMA (in):
// spacing constant; K1, K2 (out): lower and upper truncation constants.
void SCALK(const float& TAU, const float& SIGMA, float& K1, float& K2);

// The design procedure: asks for the scaling factor, the spacing constant
// or half apex angle and the truncation constants, reports the elements the
// band needs, asks for the number of elements, reports the upper frequency
// and the active region, then runs ELTAB.  DESIGN (in/out): reads FL, FU,
// BW, IUNIT; sets TAU, SIGMA, ALPHA, KGIVEN, K1, K2, NEL (and DISTN).
void LPDES(DESIGN_t& DESIGN);

// The element table: length, spacing and apex distance of every element,
// then the total length.  DESIGN (in/out): reads FL, IUNIT, TAU, SIGMA, K1,
// NEL; sets DISTN (length unit).
void ELTAB(DESIGN_t& DESIGN);

// ---------------------------------------------------------------------------
// The design as values, without the dialogue: what a program that makes
// designs by itself calls, and what the dialogue's routines print from.
// Each gives the same bits as the routine named beside it.

// One row of the element table, in the design's length unit.
struct ELEMENT_t {
    float LEN;   // full length of the element
    float SPAC;  // distance to the next, shorter element; 0 for the last
    float DIST;  // distance of the element from the apex
};

// The element table one row at a time, the way ELTAB prints it: each
// length is the one before times TAU, rounded to single precision, so the
// rounding accumulates along the table and a row can only be had by
// stepping to it.  Holds one row: a table of any length costs no memory.
// Reads FL, IUNIT, TAU, SIGMA, K1 and NEL of the design given.
class ElementRows {
public:
    explicit ElementRows(const DESIGN_t& design);
    // The current row (its SPAC 0 when it is the last).
    ELEMENT_t row() const { return {len_, last() ? 0.0f : spac_, dist_}; }
    // Its place in the table, 1 for the longest element.
    int number() const { return number_; }
    // Whether it is the table's last row: element NEL, or the only row of
    // a table of fewer than 2 elements (ELTAB prints one row for those).
    bool last() const { return !(number_ < nel_); }
    // On to the next, shorter element (not past the last row).
    void next();
    // The apex distance of element 1.
    float first_distance() const { return dist1_; }

private:
    float len_, spac_, dist_;  // the current row, before the last one's SPAC is cut
    float dist1_;              // apex distance of element 1
    float tau_;                // the factor of each step
    int number_, nel_;
};

// The rows ELTAB prints for DESIGN (in), element 1 first: NEL rows (one
// row when NEL is below 2).  All in memory: for a table too long to hold,
// step through ElementRows instead.
std::vector<ELEMENT_t> element_table(const DESIGN_t& DESIGN);

// The total length ELTAB prints: the apex distance of the first element
// less that of the last (length unit).
float total_length(float FIRST_DIST, float LAST_DIST);
// The same for a table from element_table (0 for an empty one).
float total_length(const std::vector<ELEMENT_t>& TABLE);

// The "Number of Elements Required" of LPDES for DESIGN (in): reads BW
// (as design_for_band sets it), TAU, K1 and K2.
float elements_required(const DESIGN_t& DESIGN);

// The "Upper Frequency (MHz)" of LPDES (MHz): what NEL elements of DESIGN
// (in) reach; reads FL, TAU, K1, K2 and NEL.
float upper_frequency(const DESIGN_t& DESIGN);

// The spacing constant of a half apex angle ALPHA (degrees) and the half
// apex angle of a spacing constant, for scaling factor TAU, as LPDES
// derives one from the other.
float spacing_constant(float TAU, float ALPHA);
float half_apex_angle(float TAU, float SIGMA);

// A design record holding the band the way the band entry stores it: F1
// and F2 (MHz) in order as FL and FU, BW = FU / FL, and the unit code
// IUNIT; every other field zero.
DESIGN_t design_for_band(float F1, float F2, int IUNIT);

// The whole design of the dialogue without it: the band (F1, F2, MHz, any
// order) in unit IUNIT, scaling factor TAU, spacing constant SIGMA (ALPHA
// from it), the truncation constants fitted by SCALK (KGIVEN -1, the code
// of a "no"), NEL elements.  DISTN is left 0 (ELTAB sets it).
DESIGN_t fitted_design(float F1, float F2, int IUNIT, float TAU, float SIGMA, int NEL);

// Task 3: antenna impedance of every element for a given element radius
// (length unit) and feed impedance (ohms).  DESIGN (in).
void ANTIMP(const DESIGN_t& DESIGN);

// Task 4: feed impedance of every element for a given element radius
// (length unit) and antenna impedance (ohms).  DESIGN (in).
void FEEDIM(const DESIGN_t& DESIGN);

// Task 5: distance of the E-plane and H-plane phase centres from the
// shortest element (length unit) over a range of frequencies (MHz).
// DESIGN (in): reads TAU, ALPHA, IUNIT, DISTN.
void PHASEC(const DESIGN_t& DESIGN);

// Task 6: designs of a given total length (length unit) for a range of
// element counts.  DESIGN (in/out): reads FL, FU, IUNIT, KGIVEN; with
// fitted constants (KGIVEN not 1) leaves in K1, K2 the last completed fit.
void GIVLEN(DESIGN_t& DESIGN);

}  // namespace velkor
