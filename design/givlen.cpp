// GIVLEN: task 6, designs of a given total length.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "design/design.h"
#include "design/design_internal.h"
#include "dialog/parts.h"
#include "dialog/rows.h"

namespace velkor {

namespace {

// Kept from one run of the task to the next: a slash in the answer leaves
// the values of the last run.
float GLEN;  // the given total length, length unit
int NSTRT;   // first element count
int NSTOP;   // last element count
int NSTEP;   // element-count step (may be negative)

// One row of the table as computed: what it shows, and the design's
// truncation constants after it (the fitted ones move on from row to row).
struct Row {
    float TAUL;  // scaling factor for the given length
    float SIGL;  // spacing constant for the given length
    float ALPL;  // half apex angle for the given length, degrees
    float K1, K2;
    int NN;        // element count
    bool dropped;  // no line, and no message
};

// The three formulas of a pass, from the constants K1 and K2 as they are.
// RATIO is (K2 x FL) / (K1 x FU): the power NN - 1 of the factor sought.
float ratio_of(const DESIGN_t& D, float K1, float K2) {
    return float((double(K2) * double(D.FL)) / (double(K1) * double(D.FU)));
}

float taul_of(float RATIO, int NN) {
    // NN - 1 formed in double: no overflow for the lowest count.
    return float(std::pow(double(RATIO), 1 / (double(NN) - 1)));
}

float sigl_of(const DESIGN_t& D, double UF, float RATIO, float TAUL, float K1) {
    return float((((1 - double(TAUL)) * double(GLEN)) * double(D.FL)) /
                 ((1 - double(RATIO)) * (((double(CLIGHT) / UF) * 2) * double(K1))));
}

// Bit for bit the same (a NaN as well, which compares unequal).
bool same_bits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The row of NN elements, from the constants K1 and K2 the row before left.
// It reads nothing else that changes, so rows can be computed on any thread.
Row given_length_row(const DESIGN_t& D, double UF, int NN, float K1, float K2) {
    Row r{};
    r.NN = NN;
    float RATIO = 0, TAUL = 0, SIGL = 0;
    bool settled = false;  // RATIO, TAUL and SIGL are those of K1 and K2 as they are
    if (D.KGIVEN != 1) {
        // The fitted constants follow the factor and spacing sought; each
        // pass keeps its fit for the next pass and the next row.
        for (int pass = 1; pass <= 20; ++pass) {
            const float K1_was = K1, K2_was = K2;
            RATIO = ratio_of(D, K1, K2);
            if (!(RATIO > 0)) {
                r.dropped = true;
                break;
            }
            TAUL = taul_of(RATIO, NN);
            if (!(TAUL < 1)) {
                r.dropped = true;
                break;
            }
            SIGL = sigl_of(D, UF, RATIO, TAUL, K1);
            SCALK(TAUL, SIGL, K1, K2);
            // A pass reads nothing but K1 and K2 and the row's fixed
            // values: one that leaves both bit for bit as they were is
            // repeated exactly by every later pass, so its values are the
            // final ones and stopping here changes no digit.  The same
            // holds for RATIO, TAUL and SIGL of this pass, so the final
            // formulas below would only repeat them.
            if (same_bits(K1, K1_was) && same_bits(K2, K2_was)) {
                settled = true;
                break;
            }
        }
    }
    r.K1 = K1;
    r.K2 = K2;
    if (r.dropped) return r;
    if (!settled) {
        RATIO = ratio_of(D, K1, K2);
        TAUL = taul_of(RATIO, NN);
        SIGL = sigl_of(D, UF, RATIO, TAUL, K1);
    }
    r.TAUL = TAUL;
    r.SIGL = SIGL;
    r.ALPL = float(std::atan((1 - double(TAUL)) / (double(SIGL) * 4)) * double(RADDEG));
    return r;
}

// A long table is computed a round of rows at a time, the round cut into
// parts computed side by side, while the program's thread writes the round
// before.  Rounds of 64 Ki rows keep the parts' sync a small cost; a part
// has at least 4 Ki rows, so a table of the usual few dozen rows is
// computed in place.
constexpr long long kRound = 65536;
constexpr long long kPartMin = 4096;

// The constants a part starts from.
struct Start {
    float K1, K2;
};

bool same_start(Start a, Start b) { return same_bits(a.K1, b.K1) && same_bits(a.K2, b.K2); }

// A round: rows FIRST to FIRST + COUNT - 1 of the table (from 1), cut into
// PARTS parts, each computed from its start.
struct Round {
    long long first = 0, count = 0;
    unsigned parts = 0;
    std::vector<Row> rows;
    std::vector<Start> starts;

    long long part_begin(unsigned p) const { return count * p / parts; }
    // What the rows before part P (or, for P = PARTS, the round) leave.
    Start left_by(unsigned p) const {
        const Row& r = rows[static_cast<std::size_t>(part_begin(p) - 1)];
        return Start{r.K1, r.K2};
    }
};

// Round R from row FIRST on, at most kRound of NROWS, every part from START.
void begin_round(Round& R, long long first, long long NROWS, unsigned threads, Start start) {
    R.first = first;
    R.count = std::min(kRound, NROWS - first + 1);
    R.parts = static_cast<unsigned>(std::max(1LL, std::min<long long>(threads, R.count / kPartMin)));
    R.rows.resize(static_cast<std::size_t>(R.count));
    R.starts.assign(R.parts, start);
}

// Part P of round R, from its start; D as the table started.
void compute_part(const DESIGN_t& D, double UF, Round& R, unsigned p) {
    float K1 = R.starts[p].K1, K2 = R.starts[p].K2;
    for (long long i = R.part_begin(p); i < R.part_begin(p + 1); ++i) {
        const int NN = static_cast<int>((R.first + i - 1) * NSTEP + NSTRT);
        Row& row = R.rows[static_cast<std::size_t>(i)];
        row = given_length_row(D, UF, NN, K1, K2);
        K1 = row.K1;
        K2 = row.K2;
    }
}

// Every part of round R was computed once.  The first started rightly, the
// others on the chance that the rows before them leave the constants the
// round started from (typed constants always do; fitted ones, once
// settled, do too).  From the first part whose rows before left other
// constants, the parts are computed again, each from the constants its
// rows before now leave: that one rightly, the others on the chance that
// the fit forgets where it started.  So every row is the one the rows
// before it give, and a fit that moves costs a few more rounds side by
// side, not one by one.
void settle_round(const DESIGN_t& D, double UF, Round& R) {
    for (unsigned from = 1;;) {
        while (from < R.parts && same_start(R.left_by(from), R.starts[from])) ++from;
        if (from == R.parts) return;
        for (unsigned p = from; p < R.parts; ++p) R.starts[p] = R.left_by(p);
        run_parts(R.parts - from, [&](unsigned q) { compute_part(D, UF, R, from + q); });
        ++from;  // its start was right
    }
}

// Round R's rows, each of its fixed 51 columns formatted once, where both
// files take it from.  The design keeps each row's constants as it is
// written, as though the rows were computed one by one.
void write_rows(DESIGN_t& D, const Round& R) {
    for (const Row& r : R.rows) {
        D.K1 = r.K1;
        D.K2 = r.K2;
        if (r.dropped) continue;  // no line, and no message, for a dropped row
        RowCursor p = row_begin();
        p = put_i(p, r.NN, 4);
        p = put_x(p, 2);
        p = put_f(p, r.TAUL, 8, 4);
        p = put_x(p, 2);
        p = put_f(p, r.SIGL, 8, 5);
        p = put_x(p, 2);
        p = put_f(p, r.ALPL, 7, 2);
        p = put_x(p, 2);
        p = put_f(p, r.K1, 7, 3);
        p = put_x(p, 2);
        p = put_f(p, r.K2, 7, 3);
        row_end(p);
    }
}

// Round R of the table: rows FIRST on, at most kRound of NROWS, from the
// constants START the rows before leave, computed side by side on THREADS.
void compute_round(const DESIGN_t& D, double UF, Round& R, long long first, long long NROWS,
                   unsigned threads, Start start) {
    begin_round(R, first, NROWS, threads, start);
    run_parts(R.parts, [&](unsigned p) { compute_part(D, UF, R, p); });
    settle_round(D, UF, R);
}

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
    // What the parts read: the design as the table starts (K1 and K2 are
    // each row's own), apart from the design the rows are written into.
    const DESIGN_t fixed = D;
    const unsigned threads = NROWS >= 2 * kPartMin ? side_by_side() : 1;
    // Round K is written while round K + 1 is computed, from the constants
    // round K's last row leaves.
    Round rounds[2];
    rows_ahead(
        NROWS >= 1 ? (NROWS - 1) / kRound + 1 : 0,
        [&](long long k) {
            const Round& before = rounds[(k + 1) % 2];
            compute_round(fixed, UF, rounds[k % 2], k * kRound + 1, NROWS, threads,
                          k == 0 ? Start{fixed.K1, fixed.K2} : before.left_by(before.parts));
        },
        [&](long long k) { write_rows(D, rounds[k % 2]); });
    end_rows();
}

void reset_givlen() {
    GLEN = 0;
    NSTRT = NSTOP = NSTEP = 0;
}

}  // namespace velkor
