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
    if (opt.help || opt.version) {
        const std::vector<std::string> lines =
            opt.help ? graph_help() : std::vector<std::string>{version_line("velkor-graph")};
        for (const std::string& line : lines) write_console(line);
        return 0;
    }
    // Every file is read, noted and checked before the first question; the
    // notes are shown only once all of them passed.
    std::vector<DataColumns> traces(opt.files.size());
    std::vector<std::string> notes;
    for (size_t i = 0; i < opt.files.size(); ++i) {
        read_data_file(opt.files[i], opt.columns, true, traces[i], GRAPH_DATA_LIMIT);
        scale_columns(traces[i], opt.xmult, opt.ymult);
        check_graph_trace(traces[i]);
        for (const std::string& n : data_notes(traces[i])) notes.push_back(n);
    }
    for (const std::string& n : notes) tell(n);
    const int KUNIT = start_plotting(opt.answers);
    for (DataColumns& t : traces) {
        const int NDAT = int(t.first.size());
        RCPLT(t.first.data(), t.second.data(), NDAT, KUNIT);
        // The dialogue asks and draws in one call: numbers that ran together
        // are told before the next trace's questions.
        for (const std::string& n : axis_number_notes(opt.xmult, opt.ymult)) tell(n);
    }
    make_pictures(opt.pictures);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return velkor::run_program("velkor-graph", graph_main, argc, argv);
}
