// The device layer: the plot file, SPLOT and its entry points PINITF, PPEN,
// MOVEAP, and the label and plain record writers.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <vector>

#include "dialog/dialog.h"
#include "plot/plot.h"
#include "plot/plot_internal.h"

namespace velkor {

namespace {

std::ofstream g_plot;  // the plot channel: the file PINITF opened
std::string g_name;    // its name, for messages
int KDEV = 0;          // device kind: 0 before initialisation, 3 or 5 after
int OFFX = 0;          // device x of P1
int OFFY = 0;          // device y of P1
float SCX = 0.0f;      // plot units per device unit along x: 9999 / (P2x - P1x)
float SCY = 0.0f;      // the same along y
int IOPEN = 0;         // 1 once PINITF has opened a plot file
std::vector<std::string> g_opened;  // every plot file PINITF opened, in order, once each

// A whole number right-aligned in 6 columns, six asterisks when wider.
std::string coord6(std::int64_t v) {
    std::string s = std::to_string(v);
    if (s.size() > 6) return "******";
    return std::string(6 - s.size(), ' ') + s;
}

void fail_write() {
    throw OutputError("cannot write the plot file '" + g_name + "'");
}

}  // namespace

bool plot_file_open() { return g_plot.is_open(); }

const std::vector<std::string>& plot_files_opened() { return g_opened; }

void write_plot_line(const std::string& record) {
    if (!g_plot.is_open()) return;
    g_plot << record << "\r\n";
    if (!g_plot) fail_write();
}

int trunc_int(double v) {
    // Inside (INT_MIN - 1, INT_MAX + 1) the cut is exact; NaN fails both tests.
    if (v > -2147483649.0 && v < 2147483648.0) return static_cast<int>(v);
    return INT_MIN;
}

void reset_device() {
    if (g_plot.is_open()) g_plot.close();
    g_plot.clear();
    g_name.clear();
    g_opened.clear();
    KDEV = 0;
    OFFX = OFFY = 0;
    SCX = SCY = 0.0f;
    IOPEN = 0;
}

void close_plot_file() {
    if (!g_plot.is_open()) return;
    g_plot.flush();
    bool ok = static_cast<bool>(g_plot);
    g_plot.close();
    g_plot.clear();
    IOPEN = 0;
    if (!ok) fail_write();
}

void PINITF(const int& IDEVC, const std::string& FNAME) {
    if (IDEVC == 1) {
        // The screen driver is not part of this library.
        write_free_line(" VGA NOT SUPPORTED ");
        write_console("Stop - Program terminated.");
        console().flush();
        throw ProgramStop("VGA NOT SUPPORTED");
    }
    PLOTIF.IDEV = 13;
    if (IOPEN == 1) close_plot_file();
    std::string name = FNAME;
    size_t last = name.find_last_not_of(' ');
    name = last == std::string::npos ? std::string() : name.substr(0, last + 1);
    check_output_file(name);
    g_plot.open(name, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!g_plot.is_open()) {
        g_plot.clear();
        throw OutputError("cannot open the plot file '" + name + "'");
    }
    g_name = name;
    if (std::find(g_opened.begin(), g_opened.end(), name) == g_opened.end())
        g_opened.push_back(name);
    IOPEN = 1;
    int p1x = 0, p1y = 0, p2x = 10160, p2y = 10160;
    SPLOT(-3, p1x, p1y, p2x, p2y);
    plot_file_opened();
}

void SPLOT(const int& MODE, int& IA, int& IB, int& IC, int& ID) {
    if (MODE == -3 || MODE == -5) {
        // Without a plot file the channel is none: nothing is written, but the
        // device kind and scaling are set as asked.
        KDEV = 3;
        write_plot_line("IN;");
        if (MODE == -5) {
            KDEV = 5;
            write_plot_line("SP1;");
        }
        if (IA < 0) {
            write_plot_line("OP");
            if (g_plot.is_open()) g_plot.flush();
            throw InputError(InputError::EndOfInput,
                             "plotter query (OP): a plot file gives no reply for P1 and P2");
        }
        // The differences in double: a 32-bit difference could overflow.
        SCX = static_cast<float>(9999.0 / (double(IC) - double(IA)));
        SCY = static_cast<float>(9999.0 / (double(ID) - double(IB)));
        OFFX = IA;
        OFFY = IB;
        return;
    }
    if (MODE == 1) {
        if (KDEV == 0) return;
        if (IB == 0) {
            std::string line = "SP";
            line += (IC >= 0 && IC <= 9) ? static_cast<char>('0' + IC) : '*';
            write_plot_line(line + ";");
            return;
        }
        std::int64_t dx = std::int64_t(OFFX) + trunc_int(double(IC) / double(SCX));
        std::int64_t dy = std::int64_t(OFFY) + trunc_int(double(ID) / double(SCY));
        if (IA == -1)
            write_plot_line("PU;PA" + coord6(dx) + "," + coord6(dy) + ";");
        else if (IA == 1)
            write_plot_line("PD;PA" + coord6(dx) + "," + coord6(dy) + ";");
        return;
    }
    if (MODE == 3) {
        if (KDEV != 0) write_plot_line("PG;");
    }
}

void PPEN(const int& NPEN) {
    int mode = 1, pen = 0, kind = 0, n = NPEN, y = 0;
    SPLOT(mode, pen, kind, n, y);
}

void MOVEAP(const int& IPEN, const float& X, const float& Y) {
    int IX = trunc_int(double(X) * double(1000.0f));
    int IY = trunc_int(double(Y) * double(1000.0f));
    int mode = 1, pen = IPEN, kind = 1;
    SPLOT(mode, pen, kind, IX, IY);
}

void LBREC(const std::string& LEAD, const std::string& TEXT, const std::string& TAIL) {
    // IDEV names the channel of the label lines; 0 names none.
    if (PLOTIF.IDEV == 0) return;
    std::string text = TEXT;
    // A label terminator inside the text would end the label early and turn
    // the rest into plotter instructions: it becomes a blank.
    for (char& c : text)
        if (c == ETX) c = ' ';
    write_plot_line(LEAD + text + TAIL);
}

void PLREC(const std::string& RECORD) {
    if (PLOTIF.IDEV == 0) return;
    write_plot_line(RECORD);
}

}  // namespace velkor
