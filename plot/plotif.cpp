// The shared plot state and the reset of the whole layer.
#include "plot/plot.h"
#include "plot/plot_internal.h"

namespace velkor {

PLOTIF_t PLOTIF = {};

void reset_plot_state() {
    PLOTIF = PLOTIF_t{};
    reset_device();
    reset_open();
    reset_pattern();
    reset_title();
}

}  // namespace velkor
