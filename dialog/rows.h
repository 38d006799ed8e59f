// rows.h: the path of the long tables, for dialog/ and the design tables.
//
// Not part of the dialogue's public interface: a table row goes once into
// the report's buffer, is made text once, and the console receives the
// same bytes from there, written by threads of their own while the next
// rows are computed, so a million-row table costs little more than copying
// its bytes.  What must hold: a row written here gives the console and the
// report exactly the bytes that write_both gives for the same text (the row
// tests compare the two paths, failures included).
#pragma once

#include <cmath>
#include <cstddef>
#include <cstring>

namespace velkor {

// The fields Iw, Fw.d and nX written into a buffer: exactly the columns of
// the field (none when w or n is 0 or less) go to OUT, which must have room
// for them; returns the end of the field.  The same characters as the
// string forms in dialog.h, which the field tests compare.
char* put_i(char* out, int value, int w);
char* put_f(char* out, float value, int w, int d);

inline char* put_x(char* out, int n) {
    for (; n > 0; --n) *out++ = ' ';
    return out;
}

// The room row_begin reserves for a row: its fields, without the line end.
// Every table row is far narrower (the widest, task 6, is 51 columns).
constexpr std::size_t ROW_MAX = 256;

// A table row on its way: the code of its fields (below) and the columns
// it has left of its room.  Every field is measured against what is left
// before it is taken, so a row can never run past its room; one that would
// throws std::length_error (a fault of the table's code, not of the run).
//
// The fields are kept as a short code (kind, width, value) that becomes
// text where there is time for it: at once in the program's thread, or in
// the writer thread that writes the block of rows (dialog/output.cpp).  The
// text is that of the field writers above either way.
class RowCursor {
public:
    RowCursor(char* code, std::ptrdiff_t room) : code_(code), room_(room) {}

    // Takes N > 0 columns of the row and K <= 7 N bytes of code (what
    // ROW_CODE_MAX allows for): where the code goes.
    char* field(std::ptrdiff_t n, std::size_t k) {
        if (n > room_) too_long();
        room_ -= n;
        char* const at = code_;
        code_ += k;
        return at;
    }

    char* code() const { return code_; }          // the end of the row's code so far
    std::ptrdiff_t room() const { return room_; }  // columns left

private:
    [[noreturn]] static void too_long();

    char* code_;
    std::ptrdiff_t room_;
};

// The code of a field: its kind, then (as bytes) the width less 1, then
// what the kind needs.  A width is at most ROW_MAX, so it fits a byte.
enum RowCode : char {
    kRowEnd,     // the end of the row
    kRowInt,     // Iw: width, the int
    kRowReal,    // Fw.d: width, d, the float
    kRowBlanks,  // nX: n
    kRowText,    // w characters as they are: width, the characters
};
// The most code a row can take: Fw.d is the longest code a column.
constexpr std::size_t ROW_CODE_MAX = 7 * ROW_MAX + 1;

// The fields of a row, each checked against its room: p = put_f(p, v, 8, 3).
inline RowCursor put_i(RowCursor p, int value, int w) {
    if (w > 0) {
        char* c = p.field(w, 6);
        c[0] = kRowInt;
        c[1] = static_cast<char>(w - 1);
        std::memcpy(c + 2, &value, 4);
    }
    return p;
}

inline RowCursor put_f(RowCursor p, float value, int w, int d) {
    if (w <= 0) return p;
    // The code is turned into text in the stop-signal handler too, where
    // the C library's formatting may not be called: a field that might
    // need it (a huge value, more than 12 decimals, an infinity) is made
    // text at once.  Up to 12 decimals of a magnitude below 1e5 the field
    // writer uses its own arithmetic only.
    if (d >= 0 && d <= 12 && !(std::fabs(value) >= 1e5f)) {
        char* c = p.field(w, 7);
        c[0] = kRowReal;
        c[1] = static_cast<char>(w - 1);
        c[2] = static_cast<char>(d);
        std::memcpy(c + 3, &value, 4);
    } else {
        char* c = p.field(w, 2 + static_cast<std::size_t>(w));
        c[0] = kRowText;
        c[1] = static_cast<char>(w - 1);
        put_f(c + 2, value, w, d);
    }
    return p;
}

inline RowCursor put_x(RowCursor p, int n) {
    if (n > 0) {
        char* c = p.field(n, 2);
        c[0] = kRowBlanks;
        c[1] = static_cast<char>(n - 1);
    }
    return p;
}

// N characters of TEXT as they are.
inline RowCursor put_text(RowCursor p, const char* text, std::size_t n) {
    if (n > 0) {
        char* c = p.field(static_cast<std::ptrdiff_t>(n), 2 + n);
        c[0] = kRowText;
        c[1] = static_cast<char>(n - 1);
        std::memcpy(c + 2, text, n);
    }
    return p;
}

// Room for the next row of a table, ROW_MAX columns: the fields go to the
// returned cursor, and row_end ends the row where its fields end (the line
// end is added there).  The row reaches the console and then the report,
// the same bytes as write_both.  A console or report that can no longer be
// written throws OutputError, from either call; the report then keeps every
// whole line handed to it before.
RowCursor row_begin();
void row_end(RowCursor row);

// After a table's last row: the rows still waiting go to the console.
// Throws OutputError when a write of the table's rows failed.
void end_rows();

}  // namespace velkor
