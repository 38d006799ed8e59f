#include "all/all.h"

namespace velkor {

// The layers above first: a dialogue may still hold a plot file or the
// report that the layers below close.
void reset_all() {
    reset_design();
    reset_polar_state();
    reset_graph_state();
    reset_plot_state();
    reset_dialog();
}

}  // namespace velkor
