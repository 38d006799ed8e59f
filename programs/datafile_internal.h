// Private to the data-file readers (datafile.cpp, touchstone.cpp): the
// lines, fields and numbers both kinds of file are made of.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

#include "programs/programs.h"

namespace velkor {

namespace data_detail {

inline bool is_blank(char c) { return c == ' ' || c == '\t'; }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }

// TEXT (in) quoted for a message, a long one cut so that a runaway field
// does not fill the console.
std::string shown(const std::string& TEXT);

// Reads one line of IN (in) into TEXT (out), without its line end (and a
// carriage return before it).  False at the end of the input.  A line
// longer than DATA_MAX_LINE is refused as soon as it is seen, so that a
// file without line ends never fills the memory.  NAME (in): the file, and
// LINENO (in): the number of the line being read, for messages.
bool next_line(std::istream& IN, const std::string& NAME, long LINENO, std::string& TEXT);

// The fields of one line TEXT (in) into FIELDS (out); DECIMAL_COMMA (out):
// the line uses decimal commas (see datafile.cpp for the rule).
void split_fields(const std::string& TEXT, std::vector<std::string>& FIELDS, bool& DECIMAL_COMMA);

// The number of FIELD (in) on line LINENO (in) of NAME (in), refused with
// the line when it is not one or does not fit single precision.  EXACT
// (out): the same text read to double precision.
float data_number(const std::string& FIELD, const std::string& NAME, long LINENO, double& EXACT);

// Refuses line LINENO (in) of TEXT (in), which uses decimal commas, naming
// its first number with one.
[[noreturn]] void refuse_decimal_comma(const std::string& TEXT, const std::string& NAME,
                                       long LINENO);

// Empties COLS (out) for a reading of the file NAME (in).
void clear_columns(const std::string& NAME, DataColumns& COLS);

// Appends one row to COLS (in/out): X with its double-precision EXACT, Y,
// from line LINENO (in); a row past LIMIT (in) is refused on its own line,
// before anything more is read.
void keep_row(DataColumns& COLS, const DataLimit& LIMIT, float X, double EXACT, float Y,
              long LINENO);

// The ports of a Touchstone file named NAME (in): ".s1p" 1, ".s2p" 2 ...;
// 0 when the name is not a Touchstone name.
int touchstone_ports(const std::string& NAME);

}  // namespace data_detail

}  // namespace velkor
