// The title editor's commands and the title entry at the console and from
// the answer file.
#include "tests/test_plot_util.h"

namespace velkor {
namespace {

// Brings text to a fixed width as the title and line buffers need it: shorter text gets blanks at
// the end, longer text is cut at n.
std::string pad(const std::string& s, std::size_t n) {
    std::string t = s;
    t.resize(n, ' ');
    return t;
}

// These are strings and not characters so that + can join them to each other and to the text of a
// template.
const std::string D(1, '\x04');  // CTRL D
const std::string S(1, '\x13');  // CTRL S
const std::string T(1, '\x14');  // CTRL T

// The template is matched to the old title from its first character. In "P/" + D + "//" + S + "XY"
// the prompt keeps A, CTRL D drops B, two prompts keep C and D, and CTRL S puts XY in before E:
// "ACDXYE". Blanks at the end of the padded line are not template text, or "P" alone would wipe
// the title.
TEST_F(PlotTest, EditorCommandsOnAShortTitle) {
    struct Edit {
        std::string line;
        std::string title;  // the title after the command
        int icmd;
        bool shown;  // the new title is shown on the console
    };
    // The code is 0 for a command carried out, 5 for the end of the edit and -1 for a line that is
    // no command. Q and an empty line both give -1 and leave the title alone.
    const Edit edits[] = {
        {"P", "ABCDE", 0, true},
        {"P/X", "AXCDE", 0, true},
        {"P/" + D, "ACDE", 0, true},
        {"P/" + D + D, "ADE", 0, true},
        {"P/" + D + "X", "AXDE", 0, true},
        {"P/" + D + "/", "ACDE", 0, true},
        {"P//" + S + "XY", "ABXYCDE", 0, true},
        {"P/" + D + "//" + S + "XY", "ACDXYE", 0, true},
        {"P//" + T, "AB", 0, true},
        {"P" + D, "BCDE", 0, true},
        {"p/" + D, "ACDE", 0, true},
        {"P  Z", "  ZDE", 0, true},  // blanks are characters of the template
        {"RNEW TEXT", "NEW TEXT", 0, false},
        {"rnew", "new", 0, false},
        {"R", "", 0, false},
        {"E", "ABCDE", 5, false},
        {"e", "ABCDE", 5, false},
        {"Q", "ABCDE", -1, false},
        {"", "ABCDE", -1, false},
        {" P/" + D, "ABCDE", -1, false},  // the command letter stands in column 1
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.line);
        con_out.str("");
        std::string title = pad("ABCDE", 76);
        // The value 99 is none of the expected codes, so a command that fails to set the code is
        // noticed.
        int icmd = 99;
        char prompt = '/';
        EDITC(pad(e.line, 78), title, icmd, prompt);
        EXPECT_EQ(title, pad(e.title, 76));
        EXPECT_EQ(icmd, e.icmd);
        EXPECT_EQ(prompt, '/');
        // P alone shows its result, after three blanks and at the full 76 columns; R changes the
        // title without showing it.
        EXPECT_EQ(con_out.str(), e.shown ? "   " + pad(e.title, 76) + "\n" : "");
    }
}

TEST_F(PlotTest, EditorOnAFullTitle) {
    std::string full;
    // The 76 characters, '!' to 'l', are all different and none is a blank, so a character lost,
    // doubled or shifted by one column changes the comparison.
    for (int k = 0; k < 76; ++k) full += static_cast<char>('!' + k);
    struct Edit {
        std::string line;
        std::string title;
    };
    // In the second row one character is kept, two go and three come in, so 1 + 3 + 72 old ones
    // fill the 76 columns and the old column 76 drops off. In the third row the last old character
    // stays, since the template ends at column 75.
    const Edit edits[] = {
        // The second character out, a blank in column 76.
        {"P/" + D, full.substr(0, 1) + full.substr(2) + " "},
        // Two out, three in: one longer, the last old character lost.
        {"P/" + D + D + S + "xyz", full.substr(0, 1) + "xyz" + full.substr(3, 72)},
        // Only 76 columns of the line count: the template is 75 long.
        {"P" + std::string(77, '='), std::string(75, '=') + full.substr(75)},
        {"R" + std::string(77, 'r'), std::string(75, 'r') + " "},  // only 76 columns are read
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.line);
        std::string title = full;
        int icmd = 0;
        char prompt = '/';
        EDITC(pad(e.line, 78), title, icmd, prompt);
        EXPECT_EQ(title, e.title);
        EXPECT_EQ(title.size(), 76u);
    }
}

// The prompt character is handed back through the argument, so each call here works with the one
// the call before it left.
TEST_F(PlotTest, EditorPromptCharacterAndHelp) {
    std::string title = pad("ABCDE", 76);
    int icmd = 0;
    char prompt = '/';
    EDITC(pad("X*", 78), title, icmd, prompt);
    EXPECT_EQ(prompt, '*');
    EXPECT_EQ(title, pad("ABCDE", 76));
    EDITC(pad("P*/", 78), title, icmd, prompt);  // '/' is now an ordinary character
    EXPECT_EQ(title, pad("A/CDE", 76));
    EDITC(pad("X", 78), title, icmd, prompt);    // nothing after X: a blank
    EXPECT_EQ(prompt, ' ');

    // The P command above has shown its title, which must be cleared before the help text is
    // compared.
    con_out.str("");
    EDITC(pad("?", 78), title, icmd, prompt);
    EXPECT_EQ(icmd, 0);
    EXPECT_EQ(con_out.str(),
              " Editer Commands\n"
              "   ?  . . . . List Commands\n"
              "   R  . . . . Replace Pending Line with Text\n"
              "   P  . . . . Edit Pending Line\n"
              "     Prompt . Retain Text\n"
              "     CTRL S . Insert Text\n"
              "     CTRL T . Delete Remaining Text\n"
              "     CTRL D . Delete Character\n"
              "   X  . . . . Change Prompt Character\n"
              "   E  . . . . End Edit\n");
}

TEST_F(PlotTest, TitleEditedAtTheConsole) {
    type_lines({"P/" + D, "Q", "E"});
    std::string title = pad("ABCDE", 76);
    int nchar = 0, iedit = 1;
    TITLL(title, nchar, UNIT_CONSOLE, iedit);
    EXPECT_EQ(title, pad("ACDE", 76));
    EXPECT_EQ(nchar, 4);
    EXPECT_EQ(iedit, 1);
    // One prompt is written for each line read. Q brings only the next prompt, without showing the
    // title again, and E ends the edit without output.
    EXPECT_EQ(con_out.str(), "   " + pad("ABCDE", 76) + "\n /" + "   " + pad("ACDE", 76) +
                                 "\n /" + " /");
}

// TITLL has no argument for the prompt character: the '*' set while editing the first title is
// kept between calls. The second edit therefore prompts with " *", and "P*" + D keeps S and drops
// E.
TEST_F(PlotTest, PromptCharacterIsSharedByAllTitles) {
    type_lines({"X*", "E", "P*" + D, "E"});
    std::string first = pad("FIRST", 76), second = pad("SECOND", 76);
    int nchar = 0, iedit = 1;
    TITLL(first, nchar, UNIT_CONSOLE, iedit);
    con_out.str("");
    TITLL(second, nchar, UNIT_CONSOLE, iedit);
    EXPECT_EQ(second, pad("SCOND", 76));
    EXPECT_EQ(con_out.str(), "   " + pad("SECOND", 76) + "\n *" + "   " + pad("SCOND", 76) +
                                 "\n *");
}

TEST_F(PlotTest, TitleEntryByUnitAndState) {
    struct Entry {
        const char* what;
        int kunit;
        int iedit;
        std::string console_in;  // one line typed
        std::string answer_in;   // one line of the answer file
        std::string title;       // the title after the call
        std::string shown;       // the console output
    };
    const std::string old = "OLD TITLE";
    const std::string longer(80, 'L');
    // At the console the state decides: 0 reads a new title, 2 and -1 keep the old one. The other
    // units read a line whatever the state, and only unit 50 shows it.
    const Entry entries[] = {
        {"new title at the console: read, not shown", 5, 0, "TYPED", "", "TYPED", ""},
        {"kept without asking", 5, 2, "", "", old, ""},
        {"kept for a negative state too", 5, -1, "", "", old, ""},
        {"answer file: read and shown", 50, 0, "", "FROM FILE", "FROM FILE",
         pad("FROM FILE", 76) + "\n"},
        {"answer file replaces an existing title", 50, 1, "", "NEW", "NEW", pad("NEW", 76) + "\n"},
        {"answer file, state 2 too", 50, 2, "", "NEWER", "NEWER", pad("NEWER", 76) + "\n"},
        {"another unit reads the answer file unechoed", 7, 1, "", "QUIET", "QUIET", ""},
        {"a long line is cut to 76", 50, 0, "", longer, longer.substr(0, 76),
         longer.substr(0, 76) + "\n"},
        {"an all-blank title", 5, 0, "   ", "", "", ""},
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.what);
        // Both inputs hold a line in every case, blank if unused. A read from the wrong one, or a
        // read where the title is to be kept, would blank the title and fail.
        type_lines({e.console_in});
        std::istringstream answers(e.answer_in + "\n");
        bind_answer_file(answers, "answers");
        con_out.str("");
        std::string title = pad(old, 76);
        int nchar = -1, iedit = e.iedit;
        TITLL(title, nchar, e.kunit, iedit);
        EXPECT_EQ(title, pad(e.title, 76));
        std::size_t last = e.title.find_last_not_of(' ');
        // The length runs to the last character that is not a blank, so blanks inside count: "FROM
        // FILE" gives 9, and an all-blank title gives 0.
        EXPECT_EQ(nchar, last == std::string::npos ? 0 : int(last) + 1);
        // Whatever the state was on entry, it is 1 afterwards, so a later console call with the
        // same variable edits this title and does not ask for a new one.
        EXPECT_EQ(iedit, 1);
        EXPECT_EQ(con_out.str(), e.shown);
        // The stream bound above lasts for one pass of the loop, so it is released before the next
        // case binds its own.
        close_answer_file();
    }
}

TEST_F(PlotTest, TitleEntryEndsWhenTheInputEnds) {
    std::string title = pad("ABC", 76);
    int nchar = 0, iedit = 1;
    // The one command is carried out, and the editor's next read then finds no line. The error has
    // to end the loop there, or it would prompt for ever.
    type_lines({"P/X"});  // no E before the end of the console input
    EXPECT_THROW(TITLL(title, nchar, UNIT_CONSOLE, iedit), InputError);
    iedit = 0;
    EXPECT_THROW(TITLL(title, nchar, UNIT_ANSWERS, iedit), InputError);  // no answer file
}

}  // namespace
}  // namespace velkor
