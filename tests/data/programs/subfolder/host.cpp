// Draws one line into host.plt through the plot library of a velkor added
// as a subfolder.
#include "plot/plot.h"

int main() {
    using namespace velkor;
    PINITL(2, "host.plt");
    MOVEAP(-1, 1.0f, 1.0f);
    MOVEAP(1, 2.0f, 1.0f);
    close_plot_file();
    return 0;
}
