// Private to the design calculator.
#pragma once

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

// The kept values of each routine back to zero, as at program start (the
// parts of reset_design).
void reset_lpdes();
void reset_eltab();
void reset_antimp();
void reset_feedim();
void reset_phasec();
void reset_givlen();

}  // namespace velkor
