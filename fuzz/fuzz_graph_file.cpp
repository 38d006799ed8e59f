// velkor-graph on fuzzed data files (and fuzzed answers).
//
// The program itself runs, from its own main, on data files and an answer
// file cut from the input (program_input.h); its console goes to a bounded
// stream.  A first line "#! --columns 1,3" adds command-line words, and
// "#! @touchstone" names the data files *.s1p, for the Touchstone reader.
// The end is the program's own: a status of 0, 1 (bad data or answers) or
// 2 (bad command line), never a crash.
#include <vector>

#include "dialog/dialog.h"
#include "harness.h"
#include "graph/graph.h"
#include "plot/plot.h"
#include "program_input.h"

#define main velkor_graph_program_main
#include "programs/graph_main.cpp"
#undef main

using namespace velkor;

namespace {

// Answers for three traces: the first page in full (axes, file, titles,
// trace settings, labels), then the same page, then a new page with the
// same layout.
const char kDefaultAnswers[] =
    "0 10 1\n"
    "-5 5 1\n"
    "graph.plt\n"
    "X axis\n"
    "Y axis\n"
    "y\n"
    "Lower title\n"
    "y\n"
    "Upper title\n"
    "2 3\n"
    "1\n"
    "y\n"
    "upper label\n"
    "lower label\n"
    "y\n"
    "0 1\n"
    "2\n"
    "y\n"
    "second\n"
    "trace\n"
    "n\n"
    "y\n"
    "graph2.plt\n"
    "n\n"
    "y\n"
    "Another upper title\n"
    "4 2\n"
    "3\n"
    "n\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    velkor_fuzz::enter_work_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return velkor_fuzz::run_program(data, size, kDefaultAnswers, velkor_graph_program_main);
}
