// Patterned lines: the step sequences of MOVEPP and PLPAT, the pattern
// carried across calls, and the lines that must end.
#include "tests/test_plot_util.h"

namespace velkor {
namespace {

using Records = std::vector<std::string>;

// The moves and draws of some records as letters: u for pen up, d for down.
std::string pens_of(const Records& records) {
    // Records that move nothing, such as "IN;" and "SP1;", match neither prefix and add no letter,
    // so "IN;", "SP1;", a pen-up move and a draw together give "ud".
    std::string s;
    for (const std::string& r : records) {
        if (r.compare(0, 5, "PU;PA") == 0) s += 'u';
        if (r.compare(0, 5, "PD;PA") == 0) s += 'd';
    }
    return s;
}

// Closes the file with a line across the paper, so that hp2xx has a picture
// in every case (it fails on a single point), and returns the records
// before that line.
Records close_with_frame_line(const std::string& file) {
    MOVEAP(-1, 9.0f, 0.0f);
    MOVEAP(1, 9.0f, 9.0f);
    close_plot_file();
    Records r = plot_records(file);
    // The line across the paper is the last two records, one move and one draw. With fewer than
    // two records the result is empty, since an unsigned size minus 2 would wrap to a huge number.
    r.resize(r.size() >= 2 ? r.size() - 2 : 0);
    return r;
}

// Pen -1 moves with the pen up; the other codes used here (0, 1 and 2) draw. Coordinates are in
// inches at 1016 plotter units each, so x = 4 is written as 4064.
struct Pt {
    int pen;
    float x, y;
};

// The letters check the number and order of the steps, and the last record checks where they
// ended, so the right number of steps of a wrong length still fails.
struct MoveppCase {
    const char* what;
    float pincr;
    int lpat;
    std::vector<Pt> calls;
    const char* pens;  // u/d of every record, the pen-up move included
    const char* last;  // the last record
};

// With step 0.25 and pattern 3 ("ddu"), the first inch takes phases 0, 1, 2, 0 and the second goes
// on with 1, 2, 0, 1, giving "ddud" and then "dudd". With step 0.4 the first inch stops at 0.8,
// and the next segment runs from there straight to (1, 1). That is why its last x is 971 and not
// 1016.
TEST_F(PlotTest, MoveppStepSequences) {
    const MoveppCase cases[] = {
        {"tenth step lost to the single-precision remainder", 0.1f, 2,
         {{-1, 0, 0}, {1, 1, 0}}, "u" "dudududud", "PD;PA   914,     0;"},
        {"cycle runs on across the corner", 0.25f, 3,
         {{-1, 0, 0}, {1, 1, 0}, {1, 1, 1}}, "uddud" "dudd", "PD;PA  1016,  1016;"},
        {"no step length: one step a call", 0.0f, 2,
         {{-1, 0, 0}, {1, 1, 0}, {1, 2, 0}, {1, 3, 0}, {1, 4, 0}}, "udud" "u", "PU;PA  4064,     0;"},
        {"solid line still ends at the last whole step", 0.3f, 1,
         {{-1, 0, 0}, {1, 1, 0}}, "uddd", "PD;PA   914,     0;"},
        {"end point on the pattern position changes nothing", 0.5f, 2,
         {{-1, 0, 0}, {1, 1, 0}, {1, 1, 0}}, "udu", "PU;PA  1016,     0;"},
        {"leftover carries into the next segment", 0.4f, 1,
         {{-1, 0, 0}, {1, 1, 0}, {1, 1, 1}}, "udd" "dd", "PD;PA   971,   796;"},
        {"drawing before any pen-up starts at phase 1 from (0, 0)", 0.0f, 2,
         {{1, 1, 0}, {1, 2, 0}}, "ud", "PD;PA  2032,     0;"},
        {"pen codes other than -1 draw too", 0.0f, 1,
         {{-1, 0, 0}, {2, 1, 0}, {0, 2, 0}}, "udd", "PD;PA  2032,     0;"},
        {"a step below the remainder's precision ends the line", 0.001f, 1,
         {{-1, 0, 0}, {1, 40000, 0}}, "ud", "PD;PA     1,     0;"},
        {"pattern 0 has no cycle: solid", 0.0f, 0,
         {{-1, 0, 0}, {1, 1, 0}, {1, 2, 0}, {1, 3, 0}}, "uddd", "PD;PA  3048,     0;"},
    };
    int n = 0;
    for (const MoveppCase& c : cases) {
        SCOPED_TRACE(c.what);
        // MOVEPP keeps its phase and position from call to call, so without a reset a case would
        // start in the middle of the cycle the previous one left.
        reset_plot_state();
        std::string file = "movepp" + std::to_string(++n) + ".plt";
        PINITF(2, file);
        PPEN(1);
        // The step length reaches MOVEPP through this shared field and not as an argument, so it
        // has to be in place before the first call.
        PLOTIF.PINCR = c.pincr;
        for (const Pt& p : c.calls) MOVEPP(p.pen, p.x, p.y, c.lpat);
        Records r = close_with_frame_line(file);
        EXPECT_EQ(pens_of(r), c.pens);
        EXPECT_EQ(r.back(), c.last);
        EXPECT_TRUE(HpglReadable(file));
    }
}

// The cycles of both routines, phases 0 upward (d drawn, u skipped).
TEST_F(PlotTest, PatternCyclesOfBothRoutines) {
    // Each string has LPAT letters, one for each phase. The routines agree up to pattern 7; from 8
    // on MOVEPP lifts the pen at phases 4 and 6, PLPAT at phase 1 only.
    struct Cycle {
        int lpat;
        const char* movepp;
        const char* plpat;
    };
    const Cycle cycles[] = {
        {1, "d", "d"},
        {2, "du", "du"},
        {3, "ddu", "ddu"},
        {4, "dddu", "dddu"},
        {5, "ddudu", "ddudu"},
        {6, "ddudud", "ddudud"},
        {7, "ddududu", "ddududu"},
        {8, "ddddudud", "duddddd" "d"},
        {9, "ddddudud" "d", "dudddddd" "d"},
        {12, "ddddududdddd", "duddddddddd" "d"},
    };
    for (const Cycle& c : cycles) {
        SCOPED_TRACE("LPAT " + std::to_string(c.lpat));
        const int steps = 2 * c.lpat;
        reset_plot_state();
        PINITF(2, "cycle_movepp.plt");
        PPEN(1);
        MOVEPP(-1, 0.0f, 0.0f, c.lpat);
        // This counts on the step length being zero after the reset, so that one call is one
        // phase. Each point differs from the one before, because a repeated end point would write
        // no record and not advance the phase.
        for (int k = 1; k <= steps; ++k) MOVEPP(1, 0.25f * k, 0.5f, c.lpat);
        close_plot_file();
        // The pen-up move, then two cycles from phase 0.
        EXPECT_EQ(pens_of(plot_records("cycle_movepp.plt")), "u" + std::string(c.movepp) + c.movepp);
        EXPECT_TRUE(HpglReadable("cycle_movepp.plt"));

        reset_plot_state();
        PINITF(2, "cycle_plpat.plt");
        PPEN(1);
        PLPAT(0, c.lpat, 0, 0);  // step 0: one step a call
        PLPAT(-1, c.lpat, 0, 0);
        for (int k = 1; k <= steps; ++k) PLPAT(1, c.lpat, 250 * k, 500);
        close_plot_file();
        // The plain first move, then phases 1, 2, ..., 0, 1, ...
        std::string cyc = c.plpat;
        // PLPAT's first patterned step is at phase 1, so the cycle is turned left by one: "ddu"
        // becomes "dud". For pattern 1 the substring is empty and "d" stays "d".
        std::string rot = cyc.substr(1) + cyc[0];
        EXPECT_EQ(pens_of(plot_records("cycle_plpat.plt")), "u" + rot + rot);
        EXPECT_TRUE(HpglReadable("cycle_plpat.plt"));
    }
}

// A call with pen 0 only sets up: ix is then the step length and no record is written. Otherwise
// ix and iy are a point in thousandths of an inch, so 1000 is written as 1016.
struct PlpatCall {
    int pen, lpat, ix, iy;
};

struct PlpatCase {
    const char* what;
    std::vector<PlpatCall> calls;
    const char* pens;
    const char* last;
};

// A step of 100 over a length of 1000 gives nine steps, not ten, and the last lands on 900,
// written as 914. On the line to (300, 400), 500 long, four steps of 100 end at (240, 320),
// written as 243 and 325.
TEST_F(PlotTest, PlpatStepSequences) {
    const PlpatCase cases[] = {
        {"exactly n steps get n - 1, starting at phase 1",
         {{0, 2, 100, 0}, {-1, 2, 0, 0}, {1, 2, 1000, 0}}, "u" "udududud" "u",
         "PU;PA   914,     0;"},
        {"the first point after set-up is a plain draw",
         {{0, 3, 300, 0}, {1, 3, 1000, 1000}, {1, 3, 1000, 2000}}, "d" "dud",
         "PD;PA  1016,  1930;"},
        {"pen code -1 walks the line pen-up",
         {{0, 1, 200, 0}, {1, 1, 0, 1000}, {-1, 1, 1000, 1000}, {1, 1, 1000, 0}},
         "d" "uuuu" "ddddd", "PD;PA  1012,    20;"},
        {"steps lie on the line from the segment start",
         {{0, 1, 100, 0}, {-1, 1, 0, 0}, {1, 1, 300, 400}}, "u" "dddd", "PD;PA   243,   325;"},
        {"a negative step draws like a zero step",
         {{0, 2, -50, 0}, {-1, 2, 0, 0}, {1, 2, 1000, 0}, {1, 2, 2000, 0}}, "u" "ud",
         "PD;PA  2032,     0;"},
        {"no set-up since the start: one step a call from phase 1",
         {{1, 2, 1000, 0}, {1, 2, 2000, 0}}, "ud", "PD;PA  2032,     0;"},
        {"a segment of no length changes nothing",
         {{0, 1, 100, 0}, {1, 1, 500, 500}, {1, 1, 500, 500}}, "d", "PD;PA   508,   508;"},
    };
    int n = 0;
    for (const PlpatCase& c : cases) {
        SCOPED_TRACE(c.what);
        reset_plot_state();
        std::string file = "plpat" + std::to_string(++n) + ".plt";
        PINITF(2, file);
        PPEN(1);
        // The result is 0 for set-up calls, moves and draws alike, so it tells nothing about the
        // number of steps made.
        for (const PlpatCall& p : c.calls) EXPECT_EQ(PLPAT(p.pen, p.lpat, p.ix, p.iy), 0.0f);
        Records r = close_with_frame_line(file);
        EXPECT_EQ(pens_of(r), c.pens);
        EXPECT_EQ(r.back(), c.last);
        EXPECT_TRUE(HpglReadable(file));
    }
}

}  // namespace
}  // namespace velkor
