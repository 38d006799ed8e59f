// The HP-GL reader: the instructions the plotting library writes, carried
// out as the plotter carries them out, one at a time as they are read, so
// that memory does not grow with the file.
//
// What it reads (anything else is an unknown instruction, skipped and
// counted):
//   IN, DF          initialise; DF keeps the pen where it stands
//   PU, PD, PA, PR  pen up, down, absolute, relative, with coordinate pairs
//   SP n            select pen (none: 0, no pen)
//   SI w,h          letter size, centimetres; SR w,h in percent of P2 - P1
//                   (none, or one value: the size after IN)
//   DI run,rise     label direction (none: along x)
//   LT t,len        line type 0 to 6, pattern length in percent of the
//                   P1-P2 diagonal (4 % by default); none: solid
//   LB text         a label up to the terminator; CR, LF and BS move the
//                   pen as the plotter's carriage does
//   DT t            the label terminator (none: ETX)
//   OP, PG          taken and ignored: a query has no answer in a picture,
//                   and a new page leaves a sheet plotter's sheet as it is
// P1 and P2 stay where the library puts them, (0, 0) and (10160, 10160).
// Parameters are separated by commas and blanks; an instruction ends at
// ';', at the next instruction's letters, or at a line end not followed by
// more parameters.  A move's pairs are carried out as they are read, as
// the plotter does, up to a field that is no number (the instruction is
// then counted as unknown).  A pair with a field of asterisks (what the
// library writes for a value too wide for its field) is one move skipped,
// counted apart.
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ios>
#include <istream>
#include <memory>

#include "render/render_internal.h"

namespace velkor {
namespace render {

namespace {

// Plotter units to the centimetre, the unit of the size instruction.
constexpr double kPluPerCm = kPluPerInch / 2.54;

// The frame the library puts P1 and P2 at: (0, 0) and (10160, 10160).
constexpr double kP1P2Span = 10160.0;

// A file with no instruction this far into it is not a plot file.
constexpr long kSniffBytes = 1024;

// The reader's block, bytes.
constexpr long kBlock = 1 << 16;

constexpr int kEnd = -1;

// What the plotter holds between instructions.
struct Plotter {
    double x = 0.0, y = 0.0;      // pen position, plotter units
    double crx = 0.0, cry = 0.0;  // carriage-return point of labels
    bool down = false;
    bool relative = false;  // PR in force rather than PA
    // Before any SP a plot shows with pen 1, as one in the holder would.
    int pen = 1;
    // The letter size after IN is the relative size 0.75 % of (P2x - P1x)
    // wide and 1.5 % of (P2y - P1y) high: 76.2 by 152.4 plotter units
    // (0.075 by 0.15 inch) in the library's 10160-unit frame.
    double chw = 0.0075 * kP1P2Span, chh = 0.015 * kP1P2Span;
    double dirx = 1.0, diry = 0.0;  // label direction, a unit vector
    int dash = -1;                  // line type, -1 solid
    double dash_length = 0.0;       // its pattern length, plotter units
    unsigned char terminator = 0x03;
};

// What each byte can be, one lookup instead of a row of comparisons in the
// loops that pass over every byte of the file.
enum : unsigned char {
    kBlank = 1,      // between parameters: ' ', ',', '\t'
    kSeparator = 2,  // between instructions: the blanks, ';', '\r', '\n'
    kLetter = 4,     // A to Z, a to z
    kFieldChar = 8,  // in a number field: digits, '.', '*', signs
    kSign = 16       // '+', '-'
};

struct ByteClasses {
    unsigned char of[256] = {};
    constexpr ByteClasses() {
        for (int c = 0; c < 256; ++c) {
            unsigned char k = 0;
            if (c == ' ' || c == ',' || c == '\t') k |= kBlank | kSeparator;
            if (c == ';' || c == '\r' || c == '\n') k |= kSeparator;
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) k |= kLetter;
            if ((c >= '0' && c <= '9') || c == '.' || c == '*' || c == '+' || c == '-')
                k |= kFieldChar;
            if (c == '+' || c == '-') k |= kSign;
            of[c] = k;
        }
    }
};
constexpr ByteClasses kBytes;

// Whether byte C (or kEnd, which is none) is of class K.
inline bool is(int c, unsigned char k) { return c >= 0 && (kBytes.of[c & 0xff] & k) != 0; }
inline bool is(char c, unsigned char k) {
    return (kBytes.of[static_cast<unsigned char>(c)] & k) != 0;
}

// The file as blocks of bytes, with room to see a whole number field ahead.
class Reader {
public:
    Reader(std::streambuf* buf, int copy_fd) : buf_(buf), copy_fd_(copy_fd) {}

    int peek() {
        if (p_ == end_ && !fill(1)) return kEnd;
        return static_cast<unsigned char>(*p_);
    }
    int get() {
        if (p_ == end_ && !fill(1)) return kEnd;
        return static_cast<unsigned char>(*p_++);
    }
    // At least N bytes ahead unless the file ends first; the bytes ahead.
    long ahead(long n) {
        if (end_ - p_ < n) fill(n);
        return end_ - p_;
    }
    const char* at() const { return p_; }
    void skip(long n) { p_ += n; }
    // Passes over the blanks and commas between parameters, the bulk of a
    // formatted file's bytes, in the block already read (the rest, if the
    // block ends in them, go one at a time through peek and get).
    void skip_blanks() {
        while (p_ != end_ && is(*p_, kBlank)) ++p_;
    }
    // The same for what may stand between instructions; true when any
    // byte was passed over.  Never reads on: the caller checks how far
    // into the file it is before each block.
    bool skip_separators() {
        const char* const from = p_;
        while (p_ != end_ && is(*p_, kSeparator)) ++p_;
        return p_ != from;
    }
    long offset() const { return base_ + (p_ - block_); }

private:
    // Moves what is left to the block's start and reads until N bytes are
    // ahead or the file ends.
    bool fill(long n) {
        const long left = end_ - p_;
        std::memmove(block_, p_, static_cast<std::size_t>(left));
        base_ += p_ - block_;
        p_ = block_;
        end_ = block_ + left;
        while (!eof_ && end_ - p_ < n) {
            const std::streamsize got = buf_->sgetn(end_, block_ + sizeof block_ - end_);
            if (got <= 0) {
                eof_ = true;
                break;
            }
            keep_copy(end_, got);
            end_ += got;
        }
        return end_ - p_ >= n;
    }
    void keep_copy(const char* data, std::streamsize n) {
        if (copy_fd_ < 0) return;
        while (n > 0) {
            const ssize_t put = ::write(copy_fd_, data, static_cast<std::size_t>(n));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0)
                throw OutputError(std::string("cannot keep a copy of the plot file read from a "
                                              "pipe in TMPDIR: ") +
                                  std::strerror(put < 0 ? errno : ENOSPC));
            data += put;
            n -= put;
        }
    }

    std::streambuf* buf_;
    int copy_fd_;
    char block_[kBlock];
    char* p_ = block_;
    char* end_ = block_;
    long base_ = 0;  // bytes before the block's start
    bool eof_ = false;
};

bool is_letter(int c) { return is(c, kLetter); }
int upper(int c) { return c >= 'a' ? c - ('a' - 'A') : c; }
bool is_sign(int c) { return c == '-' || c == '+'; }
bool is_field_char(int c) { return is(c, kFieldChar); }
// A character that goes on a field already started: a sign starts the next.
bool goes_on_field(char c) {
    return (kBytes.of[static_cast<unsigned char>(c)] & (kFieldChar | kSign)) == kFieldChar;
}

// The parameters of one instruction: the first few kept, the rest only
// counted, so that a line of a million numbers takes no memory.  Moves
// take their coordinate pairs as they are read instead.
struct Params {
    static constexpr int kKept = 4;
    double v[kKept] = {};
    int count = 0;            // numbers read (all of them, kept or not)
    bool asterisk = false;    // some field was all asterisks
    bool malformed = false;   // some field was no number the plotter takes
    bool terminated = false;  // ended by ';' or a line end, not by the next letter
    double operator[](int k) const { return v[k]; }
};

// One walk: the plotter, the reader and where it all goes.
struct Walk {
    Reader& r;
    Canvas& canvas;
    RenderCounts& counts;
    Plotter p;
    Params params;
    // The coordinate pair being read by a move: fields so far, and whether
    // one of them was asterisks.
    bool moves = false;
    long letters = 0;  // letters drawn so far
    int pair_fields = 0;
    bool pair_asterisk = false;
};

// Carries out the pair just read, as the plotter does: pairs are drawn as
// they come, up to a field that is no number.  A pair with a field of
// asterisks is one move skipped, the pen staying where it stood.
void end_pair(Walk& w) {
    Params& q = w.params;
    if (w.pair_asterisk) {
        ++w.counts.asterisk_moves;
    } else if (!q.malformed) {
        Plotter& p = w.p;
        double nx = q.v[0], ny = q.v[1];
        if (p.relative) {
            nx += p.x;
            ny += p.y;
        }
        if (p.down) canvas_line(w.canvas, p.pen, p.dash, p.dash_length, p.x, p.y, nx, ny);
        p.x = p.crx = nx;
        p.y = p.cry = ny;
    }
    w.pair_fields = 0;
    w.pair_asterisk = false;
    q.count = 0;
}

// A field read: a number or asterisks.
void take_field(Walk& w, bool asterisk, double value) {
    Params& q = w.params;
    if (asterisk) {
        q.asterisk = true;
        w.pair_asterisk = true;
    } else {
        if (q.count < Params::kKept) q.v[q.count] = value;
        ++q.count;
    }
    if (w.moves && ++w.pair_fields == 2) end_pair(w);
}

// Reads one field starting at the reader's position (a field character),
// in place in the reader's block.  A sign starts a field; a field of more
// than kMaxField characters is passed over without being kept.
void read_field(Walk& w) {
    Reader& r = w.r;
    const long n = r.ahead(kMaxField + 1);
    const char* s = r.at();
    // The common field, a whole number of up to nine digits (what the
    // library writes), read here: the same double as parse_field's, which
    // takes every other.
    {
        const long from = is_sign(s[0]) ? 1 : 0;
        long end = from;
        long whole = 0;
        while (end < n && end - from < 9 && s[end] >= '0' && s[end] <= '9')
            whole = whole * 10 + (s[end++] - '0');
        if (end > from && (end == n || !goes_on_field(s[end]))) {
            r.skip(end);
            if (double(whole) > kParamLimit) {
                w.params.malformed = true;
                return;
            }
            take_field(w, false, s[0] == '-' ? -double(whole) : double(whole));
            return;
        }
    }
    long len = 1;  // the first character, a sign or not, belongs to it
    while (len < n && goes_on_field(s[len])) ++len;
    if (len > kMaxField) {
        w.params.malformed = true;
        r.skip(len);
        for (int c = r.peek(); is_field_char(c) && !is_sign(c); c = r.peek()) r.get();
        return;
    }
    long stars = 0;
    while (stars < len && s[stars] == '*') ++stars;
    double value = 0.0;
    if (stars == len)
        take_field(w, true, 0.0);
    else if (parse_field(s, static_cast<int>(len), value))
        take_field(w, false, value);
    else
        w.params.malformed = true;
    r.skip(len);
}

// Reads the parameters up to ';', a line end (after at least one value or
// none), the next instruction's letter or the end of the file.  MOVES: the
// instruction is a move, whose pairs are carried out as they are read.
void read_params(Walk& w, bool moves) {
    w.params = Params();
    w.moves = moves;
    w.pair_fields = 0;
    w.pair_asterisk = false;
    Reader& r = w.r;
    for (;;) {
        r.skip_blanks();
        const int c = r.peek();
        if (c == kEnd || is_letter(c)) break;
        if (is_field_char(c)) {
            read_field(w);
            continue;
        }
        r.get();
        if (c == ';') {
            w.params.terminated = true;
            break;
        }
        switch (c) {
        case '\r':
        case '\n':
            // A line end closes an instruction only when no field follows
            // on the next line: look past blank lines for a letter.
            w.params.terminated = true;
            break;
        case ',':
        case ' ':
        case '\t':
            break;
        default:
            w.params.malformed = true;
        }
    }
    // An odd last value moves nothing; a lone field of asterisks is still
    // the move skipped.
    if (moves && w.pair_asterisk) ++w.counts.asterisk_moves;
}

// ---------------------------------------------------------------------------
// One handler an instruction.  Those with parameters find them read in
// w.params, no field malformed.

void do_init(Walk& w) {
    canvas_flush(w.canvas);
    const int pen = w.p.pen;
    w.p = Plotter();
    w.p.pen = pen;  // initialising leaves the pen in the holder
}

void do_default(Walk& w) {
    const double x = w.p.x, y = w.p.y;
    do_init(w);
    w.p.x = w.p.crx = x;  // DF keeps the pen where it stands
    w.p.y = w.p.cry = y;
}

// PU, PD, PA, PR: the mode, set before the pairs are read; each pair is
// carried out as it is read (read_params).
void do_pen_up(Walk& w) {
    w.p.down = false;
}
void do_pen_down(Walk& w) {
    w.p.down = true;
}
void do_absolute(Walk& w) {
    w.p.relative = false;
}
void do_relative(Walk& w) {
    w.p.relative = true;
}

void do_select_pen(Walk& w) {
    if (w.params.asterisk)
        ++w.counts.asterisk_moves;
    else
        w.p.pen = w.params.count == 0 ? 0 : static_cast<int>(w.params[0]);
}

// SI (centimetres) and SR (percent of P2 - P1); one value or none: the
// size after IN.
void set_size(Walk& w, double unit) {
    if (w.params.asterisk) {
        ++w.counts.asterisk_moves;
    } else if (w.params.count >= 2) {
        w.p.chw = w.params[0] * unit;
        w.p.chh = w.params[1] * unit;
    } else {
        const Plotter fresh;
        w.p.chw = fresh.chw;
        w.p.chh = fresh.chh;
    }
}

void do_size(Walk& w) { set_size(w, kPluPerCm); }
void do_relative_size(Walk& w) { set_size(w, kP1P2Span / 100.0); }

// DI run,rise: a direction of no length leaves it as it was; one value
// too.
void do_direction(Walk& w) {
    const Params& q = w.params;
    if (q.count >= 2) {
        const double len = std::hypot(q[0], q[1]);
        if (len > 0.0) {
            w.p.dirx = q[0] / len;
            w.p.diry = q[1] / len;
        }
    } else if (q.count == 0) {
        w.p.dirx = 1.0;
        w.p.diry = 0.0;
    }
}

void do_line_type(Walk& w) {
    canvas_flush(w.canvas);
    const Params& q = w.params;
    if (q.count == 0) {
        w.p.dash = -1;
        return;
    }
    w.p.dash = static_cast<int>(std::fabs(q[0]));
    // The pattern length in percent of the P1-P2 diagonal, 4 % by default.
    const double pct = q.count >= 2 && q[1] > 0.0 ? q[1] : 4.0;
    w.p.dash_length = pct / 100.0 * kP1P2Span * std::sqrt(2.0);
}

void do_nothing(Walk&) {}

// LB: the letters up to the terminator (or the end of the file).  The
// cell: the letter's advance is 1.5 letter widths, a line 2 letter
// heights, as the plotter spaces its characters.  Letters beyond the range
// a picture holds are skipped, the label counted once.
void do_label(Walk& w) {
    canvas_flush(w.canvas);
    Plotter& p = w.p;
    const double ux = p.dirx, uy = p.diry;  // along the baseline
    const double vx = -uy, vy = ux;         // up the letters
    bool skipped = false;
    for (;;) {
        const int c = w.r.get();
        if (c == kEnd || c == p.terminator) break;
        switch (c) {
        case '\r':
            p.x = p.crx;
            p.y = p.cry;
            break;
        case '\n':
            p.x -= vx * 2.0 * p.chh;
            p.y -= vy * 2.0 * p.chh;
            p.crx -= vx * 2.0 * p.chh;
            p.cry -= vy * 2.0 * p.chh;
            break;
        case '\b':
            p.x -= ux * 1.5 * p.chw;
            p.y -= uy * 1.5 * p.chw;
            break;
        default:
            if (c < ' ') break;  // other control characters move nothing
            if (w.letters >= kMaxLetters) {
                ++w.counts.letters_over;
            } else {
                ++w.letters;
                if (!canvas_letter(w.canvas, p.pen, static_cast<unsigned char>(c), p.x, p.y, ux,
                                   uy, p.chw, p.chh))
                    skipped = true;
            }
            p.x += ux * 1.5 * p.chw;
            p.y += uy * 1.5 * p.chw;
        }
    }
    if (skipped) ++w.counts.unknown_instructions;
    canvas_label_end(w.canvas, skipped);
}

// DT t: the character after DT ends labels from now on; DT; or DT at the
// end of the file restores ETX.  A ';' after the terminator is taken too.
void do_terminator(Walk& w) {
    const int t = w.r.get();
    w.p.terminator = t == kEnd || t == ';' ? 0x03 : static_cast<unsigned char>(t);
    if (t != kEnd && t != ';' && w.r.peek() == ';') w.r.get();
}

constexpr int key(char a, char b) { return (a << 8) | b; }

using Handler = void (*)(Walk&);

// An instruction that takes parameters: its handler, and whether it is a
// move, whose mode is set before its pairs are read and carried out.
struct Entry {
    Handler handler;
    bool move;
};

// The instruction of letters M0 M1 (upper case); a null handler for one
// not known.
Entry entry_of(int m0, int m1) {
    switch (key(static_cast<char>(m0), static_cast<char>(m1))) {
    case key('P', 'A'): return {do_absolute, true};
    case key('P', 'D'): return {do_pen_down, true};
    case key('P', 'U'): return {do_pen_up, true};
    case key('P', 'R'): return {do_relative, true};
    case key('S', 'P'): return {do_select_pen, false};
    case key('S', 'I'): return {do_size, false};
    case key('S', 'R'): return {do_relative_size, false};
    case key('D', 'I'): return {do_direction, false};
    case key('L', 'T'): return {do_line_type, false};
    case key('I', 'N'): return {do_init, false};
    case key('D', 'F'): return {do_default, false};
    case key('O', 'P'):
    case key('P', 'G'): return {do_nothing, false};
    default: return {nullptr, false};
    }
}

[[noreturn]] void not_hpgl(const std::string& name, bool text) {
    throw InputError(InputError::Syntax,
                     "'" + name + "' is not an HP-GL plot file: " +
                         (text ? "its first kilobyte reads as text, not as instructions"
                               : "no instruction in its first kilobyte"));
}

// Whether the first kilobyte reads as a plot file: some instruction in it,
// and no more pairs of letters that start no known instruction than pairs
// that do.  Prose is mostly unknown pairs with a few that happen to spell
// one ("Bandwidth" walks as BA ND WI DT), so a report or a letter is
// refused; a plot file's header junk is one run, and a label's text is not
// read as instructions at all.
struct Sniff {
    long known = 0, unknown = 0;
    bool decided = false;
    void decide(const std::string& name, bool seen) {
        decided = true;
        if (!seen) not_hpgl(name, false);
        if (unknown > known) not_hpgl(name, true);
    }
};

void walk_stream(std::istream& in, const std::string& name, Canvas& canvas, RenderCounts& counts,
                 int copy_fd) {
    if (copy_fd < 0) {
        in.clear();
        in.seekg(0);
    }
    std::streambuf* buf = in.rdbuf();
    if (!buf) throw InputError(InputError::Read, "cannot read the plot file '" + name + "'");
    counts = RenderCounts();
    // The block is large: on the heap, not the stack.
    auto reader = std::make_unique<Reader>(buf, copy_fd);
    Walk w{*reader, canvas, counts, Plotter(), Params()};
    Reader& r = *reader;
    bool seen = false;     // an instruction has been read
    bool in_junk = false;  // inside a run of bytes that start no instruction
    Sniff sniff;
    for (;;) {
        if (!sniff.decided && r.offset() > kSniffBytes) sniff.decide(name, seen);
        if (r.skip_separators()) {
            in_junk = false;
            continue;
        }
        const int c = r.get();
        if (c == kEnd) break;
        switch (c) {
        case ';':
        case ' ':
        case '\t':
        case '\r':
        case '\n':
        case ',':
            in_junk = false;
            continue;
        default:
            break;
        }
        if (!is_letter(c) || !is_letter(r.peek())) {
            if (!in_junk) ++counts.unknown_instructions;
            in_junk = true;
            continue;
        }
        in_junk = false;
        const int m0 = upper(c), m1 = upper(r.get());
        if (m0 == 'L' && m1 == 'B') {
            ++sniff.known;
            do_label(w);
            seen = true;
            continue;
        }
        if (m0 == 'D' && m1 == 'T') {
            ++sniff.known;
            do_terminator(w);
            seen = true;
            continue;
        }
        const Entry e = entry_of(m0, m1);
        if (e.move) e.handler(w);
        read_params(w, e.move);
        if (!e.handler || w.params.malformed) {
            ++counts.unknown_instructions;
            ++sniff.unknown;
            continue;
        }
        ++sniff.known;
        if (!e.move) e.handler(w);
        seen = seen || w.params.terminated || r.peek() == kEnd;
    }
    if (in.bad()) throw InputError(InputError::Read, "cannot read the plot file '" + name + "'");
    if (!sniff.decided) sniff.decide(name, seen);
    canvas_flush(canvas);
}

// Powers of ten a double holds exactly.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

}  // namespace

bool parse_field(const char* text, int len, double& value) {
    int i = 0;
    const bool negative = len > 0 && text[0] == '-';
    if (len > 0 && is_sign(text[0])) i = 1;
    // Digits below 2^53 and at most 22 decimals: one exact integer divided
    // by an exact power of ten, which IEEE division rounds as strtod
    // rounds the decimal (the same double); longer ones go to strtod.
    constexpr unsigned long long kExact = 1ULL << 53;
    unsigned long long mantissa = 0;
    int decimals = 0;
    bool digits = false, point = false, exact = true;
    for (; i < len; ++i) {
        const char c = text[i];
        if (c == '.') {
            if (point) return false;
            point = true;
        } else if (c >= '0' && c <= '9') {
            digits = true;
            if (mantissa >= kExact / 10) {
                exact = false;
            } else {
                mantissa = mantissa * 10 + static_cast<unsigned>(c - '0');
                if (point) ++decimals;
            }
        } else {
            return false;
        }
    }
    if (!digits) return false;
    double v;
    if (exact && decimals <= 22) {
        v = static_cast<double>(mantissa) / kPow10[decimals];
        if (negative) v = -v;
    } else {
        char copy[kMaxField + 1];
        if (len > kMaxField) return false;
        std::memcpy(copy, text, static_cast<std::size_t>(len));
        copy[len] = '\0';
        v = std::strtod(copy, nullptr);
    }
    if (!(std::fabs(v) <= kParamLimit)) return false;
    value = v;
    return true;
}

void walk_plot(std::istream& in, const std::string& name, Canvas& canvas, RenderCounts& counts,
               int copy_fd) {
    // The file buffer throws where a read fails (a folder, a device error):
    // that is a plot file that cannot be read, told as such, not an abort.
    errno = 0;
    try {
        walk_stream(in, name, canvas, counts, copy_fd);
    } catch (const std::ios_base::failure& e) {
        const std::string reason = errno != 0 ? std::strerror(errno) : e.what();
        throw InputError(InputError::Read, "cannot read the plot file '" + name + "': " + reason);
    }
}

}  // namespace render
}  // namespace velkor
