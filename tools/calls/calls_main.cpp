// velkor-calls: runs a call script against the library.
//
//     velkor-calls script.txt
//
// Statements: INT, REAL, TEXT, ARRAY declare variables; OPEN50 opens the
// answer file; SETINUNIT sets INPUTL.INUNIT; SET PLOTIF.FIELD stores a word
// of the plot state; CALL runs a routine; DUMP PLOTIF prints the plot state.
// Exit status: 0 at the script's end or after the program's own stop, 1
// after a failed read (the "ERROR:" line), 2 for a malformed script.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "dialog/dialog.h"
#include "plot/plot.h"
#include "tools/calls/calls.h"

namespace velkor {
namespace calls {

// The match is exact, with neither spare nor optional arguments. Called before the arg_*
// functions, it makes a short call fail with the routine's name and both counts.
void need_args(const std::string& name, const Args& args, std::size_t n) {
    if (args.size() != n)
        throw ScriptError(name + " takes " + std::to_string(n) + " arguments, " +
                          std::to_string(args.size()) + " given");
}

namespace {

// k counts from 0 but the message counts from 1, so a missing args[2] is reported as "argument 3
// missing".
Arg& arg_at(Args& args, std::size_t k) {
    if (k >= args.size()) throw ScriptError("argument " + std::to_string(k + 1) + " missing");
    return args[k];
}

// For k = 1 this gives "argument 2 (LAB)" for a variable LAB and plain "argument 2" for a literal,
// which has no name.
std::string what_arg(const Arg& a, std::size_t k) {
    return "argument " + std::to_string(k + 1) + (a.name.empty() ? "" : " (" + a.name + ")");
}

}  // namespace

// a.var leads either to the script's variable or to the literal inside the same Arg, so one return
// serves both and only the variable outlives the call.
int& arg_int(Args& args, std::size_t k) {
    Arg& a = arg_at(args, k);
    if (a.var->kind != Value::Int) throw ScriptError(what_arg(a, k) + " is not an integer");
    return a.var->i;
}

float& arg_real(Args& args, std::size_t k) {
    Arg& a = arg_at(args, k);
    if (a.var->kind == Value::Real) return a.var->r;
    if (a.var->kind == Value::Int) {
        // The scratch copy lives in the Arg, so the reference stays good as long as the argument
        // list does. Each call refreshes it from the integer. Integers beyond 2^24 may round:
        // 16777217 becomes 16777216.
        a.scratch = static_cast<float>(a.var->i);
        return a.scratch;
    }
    throw ScriptError(what_arg(a, k) + " is not a real");
}

std::string& arg_text(Args& args, std::size_t k) {
    Arg& a = arg_at(args, k);
    if (a.var->kind != Value::Text) throw ScriptError(what_arg(a, k) + " is not a text");
    return a.var->t;
}

std::vector<float>& arg_array(Args& args, std::size_t k) {
    Arg& a = arg_at(args, k);
    if (a.var->kind != Value::Array) throw ScriptError(what_arg(a, k) + " is not an array");
    return a.var->a;
}

std::string format_real(float v) {
    char buf[40];
    // Nine significant digits are enough to tell any two single-precision values apart, so 0.1
    // prints as 0.100000001. The longest results, such as -1.23456789e-38, fit the buffer easily.
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return buf;
}

std::string format_text(const std::string& t) {
    static const char hex[] = "0123456789ABCDEF";
    std::string s = "\"";
    for (char ch : t) {
        // Without the unsigned step, a byte above 127 could be negative where char is signed, and
        // hex[c >> 4] would index outside the table.
        unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"') {
            s += "\\\"";
        } else if (c == '\\') {
            // Quotes, backslashes and \xNN are written in the form split_line reads, so a reported
            // text can be pasted back into a script as a literal. A line feed becomes \x0A.
            s += "\\\\";
        } else if (c < 32 || c > 126) {
            s += "\\x";
            s += hex[c >> 4];
            s += hex[c & 15];
        } else {
            s += ch;
        }
    }
    return s + "\"";
}

std::string format_value(const Value& v) {
    switch (v.kind) {
    case Value::Int: return std::to_string(v.i);
    case Value::Real: return format_real(v.r);
    case Value::Text: return format_text(v.t);
    case Value::Array: {
        std::string s = "[";
        for (std::size_t k = 0; k < v.a.size(); ++k) {
            // The comma goes before every element but the first, so an empty array prints as "[]".
            if (k) s += ',';
            s += format_real(v.a[k]);
        }
        return s + "]";
    }
    }
    return std::string();
}

namespace {

void report_line(const std::string& name, const std::string& result, const Args& args) {
    std::string line = "=> " + name + result;
    // Literals have no name and are left out. Values are read through var at this point, so the
    // line shows what the routine left behind; a variable passed twice is printed twice.
    for (const Arg& a : args)
        if (!a.name.empty()) line += " " + a.name + "=" + format_value(*a.var);
    write_console(line);
}

}  // namespace

void report_call(const std::string& name, const Args& args) { report_line(name, "", args); }

void report_call_real(const std::string& name, float result, const Args& args) {
    // The result comes first under the function's own name, as in "=> PLIMIT PLIMIT=2.5 X=1".
    report_line(name, " " + name + "=" + format_real(result), args);
}

void report_call_int(const std::string& name, int result, const Args& args) {
    report_line(name, " " + name + "=" + std::to_string(result), args);
}

namespace {

// ---------------------------------------------------------------------------
// Script reading

struct Token {
    std::string text;     // the token, escapes resolved for a quoted text
    bool quoted = false;  // a "..." text literal
};

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A quote opens a text only at the start of a token: AB"C is one bare word, while "AB"C is a
// quoted text followed by the bare word C. An empty "" still yields a token.
std::vector<Token> split_line(const std::string& line) {
    std::vector<Token> out;
    std::size_t p = 0, n = line.size();
    while (p < n) {
        if (line[p] == ' ' || line[p] == '\t') {
            ++p;
            continue;
        }
        Token tok;
        if (line[p] == '"') {
            tok.quoted = true;
            ++p;
            bool closed = false;
            while (p < n) {
                char c = line[p++];
                if (c == '"') {
                    closed = true;
                    break;
                }
                // The p < n test keeps the read of the next character inside the line. A backslash
                // that ends the line is added as it is, and the text is then refused as
                // unterminated.
                if (c == '\\' && p < n) {
                    char e = line[p++];
                    // Both hex digits must be there: \x41 gives 4 * 16 + 1 = 65, the letter A.
                    // With fewer, the backslash and the x are kept as ordinary characters.
                    if (e == 'x' && p + 2 <= n && hex_digit(line[p]) >= 0 &&
                        hex_digit(line[p + 1]) >= 0) {
                        tok.text += static_cast<char>(hex_digit(line[p]) * 16 + hex_digit(line[p + 1]));
                        p += 2;
                    } else if (e == '"' || e == '\\') {
                        tok.text += e;
                    } else {
                        // Any other backslash stands for itself.
                        tok.text += '\\';
                        tok.text += e;
                    }
                    continue;
                }
                tok.text += c;
            }
            if (!closed) throw ScriptError("unterminated quoted text");
        } else {
            while (p < n && line[p] != ' ' && line[p] != '\t') tok.text += line[p++];
        }
        out.push_back(tok);
    }
    return out;
}

int want_int(const Token& t) {
    int v = 0;
    // The quoted flag is tested first, so "5" in quotes remains a text and is refused where a
    // number is wanted.
    if (t.quoted || !parse_int(t.text, v)) throw ScriptError("'" + t.text + "' is not an integer");
    return v;
}

float want_real(const Token& t) {
    float v = 0.0f;
    if (t.quoted || !parse_real(t.text, v)) throw ScriptError("'" + t.text + "' is not a real");
    return v;
}

bool is_name(const std::string& s) {
    if (s.empty()) return false;
    char c = s[0];
    // Only the first character is checked. This keeps names from starting with a digit or sign,
    // which matters because run_call tries a token as a number before looking it up.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// ---------------------------------------------------------------------------
// Running

std::map<std::string, Value> g_vars;

void need_tokens(const std::vector<Token>& toks, std::size_t lo, std::size_t hi) {
    // The bounds count the statement word itself: INT N 5 is three tokens. The message reads
    // toks[0], so the list must not be empty.
    if (toks.size() < lo || toks.size() > hi)
        throw ScriptError("wrong number of operands for " + toks[0].text);
}

Value& declare(const Token& t) {
    if (t.quoted || !is_name(t.text)) throw ScriptError("'" + t.text + "' is not a name");
    Value& v = g_vars[t.text];
    // Declaring a name again wipes the old value and kind, so nothing of an earlier array or text
    // is left over. The caller then sets the kind and its field.
    v = Value();
    return v;
}

void set_plotif(const std::string& field, const Token& value) {
    struct Word {
        const char* name;
        float* r;
    };
    // The table holds addresses of the live plot state, so a store through w.r takes effect at
    // once. IDEV is handled apart because it is an integer and does not fit the float pointer.
    const Word words[] = {
        {"XORG", &PLOTIF.XORG}, {"YORG", &PLOTIF.YORG},   {"XEND", &PLOTIF.XEND},
        {"YEND", &PLOTIF.YEND}, {"CHWID", &PLOTIF.CHWID}, {"CHHGT", &PLOTIF.CHHGT},
        {"XMIN", &PLOTIF.XMIN}, {"YMIN", &PLOTIF.YMIN},   {"XFAC", &PLOTIF.XFAC},
        {"YFAC", &PLOTIF.YFAC}, {"PINCR", &PLOTIF.PINCR},
    };
    if (field == "IDEV") {
        PLOTIF.IDEV = want_int(value);
        return;
    }
    for (const Word& w : words)
        if (field == w.name) {
            *w.r = want_real(value);
            return;
        }
    throw ScriptError("no word PLOTIF." + field);
}

void dump_plotif() {
    // Reads the state without changing it and writes it as one line, with reals in the same format
    // as the report lines.
    const PLOTIF_t& p = PLOTIF;
    std::string line = "=> PLOTIF";
    line += " XORG=" + format_real(p.XORG) + " YORG=" + format_real(p.YORG);
    line += " XEND=" + format_real(p.XEND) + " YEND=" + format_real(p.YEND);
    line += " CHWID=" + format_real(p.CHWID) + " CHHGT=" + format_real(p.CHHGT);
    line += " XMIN=" + format_real(p.XMIN) + " YMIN=" + format_real(p.YMIN);
    line += " XFAC=" + format_real(p.XFAC) + " YFAC=" + format_real(p.YFAC);
    line += " PINCR=" + format_real(p.PINCR) + " IDEV=" + std::to_string(p.IDEV);
    write_console(line);
}

void run_call(const std::vector<Token>& toks) {
    if (toks.size() < 2) throw ScriptError("CALL without a routine name");
    const std::string& name = toks[1].text;
    Args args(toks.size() - 2);  // sized once: each literal's var points into its Arg
    for (std::size_t k = 2; k < toks.size(); ++k) {
        const Token& t = toks[k];
        Arg& a = args[k - 2];
        // Every argument starts as a literal pointing at its own lit; only a variable found below
        // redirects var and fills in the name.
        a.var = &a.lit;
        int iv = 0;
        float rv = 0.0f;
        if (t.quoted) {
            a.lit.kind = Value::Text;
            a.lit.t = t.text;
        } else if (parse_int(t.text, iv)) {
            a.lit.kind = Value::Int;
            a.lit.i = iv;
        } else if (parse_real(t.text, rv)) {
            a.lit.kind = Value::Real;
            a.lit.r = rv;
        } else {
            auto it = g_vars.find(t.text);
            if (it == g_vars.end()) throw ScriptError("no variable '" + t.text + "'");
            a.name = t.text;
            // Map elements keep their address, so the pointer holds through the call. A variable
            // named twice gives two arguments that share one Value.
            a.var = &it->second;
        }
    }
    // The areas are tried in this order and the first that returns true ends the search, so a
    // routine runs at most once.
    if (call_plot(name, args) || call_graph(name, args) || call_polar(name, args)) return;
    throw ScriptError("no routine " + name);
}

void run_statement(const std::vector<Token>& toks) {
    const std::string& op = toks[0].text;
    if (op == "INT") {
        need_tokens(toks, 3, 3);
        // The value is parsed before declare wipes the name, so a bad number throws while an
        // existing variable is still intact. The other declarations keep this order too.
        int v = want_int(toks[2]);
        Value& var = declare(toks[1]);
        var.kind = Value::Int;
        var.i = v;
    } else if (op == "REAL") {
        need_tokens(toks, 3, 3);
        float v = want_real(toks[2]);
        Value& var = declare(toks[1]);
        var.kind = Value::Real;
        var.r = v;
    } else if (op == "TEXT") {
        need_tokens(toks, 3, 4);
        int width = want_int(toks[2]);
        if (width < 0) throw ScriptError("negative text width");
        std::string chars;
        if (toks.size() == 4) {
            if (!toks[3].quoted) throw ScriptError("TEXT wants a quoted text");
            chars = toks[3].text;
        }
        // Pads with blanks or cuts to the declared width: "AB" at width 4 becomes AB and two
        // blanks, "ABCDE" at width 2 becomes AB. Without a text the variable is all blanks.
        chars.resize(static_cast<std::size_t>(width), ' ');
        Value& var = declare(toks[1]);
        var.kind = Value::Text;
        var.t = chars;
    } else if (op == "ARRAY") {
        // There is no upper limit yet because the allowed number of tokens depends on the length,
        // which is read next.
        need_tokens(toks, 3, SIZE_MAX);
        int n = want_int(toks[2]);
        if (n < 0) throw ScriptError("negative array length");
        std::size_t count = static_cast<std::size_t>(n);
        // ARRAY A 3 leaves three zeros and ARRAY A 3 1 2 4 has 3 + 3 tokens and sets them all; a
        // partial list is refused.
        if (toks.size() != 3 && toks.size() != 3 + count)
            throw ScriptError("ARRAY wants none or " + std::to_string(n) + " values");
        std::vector<float> a(count, 0.0f);
        for (std::size_t k = 3; k < toks.size(); ++k) a[k - 3] = want_real(toks[k]);
        Value& var = declare(toks[1]);
        var.kind = Value::Array;
        var.a = a;
    } else if (op == "OPEN50") {
        need_tokens(toks, 2, 2);
        open_answer_file(toks[1].text);
    } else if (op == "SETINUNIT") {
        need_tokens(toks, 2, 2);
        INPUTL.INUNIT = want_int(toks[1]);
    } else if (op == "SET") {
        need_tokens(toks, 3, 3);
        const std::string& target = toks[1].text;
        // A target shorter than seven characters simply compares unequal. PLOTIF. with nothing
        // after it passes here, and set_plotif then refuses the empty field.
        if (target.compare(0, 7, "PLOTIF.") != 0) throw ScriptError("SET wants PLOTIF.FIELD");
        set_plotif(target.substr(7), toks[2]);
    } else if (op == "CALL") {
        run_call(toks);
    } else if (op == "DUMP") {
        need_tokens(toks, 2, 2);
        if (toks[1].text != "PLOTIF") throw ScriptError("DUMP wants PLOTIF");
        dump_plotif();
    } else {
        throw ScriptError("unknown statement " + op);
    }
}

}  // namespace
}  // namespace calls
}  // namespace velkor

int main(int argc, char** argv) {
    using namespace velkor;
    using namespace velkor::calls;
    if (argc != 2) {
        std::cerr << "usage: velkor-calls script.txt\n";
        return 2;
    }
    // Binary mode leaves line ends as they are in the file, which is why the loop strips a
    // trailing CR itself.
    std::ifstream script(argv[1], std::ios::in | std::ios::binary);
    if (!script) {
        std::cerr << "velkor-calls: cannot open " << argv[1] << '\n';
        return 2;
    }
    int status = 0;
    long lineno = 0;
    try {
        std::string line;
        while (std::getline(script, line)) {
            // Counted before blank and comment lines are skipped, so the number in an error
            // message matches the line in the script.
            ++lineno;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            std::size_t first = line.find_first_not_of(" \t");
            // A # starts a comment only as the first character after any blanks. Skipping blank
            // lines here also guarantees that run_statement gets at least one token.
            if (first == std::string::npos || line[first] == '#') continue;
            run_statement(split_line(line));
        }
    } catch (const ScriptError& e) {
        // Console output is flushed first so that what the script printed before the mistake comes
        // out ahead of the message. ScriptError must be caught before std::exception, its base, or
        // it would end with status 1.
        console().flush();
        std::cerr << "velkor-calls: " << argv[1] << " line " << lineno << ": " << e.what()
                  << '\n';
        status = 2;
    } catch (const ProgramStop&) {
        // A stop by the program counts as a normal end: the rest of the script is skipped, but the
        // closing steps below still run.
        status = 0;
    } catch (const std::exception& e) {
        report_failure_on_console(e);
        status = 1;
    }
    try {
        // Closing can itself fail, so it has its own try block; an exception here would otherwise
        // leave main before the answer file is closed.
        close_plot_file();
    } catch (const std::exception& e) {
        // A failure while closing is reported only after a run that had succeeded so far, so an
        // earlier status of 1 or 2 and its message stand.
        if (status == 0) {
            report_failure_on_console(e);
            status = 1;
        }
    }
    close_answer_file();
    console().flush();
    return status;
}
