// NYES: the yes/no question of every dialogue.
#include "dialog/dialog.h"

#include <ostream>

namespace velkor {

namespace {
char ANSW[20];  // the first 20 columns of the answer line
}  // namespace

int NYES(int& IANS) {
    for (char& c : ANSW) c = ' ';
    int code = 0;
    std::string line = read_line(INPUTL.INUNIT);
    for (size_t k = 0; k < 20 && k < line.size(); ++k) ANSW[k] = line[k];
    if (INPUTL.INUNIT == UNIT_ANSWERS) console().write(ANSW, 20) << '\n';
    // The first recognised letter decides, wherever it stands: yes in
    // several languages, or n/N.
    for (char c : ANSW) {
        if (c == 'y' || c == 'Y' || c == 's' || c == 'S' || c == 'd' || c == 'D' ||
            c == 'j' || c == 'J') {
            code = 1;
            break;
        }
        if (c == 'n' || c == 'N') {
            code = -1;
            break;
        }
    }
    IANS = code;
    return code;
}

int NYES() {
    int ians = 0;
    return NYES(ians);
}

}  // namespace velkor
