// hp2xx_check.h: an outside HP-GL reader for the plot tests.
//
//     EXPECT_TRUE(velkor::HpglReadable("a.plt"));
//
// Runs hp2xx on the plot file (PNG output to a throwaway file beside it,
// "<file>.hp2xx.png", its log in "<file>.hp2xx.log") and fails, with the
// log lines that matter in the message, when hp2xx
//   - cannot be run, or does not end normally;
//   - ignored any command ("HPGL command(s) ignored: N", N > 0), e.g. a
//     command it does not know;
//   - logged an unexpected event ("Unexpected event(s): N", N > 0), e.g. a
//     pen number it has no pen for;
//   - logged an error or an illegal value ("Error in command PA: ..." for a
//     coordinate field of asterisks);
//   - drew nothing ("Internal command(s): 0": a blank picture, e.g. a file
//     of moves only).
// hp2xx's own limits, which a test file must keep to: a file whose only
// drawing is one draw with no move before it crashes it; it refuses a
// letter size of zero; it knows pens 1 to 8 only (pen 9 is an unexpected
// event); a picture of labels alone falls outside its own range ("Illegal
// y", so draw a line around them).  Its run is bounded in memory and time.
// Link the target velkor_hp2xx_check.
#pragma once

#include <string>

#include <gtest/gtest.h>

namespace velkor {

::testing::AssertionResult HpglReadable(const std::string& plot_file);

}  // namespace velkor
