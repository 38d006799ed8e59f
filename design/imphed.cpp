// IMPHED: the common start of the two impedance tasks.
#include <string>

#include "design/design.h"
#include "design/design_internal.h"
#include "design/report_layout.h"
#include "dialog/rows.h"

namespace velkor {

void IMPHED(const char* QUEST, const char* TASK, const char* GIVEN, const char* COLUMN,
            float& RADIUS, float& ZGIVEN) {
    write_console("");
    prompt(QUEST);
    ask_free(INPUTL.INUNIT, {RADIUS, ZGIVEN});

    // The task heading with the values given goes to the report only.
    write_report("");
    write_report(TASK);
    namespace L = report_layout;
    std::string line = L::kElementRadius;
    put_f(line, RADIUS, L::kElementRadiusField.w, L::kElementRadiusField.d);
    put_x(line, L::kImpedanceGap);
    line += GIVEN;
    put_f(line, ZGIVEN, L::kGivenImpedanceField.w, L::kGivenImpedanceField.d);
    write_report(line);

    write_block({"", std::string(6, ' ') + COLUMN, " NO   Impedance", ""});
}

void IMPROW(const int& I, const float& Z) {
    RowCursor p = row_begin();
    p = put_i(p, I, 3);
    p = put_x(p, 3);
    p = put_f(p, Z, 7, 2);
    row_end(p);
}

}  // namespace velkor
