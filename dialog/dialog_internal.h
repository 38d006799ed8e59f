// Private to the dialog layer.
#pragma once

#include <iosfwd>
#include <string>

namespace velkor {

// "console line N" or "answer file NAME line N": where the line last read
// from the unit came from, for syntax messages.
std::string line_source(int unit);

// Forgets the input files noted so far (reset_dialog).
void forget_input_files();

// Whether PATH is the report opened by name (open_report), and that
// report's name: an answer file must not be the report this run writes.
bool is_open_report(const std::string& path);
const std::string& report_name();

// The output half of bind_console: OUT becomes the console (std::cout:
// file descriptor 1, written by the layer itself).
void bind_console_output(std::ostream& out);

// Before each read of an answer: the console shows everything written so
// far (the prompt), and the report file has every line, so a report that
// cannot be written is told no later than the next question.  Throws
// OutputError when either cannot be written.
void flush_before_read();

}  // namespace velkor
