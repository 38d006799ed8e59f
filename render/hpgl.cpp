// The HP-GL reader: the instructions the plotting library writes, carried
// out as the plotter carries them out, one at a time as they are read, so
// that memory does not grow with the file.
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ios>
#include <istream>
#include <vector>

#include "render/render_internal.h"

namespace velkor {

namespace {

// Plotter units to the centimetre, the unit of the size instruction.
constexpr double PLU_PER_CM = PLU_PER_INCH / 2.54;

// The frame the library puts P1 and P2 at: (0, 0) and (10160, 10160).
constexpr double P1P2_SPAN = 10160.0;

// The plotter's number range: a parameter beyond it is no number it can
// take, and its instruction is skipped.
constexpr double PARAM_LIMIT = 8388607.0;

// A file with no instruction this far into it is not a plot file.
constexpr long SNIFF_BYTES = 1024;

// What the plotter holds between instructions.
struct Plotter {
    double x = 0.0, y = 0.0;    // pen position, plotter units
    double crx = 0.0, cry = 0.0;  // carriage-return point of labels
    bool down = false;
    bool relative = false;      // PR in force rather than PA
    // Before any SP a plot shows with pen 1, as one in the holder would.
    int pen = 1;
    double chw = 0.0, chh = 0.0;  // letter width and height, plotter units
    double dirx = 1.0, diry = 0.0;  // label direction, a unit vector
    int dash = -1;                // line type, -1 solid
    double dash_length = 0.0;     // its pattern length, plotter units
    char terminator = '\x03';
};

void reset_plotter(Plotter& p) {
    int pen = p.pen;
    p = Plotter();
    p.pen = pen;  // initialising leaves the pen in the holder
    // The letter size after IN is the relative size 0.75 % of (P2x - P1x)
    // wide and 1.5 % of (P2y - P1y) high: 76.2 by 152.4 plotter units
    // (0.075 by 0.15 inch) in the library's 10160-unit frame.
    p.chw = 0.0075 * P1P2_SPAN;
    p.chh = 0.015 * P1P2_SPAN;
}

// The file as a stream of bytes with one byte of look-ahead.
struct Reader {
    std::streambuf* buf;
    long offset = 0;  // bytes taken so far
    int peek() { return buf->sgetc(); }
    int get() {
        int c = buf->sbumpc();
        if (c != std::char_traits<char>::eof()) ++offset;
        return c;
    }
};

constexpr int END = std::char_traits<char>::eof();

bool is_letter(int c) { return c != END && std::isalpha(static_cast<unsigned char>(c)); }

// The parameters of one instruction.
struct Params {
    std::vector<double> values;
    bool asterisk = false;    // some field was all asterisks
    bool malformed = false;   // some field was no number
    bool terminated = false;  // ended by ';' or a line end, not by the next letter
};

// Reads the parameters up to ';', a line end (after at least one value or
// none), the next instruction's letter or the end of the file.  Fields are
// separated by commas and blanks.
void read_params(Reader& r, Params& out) {
    out.values.clear();
    out.asterisk = out.malformed = out.terminated = false;
    std::string field;
    auto end_field = [&]() {
        if (field.empty()) return;
        if (field.find_first_not_of('*') == std::string::npos) {
            out.asterisk = true;
        } else {
            char* stop = nullptr;
            double v = std::strtod(field.c_str(), &stop);
            if (*stop != '\0' || !(std::fabs(v) <= PARAM_LIMIT))
                out.malformed = true;
            else
                out.values.push_back(v);
        }
        field.clear();
    };
    for (;;) {
        int c = r.peek();
        if (c == END || is_letter(c)) {
            end_field();
            return;
        }
        r.get();
        if (c == ';') {
            end_field();
            out.terminated = true;
            return;
        }
        if (c == '\r' || c == '\n') {
            end_field();
            out.terminated = true;
            // A line end closes an instruction only when no field follows
            // on the next line: look past blank lines for a letter.
            continue;
        }
        if (c == ',' || c == ' ' || c == '\t') {
            end_field();
            continue;
        }
        if (std::isdigit(c) || c == '.' || c == '-' || c == '+' || c == '*') {
            // A sign starts a new field.
            if ((c == '-' || c == '+') && !field.empty()) end_field();
            field += static_cast<char>(c);
            continue;
        }
        out.malformed = true;
    }
}

// Moves the pen through the coordinate pairs of PU, PD, PA or PR.  A pair
// with a field of asterisks is one move skipped.
void move_through(Plotter& p, const Params& params, RenderCanvas& canvas, RenderCounts& counts) {
    if (params.asterisk) {
        // The library writes one pair a move: the whole instruction is the
        // one move skipped, and the pen stays where it stood.
        ++counts.asterisk_moves;
        return;
    }
    for (std::size_t k = 0; k + 1 < params.values.size(); k += 2) {
        double nx = params.values[k], ny = params.values[k + 1];
        if (p.relative) {
            nx += p.x;
            ny += p.y;
        }
        if (p.down) canvas_line(canvas, p.pen, p.dash, p.dash_length, p.x, p.y, nx, ny);
        p.x = nx;
        p.y = ny;
        p.crx = nx;
        p.cry = ny;
    }
}

// The cell: the letter's advance is 1.5 letter widths, a line 2 letter
// heights, as the plotter spaces its characters.
void draw_label(Plotter& p, Reader& r, RenderCanvas& canvas) {
    const double ux = p.dirx, uy = p.diry;  // along the baseline
    const double vx = -uy, vy = ux;          // up the letters
    for (;;) {
        int c = r.get();
        if (c == END || c == static_cast<unsigned char>(p.terminator)) return;
        if (c == '\r') {
            p.x = p.crx;
            p.y = p.cry;
        } else if (c == '\n') {
            p.x -= vx * 2.0 * p.chh;
            p.y -= vy * 2.0 * p.chh;
            p.crx -= vx * 2.0 * p.chh;
            p.cry -= vy * 2.0 * p.chh;
        } else if (c == '\b') {
            p.x -= ux * 1.5 * p.chw;
            p.y -= uy * 1.5 * p.chw;
        } else if (c >= ' ') {
            canvas_letter(canvas, p.pen, static_cast<char>(c), p.x, p.y, ux, uy, p.chw, p.chh);
            p.x += ux * 1.5 * p.chw;
            p.y += uy * 1.5 * p.chw;
        }
        // Other control characters move nothing.
    }
}

void walk_stream(std::istream& in, const std::string& name, RenderCanvas& canvas,
                 RenderCounts& counts) {
    in.clear();
    in.seekg(0);
    Reader r{in.rdbuf()};
    if (!r.buf) throw InputError(InputError::EndOfInput, "cannot read the plot file '" + name + "'");
    counts = RenderCounts();
    Plotter p;
    reset_plotter(p);
    Params params;
    bool seen = false;       // an instruction has been read
    bool in_junk = false;    // inside a run of bytes that start no instruction
    for (;;) {
        if (!seen && r.offset > SNIFF_BYTES)
            throw InputError(InputError::Syntax, "'" + name +
                                                     "' is not an HP-GL plot file: no instruction "
                                                     "in its first kilobyte");
        int c = r.get();
        if (c == END) break;
        if (c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',') {
            in_junk = false;
            continue;
        }
        if (!is_letter(c) || !is_letter(r.peek())) {
            if (!in_junk) ++counts.unknown_instructions;
            in_junk = true;
            continue;
        }
        in_junk = false;
        const char m0 = static_cast<char>(std::toupper(c));
        const char m1 = static_cast<char>(std::toupper(r.get()));
        const std::string m{m0, m1};
        if (m == "LB") {
            canvas_flush(canvas);
            draw_label(p, r, canvas);
            seen = true;
            continue;
        }
        if (m == "DT") {
            int t = r.get();
            if (t != END && t != ';') p.terminator = static_cast<char>(t);
            if (r.peek() == ';') r.get();
            seen = true;
            continue;
        }
        read_params(r, params);
        const std::vector<double>& v = params.values;
        bool known = true;
        if (params.malformed) {
            known = false;
        } else if (m == "IN" || m == "DF") {
            canvas_flush(canvas);
            double x = p.x, y = p.y;
            reset_plotter(p);
            if (m == "DF") {  // DF keeps the pen where it stands
                p.x = p.crx = x;
                p.y = p.cry = y;
            }
        } else if (m == "PU" || m == "PD" || m == "PA" || m == "PR") {
            if (m == "PU") p.down = false;
            if (m == "PD") p.down = true;
            if (m == "PA") p.relative = false;
            if (m == "PR") p.relative = true;
            move_through(p, params, canvas, counts);
        } else if (m == "SP") {
            if (params.asterisk)
                ++counts.asterisk_moves;
            else
                p.pen = v.empty() ? 0 : static_cast<int>(v[0]);
        } else if (m == "SI" || m == "SR") {
            if (params.asterisk) {
                ++counts.asterisk_moves;
            } else if (v.size() >= 2) {
                p.chw = m == "SI" ? v[0] * PLU_PER_CM : v[0] / 100.0 * P1P2_SPAN;
                p.chh = m == "SI" ? v[1] * PLU_PER_CM : v[1] / 100.0 * P1P2_SPAN;
            } else {
                Plotter d;
                reset_plotter(d);
                p.chw = d.chw;
                p.chh = d.chh;
            }
        } else if (m == "DI") {
            if (v.size() >= 2) {
                double len = std::hypot(v[0], v[1]);
                if (len > 0.0) {
                    p.dirx = v[0] / len;
                    p.diry = v[1] / len;
                }
            } else if (v.empty()) {
                p.dirx = 1.0;
                p.diry = 0.0;
            }
        } else if (m == "LT") {
            canvas_flush(canvas);
            if (v.empty()) {
                p.dash = -1;
            } else {
                p.dash = static_cast<int>(std::fabs(v[0]));
                // The pattern length in percent of the P1-P2 diagonal, 4 % by default.
                double pct = v.size() >= 2 && v[1] > 0.0 ? v[1] : 4.0;
                p.dash_length = pct / 100.0 * P1P2_SPAN * std::sqrt(2.0);
            }
        } else if (m == "OP" || m == "PG") {
            // A query has no answer in a picture; a new page on a sheet
            // plotter leaves the sheet as it is.
        } else {
            known = false;
        }
        if (known) {
            seen = seen || params.terminated || r.peek() == END;
        } else {
            ++counts.unknown_instructions;
        }
    }
    if (in.bad()) throw InputError(InputError::EndOfInput, "cannot read the plot file '" + name + "'");
    if (!seen)
        throw InputError(InputError::Syntax,
                         "'" + name + "' is not an HP-GL plot file: no instruction in its first kilobyte");
    canvas_flush(canvas);
}

}  // namespace

void walk_plot(std::istream& in, const std::string& name, RenderCanvas& canvas,
               RenderCounts& counts) {
    // The file buffer throws where a read fails (a folder, a device error):
    // that is a plot file that cannot be read, told as such, not an abort.
    errno = 0;
    try {
        walk_stream(in, name, canvas, counts);
    } catch (const std::ios_base::failure& e) {
        const std::string reason = errno != 0 ? std::strerror(errno) : e.what();
        throw InputError(InputError::Read, "cannot read the plot file '" + name + "': " + reason);
    }
}

}  // namespace velkor
