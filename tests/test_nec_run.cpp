// velkor-nec end to end: the worked example's physics through the real
// engine, the same files for any job count, files the plotting programs'
// readers and hp2xx take, engines failing or missing, a long working
// folder, and bad input refused with its status and no files.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <dirent.h>

#include "nec/nec.h"
#include "programs/programs.h"
#include "tests/hp2xx_check.h"
#include "tests/test_nec_util.h"

using namespace velkor;
using namespace velkor::nec;
using namespace nec_test;

namespace {

const std::string NEC = VELKOR_NEC_EXE;

struct RunResult {
    int status;           // exit status, -1 when not a normal exit
    std::string out;      // standard output: the results table
    std::string err;      // standard error: messages and warnings
    std::string console;  // both
};

// Runs velkor-nec in DIR with ARGS; ENV: words for env(1) before it.
RunResult run(const std::string& dir, const std::vector<std::string>& args,
              const std::string& env = "") {
    std::string cmd = "(cd " + quote(dir) + " && env " + env + " " + quote(NEC);
    for (const std::string& a : args) cmd += " " + quote(a);
    cmd += ") </dev/null >" + quote(dir + ".out") + " 2>" + quote(dir + ".err");
    const int rc = std::system(cmd.c_str());
    RunResult r;
    r.status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    r.out = slurp(dir + ".out");
    r.err = slurp(dir + ".err");
    r.console = r.out + r.err;
    return r;
}

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') out.push_back(e->d_name);
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool ends_with(const std::string& s, const std::string& e) {
    return s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
}

// The table rows of BASE.out: frequency, R, X, VSWR, gain, F/B.
std::vector<std::vector<float>> table_rows(const std::string& text) {
    std::vector<std::vector<float>> rows;
    for (const std::string& l : lines_of(text)) {
        if (l.size() != 56 || l.find("(MHz)") != std::string::npos || l[0] != ' ') continue;
        std::vector<float> v;
        const int w[6] = {11, 11, 10, 8, 8, 8};
        size_t at = 0;
        for (int k : w) {
            std::string f = l.substr(at, size_t(k));
            f.erase(0, f.find_first_not_of(' '));
            float x;
            if (!parse_real(f, x)) break;
            v.push_back(x);
            at += size_t(k);
        }
        if (v.size() == 6) rows.push_back(v);
    }
    return rows;
}

float fraction(const std::vector<std::vector<float>>& rows, int col, bool (*ok)(float)) {
    int n = 0;
    for (const std::vector<float>& r : rows) n += ok(r[size_t(col)]) ? 1 : 0;
    return float(n) / float(rows.size());
}

std::vector<float> column(const std::vector<std::vector<float>>& rows, int col) {
    std::vector<float> v;
    for (const std::vector<float>& r : rows) v.push_back(r[size_t(col)]);
    return v;
}

}  // namespace

TEST(NecRun, WorkedExamplePhysics) {
    const std::string dir = fresh_dir();
    make_report(dir, WORKED);
    const RunResult r = run(dir, {"--keep"});
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_NE(r.console.find("Segments: 168"), std::string::npos) << r.console;
    const std::vector<std::vector<float>> rows = table_rows(slurp(dir + "/velkor-nec.out"));
    ASSERT_EQ(rows.size(), 31u);
    EXPECT_EQ(rows.front()[0], 100.0f);
    EXPECT_EQ(rows.back()[0], 200.0f);
    EXPECT_NEAR(median(column(rows, 1)), 44.0f, 5.0f);
    EXPECT_GE(fraction(rows, 3, [](float v) { return v < 2.0f; }), 0.9f);
    EXPECT_LE(median(column(rows, 3)), 1.6f);
    EXPECT_NEAR(median(column(rows, 4)), 6.56f, 0.3f);
    EXPECT_GE(fraction(rows, 5, [](float v) { return v >= 10.0f; }), 0.9f);
    EXPECT_GE(median(column(rows, 5)), 15.0f);

    // The E-plane (which holds the elements) is the narrower at every point.
    Options opt;
    parse_options({}, opt);
    std::vector<Design> d;
    read_report(dir + "/velkor.out", d);
    nec::Setup s;
    make_setup(opt, d, s);
    std::vector<Point> p;
    read_nec2c_output(slurp(dir + "/velkor-nec-nec2c.out"), "kept", s.freq, p);
    ASSERT_EQ(p.size(), 31u);
    for (const Point& q : p) EXPECT_LT(beamwidth(q.e), beamwidth(q.h)) << q.freq << " MHz";
}

TEST(NecRun, StubAndConductivityPhysics) {
    // At 100 MHz (a quarter wave 0.74948 m), where the back of the feeder
    // still carries current: a shorted quarter-wave stub is an open circuit
    // and changes nothing, with a velocity factor its length shrinks by it;
    // a half-wave one is the short that a very short one is, and that
    // short shows.  A poor conductor costs a little gain.
    const std::string dir = fresh_dir();
    make_report(dir, WORKED);
    auto row = [&dir](const std::vector<std::string>& more) {
        std::vector<std::string> args = {"--at", "100"};
        args.insert(args.end(), more.begin(), more.end());
        const RunResult r = run(dir, args);
        EXPECT_EQ(r.status, 0) << r.console;
        const std::vector<std::vector<float>> rows = table_rows(slurp(dir + "/velkor-nec.out"));
        EXPECT_EQ(rows.size(), 1u) << r.console;
        return rows.empty() ? std::vector<float>(6, 0.0f) : rows[0];
    };
    const std::vector<float> none = row({});
    const std::vector<float> quarter = row({"--stub", "0.74948135"});
    const std::vector<float> quarter_vf = row({"--stub", "0.49465769,100,0.66"});
    const std::vector<float> half = row({"--stub", "1.4989627"});
    const std::vector<float> shorted = row({"--stub", "0.0001"});
    for (size_t k : {1, 2}) {
        EXPECT_NEAR(quarter[k], none[k], 0.05f) << "column " << k;
        EXPECT_NEAR(quarter_vf[k], none[k], 0.05f) << "column " << k;
        EXPECT_NEAR(half[k], shorted[k], 0.2f) << "column " << k;
    }
    EXPECT_GT(std::fabs(shorted[1] - none[1]), 5.0f);
    const std::vector<float> poor = row({"--conductivity", "1e6"});
    EXPECT_LT(poor[4], none[4] - 0.05f);
    EXPECT_GT(poor[4], none[4] - 0.5f);
}

TEST(NecRun, AnyJobCountWritesTheSameFilesAndTheyRead) {
    const std::string one = fresh_dir("-1"), four = fresh_dir("-4");
    make_report(one, WORKED);
    make_report(four, WORKED);
    const std::vector<std::string> args = {"--plot", "--stub", "0.2", "--conductivity", "5.8e7",
                                           "--pattern-freq", "173", "--name", "lpda"};
    std::vector<std::string> a1 = args, a4 = args;
    a1.insert(a1.end(), {"--jobs", "1"});
    a4.insert(a4.end(), {"--jobs", "4"});
    const RunResult r1 = run(one, a1), r4 = run(four, a4);
    ASSERT_EQ(r1.status, 0) << r1.console;
    ASSERT_EQ(r4.status, 0) << r4.console;
    EXPECT_EQ(r1.console, r4.console);
    const std::vector<std::string> f = files_in(one);
    EXPECT_EQ(f, files_in(four));
    const std::vector<std::string> want = {
        "lpda-e-173.33.dat", "lpda-fb.dat", "lpda-gain.dat", "lpda-gain.plt",
        "lpda-h-173.33.dat", "lpda-pattern-173.33.plt", "lpda-swr.dat", "lpda-swr.plt",
        "lpda.nec", "lpda.out", "velkor.out"};
    EXPECT_EQ(f, want);
    for (const std::string& n : f) {
        EXPECT_TRUE(slurp(one + "/" + n) == slurp(four + "/" + n)) << n << " differs";
        const std::string path = one + "/" + n;
        if (ends_with(n, ".plt")) { EXPECT_TRUE(HpglReadable(path)); }
        if (!ends_with(n, ".dat")) continue;
        DataColumns cols;
        ASSERT_NO_THROW(read_data_file(path, ColumnChoice(), false, cols)) << n;
        if (n.find("-e-") != std::string::npos || n.find("-h-") != std::string::npos) {
            Pattern pat;
            EXPECT_NO_THROW(make_pattern(cols, APPLP_MAX_POINTS, pat)) << n;
            EXPECT_EQ(pat.PAT.size(), 72u);
        } else {
            EXPECT_NO_THROW(check_graph_trace(cols)) << n;
            EXPECT_EQ(cols.first.size(), 31u);
        }
    }
    // The sweep graphs draw their trace (pen 2, first on the page) straight
    // from point to point: one vertex a frequency.
    for (const char* n : {"lpda-swr.plt", "lpda-gain.plt"}) {
        const std::string t = slurp(one + "/" + n);
        const size_t a = t.find("SP2;"), b = t.find("SP", a + 4);
        ASSERT_NE(b, std::string::npos) << n;
        size_t vertices = 0;
        for (size_t p = t.find("PA", a); p < b; p = t.find("PA", p + 2)) ++vertices;
        EXPECT_EQ(vertices, 31u) << n;
    }
    // The standard output is what BASE.out holds; warnings go to the
    // standard error.
    EXPECT_EQ(r1.out, slurp(one + "/lpda.out")) << r1.err;
}

TEST(NecRun, EnginesFailingOrMissing) {
    const struct {
        const char* what;
        std::string env;
        std::vector<std::string> args;
        int status;
        std::string says;
        std::vector<std::string> files;
    } cases[] = {
        {"status 255", "VELKOR_NEC2C=" + DATA + "fake-fail", {}, 1, "CANNOT SOLVE THIS DECK",
         {"velkor-nec-nec2c.out", "velkor-nec.nec", "velkor.out"}},
        {"garbage", "VELKOR_NEC2C=" + DATA + "fake-garbage", {}, 1, "holds 0 results for",
         {"velkor-nec-nec2c.out", "velkor-nec.nec", "velkor.out"}},
        {"none on PATH", "-u VELKOR_NEC2C PATH=/nonexistent", {}, 1,
         "velkor-nec: nec2c not found; install the Debian package nec2c (scripts/deps does)\n",
         {"velkor-nec.nec", "velkor.out"}},
        {"VELKOR_NEC2C names nothing", "VELKOR_NEC2C=/nonexistent/nec2c", {}, 1, "VELKOR_NEC2C",
         {"velkor-nec.nec", "velkor.out"}},
        {"deck only", "-u VELKOR_NEC2C PATH=/nonexistent", {"--deck-only"}, 0, "",
         {"velkor-nec.nec", "velkor.out"}},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = fresh_dir("-" + std::to_string(++k));
        make_report(dir, WORKED);
        const RunResult r = run(dir, c.args, c.env);
        EXPECT_EQ(r.status, c.status) << r.console;
        EXPECT_NE(r.console.find(c.says), std::string::npos) << r.console;
        EXPECT_EQ(files_in(dir), c.files);
    }
}

TEST(NecRun, WorkingFolderPathOverSeventyFiveCharacters) {
    std::string dir = fresh_dir();
    for (int i = 0; i < 4; ++i) {
        dir += "/a-rather-long-folder-name-" + std::to_string(i);
        std::system(("mkdir " + quote(dir)).c_str());
    }
    make_report(dir, WORKED);
    // The engine needs an absolute path beyond 75 characters to fail.
    const std::string abs = std::string(std::getenv("PWD") ? std::getenv("PWD") : ".") + "/" + dir;
    EXPECT_GT(abs.size(), 75u);
    const RunResult r = run(dir, {"--at", "150", "--name", "a-long-base-name-for-the-files"});
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(table_rows(slurp(dir + "/a-long-base-name-for-the-files.out")).size(), 1u);
}

TEST(NecRun, BadInputIsRefusedWithNoFiles) {
    const struct {
        const char* what;
        std::string from, to;  // a line of the report and what it becomes
        std::vector<std::string> args;
        int status;
        std::string says;
    } cases[] = {
        {"no report", "", "", {"nothere.out"}, 1,
         "velkor-nec: nothere.out: No such file or directory; velkor writes the report\n"},
        {"asterisks", "  3     1.318     0.105     1.055", "  3  ********     0.105     1.055", {},
         1, "velkor.out line 24: design 1: an element row that is not numbers"},
        {"bad unit", " Length units: m. ", " Length units: ???", {}, 1, "velkor.out line 6: design 1: unknown length unit"},
        {"unknown option", "", "", {"--fast"}, 2, "unknown option --fast\nTry 'velkor-nec --help'"},
        {"radius too big", "", "", {"--radius", "0.3"}, 2,
         "velkor-nec: --radius: the element radius 0.3 must be above 0 and below the shortest "
         "half length (0.2555)\nTry 'velkor-nec --help' for more information.\n"},
        // A value the report gave is the report's fault: its line, status 1.
        {"task 3 radius too big", " Element Radius: 0.0050   Feed Impedance: 100.00",
         " Element Radius: 0.3000   Feed Impedance: 100.00", {}, 1,
         "velkor-nec: velkor.out line 38: design 1: the element radius 0.3 must be above 0 and "
         "below the shortest half length (0.2555); give one with --radius\n"},
        {"task 3 feed impedance 0", " Element Radius: 0.0050   Feed Impedance: 100.00",
         " Element Radius: 0.0050   Feed Impedance: 0.00", {}, 1,
         "velkor-nec: velkor.out line 38: design 1: the feed impedance must be above 0; give "
         "one with --z0\n"},
        {"list with blanks", "", "", {"--at", "150, 160,", "--deck-only"}, 2,
         "velkor-nec: --at: '150, 160,' is not a list of 1 or more values between commas\n"},
        {"design out of range", "", "", {"--design", "2"}, 2, "the report has 1 design"},
        {"no task 3", " Task 3: Antenna Impedance", " Task 4: Feed Impedance", {}, 2,
         "--radius and --z0 are needed: no task 3 heading follows design 1 in velkor.out"},
    };
    int k = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = fresh_dir("-" + std::to_string(++k));
        const std::string rep = make_report(dir, WORKED);
        if (!c.from.empty()) {
            std::string t = slurp(rep);
            const size_t p = t.find("\n" + c.from + "\n");
            ASSERT_NE(p, std::string::npos);
            t.replace(p + 1, c.from.size(), c.to);
            spit(rep, t);
        }
        const RunResult r = run(dir, c.args);
        EXPECT_EQ(r.status, c.status) << r.console;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.console;
        EXPECT_EQ(r.out, "");
        // Only a command line points to --help.
        EXPECT_EQ(r.err.find("Try '") != std::string::npos, c.status == 2) << r.err;
        if (c.status != 0) { EXPECT_EQ(files_in(dir), std::vector<std::string>{"velkor.out"}); }
    }
}

TEST(NecRun, TheReportIsNeverReplaced) {
    const std::string dir = fresh_dir();
    const std::string rep = make_report(dir, WORKED);
    const std::string before = slurp(rep);
    // BASE "velkor" would make BASE.out the report itself.
    const RunResult r = run(dir, {"--name", "velkor"});
    EXPECT_EQ(r.status, 1) << r.console;
    EXPECT_NE(r.console.find("velkor.out"), std::string::npos) << r.console;
    EXPECT_EQ(slurp(rep), before);
}

TEST(NecRun, PicturesBesideThePlotFiles) {
    // --svg and --png ask for the plots too, and draw each beside its file.
    const std::string dir = fresh_dir();
    make_report(dir, WORKED);
    const RunResult r = run(dir, {"--at", "140,150,160", "--svg", "--png", "--name", "pic"});
    ASSERT_EQ(r.status, 0) << r.console;
    for (const char* base : {"pic-swr", "pic-gain", "pic-pattern-150.00"}) {
        const std::string plot = dir + "/" + base + ".plt";
        ASSERT_TRUE(exists(plot)) << base;
        EXPECT_EQ(slurp(dir + "/" + base + ".svg").compare(0, 5, "<?xml"), 0) << base;
        EXPECT_EQ(slurp(dir + "/" + base + ".png").compare(1, 3, "PNG"), 0) << base;
        EXPECT_FALSE(exists(dir + "/" + base + ".pdf")) << base;
    }
}
