// PHASEC: task 5, the phase centres over a range of frequencies.
#include <cmath>
#include <string>

#include "design/design.h"
#include "design/design_internal.h"
#include "dialog/rows.h"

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
    const float PC = float(double(P) * double(CLIGHT));
    return float(double(PC) / std::tan(double(D.ALPHA) / double(RADDEG)) / 4 /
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
    PCH = float(((15.6247f * T - 37.0303f) * T + 27.8117f) * T - 5.5524f);
    PCE = float(((27.5679f * T - 69.4198f) * T + 57.213f) * T - 14.4972f);
    PCH = scale(PCH, D);
    PCE = scale(PCE, D);

    write_block({"", " Frequency   E Plane   H Plane", ""});

    // A count that is not a finite number (a step of zero) or does not fit
    // a 32-bit integer gives no rows.
    const double count = (double(FSTOP) - double(FSTART)) / double(FSTEP) + double(1.4f);
    NFREQ = count >= -2147483648.0 && count < 2147483648.0 ? static_cast<int>(count) : 0;

    // Each row of its fixed 30 columns is formatted once, where both files
    // take it from.
    for (int I = 1; I <= NFREQ; ++I) {
        // From the row number, not by adding steps.
        const float F = float(double(I - 1) * double(FSTEP) + double(FSTART));
        const float E = float(double(PCE) / double(F) - double(D.DISTN));
        const float H = float(double(PCH) / double(F) - double(D.DISTN));
        RowCursor p = row_begin();
        p = put_f(p, F, 10, 2);
        p = put_x(p, 3);
        p = put_f(p, E, 7, 3);
        p = put_x(p, 3);
        p = put_f(p, H, 7, 3);
        row_end(p);
        if (I == 2147483647) break;  // the last row number there is
    }
    end_rows();
}

void reset_phasec() {
    FSTART = FSTOP = FSTEP = PCE = PCH = 0;
    NFREQ = 0;
}

}  // namespace velkor
