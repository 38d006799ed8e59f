// Private to the plot layer: the plot-file line writer the routines share,
// the inch/unit cut, and the per-file resets behind reset_plot_state.
#pragma once

#include <string>

#include "plot/trunc.h"

namespace velkor {

// Writes one record and its CR LF to the plot file; nothing when no plot
// file is open.  The lines wait in a buffer of the device layer and reach
// the file in large writes, at the latest when it is closed; a failed write
// throws OutputError naming the plot file.
void write_plot_line(const std::string& record);


// Called by PINITF once a plot file is open and initialised: writes the
// letter-size line when LTOPEN has asked for it.
void plot_file_opened();

// Program-start state of each file's private storage.
void reset_open();
void reset_device();
void reset_pattern();
void reset_title();

}  // namespace velkor
