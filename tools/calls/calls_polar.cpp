// The polar-chart routines of velkor-calls.
//
// A pattern array is handed over with its declared length as the number of
// levels the routine may read.
#include <algorithm>
#include <vector>

#include "polar/polar.h"
#include "tools/calls/calls.h"

namespace velkor {
namespace calls {

namespace {

// The routines take their counts as int, and the std::min over a braced list in call_polar needs
// all its elements to be of one type, hence the cast from size_t.
int array_count(const std::vector<float>& a) { return static_cast<int>(a.size()); }

// APPLP and APATQ: the eleven arguments of a trace.
void trace_call(const std::string& name, Args& args) {
    need_args(name, args, 11);
    std::vector<float>& pat = arg_array(args, 3);
    // The count comes from the array itself, not from the script: eleven script arguments become
    // twelve routine arguments, with npat slipped in right after the pattern pointer.
    const int npat = array_count(pat);
    // Any name other than APPLP ends up in APATQ, so the caller must pass only these two names;
    // call_polar does.
    if (name == "APPLP")
        APPLP(arg_real(args, 0), arg_real(args, 1), arg_real(args, 2), pat.data(), npat,
              arg_int(args, 4), arg_real(args, 5), arg_int(args, 6), arg_real(args, 7),
              arg_real(args, 8), arg_real(args, 9), arg_real(args, 10));
    else
        APATQ(arg_real(args, 0), arg_real(args, 1), arg_real(args, 2), pat.data(), npat,
              arg_int(args, 4), arg_real(args, 5), arg_int(args, 6), arg_real(args, 7),
              arg_real(args, 8), arg_real(args, 9), arg_real(args, 10));
}

// PPATP, PPATH and PPATQ: the seven arguments of a dialogue.
void dialogue_call(const std::string& name, Args& args) {
    need_args(name, args, 7);
    std::vector<float>& pat = arg_array(args, 3);
    const int npat = array_count(pat);
    // These are references into args, not copies. What a routine writes through them is still
    // there when call_polar reports the same args after the return.
    float& th1 = arg_real(args, 0);
    float& th2 = arg_real(args, 1);
    float& dth = arg_real(args, 2);
    float& pref = arg_real(args, 4);
    int& iflag = arg_int(args, 5);
    int& kunit = arg_int(args, 6);
    if (name == "PPATP")
        PPATP(th1, th2, dth, pat.data(), npat, pref, iflag, kunit);
    else if (name == "PPATH")
        PPATH(th1, th2, dth, pat.data(), npat, pref, iflag, kunit);
    else
        PPATQ(th1, th2, dth, pat.data(), npat, pref, iflag, kunit);
}

}  // namespace

// Returns false, with nothing called, when the name matches no branch. The helpers return nothing,
// so a failure inside a branch can't show up as false.
bool call_polar(const std::string& name, Args& args) {
    if (name == "CIRCL") {
        need_args(name, args, 4);
        CIRCL(arg_real(args, 0), arg_real(args, 1), arg_real(args, 2), arg_int(args, 3));
    } else if (name == "CHART" || name == "SACHART" || name == "SACHARH") {
        need_args(name, args, 3);
        // The three chart routines share one argument order, with rc last.
        float& xc = arg_real(args, 0);
        float& yc = arg_real(args, 1);
        float& rc = arg_real(args, 2);
        if (name == "CHART")
            CHART(xc, yc, rc);
        else if (name == "SACHART")
            SACHART(xc, yc, rc);
        else
            SACHARH(xc, yc, rc);
    } else if (name == "POCLAB" || name == "POCLAH") {
        need_args(name, args, 4);
        // Here rc comes first, ahead of xc and yc, unlike in the chart branch above; swapping the
        // two orders would still compile, since all are floats.
        float& rc = arg_real(args, 0);
        float& xc = arg_real(args, 1);
        float& yc = arg_real(args, 2);
        float& dang = arg_real(args, 3);
        if (name == "POCLAB")
            POCLAB(rc, xc, yc, dang);
        else
            POCLAH(rc, xc, yc, dang);
    } else if (name == "APPLP" || name == "APATQ") {
        trace_call(name, args);
    } else if (name == "ALGIP") {
        need_args(name, args, 4);
        float& xp = arg_real(args, 0);
        std::vector<float>& xa = arg_array(args, 1);
        std::vector<float>& ya = arg_array(args, 2);
        // The routine reads NA nodes; a script may not ask for more than
        // its arrays hold.
        const int na = std::min({arg_int(args, 3), array_count(xa), array_count(ya)});
        // With 10 nodes asked for and arrays of 8 and 6 values, na is 6. The cap lives in a local,
        // so the script's own fourth argument keeps its 10.
        const float r = ALGIP(xp, xa.data(), ya.data(), na);
        report_call_real(name, r, args);
    } else if (name == "RELA") {
        need_args(name, args, 2);
        const float r = RELA(arg_real(args, 0), arg_real(args, 1));
        report_call_real(name, r, args);
    } else if (name == "PPATP" || name == "PPATH" || name == "PPATQ") {
        // The argument count is checked inside the helper, before any argument is fetched.
        dialogue_call(name, args);
        // PPATQ may write no argument; only PPATP and PPATH report.
        if (name != "PPATQ") report_call(name, args);
    } else if (name == "PPATR") {
        // Eight script arguments become nine for the routine, as the pattern length is again taken
        // from the array.
        need_args(name, args, 8);
        std::vector<float>& pat = arg_array(args, 3);
        PPATR(arg_real(args, 0), arg_real(args, 1), arg_real(args, 2), pat.data(),
              array_count(pat), arg_real(args, 4), arg_int(args, 5), arg_int(args, 6),
              arg_int(args, 7));
    } else {
        return false;
    }
    return true;
}

}  // namespace calls
}  // namespace velkor
