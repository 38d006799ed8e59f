// velkor-render under load and interruption: memory that does not grow
// with a label or a dashed line, a stop signal that leaves no hidden
// picture, plot files from pipes, letters beyond the range a picture
// holds, a write that fails with its reason, and letter and A4 sheets that
// hold the drawing.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "render/render.h"
#include "render/render_internal.h"
#include "tests/test_render_util.h"

namespace {

using namespace velkor_test;
namespace vr = velkor::render;

const std::string RENDER = VELKOR_RENDER_EXE;

// Starts velkor-render with ARGS (shell words), its stderr to render.err;
// the child's id.
pid_t start_render(const std::string& args) {
    const pid_t pid = fork();
    if (pid == 0) {
        // A little quarantine keeps an AddressSanitizer build's peak near
        // what the program holds.
        setenv("ASAN_OPTIONS", "quarantine_size_mb=4:detect_leaks=0", 1);
        const std::string cmd = "exec " + quote(RENDER) + " " + args + " 2>render.err";
        execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Runs velkor-render with ARGS; its exit status (or -signal) and peak
// memory in kilobytes.
int run_measured(const std::string& args, long& peak_kb) {
    const pid_t pid = start_render(args);
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    peak_kb = ru.ru_maxrss;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// A label of twenty thousand letters (overstruck in one place) and a
// dashed polyline of forty thousand points are stroked in pieces: the
// peak memory of their pictures stays near that of a picture of a few
// lines (each one whole took 70 and 30 MB more).  cairo's SVG and PDF
// surfaces hold a page's text until the page ends: beyond that margin
// they take memory in proportion to the file they write (a 4 MB SVG here).
TEST(RenderLimits, LongLabelsAndDashedLinesInBoundedMemory) {
    std::string label = "IN;SP1;SI0.19,0.25;PU1000,1000;LB";
    for (int k = 0; k < 4000; ++k) label += "HELLO\r";
    label += "\x03PU0,0;PD2000,2000;";
    spit("label.plt", label);
    std::ostringstream dashed;
    dashed << "IN;SP1;LT2,5;PU0,0;PD;";
    for (int k = 0; k < 40000; ++k) dashed << "PA" << k * 7 % 1000 << "," << (k % 2 ? k * 37 % 1000 : 0) << ";";
    spit("dashed.plt", dashed.str());
    spit("small.plt", "IN;SP1;PU0,0;PD2000,2000;LT2,5;PD0,2000;");

    long small = 0;
    ASSERT_EQ(run_measured("small.plt -o small.png --dpi 20", small), 0) << slurp("render.err");
    for (const char* args : {"label.plt -o label.png --dpi 20", "label.plt -o label.svg",
                             "dashed.plt -o dashed.png --dpi 20", "dashed.plt -o dashed.pdf"}) {
        SCOPED_TRACE(args);
        long peak = 0;
        ASSERT_EQ(run_measured(args, peak), 0) << slurp("render.err");
        const std::string out = std::string(args).substr(std::string(args).find("-o ") + 3);
        const long written_kb = long(std::filesystem::file_size(out.substr(0, out.find(' '))) / 1024);
        EXPECT_LT(peak - small, 12 * 1024 + 2 * written_kb)
            << "kilobytes above a small picture's " << small << ", " << written_kb << " written";
    }
}

// SIGTERM or SIGINT while the picture is being written (the plot file a
// FIFO whose writer waits): the hidden picture is removed and the program
// ends by the signal.
TEST(RenderLimits, StopSignalLeavesNoHiddenPicture) {
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        std::filesystem::remove_all("pics");
        std::filesystem::create_directory("pics");
        ::unlink("feed.plt");
        ASSERT_EQ(mkfifo("feed.plt", 0600), 0);
        const pid_t pid = start_render("feed.plt -o pics/out.png");
        const int fd = open("feed.plt", O_WRONLY);  // waits for the reader
        ASSERT_GE(fd, 0);
        const std::string start = "IN;SP1;PU0,0;PD1000,1000;";
        ASSERT_EQ(write(fd, start.data(), start.size()), ssize_t(start.size()));
        // The hidden picture appears before the plot file is read.
        bool seen = false;
        for (int k = 0; k < 1000 && !seen; ++k) {
            seen = !hidden_in("pics").empty();
            if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(seen);
        kill(pid, sig);
        int status = 0;
        waitpid(pid, &status, 0);
        close(fd);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        EXPECT_EQ(hidden_in("pics"), std::vector<std::string>());
        EXPECT_FALSE(std::filesystem::exists("pics/out.png"));
    }
}

// A plot file from a pipe, on every sheet: the same picture as from the
// file, its copy in TMPDIR gone afterwards; a pipe of no HP-GL, endless or
// not, is refused at its first kilobyte.
TEST(RenderLimits, PlotFilesFromPipes) {
    std::filesystem::remove_all("tmp");
    std::filesystem::create_directory("tmp");
    const std::string plot = quote(RENDER_DATA + "labels.plt");
    for (const char* page : {"fit", "a4"}) {
        SCOPED_TRACE(page);
        std::string err;
        ASSERT_EQ(shell(quote(RENDER) + " " + plot + " --page " + page + " -o file.png 2>render.err"),
                  0)
            << slurp("render.err");
        ASSERT_EQ(shell("cat " + plot + " | TMPDIR=tmp " + quote(RENDER) + " /dev/stdin --page " +
                        page + " -o pipe.png 2>render.err"),
                  0)
            << slurp("render.err");
        Picture a, b;
        ASSERT_TRUE(load_picture("file.png", a));
        ASSERT_TRUE(load_picture("pipe.png", b));
        EXPECT_EQ(a.w, b.w);
        EXPECT_EQ(a.h, b.h);
        EXPECT_TRUE(a.rgb == b.rgb);
    }
    EXPECT_TRUE(std::filesystem::is_empty("tmp"));
    const struct {
        const char* feed;
    } refused[] = {{"head -c 100000 /dev/zero |"}, {"cat /dev/zero |"}, {"yes 1234 |"}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.feed);
        EXPECT_EQ(shell(std::string("timeout 20 sh -c '") + r.feed + " TMPDIR=tmp " + RENDER +
                        " /dev/stdin -o z.png' 2>render.err"),
                  1);
        EXPECT_NE(slurp("render.err").find("is not an HP-GL plot file"), std::string::npos)
            << slurp("render.err");
    }
    EXPECT_TRUE(std::filesystem::is_empty("tmp"));
    EXPECT_FALSE(std::filesystem::exists("z.png"));
}

// Letters whose cell reaches beyond the plotter's range are skipped, the
// label counted once with the other out-of-range instructions; the
// letters in range and the rest of the drawing stay.
TEST(RenderLimits, LettersBeyondRangeSkippedAndCounted) {
    const struct {
        const char* plot;
        long unknown;
        double x1;  // the drawing's right edge, plotter units (without the pen)
    } cases[] = {
        {"SI8388607,8388607;PU0,0;LBAB\x03", 1, 1000},
        {"SI-8388607,8388607;PU0,0;LBAB\x03", 1, 1000},
        // cells 114.3 apart: the letters from 8388000 + 5 cells on are beyond
        {"PU8388000,0;LBABCDEFGH\x03", 1, 8388000 + 4 * 114.3 + 76.2},
        {"PU8388000,0;LBABCD\x03", 0, 8388000 + 3 * 114.3 + 76.2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plot);
        vr::load_letter_font();
        std::istringstream in(std::string("IN;SP1;PU0,0;PD1000,1000;") + c.plot);
        vr::Canvas canvas;
        vr::RenderCounts counts;
        vr::walk_plot(in, "far.plt", canvas, counts);
        EXPECT_EQ(counts.unknown_instructions, c.unknown);
        EXPECT_NEAR(canvas.extent.x1, c.x1 + vr::kPenWidthPlu / 2, 0.01);
    }
    // The picture is written, its numbers in range, and the skip told.
    spit("far.plt", "IN;SP1;PU0,0;PD1000,1000;SI8388607,8388607;LBAB\x03");
    std::string err;
    EXPECT_EQ(shell(quote(RENDER) + " far.plt -o far.svg 2>render.err"), 0);
    EXPECT_NE(slurp("render.err").find("far.plt: 1 unknown or out-of-range instruction skipped"),
              std::string::npos)
        << slurp("render.err");
    EXPECT_EQ(shell("xmllint --noout far.svg"), 0);
    EXPECT_EQ(slurp("far.svg").find("e+"), std::string::npos);
}

// A picture that cannot be written whole says why and leaves nothing.
TEST(RenderLimits, FailedWriteSaysWhy) {
    std::filesystem::remove_all("pics");
    std::filesystem::create_directory("pics");
    for (const char* out : {"pics/big.svg", "pics/big.png", "pics/big.pdf"}) {
        SCOPED_TRACE(out);
        // A file size limit of a few kilobytes, its signal ignored: a full disk.
        EXPECT_EQ(shell("trap '' XFSZ; ulimit -f 4; exec " + quote(RENDER) + " " +
                        quote(RENDER_DATA + "labels.plt") + " --dpi 300 -o " + out +
                        " 2>render.err"),
                  1);
        EXPECT_NE(slurp("render.err").find(std::string("cannot write the picture '") + out +
                                           "': File too large"),
                  std::string::npos)
            << slurp("render.err");
        EXPECT_TRUE(std::filesystem::is_empty("pics"));
    }
}

// Letter and A4 sheets: a drawing the landscape sheet holds as plotted
// stays as plotted; one it does not hold is moved onto it, turned to
// portrait, or scaled, whichever keeps it at full size first, and the
// console says which.  The ink always stays on the page.
// A drawing larger than any PDF page is scaled down to the largest page
// readers open, and said; a scale below one percent is not "0 %".  '-' is
// the standard input.
TEST(RenderLimits, HugeDrawingsOnPagesReadersOpen) {
    spit("huge.plt", "IN;SP1;PU-8000000,0;PD8000000,0,8000000,1000;");
    ASSERT_EQ(shell("cat huge.plt | " + quote(RENDER) + " - -o huge.pdf 2>render.err"), 0)
        << slurp("render.err");
    EXPECT_NE(slurp("render.err")
                  .find("is larger than a PDF page can be (200 inches): scaled to 1 %"),
              std::string::npos)
        << slurp("render.err");
    ASSERT_EQ(shell("pdfinfo huge.pdf | grep 'Page size' >render.out"), 0);
    EXPECT_NE(slurp("render.out").find("14400 x"), std::string::npos) << slurp("render.out");
    ASSERT_EQ(shell(quote(RENDER) + " huge.plt --page a4 -o huge.png 2>render.err"), 0);
    EXPECT_NE(slurp("render.err").find("scaled to 0.071 % on the sheet in landscape"),
              std::string::npos)
        << slurp("render.err");
}

// Millions of letters in one place would make an SVG of gigabytes: a
// picture letters at most kMaxLetters, the rest counted, the pen moved on.
TEST(RenderLimits, LettersBeyondTheMostAPictureHolds) {
    std::string plot = "IN;SP1;PU100,100;LB";
    for (long i = 0; i < vr::kMaxLetters + 1234; ++i) plot += "W\b";
    spit("letters.plt", plot + "\x03PD200,200;");
    vr::RenderCounts counts;
    vr::render_plot("letters.plt", "letters.svg", vr::RenderOptions(), counts);
    EXPECT_EQ(counts.letters_over, 1234);
    EXPECT_LT(std::filesystem::file_size("letters.svg"), 64u << 20);
}

TEST(RenderLimits, SheetsHoldTheDrawing) {
    // A box from (X0, Y0) to (X1, Y1) inches.
    auto box = [](double x0, double y0, double x1, double y1) {
        std::ostringstream s;
        s << "IN;SP1;PU" << x0 * 1016 << "," << y0 * 1016 << ";PD" << x1 * 1016 << ","
          << y0 * 1016 << "," << x1 * 1016 << "," << y1 * 1016 << "," << x0 * 1016 << ","
          << y1 * 1016 << "," << x0 * 1016 << "," << y0 * 1016 << ";";
        return s.str();
    };
    const struct {
        const char* page;
        std::string plot;
        int w, h;  // pixels at 100 dpi
        const char* says;
    } cases[] = {
        {"letter", box(0, 0, 10, 7.5), 1100, 850, ""},
        {"letter", box(-2, 0, 8, 7), 1100, 850, "moved onto it, at full size"},
        {"letter", box(0, 0, 7.5, 10), 850, 1100, "turned to portrait, at full size"},
        {"a4", box(0, 0, 7.5, 10.5), 827, 1170, "turned to portrait, at full size"},
        {"letter", box(0, 0, 21, 16), 1100, 850, "scaled to 49 % on the sheet in landscape"},
        {"a4", box(0, 0, 10, 20), 827, 1170, "scaled to 55 % on the sheet turned to portrait"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " " + c.says);
        spit("sheet.plt", c.plot);
        ASSERT_EQ(shell(quote(RENDER) + " sheet.plt --dpi 100 --page " + c.page +
                        " -o sheet.png 2>render.err"),
                  0)
            << slurp("render.err");
        const std::string err = slurp("render.err");
        if (*c.says)
            EXPECT_NE(err.find(c.says), std::string::npos) << err;
        else
            EXPECT_EQ(err, "");
        Picture pic;
        ASSERT_TRUE(load_picture("sheet.png", pic));
        EXPECT_EQ(pic.w, c.w);
        EXPECT_EQ(pic.h, c.h);
        // The whole box is on the page, a margin clear of its edges.
        PixelBox b;
        ASSERT_TRUE(ink_box(pic, b));
        EXPECT_GE(b.x0, 20);
        EXPECT_GE(b.y0, 20);
        EXPECT_LE(b.x1, pic.w - 20);
        EXPECT_LE(b.y1, pic.h - 20);
        // Its four sides are there: ink at the middle of each.
        EXPECT_TRUE(pic.at(b.x0, (b.y0 + b.y1) / 2) && pic.at(b.x1, (b.y0 + b.y1) / 2));
        EXPECT_TRUE(pic.at((b.x0 + b.x1) / 2, b.y0) && pic.at((b.x0 + b.x1) / 2, b.y1));
    }
}

}  // namespace
