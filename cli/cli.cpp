// The command-line front end: the table, its parser and its help.
#include "cli/cli.h"

#include <algorithm>
#include <cmath>

// CLI11 parses: a well-kept header-only library (Debian libcli11-dev) that
// reads --opt=value, --opt value, bundled short options and "--" as people
// expect, and leaves the help text and the messages to us.
#include <CLI/CLI.hpp>

#ifndef VELKOR_VERSION
#error "VELKOR_VERSION must be the project's version"
#endif

namespace velkor {

namespace {

// Strips blanks and tabs at both ends. All-blank text returns early, because substr() with npos as
// its start would throw.
std::string trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t") + 1 - b);
}

// Breaks a table entry's names at the commas, so "-o, --output" gives "-o" and "--output". Blank
// pieces are dropped.
std::vector<std::string> split_names(const std::string& names) {
    std::vector<std::string> out;
    size_t b = 0;
    // The search result is clamped to the text's length, so the last piece ends at the end of the
    // text and b then becomes size + 1, which ends the loop. A trailing comma costs one more turn,
    // with b equal to the size, and yields an empty piece.
    while (b <= names.size()) {
        const size_t e = std::min(names.find(',', b), names.size());
        const std::string n = trimmed(names.substr(b, e - b));
        if (!n.empty()) out.push_back(n);
        b = e + 1;
    }
    return out;
}

// The name an option is called by in messages: its long name, else its
// short one.
std::string main_name(const std::vector<std::string>& names) {
    for (const std::string& n : names)
        if (n.compare(0, 2, "--") == 0) return n;
    // NAMES must hold at least one name: front() of an empty vector is undefined.
    return names.front();
}

}  // namespace

// ---------------------------------------------------------------------------
// Numbers

float option_real(const std::string& option, const std::string& text) {
    float v = 0;
    if (!parse_real(trimmed(text), v))
        throw UsageError(option + ": '" + text + "' is not a number");
    // A number a float cannot hold (1e300, or 1e-300 that would become 0)
    // is told as such, not as no number or as not above 0.
    double d = 0;
    // The second reading, as a double, tells a true zero from one that underflowed: "0" leaves
    // both v and d at 0 and passes, "1e-300" leaves v at 0 with d above it and is refused.
    parse_real(trimmed(text), d);
    if (!std::isfinite(double(v)) || (v == 0.0f && d != 0.0))
        throw UsageError(option + ": '" + text +
                         "' is out of range (numbers from about 1e-38 to 3e38 in size)");
    return v;
}

int option_int(const std::string& option, const std::string& text) {
    int v = 0;
    if (!parse_int(trimmed(text), v))
        throw UsageError(option + ": '" + text + "' is not a whole number");
    return v;
}

// Cuts TEXT at its commas into trimmed words and checks their number. Empty words are kept until
// the check, so that "1,,2" and "1,2," are refused rather than quietly shortened. An empty TEXT is
// one empty word, hence refused even where MIN_COUNT is 0.
std::vector<std::string> option_list(const std::string& option, const std::string& text,
                                     size_t min_count, size_t max_count) {
    std::vector<std::string> out;
    size_t b = 0;
    while (true) {
        const size_t e = text.find(',', b);
        out.push_back(trimmed(text.substr(b, e == std::string::npos ? std::string::npos : e - b)));
        if (e == std::string::npos) break;
        b = e + 1;
    }
    const bool empty_word = std::any_of(out.begin(), out.end(),
                                        [](const std::string& w) { return w.empty(); });
    if (out.size() < min_count || out.size() > max_count || empty_word) {
        std::string want;
        // The wording follows the bounds: 3 and 3 give "3 values", 1 and 2 give "1 to 2 values",
        // and a maximum above 1000 counts as no limit and reads "1 or more values".
        if (min_count == max_count)
            want = std::to_string(min_count);
        else if (max_count > 1000)
            want = std::to_string(min_count) + " or more";
        else
            want = std::to_string(min_count) + " to " + std::to_string(max_count);
        throw UsageError(option + ": '" + text + "' is not a list of " + want +
                         (max_count == 1 ? " value" : " values") + " between commas");
    }
    return out;
}

// The count is checked for the whole list before a single number is read. A bad number is then
// reported by its own word, not by the whole list.
std::vector<float> option_reals(const std::string& option, const std::string& text,
                                size_t min_count, size_t max_count) {
    std::vector<float> out;
    for (const std::string& w : option_list(option, text, min_count, max_count))
        out.push_back(option_real(option, w));
    return out;
}

// ---------------------------------------------------------------------------
// Help text

std::vector<std::string> wrap_text(const std::string& text, size_t width) {
    // Fills each line with as many whole words as fit. At width 10, "alpha beta gamma" breaks at
    // the blank at index 10 into "alpha beta" and "gamma". Empty or blank text gives no lines at
    // all.
    std::vector<std::string> lines;
    size_t p = text.find_first_not_of(' ');
    while (p != std::string::npos && p < text.size()) {
        if (text.size() - p <= width) {
            lines.push_back(text.substr(p));
            break;
        }
        // The search starts at p + width, one past the last column, so that a word ending exactly
        // at the width stays on its line.
        size_t cut = text.rfind(' ', p + width);
        // No blank lies within the line, only perhaps one before p: the word is longer than the
        // width. It is kept whole and its line runs over, and the cut moves to the next blank
        // after it.
        if (cut == std::string::npos || cut <= p) cut = text.find(' ', p + width);
        if (cut == std::string::npos) {
            lines.push_back(text.substr(p));
            break;
        }
        // Drops the whole run of blanks before the cut, as the search for the next p drops those
        // after it, so that neither line has blanks at the break.
        const size_t end = text.find_last_not_of(' ', cut);
        lines.push_back(text.substr(p, end + 1 - p));
        p = text.find_first_not_of(' ', cut);
    }
    return lines;
}

// The blank and the version are joined as adjacent literals, so VELKOR_VERSION must be defined as
// a quoted string.
std::string version_line(const std::string& program) { return program + " " VELKOR_VERSION; }

void tell(const std::string& line) { report_failure("", line); }

// ---------------------------------------------------------------------------
// The table

CommandLine::CommandLine(const std::string& program, const std::vector<std::string>& usage,
                         const std::vector<std::string>& about)
    : program_(program), usage_(usage), about_(about) {}

// Every kind of option ends up here. An empty VALUE marks the entry as a flag, which parse() and
// help() both go by. NAMES must yield at least one name, since both take the first of them. The
// order of the calls is the order of the help.
CommandLine& CommandLine::add(
    const std::string& names, const std::string& value, const std::string& help,
    std::function<void(const std::string&, const std::string&)> on) {
    Entry e;
    e.names = split_names(names);
    e.value = value;
    e.help = help;
    e.on = std::move(on);
    entries_.push_back(std::move(e));
    return *this;
}

CommandLine& CommandLine::flag(const std::string& names, const std::string& help,
                               std::function<void()> on) {
    return add(names, "", help,
               [on](const std::string&, const std::string&) { on(); });
}

// Makes one entry for each name, so that ON learns which of them was typed. Only the first carries
// the help and is shown; help() joins the others to its row.
CommandLine& CommandLine::flags(const std::vector<std::string>& names, const std::string& help,
                                std::function<void(const std::string&)> on) {
    for (size_t i = 0; i < names.size(); ++i) {
        add(names[i], "", i == 0 ? help : "",
            [on](const std::string& name, const std::string&) { on(name); });
        // Marks the entry just added. The first of the group is always shown, so help() has a row
        // to join the hidden ones to.
        entries_.back().shown = i == 0;
    }
    return *this;
}

// The formats add up: "--svg --pdf" sets both bits, on top of those FORMATS held before. FORMATS
// is held by reference and must live until parsing is over.
CommandLine& CommandLine::pictures(const std::string& help, int& formats,
                                   std::function<void()> also) {
    return flags({"--svg", "--pdf", "--png"}, help,
                 [&formats, also](const std::string& n) {
                     formats |= n == "--svg" ? kPictureSvg : n == "--pdf" ? kPicturePdf : kPicturePng;
                     // ALSO may be left empty; calling an empty std::function would throw.
                     if (also) also();
                 });
}

CommandLine& CommandLine::option(
    const std::string& names, const std::string& value, const std::string& help,
    std::function<void(const std::string&, const std::string&)> on) {
    // An empty VALUE would turn the entry into a flag that takes no value, so a general word
    // stands in for it.
    return add(names, value.empty() ? "VALUE" : value, help, std::move(on));
}

// TARGET is held by reference and written while parse() runs, so it must outlive that call. It is
// untouched when the option is not given, and so its value beforehand serves as the default.
CommandLine& CommandLine::text(const std::string& names, const std::string& value,
                               const std::string& help, std::string& target) {
    return option(names, value, help,
                  [&target](const std::string&, const std::string& t) { target = t; });
}

CommandLine& CommandLine::real(const std::string& names, const std::string& value,
                               const std::string& help, float& target) {
    // The text is converted as the option is read, so a bad number throws out of parse() before
    // TARGET is assigned.
    return option(names, value, help, [&target](const std::string& n, const std::string& t) {
        target = option_real(n, t);
    });
}

CommandLine& CommandLine::integer(const std::string& names, const std::string& value,
                                  const std::string& help, int& target) {
    return option(names, value, help, [&target](const std::string& n, const std::string& t) {
        target = option_int(n, t);
    });
}

// Names where parse() puts the words that are not options, replacing what was there. Without this
// call a program takes no such words, and parse() refuses them.
CommandLine& CommandLine::words(std::vector<std::string>& words) {
    words_ = &words;
    return *this;
}

CommandLine& CommandLine::epilogue(const std::vector<std::string>& lines) {
    epilogue_ = lines;
    return *this;
}

// WHAT is the help's text for exit status 1; when it is empty, help() prints a general sentence
// instead.
CommandLine& CommandLine::failure(const std::string& what) {
    failure_ = what;
    return *this;
}

// For use after parse() has returned false. The help wins when both it and the version were asked
// for.
std::vector<std::string> CommandLine::answer() const {
    return help_ ? help() : std::vector<std::string>{version()};
}

std::string CommandLine::version() const { return version_line(program_); }

// Hands the table to CLI11 and runs each entry's handler as its option is read. True means the
// work may go on, false that answer() is to be printed; a command line that cannot be run throws
// UsageError. Handlers have by then run for the options read before the error, so their targets
// may already be changed.
bool CommandLine::parse(const std::vector<std::string>& args) {
    help_ = version_ = false;
    CLI::App app(program_);
    app.set_help_flag();  // ours, below: the help is made from the table
    app.allow_extras();   // unknown options are told in our words
    app.positionals_at_end(false);
    std::vector<std::string> value_names;
    for (const Entry& e : entries_) {
        std::string cli_names;
        for (const std::string& n : e.names) cli_names += (cli_names.empty() ? "" : ",") + n;
        // Handlers get the main name whichever form was typed: a bad value after "-o" is reported
        // under "--output".
        const std::string name = main_name(e.names);
        const auto on = e.on;
        CLI::Option* o;
        if (e.value.empty()) {
            o = app.add_flag_callback(cli_names, [on, name]() { on(name, ""); });
        } else {
            // Returning true tells CLI11 that the value was accepted; false would make it raise a
            // conversion error of its own. Handlers refuse a value by throwing.
            o = app.add_option(cli_names, [on, name](const CLI::results_t& r) {
                on(name, r.empty() ? std::string() : r.back());
                return true;
            });
            o->type_size(1)->expected(1);
            for (const std::string& n : e.names)
                if (n.compare(0, 2, "--") == 0) value_names.push_back(n);
        }
        // In the order of the command line, once for each time given: the
        // last of two --report wins, every --pattern-freq counts.
        o->trigger_on_parse()->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    }
    app.add_flag_callback("-h,--help", [this]() { help_ = true; });
    app.add_flag_callback("--version", [this]() { version_ = true; });
    std::vector<std::string> positional;
    app.add_option("words", positional)->expected(0, -1);

    // "--opt=VALUE" handed over as "--opt" "VALUE": "--report=" is then an
    // empty value rather than a request for the next word.
    std::vector<std::string> words;
    bool only_words = false;
    for (const std::string& a : args) {
        // Only the first "=" divides: "--report=a=b" becomes "--report" and "a=b". Flags, short
        // options, unknown names and whatever follows "--" are passed on unsplit.
        const size_t eq = a.find('=');
        if (!only_words && a.compare(0, 2, "--") == 0 && eq != std::string::npos &&
            std::find(value_names.begin(), value_names.end(), a.substr(0, eq)) !=
                value_names.end()) {
            words.push_back(a.substr(0, eq));
            words.push_back(a.substr(eq + 1));
        } else {
            words.push_back(a);
        }
        if (a == "--") only_words = true;
    }
    // A value option as the last word: named as typed ("-o", not
    // "--output").
    if (!words.empty() && !only_words) {
        const std::string& last = words.back();
        for (const Entry& e : entries_)
            if (!e.value.empty() &&
                std::find(e.names.begin(), e.names.end(), last) != e.names.end())
                throw UsageError("option " + last + " needs a value");
    }
    // CLI11 takes the words last first.
    std::vector<std::string> reversed(words.rbegin(), words.rend());
    // ArgumentMismatch is itself a ParseError, so it has to be caught first to get its own
    // wording.
    try {
        app.parse(reversed);
    } catch (const CLI::ArgumentMismatch& e) {
        // The text before the first colon is taken as the option's name; without a colon the whole
        // message is kept.
        const std::string what = e.what();
        throw UsageError("option " + what.substr(0, what.find(':')) + " needs a value");
    } catch (const CLI::ParseError& e) {
        throw UsageError(e.what());
    }
    // CLI11 leaves "--" among the words it did not take.
    std::vector<std::string> rest = app.remaining();
    rest.erase(std::remove(rest.begin(), rest.end(), std::string("--")), rest.end());
    // A lone "-" counts as a word, not as an unknown option.
    for (const std::string& w : rest)
        if (w.size() > 1 && w[0] == '-') throw UsageError("unknown option " + w);
    // Comes after the check for unknown options, so those are errors even beside --help, but
    // before the words are dealt with: a stray word does not stop the help, and the caller's words
    // stay as they were.
    if (help_ || version_) return false;
    // Words CLI11 left over are words too (after an unknown one's place).
    positional.insert(positional.end(), rest.begin(), rest.end());
    if (words_) {
        *words_ = positional;
    } else if (!positional.empty()) {
        throw UsageError("unexpected word '" + positional.front() + "'");
    }
    return true;
}

// Works in two passes: all rows are gathered first, since the width of the left column depends on
// every one of them, and only then laid out.
std::vector<std::string> CommandLine::help() const {
    struct Row {
        std::string left, help;
    };
    std::vector<Row> rows;
    // Long names line up below the long names of the options that have a
    // short one too, where any has.
    bool any_short = false;
    for (const Entry& e : entries_)
        for (const std::string& n : e.names)
            if (n.compare(0, 2, "--") != 0) any_short = true;
    for (const Entry& e : entries_) {
        if (!e.shown) {
            rows.back().left += ", " + main_name(e.names);
            continue;
        }
        std::string names;
        for (const std::string& n : e.names) names += (names.empty() ? "" : ", ") + n;
        // Only the first name is looked at, so an entry with both forms must list the short one
        // first to line up.
        const bool has_short = e.names.front().compare(0, 2, "--") != 0;
        std::string left = (any_short && !has_short ? "    " : "") + names;
        if (!e.value.empty()) left += " " + e.value;
        rows.push_back({left, e.help});
    }
    rows.push_back({"-h, --help", "print this help and stop"});
    rows.push_back({std::string(any_short ? "    " : "") + "--version",
                    "print the version and stop"});
    // The help column: past the widest name that fits in 22 columns; a
    // wider name has its help on the lines below.
    size_t col = 0;
    // With "-o, --output FILE", 17 characters, as the widest, the help starts at column 21. "-h,
    // --help" always fits, so col ends between 14 and 26, and kHelpWidth must be larger than that
    // for the subtraction below.
    for (const Row& r : rows)
        if (r.left.size() <= 22) col = std::max(col, r.left.size());
    col += 4;  // two blanks before, two after

    std::vector<std::string> out = usage_;
    if (!about_.empty()) {
        out.push_back("");
        out.insert(out.end(), about_.begin(), about_.end());
    }
    out.push_back("");
    out.push_back("Options:");
    for (const Row& r : rows) {
        const std::vector<std::string> text = wrap_text(r.help, kHelpWidth - col);
        std::string first = "  " + r.left;
        size_t k = 0;
        // The help starts beside the name only if two blanks can stand between them. Otherwise k
        // stays 0 and all its lines go below.
        if (first.size() + 2 <= col && !text.empty()) {
            first += std::string(col - first.size(), ' ') + text[0];
            k = 1;
        }
        out.push_back(first);
        for (; k < text.size(); ++k) out.push_back(std::string(col, ' ') + text[k]);
    }
    if (!epilogue_.empty()) {
        out.push_back("");
        out.insert(out.end(), epilogue_.begin(), epilogue_.end());
    }
    out.push_back("");
    out.push_back("Exit status:");
    const std::string pad(5, ' ');
    out.push_back("  0  the work is done");
    const std::vector<std::string> one =
        wrap_text(failure_.empty() ? "the run failed: the message on the standard error says "
                                     "what and where"
                                   : failure_,
                  kHelpWidth - pad.size());
    // The first line carries the status number; the others are indented by five blanks, the width
    // of that prefix, which is also what the wrapping left room for.
    for (size_t k = 0; k < one.size(); ++k) out.push_back((k == 0 ? "  1  " : pad) + one[k]);
    out.push_back("  2  the command line cannot be run: a message on the standard error");
    out.push_back("     and a pointer to --help");
    return out;
}

}  // namespace velkor
