// The dialogue and plot-layer routines of velkor-calls.
#include "dialog/dialog.h"
#include "plot/plot.h"
#include "tools/calls/calls.h"

namespace velkor {
namespace calls {

namespace {

// The editor's prompt character travels as a text of width 1.
char& text_char(std::string& t) {
    // Only emptiness is tested: a longer text gets through, and its first character alone is
    // handed on.
    if (t.empty()) throw ScriptError("the prompt character wants a text of width 1");
    // The result refers into the caller's string, not to a copy, so a character written through it
    // changes the text held in args.
    return t[0];
}

}  // namespace

// Names are compared exactly, case included. False means that no name matched and nothing was
// called; a matched branch runs its routine and falls through to the final true.
bool call_plot(const std::string& name, Args& args) {
    if (name == "NYES") {
        // NYES has two forms, chosen by whether the script gave any argument; a non-empty list
        // must satisfy the check for one.
        if (args.empty()) {
            report_call_int(name, NYES(), args);
        } else {
            need_args(name, args, 1);
            int r = NYES(arg_int(args, 0));
            report_call_int(name, r, args);
        }
    } else if (name == "SPLOT") {
        need_args(name, args, 5);
        // Reporting comes after the call, so that args already hold whatever the routine changed
        // through a reference.
        SPLOT(arg_int(args, 0), arg_int(args, 1), arg_int(args, 2), arg_int(args, 3),
              arg_int(args, 4));
        report_call(name, args);
    } else if (name == "PINITF") {
        need_args(name, args, 2);
        PINITF(arg_int(args, 0), arg_text(args, 1));
    } else if (name == "PPEN") {
        need_args(name, args, 1);
        PPEN(arg_int(args, 0));
    } else if (name == "MOVEAP") {
        need_args(name, args, 3);
        MOVEAP(arg_int(args, 0), arg_real(args, 1), arg_real(args, 2));
    } else if (name == "MOVEPP") {
        need_args(name, args, 4);
        MOVEPP(arg_int(args, 0), arg_real(args, 1), arg_real(args, 2), arg_int(args, 3));
    } else if (name == "PLPAT") {
        need_args(name, args, 4);
        float r = PLPAT(arg_int(args, 0), arg_int(args, 1), arg_int(args, 2), arg_int(args, 3));
        report_call_real(name, r, args);
    } else if (name == "LTSIZE") {
        need_args(name, args, 2);
        LTSIZE(arg_real(args, 0), arg_real(args, 1));
    } else if (name == "NUMBH") {
        need_args(name, args, 5);
        NUMBH(arg_real(args, 0), arg_text(args, 1), arg_int(args, 2), arg_int(args, 3),
              arg_int(args, 4));
        report_call(name, args);
    } else if (name == "TITLL") {
        need_args(name, args, 4);
        TITLL(arg_text(args, 0), arg_int(args, 1), arg_int(args, 2), arg_int(args, 3));
        report_call(name, args);
    } else if (name == "EDITC") {
        need_args(name, args, 4);
        // Arguments are evaluated before the call is entered, so an empty fourth text throws in
        // text_char and EDITC never starts.
        EDITC(arg_text(args, 0), arg_text(args, 1), arg_int(args, 2), text_char(arg_text(args, 3)));
        report_call(name, args);
    } else {
        return false;
    }
    return true;
}

}  // namespace calls
}  // namespace velkor
