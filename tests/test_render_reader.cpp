// The HP-GL reader instruction by instruction: where each one leaves the
// pen and what it draws, measured as a fit page measures the drawing, and
// the line types on a picture.  Numbers are read as strtod reads them.
#include <sys/resource.h>

#include <cairo-svg.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>
#include <streambuf>

#include "render/render.h"
#include "render/render_internal.h"
#include "tests/test_render_util.h"

namespace {

using namespace velkor_test;
namespace vr = velkor::render;

vr::Extent measure(const std::string& plot, vr::RenderCounts& counts) {
    vr::load_letter_font();
    std::istringstream in(plot);
    vr::Canvas canvas;
    vr::walk_plot(in, "test.plt", canvas, counts);
    return canvas.extent;
}

vr::Extent measure(const std::string& plot) {
    vr::RenderCounts counts;
    return measure(plot, counts);
}

const double R = vr::kPenWidthPlu / 2.0;  // half the pen's line

// The box a drawing covers, without the pen's half width.
struct Box {
    double x0, y0, x1, y1;
};

void expect_box(const vr::Extent& e, const Box& b) {
    ASSERT_FALSE(e.empty);
    EXPECT_NEAR(e.x0, b.x0 - R, 0.01);
    EXPECT_NEAR(e.y0, b.y0 - R, 0.01);
    EXPECT_NEAR(e.x1, b.x1 + R, 0.01);
    EXPECT_NEAR(e.y1, b.y1 + R, 0.01);
}

// Where the pen stands after PLOT: a dot drawn there with pen 1 is the
// whole drawing (PLOT itself draws with pen 0).
void expect_pen_at(const std::string& plot, double x, double y) {
    SCOPED_TRACE(plot);
    expect_box(measure("IN;SP0;" + plot + ";SP1;PD;PR0,0;"), {x, y, x, y});
}

// The moves: absolute and relative pairs, several a instruction, the mode
// kept from one instruction to the next, an odd last value passed over.
TEST(RenderReader, MovesAbsoluteAndRelative) {
    const struct {
        const char* plot;
        Box box;
    } cases[] = {
        {"PU;PA1000,1000;PD;PA2000,1000,2000,1500;", {1000, 1000, 2000, 1500}},
        {"PU;PA1000,1000;PD;PR100,0,0,100;", {1000, 1000, 1100, 1100}},
        {"PU;PA1000,1000;PR;PD-300,-200;", {700, 800, 1000, 1000}},  // PR stays in force
        {"PR;PU1000,1000;PA;PD2000,2000;", {1000, 1000, 2000, 2000}},
        {"PU1000,1000;PD1500,1500,1700;", {1000, 1000, 1500, 1500}},  // 1700 alone: no move
        {"PU1000,1000 PD 1200 1000\r\n1200 1200;", {1000, 1000, 1200, 1200}},  // fields go on past a line end
        {"PU1000,1000;PD+1200,-50;", {1000, -50, 1200, 1000}},
        {"PU1000,1000;PD1200.5,1000.25;", {1000, 1000, 1200.5, 1000.25}},
        {"pu1000,1000;pd1100,1100;", {1000, 1000, 1100, 1100}},  // lower case letters
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plot);
        vr::RenderCounts counts;
        expect_box(measure(std::string("IN;SP1;") + c.plot, counts), c.box);
        EXPECT_EQ(counts.unknown_instructions, 0);
        EXPECT_EQ(counts.asterisk_moves, 0);
    }
}

// A move's pairs are carried out as they come: a pair of asterisks is one
// move skipped, a field that is no number ends the moves there.
TEST(RenderReader, MovesStopAtABadField) {
    const struct {
        const char* plot;
        Box box;
        long asterisks, unknown;
    } cases[] = {
        {"PD100,0,***,50,200,0;", {0, 0, 200, 0}, 1, 0},
        {"PD100,0,200,0,1#,50,300,0;", {0, 0, 200, 0}, 0, 1},
        {"PD100,0,99999999,0,300,0;", {0, 0, 100, 0}, 0, 1},
        {"PD100,0,*;", {0, 0, 100, 0}, 1, 0},  // a lone field of asterisks
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plot);
        vr::RenderCounts counts;
        expect_box(measure(std::string("IN;SP1;PU0,0;") + c.plot, counts), c.box);
        EXPECT_EQ(counts.asterisk_moves, c.asterisks);
        EXPECT_EQ(counts.unknown_instructions, c.unknown);
    }
}

// IN puts the pen at the origin and everything else back as after power
// on but the pen in the holder; DF does the same and leaves the pen where
// it stands.
TEST(RenderReader, InitialiseAndDefault) {
    const struct {
        const char* plot;
        double x, y;
    } cases[] = {
        {"PU1000,1000;IN", 0, 0},
        {"PU1000,1000;DF", 1000, 1000},
        {"PU1000,1000;PR;DF;PU500,500", 500, 500},   // DF: absolute again
        {"PU1000,1000;PR;IN;PU500,500", 500, 500},
        {"PU1000,1000;DI0,1;DF;LBA\x03", 1114.3, 1000},  // along x again
        {"PU1000,1000;SI1,1;DF;LBA\x03", 1114.3, 1000},  // the size after IN: 76.2 wide
        {"PU1000,1000;DT#;DF;LBA#B\x03", 1342.9, 1000},  // ETX again: A # B
    };
    for (const auto& c : cases) expect_pen_at(c.plot, c.x, c.y);
    // The pen is kept through IN and DF: this square is drawn with pen 1.
    EXPECT_FALSE(measure("IN;SP1;IN;PD100,100;").empty);
    EXPECT_TRUE(measure("IN;SP0;DF;PD100,100;").empty);
}

// SP: the pen (none given: 0, no pen; a field of asterisks is skipped).
TEST(RenderReader, SelectPen) {
    const struct {
        const char* plot;
        bool drawn;
        long asterisks;
    } cases[] = {
        {"SP1;PD100,100;", true, 0},   {"SP;PD100,100;", false, 0},
        {"SP0;PD100,100;", false, 0},  {"SP-3;PD100,100;", false, 0},
        {"SP12;PD100,100;", true, 0},  {"SP0;SP***;PD100,100;", false, 1},
        {"PD100,100;", true, 0},  // before any SP: pen 1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plot);
        vr::RenderCounts counts;
        EXPECT_EQ(!measure(c.plot, counts).empty, c.drawn);
        EXPECT_EQ(counts.asterisk_moves, c.asterisks);
    }
}

// SI (centimetres) and SR (percent of the P1-P2 frame, 10160 units): one
// letter's cell is the width wide and spans the height and a third of it
// below the baseline; none or one value: the size after IN.
TEST(RenderReader, AbsoluteAndRelativeSizes) {
    const struct {
        const char* si;
        double w, h;
    } cases[] = {
        {"SI 0.190,0.250;", 76.0, 100.0},  {"SI0.5,1", 200.0, 400.0},
        {"SR 1,2;", 101.6, 203.2},         {"SR0.5,0.5;", 50.8, 50.8},
        {"SR;", 76.2, 152.4},              {"SI1,1;SR;", 76.2, 152.4},
        {"SI1,1;SI;", 76.2, 152.4},        {"SI1,1;SR3;", 76.2, 152.4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.si);
        expect_box(measure(std::string("IN;SP1;") + c.si + ";PU1000,1000;LBH\x03"),
                   {1000, 1000 - c.h / 3, 1000 + c.w, 1000 + c.h});
    }
}

// DI: the direction of the baseline, normalised; (0, 0) and one value
// leave it; none: along x.
TEST(RenderReader, Direction) {
    const struct {
        const char* di;
        double x, y;
    } cases[] = {
        {"DI0,1", 1000, 1114.3},     {"DI0,5", 1000, 1114.3},     {"DI3,4", 1068.58, 1091.44},
        {"DI0,1;DI0,0", 1000, 1114.3}, {"DI0,1;DI1", 1000, 1114.3}, {"DI0,1;DI", 1114.3, 1000},
        {"DI-1,0", 885.7, 1000},
    };
    for (const auto& c : cases) expect_pen_at(std::string(c.di) + ";PU1000,1000;LBA\x03", c.x, c.y);
}

// The label's own moves: a carriage return back to the line's start (the
// last move, or the line below after a line feed), a line feed two letter
// heights down, a backspace one cell back; other control characters move
// nothing.  Letters 76.2 wide (cell 114.3) and 152.4 high.
TEST(RenderReader, LabelCarriageMoves) {
    const struct {
        const char* text;
        double x, y;
    } cases[] = {
        {"AB", 1228.6, 1000},       {"AB\b", 1114.3, 1000},      {"\b", 885.7, 1000},
        {"AB\b\b\b", 885.7, 1000},  {"A\bB", 1114.3, 1000},      {"AB\r", 1000, 1000},
        {"A\n", 1114.3, 695.2},     {"A\nB\r", 1000, 695.2},     {"A\x01\x02\x7f", 1228.6, 1000},
        {"A\t", 1114.3, 1000},
    };
    for (const auto& c : cases)
        expect_pen_at(std::string("PU1000,1000;LB") + c.text + "\x03", c.x, c.y);
    // An overstruck letter stays inside the one cell.
    expect_box(measure("IN;SP1;PU1000,1000;LBH\bH\bH\x03"),
               {1000, 1000 - 152.4 / 3, 1076.2, 1152.4});
}

// DT: the character after it ends labels; DT; restores ETX; a ';' after
// the terminator is taken with it.  The cell count shows where each label
// ended.
TEST(RenderReader, LabelTerminator) {
    const struct {
        const char* plot;
        double x;
    } cases[] = {
        {"DT#;LBAB#", 1228.6},
        {"DT#LBAB#", 1228.6},
        {"DT#;LBA\x03" "B#", 1228.6},       // ETX is a control character now: no cell
        {"DT#;DT;LBAB\x03", 1228.6},
        {"DT#;LBA#LBB#", 1228.6},           // the second label goes on from the first
        {"DT*;LBAB*PR100,0", 1328.6},       // the next instruction after the terminator
        {"DT\n;LBABC\n", 1342.9},
    };
    for (const auto& c : cases) expect_pen_at(std::string("PU1000,1000;") + c.plot, c.x, 1000);
    // The end of the file ends a label too.
    expect_box(measure("IN;SP1;PU1000,1000;LBAB"),
               {1000, 1000 - 152.4 / 3, 1000 + 114.3 + 76.2, 1152.4});
}

// Instructions the reader does not know, bytes that start none, and
// instructions with a field that is no number: each skipped and counted
// once, the drawing around them whole.
TEST(RenderReader, UnknownAndUnreadable) {
    const struct {
        const char* plot;
        long unknown;
    } cases[] = {
        {"CI100;", 1},          {"ZZ;XY1,2;", 2},       {"@@@;", 1},
        {"@ @ @;", 3},          {"SP1e30;", 1},  // SP1, then "e3" starts nothing, "0" is junk
        {"PD1.2.3;", 1},        {"SI-,1;", 1},          {"LT.;", 1},
        {"PA 1#0,0;", 1},       {"OP;PG;", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plot);
        vr::RenderCounts counts;
        expect_box(measure(std::string("IN;SP1;PU0,0;PD1000,1000;") + c.plot +
                               ";PU0,0;PD0,1000;",
                           counts),
                   {0, 0, 1000, 1000});
        EXPECT_EQ(counts.unknown_instructions, c.unknown);
    }
}

// A number field longer than the reader keeps (digits of a value far
// beyond the plotter's range, or zeros before a small one) is refused
// without being kept: memory does not grow with it.
class Digits : public std::streambuf {
public:
    Digits(const std::string& head, long digits, const std::string& tail)
        : head_(head), tail_(tail), left_(digits) {}

protected:
    int_type underflow() override {
        if (!head_.empty()) {
            block_ = head_;
            head_.clear();
        } else if (left_ > 0) {
            const long n = std::min<long>(left_, 1 << 16);
            block_.assign(static_cast<std::size_t>(n), '0');
            left_ -= n;
        } else if (!tail_.empty()) {
            block_ = tail_;
            tail_.clear();
        } else {
            return traits_type::eof();
        }
        setg(&block_[0], &block_[0], &block_[0] + block_.size());
        return traits_type::to_int_type(block_[0]);
    }

private:
    std::string head_, tail_, block_;
    long left_;
};

long peak_kb() {
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

TEST(RenderReader, LongFieldsAreRefusedUnkept) {
    vr::load_letter_font();
    const struct {
        const char* head;
        long digits;
        const char* tail;
        long unknown;
        bool drawn;
    } cases[] = {
        {"IN;SP1;PD1", 30000000, ",0;", 1, false},
        {"IN;SP1;PD0.", 30000000, "1,0;", 1, false},
        {"IN;SP1;PD", 39, "1,1;", 0, true},  // forty characters: still a number
        {"IN;SP1;PD", 40, "1,1;", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.digits);
        const long before = peak_kb();
        Digits buf(c.head, c.digits, c.tail);
        std::istream in(&buf);
        vr::Canvas canvas;
        vr::RenderCounts counts;
        vr::walk_plot(in, "digits.plt", canvas, counts);
        EXPECT_EQ(counts.unknown_instructions, c.unknown);
        EXPECT_EQ(!canvas.extent.empty, c.drawn);
        EXPECT_LT(peak_kb() - before, 8 * 1024) << "kilobytes more at the peak";
    }
}

// The fields are read in place as strtod reads them: the same double for
// every field, refused where strtod would not take the whole field or the
// value is beyond the plotter's range.
TEST(RenderReader, FieldsReadAsStrtodReadsThem) {
    auto expect_as_strtod = [](const std::string& f) {
        char* end = nullptr;
        const double want = std::strtod(f.c_str(), &end);
        const bool ok = !f.empty() && *end == '\0' && std::fabs(want) <= vr::kParamLimit &&
                        f.find_first_of("eExXnNiI") == std::string::npos;
        double got = 12345.0;
        ASSERT_EQ(vr::parse_field(f.data(), int(f.size()), got), ok) << f;
        if (ok) {
            EXPECT_EQ(std::signbit(got), std::signbit(want)) << f;
            EXPECT_EQ(got, want) << f;
        }
    };
    for (const char* f : {"0", "-0", "+0", "1", "-1", ".5", "5.", "-.5", "0.190", "0.250", "1016",
                          "8388607", "-8388607", "8388608", "8388607.5", "0.1", "0.3",
                          "3.14159265358979323846", "0.00000000000000000000001", "123456789012345678",
                          "9007199254740993", "900719925474099.3", ".", "-", "+", "1.2.3", "1-",
                          "--1", "*", "1*", ""})
        expect_as_strtod(f);
    // Random fields of digits, a point and a sign, up to the longest kept.
    std::mt19937 rng(20261225);
    const char kChars[] = "0123456789012345678901234567890123456789.";
    for (int k = 0; k < 200000; ++k) {
        std::string f;
        const int sign = int(rng() % 4);
        if (sign == 1) f += '-';
        if (sign == 2) f += '+';
        const int n = 1 + int(rng() % (k % 7 == 0 ? vr::kMaxField : 12));
        while (int(f.size()) < n) f += kChars[rng() % (sizeof kChars - 1)];
        expect_as_strtod(f);
        if (::testing::Test::HasFailure()) break;
    }
}

// The ink runs along the middle row of a horizontal line on a PNG, as
// plotter x ranges.
struct InkRun {
    double x0, x1;
};

std::vector<InkRun> runs_on_row(const Picture& pic, int row, double px_per_unit, double left) {
    std::vector<InkRun> runs;
    for (int x = 0; x < pic.w; ++x) {
        if (!pic.at(x, row)) continue;
        int end = x;
        while (pic.at(end + 1, row)) ++end;
        runs.push_back({left + x / px_per_unit, left + (end + 1) / px_per_unit});
        x = end;
    }
    return runs;
}

// The line of type DASH (-1: solid), pattern length 10 % of the P1-P2
// diagonal, from (0, 0) to (LENGTH, 0) in SEGMENTS equal draws, on a picture at
// 200 dpi: its ink runs.
std::vector<InkRun> dashed_runs(int dash, int segments, double length) {
    std::ostringstream plot;
    plot << "IN;SP1;";
    if (dash < 0)
        plot << "LT;";
    else
        plot << "LT" << dash << ",10;";
    plot << "PU0,0;PD;";
    for (int k = 1; k <= segments; ++k) plot << "PA" << length * k / segments << ",0;";
    // A frame far enough off for its ink not to meet the line's row.
    plot << "LT;PU-200,-400;PD-200,400;PU" << length + 200 << ",-400;PD" << length + 200 << ",400;";
    spit("dash.plt", plot.str());
    vr::RenderOptions opt;
    opt.dpi = 200;
    vr::RenderCounts counts;
    vr::render_plot("dash.plt", "dash.png", opt, counts);
    Picture pic;
    EXPECT_TRUE(load_picture("dash.png", pic));
    const double k = 200.0 / 1016.0;
    // The fit page's left edge: the frame's left line and a quarter inch.
    const double left = -200 - R - 254;
    const int row = int(std::lround((400 + R + 254) * k - 0.5));
    std::vector<InkRun> runs = runs_on_row(pic, row, k, left);
    // Drop the frame's two lines.
    if (runs.size() >= 2) {
        runs.erase(runs.begin());
        runs.pop_back();
    }
    return runs;
}

// LT: each line type's dashes and gaps, in percent of the pattern, on the
// picture; the pattern runs on across the pieces a long line is stroked in
// (the same runs as one draw).
TEST(RenderReader, LineTypePatterns) {
    const double pattern = 0.10 * 10160.0 * std::sqrt(2.0);  // 1436.8 units
    // The line ends inside a gap or a dash, not where one starts.
    const double length = 3.75 * pattern;
    const struct {
        int dash;
        std::vector<double> parts;  // dash and gap lengths, percent
    } cases[] = {
        {0, {0, 100}},
        {1, {0, 100}},
        {2, {50, 50}},
        {3, {70, 30}},
        {4, {80, 10, 0, 10}},
        {5, {70, 10, 10, 10}},
        {6, {50, 10, 10, 10, 10, 10}},
    };
    const double tol = 2 * 1016.0 / 200.0;  // two pixels
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dash);
        // The dashes the pattern puts on the line, each widened by the
        // round pen's half width.
        std::vector<InkRun> want;
        for (double at = 0; at < length - 1; ) {
            for (std::size_t k = 0; k < c.parts.size(); k += 2) {
                const double d = c.parts[k] / 100 * pattern;
                if (at < length - 1) want.push_back({at - R, std::min(at + d, length) + R});
                at += d + c.parts[k + 1] / 100 * pattern;
            }
        }
        const std::vector<InkRun> one = dashed_runs(c.dash, 1, length);
        ASSERT_EQ(one.size(), want.size());
        for (std::size_t k = 0; k < want.size(); ++k) {
            EXPECT_NEAR(one[k].x0, want[k].x0, tol) << k;
            EXPECT_NEAR(one[k].x1, want[k].x1, tol) << k;
        }
        // Ten thousand draws: stroked in pieces, the same dashes.
        const std::vector<InkRun> many = dashed_runs(c.dash, 10000, length);
        ASSERT_EQ(many.size(), one.size());
        for (std::size_t k = 0; k < one.size(); ++k) {
            EXPECT_NEAR(many[k].x0, one[k].x0, 1016.0 / 200.0) << k;
            EXPECT_NEAR(many[k].x1, one[k].x1, 1016.0 / 200.0) << k;
        }
    }
    // LT alone, and a type beyond 6, draw solid: one run.
    EXPECT_EQ(dashed_runs(-1, 1, length).size(), 1u);
    EXPECT_EQ(dashed_runs(9, 1, length).size(), 1u);
}

// The SVG that the plot text PLOT makes on a 4-inch page at 1/10 scale,
// the drawing's reach held to REACH_X1 on the right: drawn by a second walk
// of the file, or from the calls the measuring walk kept.  COUNTS: the
// drawing's.
std::string svg_of(const std::string& plot, bool from_kept, double reach_x1,
                   vr::RenderCounts& counts) {
    vr::load_letter_font();
    std::istringstream in(plot);
    vr::Canvas measure;
    vr::CanvasRecord kept;
    measure.record = &kept;
    vr::walk_plot(in, "kept.plt", measure, counts);
    EXPECT_FALSE(kept.overflow);
    std::string svg;
    cairo_surface_t* surface = cairo_svg_surface_create_for_stream(
        [](void* out, const unsigned char* data, unsigned int n) {
            static_cast<std::string*>(out)->append(reinterpret_cast<const char*>(data), n);
            return CAIRO_STATUS_SUCCESS;
        },
        &svg, 288.0, 288.0);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, 0.1 * 72.0 / 1016.0, 0.1 * 72.0 / 1016.0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    vr::Canvas canvas;
    canvas.cr = cr;
    canvas.reach.x1 = std::min(canvas.reach.x1, reach_x1);  // within the plotter's, as drawn
    if (from_kept) {
        vr::canvas_replay(canvas, kept, counts);
    } else {
        vr::walk_plot(in, "kept.plt", canvas, counts);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    // cairo numbers its surfaces over the whole process.
    const std::size_t id = svg.find("<g id=\"surface");
    if (id != std::string::npos) svg.erase(id, svg.find('"', id + 10) - id);
    return svg;
}

// A page is read once: the measuring walk keeps its calls and the drawing
// is made from them, the same SVG to the byte and the same counts as a
// second walk of the file, whatever the file holds.  A file of more calls
// than are kept is read again.
TEST(RenderReader, DrawingFromTheMeasuringWalk) {
    std::string long_dashed = "IN;SP2;LT2,1;PU0,0;PD";
    for (int k = 0; k < 5000; ++k)
        long_dashed += std::to_string(k * 7 % 3000) + "," + std::to_string(k * 13 % 3000) + ",";
    long_dashed += "0,0;";
    const struct {
        const char* what;
        std::string plot;
        double reach_x1;  // the drawing's reach, plotter units
    } cases[] = {
        {"pens, moves, a dot", "IN;SP1;PU0,0;PD1000,0,1000,1000;SP3;PR-500,0;PD;PR0,0;SP0;PD0,0;",
         1e7},
        {"line types across IN and DF",
         "IN;SP1;LT4,2;PU0,0;PD3000,0,3000,3000;DF;PD0,3000;LT;PD0,0;IN;LT6;PD2000,2000;", 1e7},
        {"labels, sizes, directions",
         "IN;SP2;PU100,100;SI0.3,0.4;LBAB\rC\nD\x03DI0,1;SR2,3;LBvertical\x03DT*;LBend*PD0,0;",
         1e7},
        {"a label beyond the drawing's reach only", "IN;SP1;PU0,0;PD500,500;PU1000,0;LBABCDEFGH\x03"
         "PU0,2000;LBAB\x03", 1300.0},
        {"a label beyond the plotter's range", "IN;SP1;PU8388000,0;LBABCDEFGH\x03PD0,0;", 1e7},
        {"unknown instructions and asterisks", "IN;SP1;XX1;PD**,5;PD100,100;ZZ;PD0.5.5;", 1e7},
        {"a dashed line stroked in pieces", long_dashed, 1e7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vr::RenderCounts walked, kept;
        const std::string again = svg_of(c.plot, false, c.reach_x1, walked);
        const std::string replayed = svg_of(c.plot, true, c.reach_x1, kept);
        EXPECT_GT(again.size(), 400u);
        // Not EXPECT_EQ: a long dashed line's SVG is a few hundred kilobytes.
        EXPECT_TRUE(replayed == again) << replayed.size() << " bytes against " << again.size();
        EXPECT_EQ(kept.unknown_instructions, walked.unknown_instructions);
        EXPECT_EQ(kept.asterisk_moves, walked.asterisk_moves);
    }

    // More than is kept: the record is given up and emptied.
    std::ostringstream big;
    big << "IN;SP1;PU0,0;PD";
    for (std::size_t k = 0; k < vr::CanvasRecord::kMaxBytes / 16; ++k)
        big << k % 2 * 100 << "," << k % 1000 << ",";
    big << "0,0;";
    std::istringstream in(big.str());
    vr::Canvas measure;
    vr::CanvasRecord kept;
    measure.record = &kept;
    vr::RenderCounts counts;
    vr::walk_plot(in, "big.plt", measure, counts);
    EXPECT_TRUE(kept.overflow);
    EXPECT_TRUE(kept.kinds.empty() && kept.blocks.empty());
    EXPECT_EQ(measure.record, nullptr);
    EXPECT_NEAR(measure.extent.x1, 100 + R, 0.01);
    EXPECT_NEAR(measure.extent.y1, 999 + R, 0.01);
}

}  // namespace
