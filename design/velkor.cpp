// VELKOR: the program driver, with the band entry, the report header and
// the task menu.
#include <limits>
#include <string>

#include "design/design.h"
#include "design/design_internal.h"
#include "design/report_layout.h"
#include "plot/plot.h"

namespace velkor {

namespace {

DESIGN_t DESIGN;  // the current design, for the whole run
int ITASK;        // the task number last answered at the menu
std::string REPORT_NAME = "velkor.out";  // the report of this run

// Step A: the band and the unit, then the report header.
void BAND(DESIGN_t& D) {
    const int unit = INPUTL.INUNIT;
    write_console("");
    write_console(" Log Periodic Dipole Antenna");
    prompt(" Enter Lower, Upper Frequency (MHz) ");
    ask_free(unit, {D.FL, D.FU});
    constexpr float kNoBound = std::numeric_limits<float>::infinity();
    warn_unless_between("lower frequency", D.FL, 0, kNoBound);
    warn_unless_between("upper frequency", D.FU, 0, kNoBound);
    prompt(" Enter units: 1 inches, 2 ft, 3 cm, 4 m ");
    ask_free(unit, {D.IUNIT});
    // Opened once: a later pass writes on at the end of the same report.
    if (!report_open()) {
        lock_report(REPORT_NAME, true);  // before the report is emptied
        open_report(REPORT_NAME);
    }
    write_report("");
    write_report("");
    write_report(" Log Periodic Dipole Antenna");
    write_report("");
    namespace L = report_layout;
    std::string line = L::kBand;
    put_f(line, D.FL, L::kBandField.w, L::kBandField.d);
    put_x(line, L::kBandGap);
    put_f(line, D.FU, L::kBandField.w, L::kBandField.d);
    write_report(line);
    line = L::kUnits;
    put_a(line, UNITNM(D.IUNIT), L::kUnitWidth);
    write_report(line);
    // The header shows the band as typed; the design works on it in order.
    const DESIGN_t band = design_for_band(D.FL, D.FU, D.IUNIT);
    D.FL = band.FL;
    D.FU = band.FU;
    D.BW = band.BW;
}

// Step C: the task menu; returns the task number.
int MENU() {
    write_console("");
    write_console(" Tasks");
    write_console(" 0 End");
    write_console(" 1 New Frequencies");
    write_console(" 2 New Scaling Factor");
    write_console(" 3 Antenna Impedance");
    write_console(" 4 Feed Impedance");
    write_console(" 5 Phase Center");
    prompt(" 6 Design to Given Length ");
    read_free(INPUTL.INUNIT, {ITASK});
    // The task number is not echoed: its prompt line is only ended.
    if (INPUTL.INUNIT == UNIT_ANSWERS) write_console("");
    return ITASK;
}

}  // namespace

DESIGN_t design_for_band(float F1, float F2, int IUNIT) {
    DESIGN_t D{};
    D.FL = F1;
    D.FU = F2;
    if (D.FL > D.FU) {
        const float t = D.FL;
        D.FL = D.FU;
        D.FU = t;
    }
    D.BW = float(double(D.FU) / double(D.FL));
    D.IUNIT = IUNIT;
    return D;
}

void VELKOR() { VELKOR(RunOptions()); }

void VELKOR(const RunOptions& OPTIONS) {
    INPUTL.INUNIT = UNIT_CONSOLE;
    PLOTIF.CHWID = DEFAULT_CHWID;
    PLOTIF.CHHGT = DEFAULT_CHHGT;
    REPORT_NAME = OPTIONS.REPORT;
    // A report that another run writes is refused before anything is asked.
    lock_report(REPORT_NAME, false);

    // An answer file named at the command line answers the two questions:
    // their prompts stand on the console as when the answers are typed
    // (typed answers are not echoed).
    const bool named = !OPTIONS.ANSWERS.empty();
    prompt(" File input? ");
    if (named || NYES() == 1) {
        prompt(" Enter file ");
        // The name is typed at the console; the whole of it is opened
        // (a name cut short could open another file than the one typed).
        open_answer_file(named ? OPTIONS.ANSWERS : read_line(UNIT_CONSOLE));
        INPUTL.INUNIT = UNIT_ANSWERS;
    }
    // The answers proper start here: the two questions above are not in an
    // answer file.
    keep_answers(OPTIONS, INPUTL.INUNIT == UNIT_CONSOLE);

    bool band = true;
    for (;;) {
        if (band) BAND(DESIGN);
        LPDES(DESIGN);
        band = false;
        for (;;) {
            const int task = MENU();
            if (task == 0) {
                close_report();
                close_answer_file();
                return;
            }
            if (task == 1) {
                band = true;
                break;
            }
            if (task == 2) break;
            switch (task) {
                case 4: FEEDIM(DESIGN); break;
                case 5: PHASEC(DESIGN); break;
                case 6: GIVLEN(DESIGN); break;
                default: ANTIMP(DESIGN); break;  // 3, and any number outside 0 to 6
            }
        }
    }
}

void reset_design() {
    DESIGN = DESIGN_t{};
    ITASK = 0;
    REPORT_NAME = "velkor.out";
    reset_lpdes();
    reset_eltab();
    reset_antimp();
    reset_feedim();
    reset_phasec();
    reset_givlen();
    reset_answers();
    unlock_report();
}

}  // namespace velkor
