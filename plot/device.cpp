// The device layer: the plot file, SPLOT and its entry points PINITF, PPEN,
// MOVEAP, and the label and plain record writers.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

#include "dialog/dialog.h"
#include "plot/plot.h"
#include "plot/plot_internal.h"

namespace velkor {

namespace {

// The plot channel: the file PINITF opened.  Its lines are put together in a
// buffer of ours and handed to the file in large writes; the stream's own
// buffer is off, so the bytes reach the file in the order written, in as
// few writes as the buffer allows.
constexpr std::size_t PLOT_BUFFER = 1 << 16;  // bytes

struct Channel {
    std::ofstream file;
    std::string name;         // the file's name, for messages
    bool open = false;        // a plot file is open
    bool failed = false;      // a write to it has failed
    std::size_t len = 0;      // bytes waiting in buf
    char buf[PLOT_BUFFER];
    // The program's end closes the last plot file with every line written.
    ~Channel() {
        if (open && !failed && len > 0) file.write(buf, std::streamsize(len));
    }
};
Channel g_ch;

int KDEV = 0;          // device kind: 0 before initialisation, 3 or 5 after
int OFFX = 0;          // device x of P1
int OFFY = 0;          // device y of P1
float SCX = 0.0f;      // plot units per device unit along x: 9999 / (P2x - P1x)
float SCY = 0.0f;      // the same along y
int IOPEN = 0;         // 1 once PINITF has opened a plot file
std::vector<std::string> g_opened;  // every plot file PINITF opened, in order, once each

[[noreturn]] void fail_write() {
    throw OutputError("cannot write the plot file '" + g_ch.name + "'");
}

// Hands the waiting bytes to the file.
void flush_buffer() {
    if (g_ch.len == 0) return;
    g_ch.file.write(g_ch.buf, std::streamsize(g_ch.len));
    g_ch.len = 0;
    if (!g_ch.file) {
        g_ch.failed = true;
        fail_write();
    }
}

// Room for N bytes (at most PLOT_BUFFER) at the end of the buffer.  Once a
// write has failed, every later line fails too.
char* room(std::size_t n) {
    if (g_ch.failed) fail_write();
    if (PLOT_BUFFER - g_ch.len < n) flush_buffer();
    return g_ch.buf + g_ch.len;
}

// Appends N bytes of any length.
void put_bytes(const char* p, std::size_t n) {
    while (n > 0) {
        char* to = room(1);
        const std::size_t k = std::min(n, PLOT_BUFFER - g_ch.len);
        std::memcpy(to, p, k);
        g_ch.len += k;
        p += k;
        n -= k;
    }
}

void end_line() {
    char* p = room(2);
    p[0] = '\r';
    p[1] = '\n';
    g_ch.len += 2;
}

// A whole number right-aligned in 6 columns at P, six asterisks when wider.
void put_coord6(char* p, std::int64_t v) {
    if (v > 999999 || v < -99999) {
        std::memset(p, '*', 6);
        return;
    }
    const bool neg = v < 0;
    std::uint32_t u = std::uint32_t(neg ? -v : v);
    int i = 5;
    do {
        p[i--] = char('0' + u % 10);
        u /= 10;
    } while (u != 0);
    if (neg) p[i--] = '-';
    while (i >= 0) p[i--] = ' ';
}

// A move or draw line: OP ("PU;PA" or "PD;PA"), x and y in 6 columns each.
void write_move(const char* op, std::int64_t x, std::int64_t y) {
    if (!g_ch.open) return;
    constexpr std::size_t LEN = 21;  // 5 + 6 + 1 + 6 + 1 and CR LF
    char* p = room(LEN);
    std::memcpy(p, op, 5);
    put_coord6(p + 5, x);
    p[11] = ',';
    put_coord6(p + 12, y);
    std::memcpy(p + 18, ";\r\n", 3);
    g_ch.len += LEN;
}

}  // namespace

const std::vector<std::string>& plot_files_opened() { return g_opened; }

void write_plot_line(const std::string& record) {
    if (!g_ch.open) return;
    put_bytes(record.data(), record.size());
    end_line();
}

void reset_device() {
    if (g_ch.open) {
        // As at the program's end: the lines written stay in the file.
        if (!g_ch.failed && g_ch.len > 0) g_ch.file.write(g_ch.buf, std::streamsize(g_ch.len));
        g_ch.file.close();
    }
    g_ch.file.clear();
    g_ch.name.clear();
    g_ch.open = g_ch.failed = false;
    g_ch.len = 0;
    g_opened.clear();
    KDEV = 0;
    OFFX = OFFY = 0;
    SCX = SCY = 0.0f;
    IOPEN = 0;
}

void close_plot_file() {
    if (!g_ch.open) return;
    bool ok = !g_ch.failed;
    if (ok && g_ch.len > 0) {
        g_ch.file.write(g_ch.buf, std::streamsize(g_ch.len));
        ok = static_cast<bool>(g_ch.file);
    }
    g_ch.len = 0;
    g_ch.file.close();
    g_ch.file.clear();
    g_ch.open = g_ch.failed = false;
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
    g_ch.file.rdbuf()->pubsetbuf(nullptr, 0);
    g_ch.file.open(name, std::ios::out | std::ios::trunc | std::ios::binary);
    if (!g_ch.file.is_open()) {
        const int err = errno;
        g_ch.file.clear();
        throw OutputError("cannot open the plot file '" + name + "'" +
                          (err != 0 ? std::string(": ") + std::strerror(err) : std::string()));
    }
    g_ch.name = name;
    g_ch.open = true;
    IOPEN = 1;
    if (std::find(g_opened.begin(), g_opened.end(), name) == g_opened.end())
        g_opened.push_back(name);
    SPLOT(-3, 0, 0, 10160, 10160);
    plot_file_opened();
}

void SPLOT(const int& MODE, const int& IA, const int& IB, const int& IC, const int& ID) {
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
            if (g_ch.open) flush_buffer();
            throw PlotQueryError("plotter query (OP): a plot file gives no reply for P1 and P2");
        }
        // The differences in double: a 32-bit difference could overflow.
        SCX = float(9999.0 / (double(IC) - double(IA)));
        SCY = float(9999.0 / (double(ID) - double(IB)));
        OFFX = IA;
        OFFY = IB;
        return;
    }
    if (MODE == 1) {
        if (KDEV == 0) return;
        if (IB == 0) {
            if (!g_ch.open) return;
            char* p = room(6);
            std::memcpy(p, "SP*;\r\n", 6);
            if (IC >= 0 && IC <= 9) p[2] = char('0' + IC);
            g_ch.len += 6;
            return;
        }
        std::int64_t dx = std::int64_t(OFFX) + trunc_int(double(IC) / double(SCX));
        std::int64_t dy = std::int64_t(OFFY) + trunc_int(double(ID) / double(SCY));
        if (IA == -1)
            write_move("PU;PA", dx, dy);
        else if (IA == 1)
            write_move("PD;PA", dx, dy);
        return;
    }
    if (MODE == 3) {
        if (KDEV != 0) write_plot_line("PG;");
    }
}

void SPLOT(const int& MODE, int& IA, int& IB, int& IC, int& ID) {
    // The query never gets as far as storing a reply (a file gives none), so
    // this form draws and initialises exactly as the one that takes values.
    const int &A = IA, &B = IB, &C = IC, &D = ID;
    SPLOT(MODE, A, B, C, D);
}

void PPEN(const int& NPEN) { SPLOT(1, 0, 0, NPEN, 0); }

void MOVEAP(const int& IPEN, const float& X, const float& Y) {
    const int IX = int(trunc_int(double(X) * double(1000.0f)));
    const int IY = int(trunc_int(double(Y) * double(1000.0f)));
    SPLOT(1, IPEN, 1, IX, IY);
}

void LBREC(const std::string& LEAD, const std::string& TEXT, const std::string& TAIL) {
    // IDEV names the channel of the label lines; 0 names none.
    if (PLOTIF.IDEV == 0) return;
    if (!g_ch.open) return;
    put_bytes(LEAD.data(), LEAD.size());
    // A label terminator inside the text would end the label early and turn
    // the rest into plotter instructions: it becomes a blank.
    for (std::size_t k = 0; k < TEXT.size();) {
        std::size_t e = TEXT.find(ETX, k);
        if (e == std::string::npos) e = TEXT.size();
        put_bytes(TEXT.data() + k, e - k);
        if (e < TEXT.size()) put_bytes(" ", 1);
        k = e + 1;
    }
    put_bytes(TAIL.data(), TAIL.size());
    end_line();
}

void LBREC(const LabelForm& FORM, const std::string& TEXT) {
    LBREC(std::string(FORM.LEAD), TEXT, std::string(FORM.TAIL));
}

void PLREC(const std::string& RECORD) {
    if (PLOTIF.IDEV == 0) return;
    write_plot_line(RECORD);
}

}  // namespace velkor
