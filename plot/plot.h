// plot.h: the plot device layer of velkor's plotting library.
//
// The shared plot-state record PLOTIF, the one writer of HP-GL lines SPLOT
// with its entry points PINITF, PPEN and MOVEAP, the patterned lines MOVEPP
// and PLPAT, the lettering routines LTSIZE and NUMBH, the label record
// writer every label goes through, and the title entry TITLL with its line
// editor EDITC.
//
// Units: inches (single precision) for every drawing routine; plot units
// (thousandths of an inch) for SPLOT mode 1 and PLPAT; device units (1016
// to the inch) in the file.  Arguments a routine writes are non-const
// references; arguments it only reads are const references.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "dialog/dialog.h"

namespace velkor {

// ---------------------------------------------------------------------------
// Shared plot state: twelve words, all zero at program start.
struct PLOTIF_t {
    float XORG;   // left edge of the graph frame, inches (set by RCPLT)
    float YORG;   // bottom edge of the graph frame, inches
    float XEND;   // right edge of the graph frame, inches
    float YEND;   // top edge of the graph frame, inches
    float CHWID;  // letter width, inches (LTSIZE; 0.114 stored at start-up)
    float CHHGT;  // letter height, inches (LTSIZE; 0.15 stored at start-up)
    float XMIN;   // data x at the frame's left edge (GRAF, RAPLC)
    float YMIN;   // data y at the frame's bottom edge (GRAF, RAPLC)
    float XFAC;   // inches per data x unit, negative for a falling axis
    float YFAC;   // inches per data y unit, negative for a falling axis
    float PINCR;  // patterned-line step, inches; <= 0: one step per call
    int IDEV;     // PLOT_FILE_DEVICE once PINITF has opened a plot file, 0 before
};
extern PLOTIF_t PLOTIF;

// The device code PINITF stores in PLOTIF.IDEV: the plot file's channel.
// The drawing routines above this layer draw only while IDEV holds it.
constexpr int PLOT_FILE_DEVICE = 13;

// The characters of an answer that name a plot file: a longer answer is
// cut, a shorter one blank-padded.
constexpr std::size_t PLOT_NAME_WIDTH = 40;

// Reads a plot file name, the first PLOT_NAME_WIDTH characters of the next
// line of UNIT (in: 5 console, 50 answer file), into FNAME (out),
// blank-padded, and echoes it as a line of that width when UNIT is the
// answer file.  Throws as read_line.
void read_plot_name(const int& UNIT, std::string& FNAME);

// The letter size a program stores into PLOTIF at its start, inches.
constexpr float DEFAULT_CHWID = 0.114f;
constexpr float DEFAULT_CHHGT = 0.15f;

// ---------------------------------------------------------------------------
// Device layer

// Opens a new plot file FNAME (trailing blanks dropped; any earlier plot
// file is closed first and stays on disk) and initialises the plotter:
// IDEV <- PLOT_FILE_DEVICE, "IN;" written, P1 = (0, 0), P2 = (10160, 10160).
// IDEVC (in): device code; 1 (the screen) is refused: the console line
// "  VGA NOT SUPPORTED " and "Stop - Program terminated.", then ProgramStop
// is thrown.  A file that cannot be opened throws OutputError.
void PINITF(const int& IDEVC, const std::string& FNAME);

// Opens a plot file ready for lettering: PINITF(IDEVC, FNAME), then the
// letter-size line (LTSIZE) of the size stored in PLOTIF.CHWID and CHHGT; a
// word still zero takes DEFAULT_CHWID or DEFAULT_CHHGT (and is stored so).
// With LTOPEN on, PINITF has written that line already: it is not repeated.
void PINITL(const int& IDEVC, const std::string& FNAME);

// The switch for files opened by PINITF (the library's dialogues open
// theirs so): ON (in) 1 gives every file the letter-size line of PINITL
// right after its opening lines; 0, the program-start state, leaves PINITF's
// lines as they are.  Any other ON counts as 1.
void LTOPEN(const int& ON);

// The one writer of device lines.  MODE (in): -3/-5 initialise (IA..ID:
// P1 x, P1 y, P2 x, P2 y in device units; a negative IA queries the
// plotter: "OP" is written, and as a file cannot answer, PlotQueryError is
// thrown); 1 move/draw/pen (IA pen code, IB 0 selects pen IC, else IC/ID
// plot units); 3 new page.  Nothing is written while no plot file is open.
// The drawing calls take their operands as values.
void SPLOT(const int& MODE, const int& IA, const int& IB, const int& IC, const int& ID);

// The same with the query's operands (in/out): a plotter's reply would be
// stored into IA..ID.  Chosen whenever all four are writable variables.
void SPLOT(const int& MODE, int& IA, int& IB, int& IC, int& ID);

// The plotter query of SPLOT had no reply to read: a plot file is not a
// line to a plotter.  Like any failed read it ends the run with its message.
struct PlotQueryError : RunError {
    using RunError::RunError;
};

// Selects pen NPEN (in): "SP" and one digit (an asterisk outside 0 to 9).
void PPEN(const int& NPEN);

// Moves (IPEN -1) or draws (IPEN 1) to (X, Y), inches; other codes draw
// nothing.  Inches become plot units by truncation toward zero.
void MOVEAP(const int& IPEN, const float& X, const float& Y);

// Patterned line in inches: IPEN -1 moves to (X, Y) and restarts the
// pattern; any other code draws pattern LPAT toward (X, Y) in steps of
// PLOTIF.PINCR inches (one step per call when PINCR <= 0).  A step too
// small to change the single-precision remainder ends the line; LPAT 0
// draws solid.
void MOVEPP(const int& IPEN, const float& X, const float& Y, const int& LPAT);

// Patterned line in plot units.  IPEN 0 sets the step length IX; the next
// call is a plain move or draw to its point; later calls draw pattern LPAT
// to (IX, IY), all steps pen-up when IPEN is -1.  A step length of zero or
// less gives one step per call; LPAT 0 draws solid.  Returns 0.0.
float PLPAT(const int& IPEN, const int& LPAT, const int& IX, const int& IY);

// ---------------------------------------------------------------------------
// Lettering

// Stores WIDTH, HEIGHT (inches) as CHWID, CHHGT and writes the size line
// "SI" w,h in centimetres / 1.5 (nothing when no plot file is open).
void LTSIZE(const float& WIDTH, const float& HEIGHT);

// Label text of VALUE with NDIG integer digit positions and NDEC decimals,
// digits cut, never rounded.  LABTXT (out): two characters an element,
// LABTXT.size() / 2 elements; NCH (out): elements filled.  Elements past
// NCH, and a text that would not fit LABTXT, leave LABTXT as it was beyond
// what fits.
void NUMBH(const float& VALUE, std::string& LABTXT, const int& NDIG, const int& NDEC,
           int& NCH);

// Writes one label record to the plot file.  LEAD (in): the instructions
// before the text ("LB", "DI1.,0.;LB"); TEXT (in): the label's characters,
// every label terminator (code 3) in it written as a blank; TAIL (in): what
// follows the text (" " ETX, ETX, ETX ";" or nothing).  Nothing is written
// when no plot file is open or when PLOTIF.IDEV is 0 (no channel).  Every
// label the library writes goes through here.
void LBREC(const std::string& LEAD, const std::string& TEXT, const std::string& TAIL);

// Writes one plain record to the plot file.  RECORD (in): the line without
// its CR LF, such as the direction records " DI0.,1." or a lone label
// terminator " " ETX.  Nothing when no plot file is open or IDEV is 0.
void PLREC(const std::string& RECORD);

// The label terminator of the plotter: the end-of-text character.
constexpr char ETX = '\x03';

// The label records of the plot file: the instructions before a label's
// text and what follows it on the same line, for LBREC.
struct LabelForm {
    const char* LEAD;
    const char* TAIL;
};
// "LB" and the text; the terminator follows as a record of its own
// (REC_LB_END): grid numbers, axis and page titles.
constexpr LabelForm LB_TEXT = {"LB", ""};
// Lettering across first, then "LB" and the text; the bare terminator
// follows (REC_LB_END_BARE): trace labels.
constexpr LabelForm LB_ACROSS = {"DI1.,0.;LB", ""};
// "LB", the text, the terminator and ";" on one line: chart labels.
constexpr LabelForm LB_SHORT = {"LB", "\x03;"};

// Records of the plot file without text, for PLREC.
constexpr const char* REC_LB_END = " \x03";       // label terminator
constexpr const char* REC_LB_END_BARE = "\x03";   // bare label terminator
constexpr const char* REC_DI_ACROSS = " DI1.,0.";  // lettering along +x
constexpr const char* REC_DI_UP = " DI0.,1.";      // lettering along +y
constexpr const char* REC_DI_DOWN = " DI 0,-1;";   // lettering along -y

// Writes a label record of FORM (in) with the characters of TEXT (in), as
// LBREC(FORM.LEAD, TEXT, FORM.TAIL).
void LBREC(const LabelForm& FORM, const std::string& TEXT);

// ---------------------------------------------------------------------------
// Title entry and line editor

// Obtains or edits a title.  TITLE (in/out): 76 characters, blank-padded;
// NCHAR (out): its length without trailing blanks; KUNIT (in): 5 console,
// 50 answer file (echoed), any other unit the answer file unechoed;
// IEDIT (in/out): 0 no title yet, 1 a title exists (edited at the console),
// other: kept without asking; set to 1 on return.
void TITLL(std::string& TITLE, int& NCHAR, const int& KUNIT, int& IEDIT);

// Carries out one editor command.  LINE (in): 78 characters; TITLE (in/out):
// 76 characters; ICMD (out): 5 after E, -1 after an unknown command, else 0;
// PROMPT (in/out): the prompt character, changed by X.
void EDITC(const std::string& LINE, std::string& TITLE, int& ICMD, char& PROMPT);

// ---------------------------------------------------------------------------
// Outside the routine set: for programs and tests.

// Flushes and closes the plot file, if one is open (the program's end does
// the same).
void close_plot_file();

// The name of every plot file PINITF has opened since the program's start
// (or reset_plot_state), in order, each name once.
const std::vector<std::string>& plot_files_opened();

// Puts every routine of this layer back in its program-start state: PLOTIF
// zero, no plot file, patterns and the editor prompt reset.
void reset_plot_state();

}  // namespace velkor
