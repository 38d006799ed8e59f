// all.h: the whole library and the design calculator at once.
//
// The one routine that puts every layer back to its program-start state,
// for anything that runs more than one program, dialogue or drawing in one
// process (the tests, the fuzz targets, the replay of their findings), so
// that no result depends on the input before it.  Link velkor_all.
#pragma once

#include "design/design.h"
#include "dialog/dialog.h"
#include "graph/graph.h"
#include "plot/plot.h"
#include "polar/polar.h"

namespace velkor {

// Every layer to its program-start state: the design and the values its
// tasks keep, the polar and graph dialogues' kept answers, the plot state
// (an open plot file closed unflushed, as a stopped program leaves it), and
// the dialogue layer (answer file and report closed, no file noted, the
// console bound to std::cin and std::cout again).  Throws nothing.
void reset_all();

}  // namespace velkor
