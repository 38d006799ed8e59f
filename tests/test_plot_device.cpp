// The plot file: its records, the inch and unit cuts, pens, the device
// states before and after PINITF, and the failures of the file.
#include <climits>
#include <cstdio>
#include <limits>

#include "tests/test_plot_util.h"

namespace velkor {
namespace {

using Records = std::vector<std::string>;

TEST_F(PlotTest, ExampleFileComesOutByteForByte) {
    PINITF(2, "example.plt");
    PPEN(1);
    MOVEAP(-1, 1.0f, 1.0f);
    MOVEAP(1, 2.0f, 1.0f);
    LTSIZE(0.114f, 0.15f);
    LBREC("LB", "ABC", "");
    PLREC(std::string(" ") + ETX);
    SPLOT(3, 0, 0, 0, 0);
    close_plot_file();
    EXPECT_EQ(slurp("example.plt"),
              "IN;\r\nSP1;\r\nPU;PA  1016,  1016;\r\nPD;PA  2032,  1016;\r\n"
              "SI 0.190, 0.250;\r\nLBABC\r\n \x03\r\nPG;\r\n");
    EXPECT_EQ(PLOTIF.IDEV, 13);
    EXPECT_EQ(con_out.str(), "");
    EXPECT_TRUE(HpglReadable("example.plt"));
}

// Inches become plot units by a cut of X x 1000, then device units by a cut
// of u / SCX with SCX = 9999 / 10160 in single precision.
TEST_F(PlotTest, InchesAndPlotUnitsAreCutNotRounded) {
    struct Inch {
        float x;
        const char* field;
    };
    const Inch inches[] = {
        {0.7f, "   710"},    // 699 plot units: 0.7 is held as 0.69999999
        {2.3f, "  2336"},    // 2299 plot units
        {1.0f, "  1016"},    // exactly 1000
        {-0.5f, "  -508"},   // cut toward zero, sign in the field
        {9.999f, " 10158"},  // 9998 plot units: 9.999 is held just below
        {-0.0009f, "     0"},
    };
    struct Unit {
        int u;
        const char* field;
    };
    const Unit units[] = {
        {1000, "  1016"}, {5000, "  5080"}, {9999, " 10159"}, {10000, " 10161"}, {-500, "  -508"},
    };
    PINITF(2, "cuts.plt");
    PPEN(1);
    Records want;
    for (const Inch& t : inches) {
        MOVEAP(1, t.x, 1.0f);
        want.push_back(std::string("PD;PA") + t.field + ",  1016;");
    }
    for (const Unit& t : units) {
        SPLOT(1, -1, 1, t.u, 1000);
        want.push_back(std::string("PU;PA") + t.field + ",  1016;");
    }
    MOVEAP(1, 0.7f, 2.3f);
    want.push_back("PD;PA   710,  2336;");
    close_plot_file();
    Records got = records_after_in("cuts.plt");
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), "SP1;");
    got.erase(got.begin());
    EXPECT_EQ(got, want);
    EXPECT_TRUE(HpglReadable("cuts.plt"));
}

TEST_F(PlotTest, PenCodesAndPenNumbers) {
    PINITF(2, "pens.plt");
    MOVEAP(-1, 1.0f, 1.0f);
    MOVEAP(0, 3.0f, 3.0f);  // neither up nor down: nothing
    MOVEAP(2, 3.0f, 3.0f);
    struct Pen {
        int n;
        const char* record;
    };
    const Pen pens[] = {{0, "SP0;"},  {1, "SP1;"},  {8, "SP8;"},      {10, "SP*;"},
                        {12, "SP*;"}, {-1, "SP*;"}, {INT_MAX, "SP*;"}};
    Records want = {"PU;PA  1016,  1016;"};
    for (const Pen& p : pens) {
        PPEN(p.n);
        MOVEAP(1, 2.0f, 1.0f);
        want.push_back(p.record);
        want.push_back("PD;PA  2032,  1016;");
    }
    // A pen code other than -1 and 1 given to SPLOT directly draws nothing either.
    SPLOT(1, 5, 1, 100, 100);
    // Modes with no meaning write nothing.
    for (int m : {0, 2, 4, -4, 99}) SPLOT(m, 5, 1, 100, 100);
    close_plot_file();
    EXPECT_EQ(records_after_in("pens.plt"), want);
    EXPECT_TRUE(HpglReadable("pens.plt"));
}

TEST_F(PlotTest, NothingIsWrittenBeforeAPlotFileIsOpen) {
    MOVEAP(1, 1.0f, 1.0f);
    PPEN(3);
    SPLOT(3, 0, 0, 0, 0);
    LTSIZE(0.2f, 0.3f);  // stores the size, writes no line
    LBREC("LB", "TEXT", std::string(" ") + ETX);
    PLREC(" DI0.,1.");
    SPLOT(-5, 0, 0, 10160, 10160);
    MOVEPP(1, 2.0f, 2.0f, 1);
    EXPECT_EQ(PLOTIF.CHWID, 0.2f);
    EXPECT_EQ(PLOTIF.CHHGT, 0.3f);
    EXPECT_EQ(PLOTIF.IDEV, 0);
    EXPECT_EQ(con_out.str(), "");

    PINITF(2, "late.plt");
    PPEN(1);
    MOVEAP(-1, 0.0f, 0.0f);
    MOVEAP(1, 1.0f, 2.0f);
    close_plot_file();
    EXPECT_EQ(plot_records("late.plt"),
              (Records{"IN;", "SP1;", "PU;PA     0,     0;", "PD;PA  1016,  2032;"}));
    EXPECT_TRUE(HpglReadable("late.plt"));
}

TEST_F(PlotTest, SecondPlotFileClosesTheFirst) {
    std::string first = "first.plt";
    first.resize(40, ' ');  // a 40-character name: its blanks are no part of it
    PINITF(2, first);
    PPEN(1);
    MOVEAP(-1, 0.0f, 0.0f);
    MOVEAP(1, 1.0f, 2.0f);
    PINITF(7, "second.plt");
    PPEN(2);
    MOVEAP(-1, 0.0f, 0.0f);
    MOVEAP(1, 2.0f, 1.0f);
    close_plot_file();
    EXPECT_EQ(plot_records("first.plt"),
              (Records{"IN;", "SP1;", "PU;PA     0,     0;", "PD;PA  1016,  2032;"}));
    EXPECT_EQ(plot_records("second.plt"),
              (Records{"IN;", "SP2;", "PU;PA     0,     0;", "PD;PA  2032,  1016;"}));
    EXPECT_EQ(PLOTIF.IDEV, 13);
    EXPECT_TRUE(HpglReadable("first.plt"));
    EXPECT_TRUE(HpglReadable("second.plt"));
}

TEST_F(PlotTest, InitialisingSplotWritesIntoTheOpenFile) {
    PINITF(2, "init.plt");
    int init = -5, p1x = 0, p1y = 0, p2x = 10160, p2y = 10160;
    SPLOT(init, p1x, p1y, p2x, p2y);
    MOVEAP(1, 1.0f, 1.0f);
    // Another P1 and P2: offset 100, scale 9999 / 5000 plot units a device unit.
    init = -3;
    p1x = 100, p1y = 200, p2x = 5100, p2y = 5200;
    SPLOT(init, p1x, p1y, p2x, p2y);
    PPEN(3);
    MOVEAP(1, 2.0f, 1.0f);
    close_plot_file();
    EXPECT_EQ(plot_records("init.plt"),
              (Records{"IN;", "IN;", "SP1;", "PD;PA  1016,  1016;", "IN;", "SP3;",
                       "PD;PA  1100,   700;"}));
    EXPECT_TRUE(HpglReadable("init.plt"));
}

TEST_F(PlotTest, DeviceCodeOneStopsTheProgram) {
    EXPECT_THROW(PINITF(1, "screen.plt"), ProgramStop);
    EXPECT_EQ(con_out.str(), "  VGA NOT SUPPORTED \nStop - Program terminated.\n");
    EXPECT_EQ(PLOTIF.IDEV, 0);
    std::FILE* f = std::fopen("screen.plt", "r");
    EXPECT_EQ(f, nullptr);
    if (f) std::fclose(f);
}

// The query asks a plotter for P1 and P2; a file has no reply to give.  The
// failure is the query's own, not an end of the answers.
TEST_F(PlotTest, QueryOnAPlotFileWritesOpAndFails) {
    PINITF(2, "query.plt");
    PPEN(1);
    MOVEAP(-1, 0.0f, 0.0f);
    MOVEAP(1, 1.0f, 2.0f);
    int init = -3, p1x = -1, p1y = 0, p2x = 0, p2y = 0;
    try {
        SPLOT(init, p1x, p1y, p2x, p2y);
        ADD_FAILURE() << "no error";
    } catch (const PlotQueryError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "plotter query (OP): a plot file gives no reply for P1 and P2");
    }
    EXPECT_EQ(p1x, -1);  // no reply, nothing stored
    close_plot_file();
    EXPECT_EQ(plot_records("query.plt"),
              (Records{"IN;", "SP1;", "PU;PA     0,     0;", "PD;PA  1016,  2032;", "IN;", "OP"}));
    EXPECT_TRUE(HpglReadable("query.plt"));
}

TEST_F(PlotTest, PlotFileThatCannotBeOpenedOrWritten) {
    try {
        PINITF(2, "no-such-folder/x.plt");
        ADD_FAILURE() << "no error";
    } catch (const OutputError& e) {
        EXPECT_NE(std::string(e.what()).find("no-such-folder/x.plt"), std::string::npos);
    }
    EXPECT_THROW(
        {
            PINITF(2, "/dev/full");
            for (int k = 0; k < 100000; ++k) MOVEAP(1, 1.0f, 1.0f);
            close_plot_file();
        },
        OutputError);
}

TEST_F(PlotTest, LabelTextNeverCarriesTheTerminator) {
    PINITF(2, "label.plt");
    PPEN(1);
    MOVEAP(-1, 1.0f, 1.0f);
    LBREC("LB", std::string("AB") + ETX + "PD;PA0,0;", std::string(" ") + ETX);
    LBREC("DI1.,0.;LB", "SHORT", std::string(1, ETX));
    PLREC(" DI0.,1.");
    LBREC("LB", "UP", std::string(1, ETX) + ";");
    close_plot_file();
    EXPECT_EQ(records_after_in("label.plt"),
              (Records{"SP1;", "PU;PA  1016,  1016;", "LBAB PD;PA0,0; \x03", "DI1.,0.;LBSHORT\x03",
                       " DI0.,1.", "LBUP\x03;"}));
    EXPECT_TRUE(HpglReadable("label.plt"));
}

TEST_F(PlotTest, LabelRecordsNeedTheChannelOfIdev) {
    PINITF(2, "idev.plt");
    PPEN(1);
    MOVEAP(1, 1.0f, 2.0f);
    PLOTIF.IDEV = 0;  // a caller's own store: 0 names no channel
    LBREC("LB", "LOST", std::string(" ") + ETX);
    PLREC(" DI0.,1.");
    PLOTIF.IDEV = 13;
    LBREC("LB", "KEPT", std::string(" ") + ETX);
    close_plot_file();
    EXPECT_EQ(records_after_in("idev.plt"),
              (Records{"SP1;", "PD;PA  1016,  2032;", "LBKEPT \x03"}));
    EXPECT_TRUE(HpglReadable("idev.plt"));
}

// Fields too wide for six columns; hp2xx rightly refuses such a file.
TEST_F(PlotTest, CoordinateTooWideBecomesAsterisks) {
    PINITF(2, "wide.plt");
    MOVEAP(1, -120.5f, 2.0f);                 // -122441 device units: seven columns
    MOVEAP(-1, 1.0e6f, 1.0e30f);              // beyond the integer range
    MOVEAP(1, std::numeric_limits<float>::quiet_NaN(), 1.0f);
    close_plot_file();
    EXPECT_EQ(records_after_in("wide.plt"),
              (Records{"PD;PA******,  2032;", "PU;PA******,******;", "PD;PA******,  1016;"}));
}

TEST_F(PlotTest, ResetPutsTheLayerBackToProgramStart) {
    PINITF(2, "reset.plt");
    PLOTIF.PINCR = 0.5f;
    reset_plot_state();
    EXPECT_EQ(PLOTIF.IDEV, 0);
    EXPECT_EQ(PLOTIF.PINCR, 0.0f);
    MOVEAP(1, 1.0f, 1.0f);  // no device any more: nothing
    EXPECT_EQ(plot_records("reset.plt"), (Records{"IN;"}));
    // Only a blank picture is left; write one line so hp2xx has a drawing.
    PINITF(2, "reset.plt");
    MOVEAP(-1, 0.0f, 0.0f);
    MOVEAP(1, 1.0f, 2.0f);
    close_plot_file();
    EXPECT_TRUE(HpglReadable("reset.plt"));
}

}  // namespace
}  // namespace velkor

namespace velkor {
namespace {

// The lines wait in a buffer before they reach the file: every byte must
// come out in order across the buffer's edges, a label longer than the
// buffer included, and a write that fails names the file.
TEST_F(PlotTest, LinesAcrossTheWriteBufferComeOutWhole) {
    PINITF(2, "buffered.plt");
    std::string want = "IN;\r\n";
    // 5000 draw lines (about 100 KB), a label of 150000 characters with
    // terminators inside, then pens and more draws.
    for (int k = 0; k < 5000; ++k) {
        MOVEAP(1, float(k % 100) * 0.1f, 1.0f);
        char line[32];
        const int dx = int(double(int(double(float(k % 100) * 0.1f) * double(1000.0f))) /
                           double(float(9999.0 / 10160.0)));
        std::snprintf(line, sizeof line, "PD;PA%6d,  1016;\r\n", dx);
        want += line;
    }
    std::string text(150000, 'A');
    for (std::size_t k = 0; k < text.size(); k += 7001) text[k] = ETX;
    LBREC("LB", text, std::string(" ") + ETX);
    std::string shown = text;
    for (char& c : shown)
        if (c == ETX) c = ' ';
    want += "LB" + shown + " \x03\r\n";
    for (int k = 0; k < 3000; ++k) {
        PPEN(k % 10);
        want += "SP" + std::to_string(k % 10) + ";\r\n";
    }
    close_plot_file();
    EXPECT_EQ(slurp("buffered.plt"), want);
}

TEST_F(PlotTest, FailedWriteNamesThePlotFile) {
    PINITF(2, "/dev/full");
    try {
        for (int k = 0; k < 100000; ++k) MOVEAP(1, 1.0f, 1.0f);
        close_plot_file();
        ADD_FAILURE() << "no error";
    } catch (const OutputError& e) {
        EXPECT_NE(std::string(e.what()).find("'/dev/full'"), std::string::npos) << e.what();
    }
    // Once failed, the file stays failed: a later line and the close say so again.
    EXPECT_THROW(MOVEAP(1, 2.0f, 2.0f), OutputError);
    EXPECT_THROW(close_plot_file(), OutputError);
}

}  // namespace
}  // namespace velkor

namespace velkor {
namespace {

// The named label forms and records are the label lines of the plot file.
TEST_F(PlotTest, NamedLabelRecordsAreThePlotterLines) {
    PINITF(2, "named.plt");
    PPEN(1);
    MOVEAP(-1, 1.0f, 1.0f);
    LBREC(LB_TEXT, "TEXT");
    PLREC(REC_LB_END);
    LBREC(LB_ACROSS, "TRACE");
    PLREC(REC_LB_END_BARE);
    LBREC(LB_SHORT, "-90");
    PLREC(REC_DI_UP);
    PLREC(REC_DI_ACROSS);
    PLREC(REC_DI_DOWN);
    close_plot_file();
    EXPECT_EQ(records_after_in("named.plt"),
              (Records{"SP1;", "PU;PA  1016,  1016;", "LBTEXT", " \x03", "DI1.,0.;LBTRACE", "\x03",
                       "LB-90\x03;", " DI0.,1.", " DI1.,0.", " DI 0,-1;"}));
    EXPECT_TRUE(HpglReadable("named.plt"));
}

}  // namespace
}  // namespace velkor
