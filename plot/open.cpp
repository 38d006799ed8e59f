// Plot files ready for lettering: PINITL, and the switch LTOPEN that gives
// every file PINITF opens its letter-size line; the plot file name the
// dialogues read.
//
// A plot file whose first label comes before any size line is lettered at
// the reader's own default size, several times the size the charts are laid
// out for.  The library's dialogues open their files with PINITF, whose
// lines callers of the library take as they are; so the size line after
// opening is a switch, off at program start, that the programs turn on.
// The switch is a routine with its state here rather than a word of
// PLOTIF: that record keeps its twelve words for the callers that set them.
#include "plot/plot.h"
#include "plot/plot_internal.h"

namespace velkor {

namespace {

int LTON = 0;  // 1: every file PINITF opens gets its size line

// LTSIZE with the stored letter size; a word still zero (none stored yet)
// takes the start-up default.
void letter_size_line() {
    const float w = PLOTIF.CHWID == 0.0f ? DEFAULT_CHWID : PLOTIF.CHWID;
    const float h = PLOTIF.CHHGT == 0.0f ? DEFAULT_CHHGT : PLOTIF.CHHGT;
    LTSIZE(w, h);
}

}  // namespace

void LTOPEN(const int& ON) { LTON = ON == 0 ? 0 : 1; }

void PINITL(const int& IDEVC, const std::string& FNAME) {
    PINITF(IDEVC, FNAME);
    if (LTON == 0) letter_size_line();
}

void plot_file_opened() {
    if (LTON != 0) letter_size_line();
}

void reset_open() { LTON = 0; }

void read_plot_name(const int& UNIT, std::string& FNAME) {
    FNAME = read_line(UNIT);
    FNAME.resize(PLOT_NAME_WIDTH, ' ');
    if (UNIT == UNIT_ANSWERS) write_console(FNAME);
}

}  // namespace velkor
