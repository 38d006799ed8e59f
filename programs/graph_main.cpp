// velkor-graph: plots data files as traces of rectangular graphs.
#include <string>
#include <vector>

#include "dialog/dialog.h"
#include "graph/graph.h"
#include "programs/programs.h"

namespace {

static_assert(velkor::GRAPH_MAX_POINTS == velkor::RAPLC_MAX_POINTS,
              "the data check must refuse what the trace routine refuses");

int graph_main(const std::vector<std::string>& args) {
    using namespace velkor;
    GraphOptions opt;
    parse_graph_options(args, opt);
    if (opt.help) {
        for (const std::string& line : graph_help()) write_console(line);
        return 0;
    }
    std::vector<DataColumns> traces(opt.files.size());
    for (size_t i = 0; i < opt.files.size(); ++i) {
        read_columns(opt.files[i], traces[i]);
        check_graph_trace(traces[i]);
    }
    const int KUNIT = start_plotting(opt.answers);
    for (DataColumns& t : traces) {
        const int NDAT = int(t.first.size());
        RCPLT(t.first.data(), t.second.data(), NDAT, KUNIT);
    }
    make_pictures(opt.pictures);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return velkor::run_program("velkor-graph", graph_main,
                               std::vector<std::string>(argv + 1, argv + argc));
}
