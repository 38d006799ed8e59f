// Plot files opened ready for lettering: PINITL, and the switch LTOPEN that
// gives every file PINITF opens its letter-size line.
#include "tests/letter_size_check.h"
#include "tests/test_plot_util.h"

namespace velkor {
namespace {

using Records = std::vector<std::string>;

// Opens NAME with OPEN, letters one label and closes it; its records.
Records open_and_letter(void (*OPEN)(const int&, const std::string&), const std::string& name) {
    OPEN(2, name);
    LBREC("LB", "1.0", " \x03");
    close_plot_file();
    return plot_records(name);
}

TEST_F(PlotTest, PinitlSetsTheStoredLetterSizeAfterOpening) {
    // Nothing stored yet: the start-up defaults, stored as well.
    EXPECT_EQ(open_and_letter(PINITL, "defaults.plt"),
              (Records{"IN;", "SI 0.190, 0.250;", "LB1.0 \x03"}));
    EXPECT_EQ(PLOTIF.CHWID, DEFAULT_CHWID);
    EXPECT_EQ(PLOTIF.CHHGT, DEFAULT_CHHGT);
    // A size the program stored.
    PLOTIF.CHWID = 0.3f;
    PLOTIF.CHHGT = 0.45f;
    EXPECT_EQ(open_and_letter(PINITL, "stored.plt"),
              (Records{"IN;", "SI 0.500, 0.750;", "LB1.0 \x03"}));
    EXPECT_TRUE(SizeBeforeFirstLabel("stored.plt"));
    // The screen is still refused, before anything is written.
    EXPECT_THROW(PINITL(1, "screen.plt"), ProgramStop);
}

TEST_F(PlotTest, LtopenGivesEveryPinitfFileItsSizeLine) {
    // Off at program start: PINITF's lines as they always were.
    EXPECT_EQ(open_and_letter(PINITF, "off.plt"), (Records{"IN;", "LB1.0 \x03"}));
    EXPECT_FALSE(SizeBeforeFirstLabel("off.plt"));
    LTOPEN(1);
    PLOTIF.CHWID = DEFAULT_CHWID;
    PLOTIF.CHHGT = DEFAULT_CHHGT;
    const Records sized{"IN;", "SI 0.190, 0.250;", "LB1.0 \x03"};
    EXPECT_EQ(open_and_letter(PINITF, "on1.plt"), sized);
    EXPECT_EQ(open_and_letter(PINITF, "on2.plt"), sized);
    // PINITL does not repeat the line PINITF has written.
    EXPECT_EQ(open_and_letter(PINITL, "on3.plt"), sized);
    LTOPEN(0);
    EXPECT_EQ(open_and_letter(PINITF, "off2.plt"), (Records{"IN;", "LB1.0 \x03"}));
    // The reset of the layer turns it off.
    LTOPEN(1);
    reset_plot_state();
    EXPECT_EQ(open_and_letter(PINITF, "off3.plt"), (Records{"IN;", "LB1.0 \x03"}));
}

// A plot file's name is the first 40 characters of its answer, cut or
// blank-padded, echoed as a 40-column line from the answer file only.
TEST_F(PlotTest, PlotNameIsTheFirst40CharactersOfTheAnswer) {
    const std::string long_name = std::string(45, 'a') + ".plt";
    struct Case {
        std::string line, name;
    } cases[] = {
        {"chart.plt", "chart.plt" + std::string(31, ' ')},
        {long_name, long_name.substr(0, 40)},
        {"  lead.plt  ", "  lead.plt" + std::string(30, ' ')},
        {"", std::string(40, ' ')},
    };
    for (const Case& c : cases) {
        std::string name;
        answer_file(c.line + "\n");
        read_plot_name(UNIT_ANSWERS, name);
        EXPECT_EQ(name, c.name) << c.line;
        EXPECT_EQ(shown(), c.name + "\n") << c.line;
        console_input(c.line + "\n");
        read_plot_name(UNIT_CONSOLE, name);
        EXPECT_EQ(name, c.name) << c.line;
        EXPECT_EQ(shown(), "") << c.line;
    }
    EXPECT_EQ(PLOT_NAME_WIDTH, 40u);
}

}  // namespace
}  // namespace velkor
