// velkor-nec reads the designs of a report: every element table of the
// tour's report (metre and inch designs, several passes, a band typed high
// first), and broken copies, each refused naming the file, design and line.
#include <gtest/gtest.h>

#include <sstream>

#include "nec/nec.h"
#include "tests/test_nec_util.h"

using namespace velkor;
using namespace velkor::nec;
using namespace nec_test;

namespace {

std::string tour_report() {
    static std::string text;
    if (text.empty()) {
        const std::string dir = fresh_dir("-tour");
        text = slurp(make_report(dir, slurp(EXAMPLES + "tour.answers")));
    }
    return text;
}

std::vector<Design> read_text(const std::string& text) {
    std::istringstream in(text);
    std::vector<Design> d;
    read_report(in, "copy.out", d);
    return d;
}

// TEXT with its first line equal to FROM replaced by TO (several lines
// when TO holds line ends; none when empty and DROP).
std::string edit(const std::string& text, const std::string& from, const std::string& to,
                 bool drop = false) {
    const std::string key = "\n" + from + "\n";
    const size_t p = text.find(key);
    EXPECT_NE(p, std::string::npos) << "no line '" << from << "'";
    if (p == std::string::npos) return text;
    return text.substr(0, p + 1) + (drop ? "" : to + "\n") + text.substr(p + key.size());
}

long line_of(const std::string& text, const std::string& line) {
    const std::vector<std::string> l = lines_of(text);
    for (size_t i = 0; i < l.size(); ++i)
        if (l[i] == line) return long(i) + 1;
    return 0;
}

}  // namespace

TEST(NecReport, EveryTableOfTheTour) {
    const std::string t = tour_report();
    const std::vector<Design> d = read_text(t);
    ASSERT_EQ(d.size(), 4u);
    struct Want {
        float fl, fu;
        const char* unit;
        float ufact;
        size_t n;
        float len1, spac1, dist1, lenN, distN;
        bool task3;
        float radius, zfeed;
        const char* radius_text;  // as printed
    };
    const Want w[4] = {
        // Band typed 200, 100: ordered.  Two task 3 headings follow; the last counts.
        {100, 200, " m. ", 1.0f, 12, 1.628f, 0.130f, 1.302f, 0.511f, 0.409f, true, 0.005f, 50,
         "0.0050"},
        {100, 200, " m. ", 1.0f, 10, 1.649f, 0.165f, 3.297f, 1.039f, 2.078f, false, 0, 0, ""},
        {50, 150, " in.", 0.0254f, 6, 118.029f, 24.321f, 162.140f, 52.370f, 71.943f, false, 0, 0,
         ""},
        {50, 150, " in.", 0.0254f, 8, 134.281f, 27.670f, 184.467f, 43.047f, 59.136f, true, 0.2f,
         40, "0.2000"}};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("design " + std::to_string(k + 1));
        const Design& e = d[size_t(k)];
        EXPECT_EQ(e.k, k + 1);
        EXPECT_TRUE(e.fault.empty()) << e.fault;
        EXPECT_EQ(e.fl, w[k].fl);
        EXPECT_EQ(e.fu, w[k].fu);
        EXPECT_EQ(e.uname, w[k].unit);
        EXPECT_EQ(e.ufact, w[k].ufact);
        ASSERT_EQ(e.el.size(), w[k].n);
        EXPECT_EQ(e.el[0].len, w[k].len1);
        EXPECT_EQ(e.el[0].spac, w[k].spac1);
        EXPECT_EQ(e.el[0].dist, w[k].dist1);
        EXPECT_EQ(e.el.back().len, w[k].lenN);
        EXPECT_EQ(e.el.back().spac, 0.0f);
        EXPECT_EQ(e.el.back().dist, w[k].distN);
        EXPECT_EQ(e.has_task3, w[k].task3);
        if (w[k].task3) {
            EXPECT_EQ(e.radius, w[k].radius);
            EXPECT_EQ(e.zfeed, w[k].zfeed);
        }
        EXPECT_EQ(e.radius_text, w[k].radius_text);
    }
    EXPECT_EQ(d[0].tau, 0.9f);
    EXPECT_EQ(d[0].sigma, 0.04f);
    EXPECT_EQ(d[0].el[2].line, line_of(t, "  3     1.318     0.105     1.055"));
}

TEST(NecReport, BrokenCopiesNameTheDesignAndLine) {
    const std::string t = tour_report();
    struct Case {
        const char* what;
        std::string text;
        int design;        // the design at fault
        std::string line;  // the line at fault as it stands in the copy ("" for none)
        const char* fault; // part of the message
    };
    const std::string row3 = "  3     1.318     0.105     1.055";
    const std::string stars = "  3  ********     0.105     1.055";
    const std::string nan = "  3       NaN     0.105     1.055";
    const std::string inf = "  3     1.318       Inf     1.055";
    const std::string zero = "  3     0.000     0.105     1.055";
    const std::string unit = " Length units: in.";
    const std::string one = "  1   118.029             162.140";
    std::string single = edit(t, "  1   118.029    24.321   162.140", one);
    for (const char* r : {"  2   100.324    20.673   137.819", "  3    85.276    17.572   117.147",
                          "  4    72.484    14.936    99.575", "  5    61.612    12.696    84.638",
                          "  6    52.370              71.943"})
        single = edit(single, r, "", true);
    const Case cases[] = {
        {"asterisks", edit(t, row3, stars), 1, stars, "not numbers"},
        {"NaN", edit(t, row3, nan), 1, nan, "not numbers"},
        {"Inf", edit(t, row3, inf), 1, inf, "not numbers"},
        {"zero length", edit(t, row3, zero), 1, zero, "not positive"},
        {"unknown unit", edit(t, unit, " Length units: ???"), 3, " Length units: ???", "unit"},
        {"one element", single, 3, "      Element                Apex", "fewer than 2"},
        {"a spacing missing", edit(t, row3, "  3     1.318               1.055"), 1,
         "      Element                Apex", "holds 3 rows for 12 elements"},
        {"cut in the table", t.substr(0, t.find(row3)), 1, "", "ends before its last element"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Design> d = read_text(c.text);
        ASSERT_GE(d.size(), size_t(c.design));
        const Design& e = d[size_t(c.design) - 1];
        try {
            check_design("copy.out", e);
            ADD_FAILURE() << "accepted";
        } catch (const DataError& x) {
            const std::string m = x.what();
            EXPECT_NE(m.find("copy.out"), std::string::npos) << m;
            EXPECT_NE(m.find("design " + std::to_string(c.design) + ":"), std::string::npos) << m;
            EXPECT_NE(m.find(c.fault), std::string::npos) << m;
            if (!c.line.empty()) {
                // The unit line of the copy's second header (inches) is the one at fault.
                const std::vector<std::string> l = lines_of(c.text);
                EXPECT_EQ(l.at(size_t(e.fault_line) - 1), c.line) << m;
            }
        }
        // The other designs of the copy are not touched by the fault.
        for (const Design& o : d)
            if (o.k != c.design && o.k < 3) { EXPECT_TRUE(o.fault.empty()) << o.k << ": " << o.fault; }
    }
}

TEST(NecReport, NoTableOrNoFile) {
    std::vector<Design> d;
    std::istringstream none(" Log Periodic Dipole Antenna\n\n Length units: m. \n");
    EXPECT_THROW(read_report(none, "none.out", d), DataError);
    try {
        read_report("no-such-report.out", d);
        ADD_FAILURE();
    } catch (const DataError& e) {
        EXPECT_NE(std::string(e.what()).find("no-such-report.out"), std::string::npos);
    }
}
