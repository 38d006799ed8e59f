// PHASEC: task 5, the phase centres over a range of frequencies.
#include <cmath>
#include <string>

#include "design/design.h"
#include "design/design_internal.h"

namespace velkor {

namespace {

// Kept from one run of the task to the next: a slash in the answer leaves
// the values of the last run.
float FSTART;  // first frequency, MHz
float FSTOP;   // last frequency, MHz
float FSTEP;   // frequency step, MHz (may be negative)
int NFREQ;     // number of rows
float PCE;     // E-plane coefficient, length unit x MHz
float PCH;     // H-plane coefficient, length unit x MHz

// The cubic coefficient P scaled by the wavelength and the apex angle; the
// product P x CLIGHT is a single-precision value before the division.
float scale(float P, const DESIGN_t& D) {
    const float PC = store(double(P) * double(CLIGHT));
    return store(double(PC) / std::tan(double(D.ALPHA) / double(RADDEG)) / 4 /
                 double(UNITFC(D.IUNIT)));
}

}  // namespace

void PHASEC(const DESIGN_t& D) {
    write_console("");
    write_console(" Phase Center Distance from Shortest Element");
    prompt(" Enter Frequency (MHz)  Start,Stop,Step ");
    read_free(INPUTL.INUNIT, {FSTART, FSTOP, FSTEP});
    // The three frequencies have an echo of their own, in fixed fields.
    if (INPUTL.INUNIT == UNIT_ANSWERS) {
        std::string echo;
        put_f(echo, FSTART, 9, 2);
        put_f(echo, FSTOP, 9, 2);
        put_f(echo, FSTEP, 9, 2);
        write_console(echo);
    }
    write_report("");
    write_report(" Phase Center Distance from Shortest Element");

    const double T = D.TAU;
    PCH = store(((15.6247f * T - 37.0303f) * T + 27.8117f) * T - 5.5524f);
    PCE = store(((27.5679f * T - 69.4198f) * T + 57.213f) * T - 14.4972f);
    PCH = scale(PCH, D);
    PCE = scale(PCE, D);

    const char* const heading[3] = {"", " Frequency   E Plane   H Plane", ""};
    for (const char* s : heading) write_console(s);
    for (const char* s : heading) write_report(s);

    // A count that is not a finite number (a step of zero) or does not fit
    // a 32-bit integer gives no rows.
    const double count = (double(FSTOP) - double(FSTART)) / double(FSTEP) + double(1.4f);
    NFREQ = count >= -2147483648.0 && count < 2147483648.0 ? static_cast<int>(count) : 0;

    // Each row is built once in a buffer of its fixed 30 columns and goes
    // to both files from there: no string to grow field by field.
    char row[40];
    ConsoleRows rows;
    for (int I = 1; I <= NFREQ; ++I) {
        // From the row number, not by adding steps.
        const float F = store(double(I - 1) * double(FSTEP) + double(FSTART));
        const float E = store(double(PCE) / double(F) - double(D.DISTN));
        const float H = store(double(PCH) / double(F) - double(D.DISTN));
        char* p = row;
        p = put_f(p, F, 10, 2);
        p = put_x(p, 3);
        p = put_f(p, E, 7, 3);
        p = put_x(p, 3);
        p = put_f(p, H, 7, 3);
        write_both(rows, row, static_cast<size_t>(p - row));
        if (I == 2147483647) break;  // the last row number there is
    }
    flush_rows(rows);
}

void reset_phasec() {
    FSTART = FSTOP = FSTEP = PCE = PCH = 0;
    NFREQ = 0;
}

}  // namespace velkor
