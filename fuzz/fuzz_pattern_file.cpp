// velkor-pattern on fuzzed data files (and fuzzed answers).
//
// The program itself runs, from its own main, on data files and an answer
// file cut from the input (program_input.h); its console goes to a bounded
// stream.  A first line "#! --half" or "#! --straight --ref 3" picks the
// dialogue and the reference level.  The end is the program's own: a
// status of 0, 1 (bad data or answers) or 2 (bad command line), never a
// crash.
#include <vector>

#include "dialog/dialog.h"
#include "harness.h"
#include "plot/plot.h"
#include "polar/polar.h"
#include "program_input.h"

#define main velkor_pattern_program_main
#include "programs/pattern_main.cpp"
#undef main

using namespace velkor;

namespace {

// Three patterns' worth of answers for any of the three dialogues: file,
// pattern (and step), pen; then the same chart for the later files.
const char kDefaultAnswers[] =
    "pattern.plt\n"
    "2 0.05\n"
    "1\n"
    "1\n"
    "3 2\n"
    "y\n"
    "4 3\n"
    "1\n"
    "5 4\n";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    velkor_fuzz::enter_work_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return velkor_fuzz::run_program(data, size, kDefaultAnswers, velkor_pattern_program_main);
}
