// rows.h: the path of the long tables, for dialog/ and the design tables.
//
// Not part of the dialogue's public interface: a table row is formatted
// once, straight into the report's buffer, and the console receives the
// same bytes from there, so a million-row table costs little more than
// copying its bytes.  What must hold: a row written here gives the console
// and the report exactly the bytes that write_both gives for the same text
// (the row tests compare the two paths, failures included).
#pragma once

#include <cstddef>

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

// A table row being formatted: where its next field goes and the end of the
// room the row was given.  Every field is measured against what is left
// before a character of it is written, so a row can never run past its
// room; one that would throws std::length_error (a fault of the table's
// code, not of the run).
class RowCursor {
public:
    RowCursor(char* at, char* end) : at_(at), end_(end) {}

    // The place of the next N columns (none when N is 0 or less), which
    // the row then holds.
    char* take(std::ptrdiff_t n) {
        char* const at = at_;
        if (n > 0) {
            if (n > end_ - at_) too_long();
            at_ += n;
        }
        return at;
    }

    // The end of the row so far.
    char* at() const { return at_; }

private:
    [[noreturn]] static void too_long();

    char* at_;
    char* end_;
};

// The fields of a row, each checked against its room: p = put_f(p, v, 8, 3).
inline RowCursor put_i(RowCursor p, int value, int w) {
    put_i(p.take(w), value, w);
    return p;
}
inline RowCursor put_f(RowCursor p, float value, int w, int d) {
    put_f(p.take(w), value, w, d);
    return p;
}
inline RowCursor put_x(RowCursor p, int n) {
    put_x(p.take(n), n);
    return p;
}
// N characters of TEXT as they are.
RowCursor put_text(RowCursor p, const char* text, std::size_t n);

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
