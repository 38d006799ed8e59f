// Pictures beside the plot files of a run (--svg, --pdf, --png).
#include "plot/plot.h"
#include "programs/programs.h"
#include "render/render.h"

namespace velkor {

void make_pictures(const int& PICTURES) {
    if (PICTURES == 0) return;
    close_plot_file();
    // A name opened twice holds its last plot: one picture of it.
    for (const std::string& plot : plot_files_opened()) render_beside(plot, PICTURES);
}

}  // namespace velkor
