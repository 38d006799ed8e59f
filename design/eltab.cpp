// ELTAB: the element table.
#include <string>

#include "design/design.h"
#include "design/design_internal.h"
#include "dialog/rows.h"

namespace velkor {

namespace {

float ELEN;    // full length of the current element
float ESPAC;   // distance from the current element to the next, shorter one
float EDIST;   // distance of the current element from the apex
float DIST1;   // distance of element 1 from the apex
float TOTLEN;  // total length of the array

}  // namespace

void ELTAB(DESIGN_t& D) {
    write_block({
        "",
        "      Element                Apex",
        " NO   Length    Spacing   Distance",
        "",
    });

    const double UF = UNITFC(D.IUNIT);
    const double T = D.TAU;
    ELEN = float(((double(D.K1) * double(CLIGHT)) / double(D.FL)) / UF);
    EDIST = float(((double(D.SIGMA) * 2) / (1 - T)) * double(ELEN));
    DIST1 = EDIST;
    ESPAC = float((double(ELEN) * 2) * double(D.SIGMA));

    // Rows are written as they are computed: each length is the one before
    // times TAU, rounded to single precision, so the rounding accumulates
    // along the table.  Counting up to NEL - 1 without forming NEL - 1.
    // Each row of its fixed 33 columns is formatted once, where both files
    // take it from.
    for (int I = 1; I < D.NEL; ++I) {
        char* p = row_begin(33);
        p = put_i(p, I, 3);
        p = put_x(p, 2);
        p = put_f(p, ELEN, 8, 3);
        p = put_x(p, 2);
        p = put_f(p, ESPAC, 8, 3);
        p = put_x(p, 2);
        p = put_f(p, EDIST, 8, 3);
        row_end(p);
        ELEN = float(double(ELEN) * T);
        ESPAC = float(double(ESPAC) * T);
        EDIST = float(double(EDIST) * T);
    }
    end_rows();
    std::string line;
    put_i(line, D.NEL, 3);
    put_x(line, 2);
    put_f(line, ELEN, 8, 3);
    put_x(line, 12);
    put_f(line, EDIST, 8, 3);
    write_both(line);

    D.DISTN = EDIST;
    TOTLEN = float(double(DIST1) - double(D.DISTN));
    write_both("");
    line = " Total Length = ";
    put_f(line, TOTLEN, 9, 3);
    write_both(line);
}

void reset_eltab() {
    ELEN = ESPAC = EDIST = DIST1 = TOTLEN = 0;
}

}  // namespace velkor
