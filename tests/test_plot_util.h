// Shared pieces of the plot-layer tests: a fresh library state with the
// console bound to strings, and plot-file reading.
#pragma once

#include <string>
#include <vector>

#include "plot/plot.h"
#include "tests/hp2xx_check.h"
#include "tests/test_util.h"

namespace velkor {

// Every test starts from the program-start state with an empty console.
using PlotTest = velkor_test::ConsoleTest;

using velkor_test::plot_records;
using velkor_test::slurp;

// The records written after the opening "IN;" of a file.
inline std::vector<std::string> records_after_in(const std::string& name) {
    std::vector<std::string> r = plot_records(name);
    if (!r.empty() && r.front() == "IN;") r.erase(r.begin());
    return r;
}

// Opens plot file NAME with device code 2, as a plot dialogue does.
inline void open_plot(const std::string& name) { PINITF(2, name); }

}  // namespace velkor
