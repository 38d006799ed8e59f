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
    ~Channel();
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

// The one flush: hands the waiting bytes to the file and empties the
// buffer.  False when the file is not (or no longer) written: bytes after
// a failed write would leave a hole in the file, so they are dropped.
bool write_waiting() {
    const bool ok = !g_ch.failed && (g_ch.len == 0 ||
                                     g_ch.file.write(g_ch.buf, std::streamsize(g_ch.len)));
    g_ch.len = 0;
    if (!ok) g_ch.failed = true;
    return ok;
}

// Channel::~Channel: the program's end closes the last plot file with every
// line written.
Channel::~Channel() {
    if (open) write_waiting();
}

// The one not-open guard: every record of the layer reaches the file
// through here, so that with no plot file open nothing is written and
// nothing fails.  Appends the N bytes at P and the line end CR LF.  Once a
// write has failed, every later line fails too.
void emit_line(const char* p, std::size_t n) {
    if (!g_ch.open) return;
    if (g_ch.failed) fail_write();
    while (n + 2 > PLOT_BUFFER - g_ch.len) {
        // A line longer than the room left: what fits, then the rest.
        const std::size_t k = std::min(n, PLOT_BUFFER - g_ch.len);
        std::memcpy(g_ch.buf + g_ch.len, p, k);
        g_ch.len += k;
        p += k;
        n -= k;
        if (!write_waiting()) fail_write();
    }
    std::memcpy(g_ch.buf + g_ch.len, p, n);
    std::memcpy(g_ch.buf + g_ch.len + n, "\r\n", 2);
    g_ch.len += n + 2;
}

void emit_line(const std::string& record) { emit_line(record.data(), record.size()); }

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
// Some plotters need the pen instruction apart from the move, hence the two.
void write_move(const char* op, std::int64_t x, std::int64_t y) {
    char line[19];  // 5 + 6 + 1 + 6 + 1
    std::memcpy(line, op, 5);
    put_coord6(line + 5, x);
    line[11] = ',';
    put_coord6(line + 12, y);
    line[18] = ';';
    emit_line(line, sizeof line);
}

}  // namespace

const std::vector<std::string>& plot_files_opened() { return g_opened; }

void write_plot_line(const std::string& record) { emit_line(record); }

void reset_device() {
    if (g_ch.open) {
        // As at the program's end: the lines written stay in the file.
        write_waiting();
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
    const bool ok = write_waiting();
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
    PLOTIF.IDEV = PLOT_FILE_DEVICE;
    if (IOPEN == 1) close_plot_file();
    // However the run ends, the lines written reach the file.
    close_at_run_end(close_plot_file);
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
            // The query is the file's last line: it reaches the file now.
            if (!write_waiting()) fail_write();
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
            char line[] = "SP*;";
            if (IC >= 0 && IC <= 9) line[2] = char('0' + IC);
            emit_line(line, 4);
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
    std::string line = LEAD;
    line += TEXT;
    // A label terminator inside the text would end the label early and turn
    // the rest into plotter instructions: it becomes a blank.
    std::replace(line.begin() + std::ptrdiff_t(LEAD.size()), line.end(), ETX, ' ');
    line += TAIL;
    emit_line(line);
}

void LBREC(const LabelForm& FORM, const std::string& TEXT) {
    LBREC(std::string(FORM.LEAD), TEXT, std::string(FORM.TAIL));
}

void PLREC(const std::string& RECORD) {
    if (PLOTIF.IDEV == 0) return;
    write_plot_line(RECORD);
}

}  // namespace velkor
