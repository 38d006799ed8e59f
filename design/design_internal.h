// Private to the design calculator.
#pragma once

#include <string>

namespace velkor {

// Every formula keeps its intermediate results in double; float(...) is
// written only where a named single-precision quantity is stored (round
// to nearest), as in the other folders.

// The common start of tasks 3 and 4: writes the question QUEST and reads
// the element radius RADIUS (out, length unit) and the given impedance
// ZGIVEN (out, ohms), echoed from the answer file; writes the report's task
// heading (TASK, then the two values with GIVEN as the second label) and the
// table heading with the column title COLUMN to the console and the report.
void IMPHED(const char* QUEST, const char* TASK, const char* GIVEN, const char* COLUMN,
            float& RADIUS, float& ZGIVEN);

// One row of an impedance table: element I (in) and its impedance Z (in,
// ohms), "I3, 3X, F7.2", to the console and the report.  The table ends
// with end_rows().
void IMPROW(const int& I, const float& Z);

// From here on the run's answer lines are kept (kept_answers_advice): those
// read from the console when CONSOLE, else those of the answer file; and
// every one written to OPTIONS.SAVE_ANSWERS when it names a file, created
// here (OutputError when it cannot be, or when it is the report).
void keep_answers(const RunOptions& OPTIONS, bool CONSOLE);

// A warning on the standard error about the answer last read when the
// value X (in) of the quantity WHAT cannot make an antenna: not within
// (LO, HI), where HI infinite stands for no upper bound.
void warn_unless_between(const char* WHAT, float X, float LO, float HI);

// A warning on the standard error about the element count last read when
// its upper frequency FUPPER (in, MHz) falls short of D.FU: fewer than
// ELREQ (in) elements cannot cover the band.
void warn_if_band_uncovered(const DESIGN_t& D, float ELREQ, float FUPPER);

// Takes the lock on the report NAME (a regular file; created first when
// CREATE) for the rest of the process, unless it holds it already: another
// run holding it throws OutputError naming the report and --report, the
// report untouched.  A report not there (without CREATE), or one that is
// no regular file, is not locked.
void lock_report(const std::string& NAME, bool CREATE);
void unlock_report();

// The kept values of each routine back to zero, as at program start (the
// parts of reset_design).
void reset_lpdes();
void reset_eltab();
void reset_antimp();
void reset_feedim();
void reset_phasec();
void reset_givlen();
void reset_answers();

}  // namespace velkor
