// Private to the dialog layer.
#pragma once

#include <string>

namespace velkor {

// "console line N" or "answer file NAME line N": where the line last read
// from the unit came from, for syntax messages.
std::string line_source(int unit);

// Forgets the input files noted so far (reset_dialog).
void forget_input_files();

}  // namespace velkor
