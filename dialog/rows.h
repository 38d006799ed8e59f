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

// The longest row a table may write with row_begin.
constexpr std::size_t ROW_MAX = 256;

// Room for the next row of a table, of at most N (<= ROW_MAX) characters:
// the fields go to the returned buffer, and row_end(end) ends the row at
// END (the line end is added there).  The row reaches the console and then
// the report, the same bytes as write_both.  A console or report that can
// no longer be written throws OutputError, from either call; the report
// then keeps every whole line handed to it before.
char* row_begin(std::size_t n);
void row_end(char* end);

// After a table's last row: the rows still waiting go to the console.
void end_rows();

}  // namespace velkor
