// velkor-nec's charts as a builder reads them: each key in its trace's pen,
// the Smith chart's labels clear of one another and of the page, its
// frequency marks on the trace, and the elevation chart over ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "tests/test_nec_util.h"

using namespace nec_test;

namespace {

const std::string NEC = VELKOR_NEC_EXE;

// What a plot file draws, read back from its HP-GL: the pen and place of
// every label, the pens in the order first drawn with.
struct Label {
    int pen;
    double x, y;  // its start, inches
    double w, h;  // its box, inches: letter cells along, one cell high
    std::string text;
    bool up;  // lettered along +y, the box's w then upward
};
struct Drawing {
    std::vector<Label> labels;
    std::vector<int> pens;  // each pen the first time it draws a line
    std::vector<std::pair<int, std::pair<double, double>>> points;  // pen, each point drawn to
};

Drawing read_plot(const std::string& path) {
    const std::string all = slurp(path);
    Drawing d;
    int pen = 0;
    bool down = false, up = false;
    double x = 0, y = 0, cw = 0, ch = 0;
    size_t p = 0;
    while (p < all.size()) {
        while (p < all.size() && std::strchr("\r\n; ", all[p]) != nullptr) ++p;
        if (p + 2 > all.size()) break;
        const std::string op = all.substr(p, 2);
        if (op == "LB") {
            const size_t e = all.find('\x03', p);
            std::string t = all.substr(p + 2, e - p - 2);
            t.erase(std::remove_if(t.begin(), t.end(), [](char c) { return c == '\r' || c == '\n'; }),
                    t.end());  // the records' ends, not letters
            const size_t first = t.find_first_not_of(' ');
            if (first != std::string::npos)
                d.labels.push_back({pen, x + double(first) * cw, y,
                                    double(t.find_last_not_of(' ') + 1 - first) * cw, ch,
                                    t.substr(first, t.find_last_not_of(' ') + 1 - first), up});
            p = e + 1;
            continue;
        }
        const size_t e = std::min(all.find(';', p), all.find('\r', p));  // either ends it
        std::istringstream args(all.substr(p + 2, e - p - 2));
        char comma;
        if (op == "SP") args >> pen;
        if (op == "PU") down = false;
        if (op == "DI") {
            double run = 0, rise = 0;
            args >> run >> comma >> rise;
            up = run == 0 && rise > 0;
        }
        if (op == "PD") down = true;
        if (op == "SI") {
            args >> cw >> comma >> ch;  // centimetres; a cell is 1.5 letters
            cw = cw * 1.5 / 2.54;
            ch = ch * 1.5 / 2.54;
        }
        if (op == "PA") {
            args >> x >> comma >> y;
            x /= 1016.0;
            y /= 1016.0;
            if (down) {
                if (std::find(d.pens.begin(), d.pens.end(), pen) == d.pens.end())
                    d.pens.push_back(pen);
                d.points.push_back({pen, {x, y}});
            }
        }
        p = e == std::string::npos ? all.size() : e + 1;
    }
    return d;
}

const Label* find_label(const Drawing& d, const std::string& text) {
    for (const Label& l : d.labels)
        if (l.text == text) return &l;
    return nullptr;
}

// The worked example's charts over 100 to 200 MHz, a measurement beside
// them: made once for every test here.
class NecCharts : public ::testing::Test {
  protected:
    static std::string dir;

  public:
    static const std::string& folder() { return dir; }

  protected:
    static void SetUpTestSuite() {
        dir = "NecCharts";  // no test runs yet to name it
        std::filesystem::remove_all(dir);
        std::filesystem::create_directory(dir);
        make_report(dir, WORKED);
        spit(dir + "/meas.s1p", "# MHz S RI R 50\n110 0.2 0.1\n150 -0.1 0.2\n190 0.3 -0.2\n");
        const std::string cmd = "cd " + quote(dir) + " && " + quote(NEC) +
                                " --no-check --plot --freq 100,200,21 --pattern-freq 150"
                                " --measured meas.s1p --name c >out.txt 2>err.txt";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << slurp(dir + "/err.txt");
    }
};
std::string NecCharts::dir;

// Keys: the sample and name of every trace in the pen the trace is drawn
// with, whatever the chart; the pattern chart's -3 dB ring in the chart's.
TEST_F(NecCharts, KeysInTheirTracesPens) {
    const struct {
        const char* file;
        std::vector<std::string> names;  // the traces' names, in drawing order
    } charts[] = {
        {"c-swr.plt", {"model", "measured"}},
        {"c-z.plt", {"R", "X", "R measured", "X measured"}},
        {"c-pattern-150.00.plt", {"E-plane", "H-plane"}},
    };
    for (const auto& c : charts) {
        SCOPED_TRACE(c.file);
        const Drawing d = read_plot(dir + "/" + c.file);
        // The traces' pens in the order they draw, the black one (grid,
        // frame, chart) left out.
        std::vector<int> pens;
        for (int p : d.pens)
            if (p != 1) pens.push_back(p);
        ASSERT_EQ(pens.size(), c.names.size());
        for (size_t k = 0; k < c.names.size(); ++k) {
            const Label* l = find_label(d, c.names[k]);
            ASSERT_NE(l, nullptr) << c.names[k];
            EXPECT_EQ(l->pen, pens[k]) << c.names[k];
        }
        const Label* t = find_label(d, "-3 dB");
        if (t != nullptr) {
            EXPECT_EQ(t->pen, 1);
        }
    }
}

// Runs velkor-nec once more in the suite's folder with ARGS.
void run_more(const std::string& args) {
    const std::string cmd = "cd " + quote(NecCharts::folder()) + " && " + quote(NEC) +
                            " --no-check --plot " + args + " >more.txt 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << slurp(NecCharts::folder() + "/more.txt");
}

bool meet(const Label& a, const Label& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// The frame of a sweep graph: the extent of what the black pen draws
// (border, grid and ticks; the key is in the traces' pens).
struct Frame {
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
};
Frame frame_of(const Drawing& d) {
    Frame f;
    for (const auto& p : d.points)
        if (p.first == 1) {
            f.x0 = std::min(f.x0, p.second.first);
            f.x1 = std::max(f.x1, p.second.first);
            f.y0 = std::min(f.y0, p.second.second);
            f.y1 = std::max(f.y1, p.second.second);
        }
    return f;
}

// No two labels of D meet, and each lies on the 10-inch plot field.
void expect_labels_clear(const Drawing& d) {
    for (size_t i = 0; i < d.labels.size(); ++i) {
        const Label& a = d.labels[i];
        EXPECT_TRUE(a.x >= 0 && a.y >= 0 && a.x + a.w <= 10 && a.y + a.h <= 10) << a.text;
        for (size_t j = i + 1; j < d.labels.size(); ++j)
            EXPECT_FALSE(meet(a, d.labels[j])) << a.text << " meets " << d.labels[j].text;
    }
}

// The Smith chart: every reactance arc labelled at the rim, the reference
// in the title, five to ten round frequencies marked and labelled, and no
// two labels meeting nor any off the page, also where the trace is a knot
// of a narrow sweep whose marks all but touch.
TEST_F(NecCharts, SmithLabelsAreClearOfEachOther) {
    run_more("--freq 149,151,5 --name narrow");
    const struct {
        const char* file;
        std::vector<std::string> marks;
    } charts[] = {
        {"c-smith.plt", {"100", "120", "140", "160", "180", "200"}},
        {"narrow-smith.plt",
         {"149", "149.25", "149.5", "149.75", "150", "150.25", "150.5", "150.75", "151"}},
    };
    for (const auto& c : charts) {
        SCOPED_TRACE(c.file);
        const Drawing d = read_plot(dir + "/" + c.file);
        for (const char* arc : {"+j0.2", "+j0.5", "+j1", "+j2", "+j5", "-j0.2", "-j0.5", "-j1",
                                "-j2", "-j5", "0.2", "0.5", "1", "2", "5"})
            EXPECT_NE(find_label(d, arc), nullptr) << arc;
        EXPECT_TRUE(std::any_of(d.labels.begin(), d.labels.end(), [](const Label& l) {
            return l.text.find("normalised to 50.00 ohm") != std::string::npos;
        }));
        for (const std::string& m : c.marks) EXPECT_NE(find_label(d, m), nullptr) << m;
        expect_labels_clear(d);
    }
}

// The elevation chart over ground: the upper half only, the trace above
// the ground line, every angle 0 to 180 labelled, the take-off angle of the
// table named, and no labels meeting nor leaving the page.
TEST_F(NecCharts, ElevationIsTheHalfChartAboveTheGround) {
    run_more("--height 1 --freq 140,160,3 --name ground");
    const Drawing d = read_plot(dir + "/ground-elev-150.00.plt");
    double ground = 1e9, top = -1e9;
    for (const auto& p : d.points)
        if (p.first == 1) ground = std::min(ground, p.second.second);
    for (const auto& p : d.points)
        if (p.first == 2 && p.second.first > 0.3 + 0.7) {  // the trace, not its key sample
            EXPECT_GE(p.second.second, ground - 0.002);
            top = std::max(top, p.second.second);
        }
    EXPECT_GT(top - ground, 2.0);
    for (int a = 0; a <= 180; a += 15) {
        const Label* l = find_label(d, std::to_string(a));
        ASSERT_NE(l, nullptr) << a;
        EXPECT_GE(l->y, ground) << a;
    }
    // The table's last column over ground is the take-off angle.
    std::string takeoff;
    for (const std::string& line : lines_of(slurp(dir + "/ground.out")))
        if (line.rfind("     150.00 ", 0) == 0) takeoff = line.substr(line.find_last_of(' ') + 1);
    ASSERT_FALSE(takeoff.empty());
    EXPECT_NE(find_label(d, "take-off " + takeoff + " deg"), nullptr) << takeoff;
    expect_labels_clear(d);
}

// The axis numbers of the sweep graphs: whole numbers without a point,
// one count of decimals on an axis, and each number within the frame's
// extent along its axis (the top one of the VSWR axis too).
TEST_F(NecCharts, AxisNumbersReadEvenly) {
    for (const char* file : {"c-swr.plt", "c-z.plt", "c-gain.plt", "c-fb.plt"}) {
        SCOPED_TRACE(file);
        const Drawing d = read_plot(dir + "/" + file);
        const Frame f = frame_of(d);
        for (bool up : {false, true}) {
            std::vector<const Label*> nums;
            for (const Label& l : d.labels)
                if (l.up == up && l.text.find_first_not_of("-.0123456789") == std::string::npos)
                    nums.push_back(&l);
            ASSERT_GE(nums.size(), 3u) << up;
            const size_t point = nums[0]->text.find('.');
            const size_t decimals = point == std::string::npos ? 0 : nums[0]->text.size() - point - 1;
            for (const Label* l : nums) {
                const size_t p = l->text.find('.');
                EXPECT_EQ(p == std::string::npos ? 0 : l->text.size() - p - 1, decimals) << l->text;
                EXPECT_NE(l->text.back(), '.') << l->text;
                const double lo = up ? l->y : l->x, hi = lo + l->w;
                EXPECT_GE(lo, (up ? f.y0 : f.x0) - 1e-3) << l->text;
                EXPECT_LE(hi, (up ? f.y1 : f.x1) + 1e-3) << l->text;
            }
        }
    }
}

// The closing line names every file the run wrote, the pictures beside
// the plot files too, and nothing more.
TEST_F(NecCharts, ClosingLineNamesThePictures) {
    const std::string sub = dir + "/pictures";
    std::filesystem::create_directory(sub);
    std::filesystem::copy_file(dir + "/velkor.out", sub + "/velkor.out");
    const std::string cmd = "cd " + quote(sub) + " && " + quote(NEC) +
                            " --no-check --freq 100,200,3 --svg --pdf --name p 2>err.txt";
    ASSERT_EQ(std::system((cmd + " >/dev/null").c_str()), 0) << slurp(sub + "/err.txt");
    std::string said;
    for (const std::string& l : lines_of(slurp(sub + "/err.txt")))
        if (l.rfind("velkor-nec: wrote ", 0) == 0) said = l.substr(18);
    std::vector<std::string> named;
    for (size_t p = 0; p < said.size();) {
        const size_t e = std::min(said.find(", ", p), said.size());
        named.push_back(said.substr(p, e - p));
        p = e + 2;
    }
    std::sort(named.begin(), named.end());
    std::vector<std::string> there;
    for (const std::string& f : files_in(sub))
        if (f != "velkor.out" && f != "err.txt") there.push_back(f);
    EXPECT_EQ(named, there);
    EXPECT_NE(std::find(named.begin(), named.end(), "p-smith.pdf"), named.end());
}

}  // namespace
