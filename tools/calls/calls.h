// calls.h: the shared pieces of velkor-calls, the call-script driver.
//
// The driver reads a call script (one statement a line), keeps its
// variables, and hands every "CALL NAME arg ..." to the call_* functions in
// turn: call_plot (dialog and plot routines), call_graph, call_polar.  Each
// returns false for a name it does not know, so each area adds its
// routines in its own file without touching the others.
//
// How a call_* function handles one routine:
//
//     if (name == "NUMBH") {
//         need_args(name, args, 5);
//         float& v = arg_real(args, 0);          // by reference
//         std::string& lab = arg_text(args, 1);  // fixed width: lab.size()
//         int& ndig = arg_int(args, 2);
//         ...
//         NUMBH(v, lab, ndig, ndec, nch);
//         report_call(name, args);               // "=> NUMBH V=... LAB=..."
//         return true;
//     }
//
// arg_* return a reference into the variable the script named, so what the
// routine writes lands there; for a literal (or an integer variable read as
// a real) they return a scratch copy that is dropped after the call.  The
// report line is printed only for the routines that report (functions and
// routines that may write an argument): report_call for a routine,
// report_call_real / report_call_int for a function with its result.  It
// goes to velkor::console(), after whatever the routine wrote.
//
// A script mistake (unknown name, wrong kind or count of arguments) throws
// ScriptError: the driver prints it on standard error and exits with 2.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace velkor {
namespace calls {

// A script variable, or the value of a literal argument.
struct Value {
    enum Kind { Int, Real, Text, Array };
    Kind kind = Int;         // which of the fields below holds the value
    int i = 0;               // Int
    float r = 0.0f;          // Real
    std::string t;           // Text: fixed width, t.size() characters
    std::vector<float> a;    // Array: single-precision elements
};

// One argument of a CALL.
struct Arg {
    std::string name;     // the variable's name; empty for a literal
    Value* var = nullptr; // the variable itself (named) or &lit (literal)
    Value lit;            // the literal's own value, dropped after the call
    float scratch = 0.0f; // an integer variable read as a real
};

using Args = std::vector<Arg>;

// The driver's own failure: a malformed script.
struct ScriptError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws ScriptError unless args holds exactly n arguments.
void need_args(const std::string& name, const Args& args, std::size_t n);

// Argument k as an integer, by reference.  A real literal or variable is
// refused.
int& arg_int(Args& args, std::size_t k);

// Argument k as a real, by reference.  An integer variable or literal is
// passed as its real value (a scratch copy: writes are dropped).
float& arg_real(Args& args, std::size_t k);

// Argument k as a fixed-width text, by reference; its width is size().
std::string& arg_text(Args& args, std::size_t k);

// Argument k as a real array, by reference; its length is the declared n.
std::vector<float>& arg_array(Args& args, std::size_t k);

// Value formats of the report lines: "%.9g" of a real, the text in quotes
// with \xNN escapes, "[v1,v2,...]" for an array.
std::string format_real(float v);
std::string format_text(const std::string& t);
std::string format_value(const Value& v);

// Prints "=> NAME" and " name=value" for every named argument.
void report_call(const std::string& name, const Args& args);
// The same, with " NAME=result" of a function first.
void report_call_real(const std::string& name, float result, const Args& args);
void report_call_int(const std::string& name, int result, const Args& args);

// The routine tables of the areas: true when NAME was theirs and has run.
bool call_plot(const std::string& name, Args& args);
bool call_graph(const std::string& name, Args& args);
bool call_polar(const std::string& name, Args& args);

}  // namespace calls
}  // namespace velkor
