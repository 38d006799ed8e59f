// ELTAB: the element table, and the stepping of its rows that gives the
// same values to a caller without the dialogue.
#include <algorithm>
#include <string>

#include "design/design.h"
#include "design/design_internal.h"
#include "design/report_layout.h"
#include "dialog/rows.h"

namespace velkor {

namespace {

float TOTLEN;  // total length of the array, the last one printed

}  // namespace

ElementRows::ElementRows(const DESIGN_t& D) : number_(1), nel_(D.NEL) {
    const double UF = UNITFC(D.IUNIT);
    len_ = float(((double(D.K1) * double(CLIGHT)) / double(D.FL)) / UF);
    dist_ = float(((double(D.SIGMA) * 2) / (1 - double(D.TAU))) * double(len_));
    dist1_ = dist_;
    spac_ = float((double(len_) * 2) * double(D.SIGMA));
    tau_ = D.TAU;
}

void ElementRows::next() {
    if (last()) return;
    const double T = tau_;
    len_ = float(double(len_) * T);
    spac_ = float(double(spac_) * T);
    dist_ = float(double(dist_) * T);
    ++number_;  // below NEL here: no overflow
}

std::vector<ELEMENT_t> element_table(const DESIGN_t& D) {
    std::vector<ELEMENT_t> table;
    // Reserved up to a bound only: a count that cannot be held fails as the
    // rows are added, not at once for a number typed by mistake.
    table.reserve(std::size_t(std::clamp(D.NEL, 1, 1 << 16)));
    for (ElementRows rows(D);; rows.next()) {
        table.push_back(rows.row());
        if (rows.last()) break;
    }
    return table;
}

float total_length(float FIRST_DIST, float LAST_DIST) {
    return float(double(FIRST_DIST) - double(LAST_DIST));
}

float total_length(const std::vector<ELEMENT_t>& TABLE) {
    return TABLE.empty() ? 0.0f : total_length(TABLE.front().DIST, TABLE.back().DIST);
}

void ELTAB(DESIGN_t& D) {
    namespace L = report_layout;
    write_block({"", L::kTableHead1, L::kTableHead2, ""});

    // Rows are written as they are stepped to.  Each row of its fixed
    // columns is formatted once, where both files take it from.
    constexpr int W = L::kLengthField.w, DEC = L::kLengthField.d;
    ElementRows rows(D);
    for (; !rows.last(); rows.next()) {
        const ELEMENT_t e = rows.row();
        RowCursor p = row_begin();
        p = put_i(p, rows.number(), L::kNumberField.w);
        p = put_x(p, L::kRowGap);
        p = put_f(p, e.LEN, W, DEC);
        p = put_x(p, L::kRowGap);
        p = put_f(p, e.SPAC, W, DEC);
        p = put_x(p, L::kRowGap);
        p = put_f(p, e.DIST, W, DEC);
        row_end(p);
    }
    end_rows();
    // The last row is numbered NEL, also where NEL is below 1.
    const ELEMENT_t e = rows.row();
    std::string line;
    put_i(line, D.NEL, L::kNumberField.w);
    put_x(line, L::kRowGap);
    put_f(line, e.LEN, W, DEC);
    put_x(line, L::kLastRowGap);
    put_f(line, e.DIST, W, DEC);
    write_both(line);

    D.DISTN = e.DIST;
    TOTLEN = total_length(rows.first_distance(), D.DISTN);
    write_both("");
    line = L::kTotalLength;
    put_f(line, TOTLEN, L::kTotalLengthField.w, L::kTotalLengthField.d);
    write_both(line);
}

void reset_eltab() { TOTLEN = 0; }

}  // namespace velkor
