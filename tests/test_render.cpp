// velkor-render and its library: where letters and lines land, pens, what
// is skipped and what is refused, and that every picture is a sound file.
#include <dirent.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "render/render.h"
#include "render/render_internal.h"
#include "tests/test_render_util.h"

namespace {

using namespace velkor_test;
using velkor::RenderCounts;
using velkor::render::Extent;
using velkor::RenderOptions;

const std::string RENDER = VELKOR_RENDER_EXE;

// The extent a plot text covers, measured as a fit page measures it.
Extent measure(const std::string& plot, RenderCounts& counts) {
    velkor::render::load_letter_font();
    std::istringstream in(plot);
    velkor::render::Canvas canvas;
    velkor::render::walk_plot(in, "test.plt", canvas, counts);
    return canvas.extent;
}

Extent measure(const std::string& plot) {
    RenderCounts counts;
    return measure(plot, counts);
}

const double R = velkor::render::kPenWidthPlu / 2.0;  // half the pen's line

void expect_box(const Extent& e, double x0, double y0, double x1, double y1) {
    ASSERT_FALSE(e.empty);
    EXPECT_NEAR(e.x0, x0, 0.01);
    EXPECT_NEAR(e.y0, y0, 0.01);
    EXPECT_NEAR(e.x1, x1, 0.01);
    EXPECT_NEAR(e.y1, y1, 0.01);
}

// Runs velkor-render with ARGS; what it wrote on stderr goes to ERR.
int run_render(const std::string& args, std::string& err) {
    int status = shell(quote(RENDER) + " " + args + " >render.out 2>render.err");
    err = slurp("render.err");
    return status;
}

// The picture of the plot text PLOT at DPI (fit page) and its ink box.
bool ink_of(const std::string& plot, const double& dpi, Picture& pic, PixelBox& box) {
    spit("ink.plt", plot);
    RenderOptions opt;
    opt.dpi = dpi;
    RenderCounts counts;
    velkor::render_plot("ink.plt", "ink.png", opt, counts);
    return load_picture("ink.png", pic) && ink_box(pic, box);
}

// A label of four letters from (2000, 2000) in each direction, letters 76 by
// 100 units (SI 0.190, 0.250): the cells run 5.5 letter widths (418 units)
// along the direction, from a third of a letter height below the baseline
// (the font's descenders) to the capital height above it.
TEST(RenderLetters, EveryDirectionRunsItsWay) {
    const double d = 100.0 / 3.0;
    const struct {
        const char* di;
        double x0, y0, x1, y1;
    } cases[] = {
        {"DI1.,0.;", 2000, 2000 - d, 2418, 2100},
        {" DI0.,1.\r\n", 1900, 2000, 2000 + d, 2418},
        {"DI-1.,0.;", 1582, 1900, 2000, 2000 + d},
        {" DI 0,-1;", 2000 - d, 1582, 2100, 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.di);
        const std::string plot = std::string("IN;\r\nSP1;\r\nSI 0.190, 0.250;\r\n") + c.di +
                                 "PU;PA  2000,  2000;\r\nLBHHHH\r\n\x03";
        Extent e = measure(plot);
        expect_box(e, c.x0 - R, c.y0 - R, c.x1 + R, c.y1 + R);
        // The ink stays inside the cells on a picture of the same label, and
        // fills them along the direction.
        Picture pic;
        PixelBox b;
        ASSERT_TRUE(ink_of(plot, 300, pic, b));
        const int margin = 75;  // a quarter inch at 300 dpi
        EXPECT_GE(b.x0, margin - 1);
        EXPECT_GE(b.y0, margin - 1);
        EXPECT_LE(b.x1, pic.w - margin);
        EXPECT_LE(b.y1, pic.h - margin);
        const bool across = c.x1 - c.x0 > c.y1 - c.y0;
        const int along = across ? b.x1 - b.x0 + 1 : b.y1 - b.y0 + 1;
        const int full = across ? pic.w - 2 * margin : pic.h - 2 * margin;
        EXPECT_GT(along, full * 9 / 10);
    }
}

// The pen stays where the plotter leaves it: after the last cell, back at
// the line's start after a carriage return, a line (two letter heights)
// lower after a line feed, a cell back after a backspace.  A dot drawn
// there after a label in pen 0 (which draws nothing) shows it.
TEST(RenderLetters, PenLeftWhereThePlotterLeavesIt) {
    const struct {
        const char* text;
        double x, y;
    } cases[] = {
        {"AB", 2228, 2000},
        {"AB\r", 2000, 2000},
        {"AB\r\n", 2000, 1800},
        {"AB\r\n ", 2114, 1800},
        {"AB\b", 2114, 2000},
        {"A\x03LBB", 2228, 2000},  // a second label goes on from the first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string plot = std::string("IN;SP0;SI 0.190, 0.250;PU;PA 2000,2000;LB") +
                                 c.text + "\x03SP1;PD;PR0,0;";
        expect_box(measure(plot), c.x - R, c.y - R, c.x + R, c.y + R);
    }
}

// Every size the dialogues letter with, and the plotter's own size before
// any SI: one letter's cell is the letter width wide and spans the height
// and the descenders; the ink of capitals stands the letter height.
TEST(RenderLetters, TheSizesTheDialoguesUse) {
    const struct {
        const char* si;
        double w, h;
    } cases[] = {
        {"SI 0.190, 0.250;", 76.0, 100.0},  // the letters of grids, axes and charts
        {"SI 0.127, 0.167;", 50.8, 66.8},   // trace labels
        {"SI 0.285, 0.375;", 114.0, 150.0}, // the upper title
        {"", 76.2, 152.4},                  // none yet: 0.75 % and 1.5 % of P1-P2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.si);
        const std::string plot =
            std::string("IN;\r\nSP1;\r\n") + c.si + "\r\nPU;PA  1000,  1000;\r\nLBH\x03";
        expect_box(measure(plot), 1000 - R, 1000 - c.h / 3 - R, 1000 + c.w + R, 1000 + c.h + R);

        Picture pic;
        PixelBox b;
        ASSERT_TRUE(ink_of(std::string("IN;\r\nSP1;\r\n") + c.si +
                               "\r\nPU;PA  1000,  1000;\r\nLBHHHH\x03",
                           600, pic, b));
        const double px = 600.0 / 1016.0;  // pixels a plotter unit
        EXPECT_NEAR(b.y1 - b.y0 + 1, (c.h + 2 * R) * px, 3.0);
        // Four cells: three advances of 1.5 letter widths and a letter.
        EXPECT_GT(b.x1 - b.x0 + 1, 5.0 * c.w * px);
        EXPECT_LT(b.x1 - b.x0 + 1, (5.5 * c.w + 2 * R) * px + 2);
    }
}

bool near_black(unsigned rgb) {
    return (rgb >> 16 & 255) < 40 && (rgb >> 8 & 255) < 40 && (rgb & 255) < 40;
}

// The colour in the middle of each upright line of pens.plt, left to right.
std::vector<unsigned> pen_colours(const std::string& png) {
    Picture pic;
    EXPECT_TRUE(load_picture(png, pic));
    std::vector<unsigned> colours;
    const int y = pic.h / 2;
    for (int x = 0; x < pic.w; ++x) {
        if (!pic.at(x, y)) continue;
        int end = x;
        while (pic.at(end + 1, y)) ++end;
        colours.push_back(pic.rgb[y * pic.w + (x + end) / 2]);
        x = end;
    }
    return colours;
}

// pens.plt draws a line with each pen 0 to 9: pen 0 leaves none; pen 1 is
// black, the others each a colour of its own, or all black.
TEST(RenderPens, ZeroLiftsOneIsBlackTheRestApart) {
    RenderOptions opt;
    opt.dpi = 300;  // the middle of a line a whole pixel of ink
    RenderCounts counts;
    velkor::render_plot(RENDER_DATA + "pens.plt", "color.png", opt, counts);
    std::vector<unsigned> colours = pen_colours("color.png");
    ASSERT_EQ(colours.size(), 9u);  // pens 1 to 9; pen 0 drew nothing
    EXPECT_TRUE(near_black(colours[0]));
    for (std::size_t a = 0; a < colours.size(); ++a)
        for (std::size_t b = a + 1; b < colours.size(); ++b) {
            auto ch = [](unsigned v, int s) { return int(v >> s & 255); };
            int dist = std::abs(ch(colours[a], 16) - ch(colours[b], 16)) +
                       std::abs(ch(colours[a], 8) - ch(colours[b], 8)) +
                       std::abs(ch(colours[a], 0) - ch(colours[b], 0));
            EXPECT_GT(dist, 60) << "pens " << a + 1 << " and " << b + 1;
        }
    // The extent starts at pen 1's line: pen 0's drew nothing.
    EXPECT_NEAR(measure(slurp(RENDER_DATA + "pens.plt")).x0, 200 - R, 0.01);

    opt.pens = velkor::RenderPens::Black;
    velkor::render_plot(RENDER_DATA + "pens.plt", "black.png", opt, counts);
    colours = pen_colours("black.png");
    ASSERT_EQ(colours.size(), 9u);
    for (unsigned c : colours) EXPECT_TRUE(near_black(c)) << std::hex << c;
}

// A move with a field of asterisks is skipped and counted, the pen staying
// where it stood; an instruction the renderer does not know is skipped and
// counted.  Either way the square of the fixture is drawn whole, the
// picture written and the count told on stderr.
TEST(RenderSkips, SkippedAndTold) {
    const struct {
        const char* plot;
        long asterisks, unknown;
        const char* says;
    } cases[] = {
        {"asterisk.plt", 2, 0, "asterisk.plt: 2 moves with a coordinate field of asterisks skipped"},
        // CI, ZZ, XY, the run of @, AA, and a move and a pen beyond the
        // plotter's number range
        {"unknown.plt", 0, 7, "unknown.plt: 7 unknown or out-of-range instructions skipped"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plot);
        RenderCounts counts;
        Extent e = measure(slurp(RENDER_DATA + c.plot), counts);
        EXPECT_EQ(counts.asterisk_moves, c.asterisks);
        EXPECT_EQ(counts.unknown_instructions, c.unknown);
        expect_box(e, -R, -R, 1000 + R, 1000 + R);

        std::string err;
        EXPECT_EQ(run_render(quote(RENDER_DATA + c.plot) + " -o skip.png", err), 0);
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        Picture pic;
        ASSERT_TRUE(load_picture("skip.png", pic));
        PixelBox b;
        EXPECT_TRUE(ink_box(pic, b));
        std::remove("skip.png");
    }
}

// The head of a design report, as velkor writes it.
const std::string kReportHead =
    "\n\n Log Periodic Dipole Antenna\n\n"
    " Lower, Upper Frequency (MHz):  200.00    100.00\n Length units: m. \n"
    " Scaling Factor =  0.900\n Spacing Constant = 0.0400\n Half Apex Angle =   32.01\n"
    " Bandwidth =    2.00\n Number of Elements Required =  10.8\n\n"
    " Number of Elements:  12\n Upper Frequency (MHz) =   225.9\n";

// No instruction in the first kilobyte, or text rather than instructions:
// not a plot file, status 1, no picture.  An instruction just inside it is
// enough.
TEST(RenderRefusals, NotHpglIsRefused) {
    const struct {
        const char* name;
        std::string text;
        int status;
    } cases[] = {
        {"empty.plt", "", 1},
        {"digits.plt", std::string(2000, '7'), 1},
        {"late.plt", std::string(1100, '#') + "IN;SP1;PD;PA100,100;", 1},
        {"prose.plt", std::string(1000, '#') + "IN;SP1;PD;PA100,100;", 0},
        {"binary.plt", std::string("\x89PNG\r\n\x1a\n") + std::string(1500, '\0'), 1},
        // A report: prose whose letter pairs now and then spell an
        // instruction ("Bandwidth" walks as BA ND WI DT).
        {"report.plt", kReportHead, 1},
        {"header.plt", std::string(60, ' ') + "Bandwidth\nIN;SP1;PD;PA100,100;PA0,0;", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        spit(c.name, c.text);
        std::string err;
        EXPECT_EQ(run_render(std::string(c.name) + " -o out.png", err), c.status);
        if (c.status == 1) {
            EXPECT_NE(err.find(std::string("'") + c.name + "' is not an HP-GL plot file"),
                      std::string::npos)
                << err;
            EXPECT_FALSE(exists("out.png"));
        }
        std::remove("out.png");
    }
}

// Files in FOLDER other than the ones named.
std::vector<std::string> others_in(const std::string& folder, const std::vector<std::string>& known) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (std::find(known.begin(), known.end(), name) == known.end()) out.push_back(name);
    }
    return out;
}

// Every failure names the file, ends with status 1 (2 for the command line)
// and leaves no picture, half or whole, and no temporary file behind; a
// picture already there stays as it was.
TEST(RenderRefusals, BadFilesAndCommandLines) {
    const std::string good = quote(RENDER_DATA + "pens.plt");
    std::filesystem::create_directory("out");
    spit("out/old.png", "the picture from before");
    spit("out/bad.plt", std::string(2000, '7'));
    const struct {
        std::string args;
        int status;
        std::string says;
    } cases[] = {
        {"missing.plt", 1, "cannot open the plot file 'missing.plt': No such file or directory"},
        {"out --page letter", 1, "cannot read the plot file 'out': Is a directory"},
        {good + " -o out/pic.jpg", 1, "'out/pic.jpg': its name must end in .svg, .pdf or .png"},
        {good + " -o nofolder/pic.svg", 1, "'nofolder/pic.svg'"},
        {"out/bad.plt -o out/old.png", 1, "'out/bad.plt' is not an HP-GL plot file"},
        {"", 2, "no plot file given"},
        {good + " --dpi abc", 2, "--dpi"},
        {good + " --dpi 0", 2, "--dpi"},
        {good + " --page b5", 2, "--page"},
        {good + " --pens grey", 2, "--pens"},
        {good + " --frobnicate", 2, "unknown option --frobnicate"},
        {good + " -o", 2, "option -o needs a value"},
        {good + " other.plt", 2, "one plot file at a time"},
        {"-", 2, "a plot file from standard input ('-') needs -o OUT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::string err;
        EXPECT_EQ(run_render(c.args, err), c.status);
        EXPECT_NE(err.find(c.says), std::string::npos) << err;
        if (c.status == 2) {
            EXPECT_NE(err.find("--help"), std::string::npos) << err;
        }
    }
    EXPECT_EQ(slurp("out/old.png"), "the picture from before");
    EXPECT_EQ(others_in("out", {"old.png", "bad.plt"}), std::vector<std::string>());
    EXPECT_FALSE(exists("nofolder"));
    EXPECT_FALSE(exists("out.svg"));  // the folder's picture, by default beside it
}

// The picture goes beside the plot file by default, as an SVG; render_beside
// writes each format asked for beside it.
TEST(RenderOutput, NamesBesideThePlotFile) {
    const struct {
        const char* plot;
        const char* svg;
    } names[] = {{"swr.plt", "swr.svg"},   {"a/b.PLT", "a/b.svg"}, {"a.b/c", "a.b/c.svg"},
                 {".hidden", ".hidden.svg"}, {"x.y.plt", "x.y.svg"}};
    for (const auto& n : names) EXPECT_EQ(velkor::beside_name(n.plot, ".svg"), n.svg);

    spit("p.plt", slurp(RENDER_DATA + "pens.plt"));
    std::string err;
    EXPECT_EQ(run_render("p.plt", err), 0) << err;
    EXPECT_TRUE(exists("p.svg"));
    std::remove("p.svg");

    velkor::render_beside("p.plt", velkor::RENDER_PDF | velkor::RENDER_PNG);
    EXPECT_TRUE(exists("p.pdf"));
    EXPECT_TRUE(exists("p.png"));
    EXPECT_FALSE(exists("p.svg"));
}

// A picture is written under a hidden name and renamed over the old one:
// the old one keeps its permissions, and one its user cannot write (a
// plain write would fail) is refused and left as it was.
TEST(RenderOutput, AReplacedPictureIsWrittenAsAPlainWriteWould) {
    const std::string good = quote(RENDER_DATA + "pens.plt");
    std::filesystem::remove_all("modes");
    std::filesystem::create_directory("modes");
    ::chmod("modes", 0777);  // the unprivileged run below writes there
    spit("modes/own.svg", "mine");
    ::chmod("modes/own.svg", 0600);
    std::string err;
    EXPECT_EQ(run_render(good + " -o modes/own.svg", err), 0) << err;
    struct stat st;
    ASSERT_EQ(::stat("modes/own.svg", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(slurp("modes/own.svg"), "mine");

    spit("modes/ro.svg", "read-only");
    ::chmod("modes/ro.svg", 0444);
    // As root every file is writable: the refusal is seen as another user.
    const std::string as = ::geteuid() != 0 ? ""
                           : shell("command -v setpriv >/dev/null") == 0
                               ? "setpriv --reuid=65534 --regid=65534 --clear-groups "
                               : "-";
    if (as == "-") return;
    const int status = shell(as + quote(RENDER) + " " + good +
                             " -o modes/ro.svg >render.out 2>render.err");
    err = slurp("render.err");
    EXPECT_EQ(status, 1) << err;
    EXPECT_NE(err.find("cannot write the picture 'modes/ro.svg': Permission denied"),
              std::string::npos) << err;
    EXPECT_EQ(slurp("modes/ro.svg"), "read-only");
    ASSERT_EQ(::stat("modes/ro.svg", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(others_in("modes", {"own.svg", "ro.svg"}), std::vector<std::string>());
}

// Letter and A4 sheets are landscape, at 150 dpi by default.
TEST(RenderOutput, SheetsAreTheirSize) {
    const struct {
        const char* page;
        int w, h;
    } sheets[] = {{"letter", 1650, 1275}, {"a4", 1754, 1241}};
    for (const auto& s : sheets) {
        SCOPED_TRACE(s.page);
        std::string err;
        ASSERT_EQ(run_render(quote(RENDER_DATA + "labels.plt") + " --page " + s.page +
                                 " -o sheet.png",
                             err),
                  0)
            << err;
        Picture pic;
        ASSERT_TRUE(load_picture("sheet.png", pic));
        EXPECT_EQ(pic.w, s.w);
        EXPECT_EQ(pic.h, s.h);
    }
}

// A square of plotter units from (X0, Y0) to (X1, Y1), a plot file's text.
std::string square_plot(int x0, int y0, int x1, int y1) {
    std::ostringstream s;
    s << "IN;\r\nSP1;\r\nPU;PA " << x0 << "," << y0 << ";\r\nPD;PA " << x1 << "," << y0
      << ";\r\nPD;PA " << x1 << "," << y1 << ";\r\nPD;PA " << x0 << "," << y1 << ";\r\nPD;PA "
      << x0 << "," << y0 << ";\r\n";
    return s.str();
}

// Page K's size as pdfinfo gives it ("595.276 x 841.89 pts (A4)").
std::string page_size(const std::string& pdf, int k) {
    const std::string n = std::to_string(k);
    if (shell("pdfinfo -f " + n + " -l " + n + " " + quote(pdf) + " >pdfinfo.out 2>&1") != 0)
        return "pdfinfo failed: " + slurp("pdfinfo.out");
    const std::string text = slurp("pdfinfo.out");
    const std::size_t at = text.find("Page" + std::string(5 - n.size(), ' ') + n + " size: ");
    if (at == std::string::npos) return "no size in: " + text;
    const std::size_t from = text.find_first_not_of(' ', text.find(':', at) + 1);
    return text.substr(from, text.find('\n', from) - from);
}

// A document of plot files: a page each, of the paper asked for (portrait
// where a page's drawing needs it) or each its own drawing's size; a page
// of two plot files draws both; and a document that cannot be made leaves
// no file, an earlier one untouched.
TEST(RenderDocument, PagesOfOnePdf) {
    spit("left.plt", square_plot(1000, 1000, 2000, 2000));
    spit("right.plt", square_plot(6000, 1000, 7000, 2000));
    spit("tall.plt", square_plot(0, 0, 7000, 10000));
    const std::vector<velkor::DocumentPage> pages = {
        {"left.plt"}, {"left.plt", "right.plt"}, {"tall.plt"}};
    RenderOptions opt;
    std::vector<RenderCounts> counts;
    opt.page = velkor::RenderPage::A4;
    velkor::render_document(pages, "a4.pdf", opt, counts);
    ASSERT_EQ(shell("pdfinfo a4.pdf | grep -q '^Pages: *3$'"), 0);
    EXPECT_EQ(page_size("a4.pdf", 1), "841.89 x 595.276 pts (A4)");
    EXPECT_EQ(page_size("a4.pdf", 3), "595.276 x 841.89 pts (A4)");
    ASSERT_EQ(counts.size(), 3u);
    EXPECT_EQ(counts[2].fit, velkor::render::SheetFit::Portrait);
    opt.page = velkor::RenderPage::Letter;
    velkor::render_document(pages, "letter.pdf", opt, counts);
    EXPECT_EQ(page_size("letter.pdf", 2), "792 x 612 pts (letter)");

    // Both plot files of page 2 are on it: neither paints the other out.
    ASSERT_EQ(shell("pdftoppm -f 2 -l 2 -r 30 -png a4.pdf page >/dev/null 2>&1"), 0);
    Picture pic;
    ASSERT_TRUE(load_picture("page-2.png", pic));
    bool left = false, right = false;
    for (int y = 0; y < pic.h; ++y)
        for (int x = 0; x < pic.w; ++x)
            if (pic.at(x, y)) (x < pic.w / 3 ? left : right) = true;
    EXPECT_TRUE(left);
    EXPECT_TRUE(right);

    // A fit page is the size render_plot gives the same drawing alone.
    opt.page = velkor::RenderPage::Fit;
    velkor::render_document(pages, "fit.pdf", opt, counts);
    RenderCounts one;
    velkor::render_plot("tall.plt", "tall.pdf", opt, one);
    EXPECT_EQ(page_size("fit.pdf", 3), page_size("tall.pdf", 1));
    EXPECT_NE(page_size("fit.pdf", 1), page_size("fit.pdf", 3));

    // Failures: a missing plot file, a name that is no PDF, no page.
    const std::string before = slurp("a4.pdf");
    const struct {
        std::vector<velkor::DocumentPage> pages;
        const char* output;
        const char* message;
    } bad[] = {
        {{{"left.plt"}, {"missing.plt"}}, "a4.pdf", "cannot open the plot file 'missing.plt'"},
        {{{"left.plt"}}, "doc.svg", "its name must end in .pdf"},
        {{}, "doc.pdf", "it has no page"},
        {{{"left.plt", "a4.pdf"}}, "a4.pdf", "refusing to write 'a4.pdf'"},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.message);
        try {
            velkor::render_document(b.pages, b.output, opt, counts);
            ADD_FAILURE() << "no error";
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find(b.message), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(slurp("a4.pdf"), before);
    for (const auto& e : std::filesystem::directory_iterator("."))
        EXPECT_NE(e.path().filename().string()[0], '.') << e.path();
    EXPECT_FALSE(std::filesystem::exists("doc.pdf"));
    EXPECT_FALSE(std::filesystem::exists("doc.svg"));
}

// The pictures beside PLOT: the SVG parses as XML, the PDF opens, the PNG
// has ink when DRAWN.
void expect_sound(const std::string& plot, const bool& drawn) {
    const std::string svg = velkor::beside_name(plot, ".svg");
    EXPECT_EQ(shell("xmllint --noout " + quote(svg) + " 2>xmllint.err"), 0) << slurp("xmllint.err");
    const std::string pdf = velkor::beside_name(plot, ".pdf");
    EXPECT_EQ(shell("pdfinfo " + quote(pdf) + " >pdfinfo.out 2>&1"), 0) << slurp("pdfinfo.out");
    Picture pic;
    ASSERT_TRUE(load_picture(velkor::beside_name(plot, ".png"), pic));
    PixelBox b;
    EXPECT_EQ(ink_box(pic, b), drawn);
}

// Every plot file the tests hold, the fixtures and what the other suites
// expect their runs to write, as a sound picture of each format: the SVG
// parses as XML, the PDF opens, the PNG of a file that draws is not blank.
TEST(RenderOutput, EveryPlotFileInEveryFormat) {
    std::vector<std::string> plots;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(VELKOR_TEST_DATA))
        if (entry.path().extension() == ".plt") plots.push_back(entry.path().string());
    ASSERT_GT(plots.size(), 10u);
    for (const std::string& plot : plots) {
        SCOPED_TRACE(plot);
        RenderOptions opt;
        RenderCounts counts;
        velkor::render_plot(plot, "x.svg", opt, counts);
        velkor::render_plot(plot, "x.pdf", opt, counts);
        velkor::render_plot(plot, "x.png", opt, counts);
        expect_sound("x.plt", !measure(slurp(plot)).empty);
    }
}

}  // namespace

#ifdef VELKOR_GRAPH_EXE
namespace {

// The plotting programs' --svg, --pdf and --png: a picture beside each plot
// file, the plot file the same bytes as without them.
TEST(RenderPrograms, PicturesBesideThePlotFiles) {
    const std::string ex = std::string(VELKOR_EXAMPLES) + "/";
    const struct {
        std::string prog, args, plot;
    } runs[] = {
        {VELKOR_GRAPH_EXE, "--answers " + quote(ex + "swr.ans") + " " + quote(ex + "swr-model.dat") +
                               " " + quote(ex + "swr-measured.dat"),
         "swr.plt"},
        {VELKOR_PATTERN_EXE, "--answers " + quote(ex + "pattern.ans") + " " +
                                 quote(ex + "eplane.dat") + " " + quote(ex + "hplane.dat"),
         "pattern.plt"},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.plot);
        ASSERT_EQ(shell(quote(r.prog) + " " + r.args + " >plain.log 2>&1"), 0) << slurp("plain.log");
        const std::string plain = slurp(r.plot);
        ASSERT_EQ(shell(quote(r.prog) + " --svg --pdf --png " + r.args + " >pics.log 2>&1"), 0)
            << slurp("pics.log");
        EXPECT_EQ(slurp(r.plot), plain);
        expect_sound(r.plot, true);
    }
}

}  // namespace
#endif
