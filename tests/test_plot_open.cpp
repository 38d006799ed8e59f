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

}  // namespace
}  // namespace velkor
