// GIVLEN: task 6, designs of a given total length.
#include <cmath>
#include <cstring>
#include <string>

#include "design/design.h"
#include "design/design_internal.h"
#include "dialog/rows.h"

namespace velkor {

namespace {

// Kept from one run of the task to the next: a slash in the answer leaves
// the values of the last run.
float GLEN;  // the given total length, length unit
int NSTRT;   // first element count
int NSTOP;   // last element count
int NSTEP;   // element-count step (may be negative)
int NN;      // element count of the current row
float RATIO;  // (K2 x FL) / (K1 x FU): the power NN - 1 of the factor sought
float TAUL;   // scaling factor for the given length
float SIGL;   // spacing constant for the given length
float ALPL;   // half apex angle for the given length, degrees

// The three formulas of a pass, from the design's K1 and K2 as they are.
void solve_ratio(const DESIGN_t& D) {
    RATIO = float((double(D.K2) * double(D.FL)) / (double(D.K1) * double(D.FU)));
}

void solve_taul() {
    // NN - 1 formed in double: no overflow for the lowest count.
    TAUL = float(std::pow(double(RATIO), 1 / (double(NN) - 1)));
}

void solve_sigl(const DESIGN_t& D, double UF) {
    SIGL = float((((1 - double(TAUL)) * double(GLEN)) * double(D.FL)) /
                 ((1 - double(RATIO)) * (((double(CLIGHT) / UF) * 2) * double(D.K1))));
}

// Bit for bit the same (a NaN as well, which compares unequal).
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

void GIVLEN(DESIGN_t& D) {
    const int unit = INPUTL.INUNIT;
    write_console("");
    prompt(" Enter Length ");
    ask_free(unit, {GLEN});
    write_report("");
    std::string line = " Task 6: Design to Length: ";
    put_f(line, GLEN, 8, 3);
    write_report(line);

    // The element counts are never echoed, not even by a line end.
    prompt(" Enter Number of Elements, Start,Stop,Step ");
    read_free(unit, {NSTRT, NSTOP, NSTEP});
    if (NSTEP == 0) return;
    // Counted in 64 bits: the difference of two 32-bit counts (and the
    // lowest count over -1) does not always fit 32 bits.
    const long long NROWS = (static_cast<long long>(NSTOP) - NSTRT) / NSTEP + 1;

    write_block({
        "",
        "       Scaling   Spacing     Apex",
        " NO.   Factor   Constant    Angle     K1       K2",
        "",
    });

    const double UF = UNITFC(D.IUNIT);
    // Each row of its fixed 51 columns is formatted once, where both files
    // take it from.
    for (long long I = 1; I <= NROWS; ++I) {
        NN = static_cast<int>((I - 1) * NSTEP + NSTRT);
        bool dropped = false;
        bool settled = false;  // RATIO, TAUL and SIGL are those of K1 and K2 as they are
        if (D.KGIVEN != 1) {
            // The fitted constants follow the factor and spacing sought;
            // each pass stores its fit into the design itself.
            for (int pass = 1; pass <= 20; ++pass) {
                const float K1 = D.K1, K2 = D.K2;
                solve_ratio(D);
                if (!(RATIO > 0)) {
                    dropped = true;
                    break;
                }
                solve_taul();
                if (!(TAUL < 1)) {
                    dropped = true;
                    break;
                }
                solve_sigl(D, UF);
                SCALK(TAUL, SIGL, D.K1, D.K2);
                // A pass reads nothing but K1 and K2 and the row's fixed
                // values: one that leaves both bit for bit as they were is
                // repeated exactly by every later pass, so its values are
                // the final ones and stopping here changes no digit.
                // The same holds for RATIO, TAUL and SIGL of this pass, so
                // the final formulas below would only repeat them.
                if (same_bits(D.K1, K1) && same_bits(D.K2, K2)) {
                    settled = true;
                    break;
                }
            }
        }
        if (dropped) continue;  // no line, and no message, for a dropped row
        if (!settled) {
            solve_ratio(D);
            solve_taul();
            solve_sigl(D, UF);
        }
        ALPL = float(std::atan((1 - double(TAUL)) / (double(SIGL) * 4)) * double(RADDEG));

        RowCursor p = row_begin();
        p = put_i(p, NN, 4);
        p = put_x(p, 2);
        p = put_f(p, TAUL, 8, 4);
        p = put_x(p, 2);
        p = put_f(p, SIGL, 8, 5);
        p = put_x(p, 2);
        p = put_f(p, ALPL, 7, 2);
        p = put_x(p, 2);
        p = put_f(p, D.K1, 7, 3);
        p = put_x(p, 2);
        p = put_f(p, D.K2, 7, 3);
        row_end(p);
    }
    end_rows();
}

void reset_givlen() {
    GLEN = RATIO = TAUL = SIGL = ALPL = 0;
    NSTRT = NSTOP = NSTEP = NN = 0;
}

}  // namespace velkor
