// The rectangular-graph routines of velkor-calls.
//
// A data array is handed over with the point count the script gives, but
// never more points than the script's arrays hold.
#include <algorithm>
#include <vector>

#include "graph/graph.h"
#include "tools/calls/calls.h"

namespace velkor {
namespace calls {

namespace {

// The count a routine may use: N, but no more than every array holds.
int point_count(int N, std::initializer_list<const std::vector<float>*> arrays) {
    // The count can only go down: a script count of 10 with arrays of 8 and 12 elements gives 8. A
    // zero or negative N comes through unchanged, because min never raises it.
    int n = N;
    for (const std::vector<float>* a : arrays) n = std::min(n, static_cast<int>(a->size()));
    return n;
}

}  // namespace

// Tries the names in turn. Each branch checks the argument count first, then fetches its
// references, so a malformed call throws before the routine runs.
bool call_graph(const std::string& name, Args& args) {
    if (name == "XSCALE" || name == "YSCALE") {
        need_args(name, args, 3);
        // Binding the references one statement at a time fixes the order of the kind checks, so
        // the first wrong argument is the one named in the error.
        float& strt = arg_real(args, 0);
        float& inc = arg_real(args, 1);
        float& stop = arg_real(args, 2);
        if (name == "XSCALE")
            XSCALE(strt, inc, stop);
        else
            YSCALE(strt, inc, stop);
    } else if (name == "PLIMIT") {
        need_args(name, args, 4);
        // The result is held in a local so that the report is built after the routine has returned
        // and shows the arguments as it left them.
        const float r =
            PLIMIT(arg_real(args, 0), arg_real(args, 1), arg_real(args, 2), arg_real(args, 3));
        report_call_real(name, r, args);
    } else if (name == "GRAF") {
        need_args(name, args, 9);
        GRAF(arg_real(args, 0), arg_real(args, 1), arg_real(args, 2), arg_real(args, 3),
             arg_real(args, 4), arg_real(args, 5), arg_int(args, 6), arg_real(args, 7),
             arg_real(args, 8));
    } else if (name == "GRIDL") {
        need_args(name, args, 7);
        GRIDL(arg_real(args, 0), arg_real(args, 1), arg_real(args, 2), arg_real(args, 3),
              arg_real(args, 4), arg_real(args, 5), arg_int(args, 6));
    } else if (name == "GRDLB") {
        need_args(name, args, 8);
        GRDLB(arg_real(args, 0), arg_real(args, 1), arg_real(args, 2), arg_real(args, 3),
              arg_real(args, 4), arg_real(args, 5), arg_real(args, 6), arg_real(args, 7));
    } else if (name == "XNAME" || name == "YNAME") {
        need_args(name, args, 2);
        std::string& title = arg_text(args, 0);
        int& nch = arg_int(args, 1);
        if (name == "XNAME")
            XNAME(title, nch);
        else
            YNAME(title, nch);
    } else if (name == "TRACEL") {
        need_args(name, args, 4);
        TRACEL(arg_int(args, 0), arg_int(args, 1), arg_text(args, 2), arg_text(args, 3));
    } else if (name == "SPLINP") {
        need_args(name, args, 6);
        std::vector<float>& x = arg_array(args, 0);
        std::vector<float>& y = arg_array(args, 1);
        std::vector<float>& b = arg_array(args, 3);
        std::vector<float>& c = arg_array(args, 4);
        std::vector<float>& d = arg_array(args, 5);
        // Only the local n is limited. The script's own count variable keeps its value, and the
        // report line prints that value rather than the reduced one.
        const int n = point_count(arg_int(args, 2), {&x, &y, &b, &c, &d});
        // The data() pointers lead into the script's own arrays, so the coefficients written to b,
        // c and d stay there for a later SPEVP call.
        SPLINP(x.data(), y.data(), n, b.data(), c.data(), d.data());
        report_call(name, args);
    } else if (name == "SPEVP") {
        need_args(name, args, 9);
        std::vector<float>& x = arg_array(args, 0);
        std::vector<float>& y = arg_array(args, 1);
        std::vector<float>& b = arg_array(args, 2);
        std::vector<float>& c = arg_array(args, 3);
        std::vector<float>& d = arg_array(args, 4);
        // The count is argument 5 here, after the three coefficient arrays, whereas SPLINP takes
        // it as argument 2, before them.
        const int n = point_count(arg_int(args, 5), {&x, &y, &b, &c, &d});
        // An integer variable given for one of the last three arguments is passed as a scratch
        // copy, so the report shows it unchanged.
        SPEVP(x.data(), y.data(), b.data(), c.data(), d.data(), n, arg_real(args, 6),
              arg_real(args, 7), arg_real(args, 8));
        report_call(name, args);
    } else if (name == "RAPLC") {
        need_args(name, args, 9);
        std::vector<float>& x = arg_array(args, 0);
        std::vector<float>& y = arg_array(args, 1);
        const int n = point_count(arg_int(args, 2), {&x, &y});
        RAPLC(x.data(), y.data(), n, arg_real(args, 3), arg_real(args, 4), arg_real(args, 5),
              arg_real(args, 6), arg_int(args, 7), arg_int(args, 8));
    } else if (name == "RCPLT") {
        need_args(name, args, 4);
        std::vector<float>& x = arg_array(args, 0);
        std::vector<float>& y = arg_array(args, 1);
        const int n = point_count(arg_int(args, 2), {&x, &y});
        RCPLT(x.data(), y.data(), n, arg_int(args, 3));
    } else {
        // False means only that the name is unknown here, and run_call then tries call_polar. A
        // known name with bad arguments throws instead.
        return false;
    }
    return true;
}

}  // namespace calls
}  // namespace velkor
