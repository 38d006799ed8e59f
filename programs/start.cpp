// The start-up every plotting program makes before its first dialogue.
#include "dialog/dialog.h"
#include "plot/plot.h"
#include "programs/programs.h"

namespace velkor {

int start_plotting(const std::string& ANSWERS) {
    // Left at zero, the chart labels would restore a letter size of 0, a
    // size line that plot readers refuse.
    PLOTIF.CHWID = DEFAULT_CHWID;
    PLOTIF.CHHGT = DEFAULT_CHHGT;
    // Every plot file gets that size before its first label: readers
    // letter a file without one at their own, far larger, default.
    LTOPEN(1);
    // The dialogues ask for comma lists: "100,500,50" is no decimal comma.
    decimal_comma_rule(DecimalCommaRule::BesideBlanks);
    INPUTL.INUNIT = UNIT_CONSOLE;
    if (ANSWERS.empty()) return UNIT_CONSOLE;
    open_answer_file(ANSWERS);
    INPUTL.INUNIT = UNIT_ANSWERS;
    return UNIT_ANSWERS;
}

}  // namespace velkor
