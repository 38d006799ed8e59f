// Lettering: the letter size line and the label text of NUMBH.
#include <limits>

#include "tests/test_plot_util.h"

namespace velkor {
namespace {

TEST_F(PlotTest, LetterSizeLine) {
    struct Size {
        float w, h;
        const char* record;
    };
    const Size sizes[] = {
        {0.114f, 0.15f, "SI 0.190, 0.250;"},   // the default letter size
        {0.076f, 0.1f, "SI 0.127, 0.167;"},    // two thirds of it
        {0.6f, 6.0f, "SI 1.000,10.000;"},      // no column to spare for the zero
    };
    PINITF(2, "size.plt");
    PPEN(1);
    std::vector<std::string> want = {"SP1;"};
    for (const Size& s : sizes) {
        LTSIZE(s.w, s.h);
        EXPECT_EQ(PLOTIF.CHWID, s.w);
        EXPECT_EQ(PLOTIF.CHHGT, s.h);
        want.push_back(s.record);
    }
    LTSIZE(0.114f, 0.15f);
    MOVEAP(-1, 1.0f, 1.0f);
    LBREC("LB", "SIZE", std::string(" ") + ETX);
    MOVEAP(-1, 0.0f, 0.0f);  // a line around the label: hp2xx cuts a picture of labels alone
    MOVEAP(1, 3.0f, 3.0f);
    want.insert(want.end(), {"SI 0.190, 0.250;", "PU;PA  1016,  1016;", "LBSIZE \x03",
                             "PU;PA     0,     0;", "PD;PA  3048,  3048;"});
    close_plot_file();
    EXPECT_EQ(records_after_in("size.plt"), want);
    EXPECT_TRUE(HpglReadable("size.plt"));
}

// A size too wide for its field; hp2xx rightly refuses such a file.
TEST_F(PlotTest, LetterSizeTooWideBecomesAsterisks) {
    PINITF(2, "widesize.plt");
    LTSIZE(700.0f, 0.15f);
    close_plot_file();
    EXPECT_EQ(records_after_in("widesize.plt"), (std::vector<std::string>{"SI******, 0.250;"}));
}

struct Numbh {
    float value;
    int ndig, ndec;
    const char* text;  // the characters of the NCH elements filled
    int nch;
};

TEST_F(PlotTest, NumbhTable) {
    const Numbh rows[] = {
        {12.1f, 2, 0, "12", 1},
        {12.0f, 2, 0, "11", 1},  // 0.12 is held as 0.11999999
        {5.1f, 1, 0, "5.", 1},
        {-5.1f, 1, 0, "-5", 1},
        {-12.1f, 2, 0, "-12.", 2},
        {123.1f, 3, 0, "123.", 2},
        {1234.0f, 2, 0, "34", 1},  // digits above 10^NDIG are lost
        {1.0f, 1, 0, "0.", 1},     // not above one unit of the last decimal
        {1.1f, 1, 0, "1.", 1},
        {0.0f, 1, 1, "0.", 1},
        {0.51f, 1, 1, "0.5 ", 2},
        {-0.51f, 1, 1, "-0.5", 2},
        {-1.51f, 1, 1, "-1.5", 2},
        {10.01f, 2, 1, "10.0", 2},
        {-10.01f, 2, 1, "-10.0 ", 3},
        {0.1f, 1, 1, "0.0 ", 2},
        {0.11f, 1, 1, "0.1 ", 2},
        {0.251f, 0, 2, "0.25", 2},
        {-0.251f, 0, 2, "-0.25 ", 3},
        {3.14159f, 1, 3, "3.141 ", 3},
        {5.1f, 0, 0, "", 0},
        {-4.0f, 0, 0, "-.", 1},
        {-0.0f, 3, 2, "0.", 1},
    };
    for (const Numbh& r : rows) {
        SCOPED_TRACE(std::to_string(r.value) + " " + std::to_string(r.ndig) + " " +
                     std::to_string(r.ndec));
        std::string lab(20, '#');
        int nch = -7;
        NUMBH(r.value, lab, r.ndig, r.ndec, nch);
        EXPECT_EQ(nch, r.nch);
        std::string want = r.text;
        // Elements past NCH stay as they were.
        EXPECT_EQ(lab, want + std::string(20 - want.size(), '#'));
    }
}

TEST_F(PlotTest, NumbhStaysInsideItsBuffers) {
    // A label array of two elements takes the first two of "12345.", and
    // leaves nothing written past them.
    std::string lab(4, '#');
    int nch = 0;
    NUMBH(12345.1f, lab, 5, 0, nch);
    EXPECT_EQ(lab, "1234");
    EXPECT_EQ(nch, 2);
    // An odd length: the half element at the end is left alone.
    lab = "#####";
    NUMBH(1.5f, lab, 1, 1, nch);
    EXPECT_EQ(lab, "1.5 #");
    EXPECT_EQ(nch, 2);
    // Requests far longer than any label are cut, not run past the end.
    lab.assign(400, '#');
    NUMBH(3.0f, lab, 1000, 1000, nch);
    EXPECT_GT(nch, 0);
    EXPECT_LE(nch, 40);
    EXPECT_EQ(lab.substr(2 * nch), std::string(400 - 2 * nch, '#'));
    // Undefined and infinite values still give some text.
    for (float v : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        lab.assign(20, '#');
        NUMBH(v, lab, 2, 1, nch);
        EXPECT_GE(nch, 1);
        EXPECT_LE(nch, 10);
    }
}

}  // namespace
}  // namespace velkor
