// dialog.h: the console dialogue conventions shared by every part of velkor.
//
// Where answers come from (the console, unit 5, or the answer file, unit
// 50), the free-form reading of numbers and its echo, the yes/no question
// NYES, the fixed-width output fields Iw, Fw.d, Aw and nX, and the report
// file.  Every byte the system reads from or writes to the console goes
// through here, so tests can hand the layer streams of their own.
//
// A read that fails (end of input, a malformed number) throws InputError,
// a write that fails OutputError; the program's catcher turns either into
// a message on the standard error and a non-zero exit.
#pragma once

#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

namespace velkor {

// ---------------------------------------------------------------------------
// Shared record

// Source of the calculator's answers and of NYES.
struct INPUTL_t {
    int INUNIT;  // 5: the console (start-up value); 50: the answer file
};
extern INPUTL_t INPUTL;

// Answer units.  Any unit other than UNIT_CONSOLE reads the answer file;
// only UNIT_ANSWERS echoes what it read.
constexpr int UNIT_CONSOLE = 5;
constexpr int UNIT_ANSWERS = 50;

// ---------------------------------------------------------------------------
// Failures

// Every failure that ends a run with a message: one family, caught once by
// the program's catcher (run_program), which alone adds the program's name.
// what() is the whole message, in one form: the file, " line N" where one
// line is at fault, what is wrong, the system's reason where there is one,
// and the next step where one helps.  status() is the exit status the
// failure ends the run with: kStatusUsage for a command line that cannot be
// run, kStatusFailure for everything else.
constexpr int kStatusFailure = 1;
constexpr int kStatusUsage = 2;

struct RunError : std::runtime_error {
    explicit RunError(const std::string& msg, int status = kStatusFailure)
        : std::runtime_error(msg), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

// A read that cannot go on: the end of the input, an answer that is not the
// number asked for (or a line too long to be one), an input file that
// cannot be opened, or one whose reading fails (Read: a folder, a device
// error).
struct InputError : RunError {
    enum Kind { EndOfInput, Syntax, Open, Read };
    Kind kind;
    InputError(Kind k, const std::string& msg) : RunError(msg), kind(k) {}
};

// A write that cannot go on: the report, a plot file or the console cannot
// be created or written, or a file to be created is one this run reads.
struct OutputError : RunError {
    using RunError::RunError;
};

// An input file whose content cannot be used: a data file, a report, a
// plot file.  The message is FILE, then " line N" when LINE is above 0,
// then ": " and FAULT.
struct DataError : RunError {
    DataError(const std::string& file, long line, const std::string& fault)
        : RunError(file + (line > 0 ? " line " + std::to_string(line) : std::string()) + ": " +
                   fault) {}
};

// A command line that cannot be run: an unknown option, a value missing or
// out of range, no file named.  The catcher points to --help after it.
struct UsageError : RunError {
    explicit UsageError(const std::string& msg) : RunError(msg, kStatusUsage) {}
};

// An outside engine that is missing, fails or writes what cannot be read.
struct EngineError : RunError {
    using RunError::RunError;
};

// A requested end of the program that is not a failure (the plot layer's
// "Stop - Program terminated.").  main closes the files and exits with 0.
struct ProgramStop : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------
// Streams

// Binds the console to the given streams (std::cin and std::cout until
// called).  The streams must outlive their use.
void bind_console(std::istream& in, std::ostream& out);

// The console output stream.  Its text waits in a buffer until the next
// read of an answer, a table's end, a flush, or finish_console.
std::ostream& console();

// Opens the answer file (unit 50) by name; trailing blanks are not part of
// the name.  Throws InputError(Open) when it cannot be opened.
void open_answer_file(const std::string& name);

// Binds unit 50 to a stream, under a name used in messages (tests).
void bind_answer_file(std::istream& in, const std::string& name);

// Closes or unbinds the answer file; later reads from unit 50 end the input.
void close_answer_file();

// Opens the report file by name, replacing an existing file.  Throws
// OutputError when it cannot be created or is a file this run reads.  The
// report's lines reach the file in large writes, and at the latest before
// the next answer is read.
void open_report(const std::string& name);

// Binds the report to a stream (tests), which receives each line at once.
void bind_report(std::ostream& out);

bool report_open();

// Flushes and closes (or unbinds) the report: every line written stays.
// Throws OutputError when the report could not be written (a full disk),
// unless a failed write has said so already.
void close_report();

// The outputs of a layer above this one that a run closes at its end,
// however it ends (the plot layer's plot file): the layer names its
// CLOSE (in) when it opens one, and the program's catcher calls each
// closer named, in the order first named, before close_report.  A closer
// may throw OutputError, as close_report does.  Naming one twice is
// naming it once; reset_dialog keeps them.
void close_at_run_end(void (*close)());
const std::vector<void (*)()>& run_end_closers();

// Files this run reads.  Before a program creates or replaces a file it
// checks it against them (the same device and inode), so that no answer,
// data or other input file is written over while it is read.
// note_input_file records PATH (nothing when it cannot be looked at: its
// open reports that); check_output_file throws OutputError naming both
// files when PATH is one of them.
void note_input_file(const std::string& path);
void check_output_file(const std::string& path);

// Whether A and B (in) name one file, the same device and inode: two names
// of one file, through a link or another path, count as the same.  False
// when either cannot be looked at.  The descriptor form compares A with the
// file open on FD (in).
bool same_file(const std::string& a, const std::string& b);
bool same_file(const std::string& a, int fd);

// A file written beside its real name and renamed over it once complete,
// so that a failure never leaves half a file under that name, and a reader
// of the old file sees it whole until the new one replaces it.
//
// The temporary, ".NAME.XXXXXXXXXX" in PATH's folder, gets an unpredictable
// name and is created exclusively (never an existing file, never one a
// second run is writing); a new file gets the mode a plain create gives
// under the umask, a replaced one keeps its permission bits.  A PATH that
// exists and that the user cannot write is refused, as a plain write would
// refuse it, before anything is created.  The temporary is removed when
// the replacement is given up (discard, a failed commit, or destruction
// without commit).  Every message names PATH, never the temporary.
class FileReplacement {
public:
    // Creates the temporary for PATH (in); WHAT (in) names the file for
    // messages ("the picture").  Throws OutputError with the system's reason.
    FileReplacement(const std::string& path, const std::string& what);
    ~FileReplacement();
    // Neither copied nor moved: the stop handler holds the temporary's name
    // (the characters of temp_) while it lives.
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    FileReplacement(FileReplacement&&) = delete;
    FileReplacement& operator=(FileReplacement&&) = delete;

    const std::string& path() const { return path_; }
    // The temporary's name: for a writer that opens files by name (the plot
    // device), and for a signal handler that must remove it.
    const std::string& temp_path() const { return temp_; }
    // The temporary, open for writing; nullptr once committed or discarded.
    std::FILE* stream() const { return stream_; }

    // Writes TEXT (in) to the temporary.  Throws OutputError.
    void write(const std::string& text);
    // Flushes and closes the temporary and renames it to PATH.  Throws
    // OutputError naming PATH with the reason (a full disk) after removing
    // the temporary.  FAILED_ELSEWHERE (in): the caller's own writes (by
    // name, or through a library) failed: the temporary is removed and the
    // error thrown without a rename.
    void commit(bool failed_elsewhere = false);
    // Gives the replacement up: the temporary is removed, PATH untouched.
    void discard();

private:
    [[noreturn]] void fail(const std::string& doing, int err);
    std::string path_;
    std::string what_;
    std::string temp_;
    std::FILE* stream_ = nullptr;
};

// Removes the temporary of every FileReplacement not yet committed or
// given up: a stop action (stops.h), registered with the first
// replacement, which only unlinks names held for it beforehand, so that a
// signal leaves no temporary.
void remove_pending_replacements();

// Replaces PATH (in) by TEXT (in) through a FileReplacement, after
// check_output_file: the one way a program writes a whole file.  WHAT (in)
// names the file for messages ("the file"); HINT (in), when not empty,
// follows a message of the replacement after "; " (the next step: "choose
// a folder that can be written with --name").  Throws OutputError.
void replace_file(const std::string& path, const std::string& text, const std::string& what,
                  const std::string& hint = "");

// Whether every file PATHS (in) names can be written whole, checked before
// a run's work so that a fault is not found after it: not a file the run
// reads (check_output_file), not named twice, not a folder, not an existing
// file the user cannot write, and in a folder the user can write (where
// the temporary is made).  Throws OutputError naming the first that cannot
// be, with the system's reason and, for a name that must change, HINT (in;
// may be empty: "choose another --name").
void check_outputs(const std::vector<std::string>& paths, const std::string& hint);

// Puts the layer back in its start-up state: INUNIT 5, std::cin/std::cout,
// no answer file, no report, no input files noted.  For tests and for
// programs that run twice.
void reset_dialog();

// Writes the message of a failure on the console, as the drivers of the
// plot routines end on one: a line end (the prompt left the cursor on its
// line), then "ERROR: " and the message; then flushes it.  When the
// console cannot be written, the message goes to the standard error.
void report_failure_on_console(const std::exception& e);

// Writes the message of a failure to the standard error, as a program's
// catcher ends on one: PROGRAM (in), ": ", the message and a line end.
// When the console's last line is open (a prompt) and the standard error
// goes where the console goes (a terminal, or one file), a line end on the
// standard error first (an empty PROGRAM: the message alone), so that the message stands on a line of its own
// while the console's bytes stay as they were.
void report_failure(const std::string& program, const std::string& message);

// The last output of a program: flushes the console and returns STATUS, or
// 1 in place of 0 when the console could not be written (a closed pipe or
// descriptor, a full disk), which is then said on the standard error unless
// a thrown OutputError has said it already: after PROGRAM (in) and ": ", or
// after "ERROR: " without one.
int finish_console(int status, const std::string& program = "");

// For a program's main, before the dialogue (run_program): a console pipe
// that closes becomes a failed write (SIGPIPE ignored), the stop handler is
// installed (stops.h), and a stop first writes the report's every whole
// line (and a console that is a regular file what waits for it), then ends
// the program with the signal's own status.  A signal the program was
// started ignoring stays ignored.
void catch_stop_signals();

// ---------------------------------------------------------------------------
// Reading answers

// What became of one line read by read_bounded_line.
enum class LineRead { Line, End, TooLong, Failed };

// The one reader of a line of text for every input of the system (answers,
// reports, data files): reads the next line of IN (in/out) into LINE (out),
// without its line end ('\n'; a carriage return before it stays), taking at
// most MOST (in) characters, so that a file with no line ends (/dev/zero, a
// binary file) is never taken in whole.  Line: a line was read (the last
// one may lack its line end); End: nothing was left (or IN is not good),
// and IN's eofbit is set; TooLong: MOST characters came without a line end
// (LINE holds them); Failed: the file cannot be read (a folder, a device
// error), the reason's errno in ERR (out; 0 when none is known).
LineRead read_bounded_line(std::istream& in, size_t most, std::string& line, int& err);

// Reads the next line of a unit (5: console, any other: the answer file),
// without its line end (a carriage return before it is dropped).  Throws
// InputError(EndOfInput) at the end of the input, InputError(Syntax) for a
// line of more than 1 MiB, InputError(Read) when the file cannot be read.
std::string read_line(int unit);

// A function that sees every line read_line reads, with its unit, before
// anything is read from it; WHOLE is false for a line too long to be read
// (LINE is then empty).  The design calculator keeps its answers through
// it.  nullptr (the start-up state): none.
using LineWatcher = void (*)(int unit, const std::string& line, bool whole);
void watch_lines(LineWatcher watcher);

// A warning about the line last read from UNIT, on the standard error once
// the console has shown what waits for it: the program's name and ": "
// (see name_warnings), "warning: ", where the line came from ("console
// line 3"), ": ", TEXT and a line end.  The console and the report are not
// touched.
void warn_line(int unit, const std::string& text);

// PROGRAM (in): the name warn_line's warnings begin with, as every message
// of the program's does; run_program sets it.  Empty: no name.
void name_warnings(const std::string& program);

// Whether the console's last character written is a line end (or nothing
// has been written): a message that follows a prompt ends its line first.
bool console_at_line_start();

// The number syntax of every answer, for readers of other number texts
// (data files, call scripts) that must read numbers the same way.
// An integer is [+-]digits within 32 bits.  A real is
// [+-](d+[.d*]|.d+)([EeDd][+-]d+), converted from its decimal text straight
// to single precision (an overflow gives +-Inf).  False when the text is
// not such a number; OUT is then unchanged.  The double form reads the same
// texts to double precision, for a reader that must tell what single
// precision lost (two values that round to one float).
bool parse_int(const std::string& text, int& out);
bool parse_real(const std::string& text, float& out);
bool parse_real(const std::string& text, double& out);

// A number that a free-form request fills.
struct FreeValue {
    enum Kind { Int, Real };
    Kind kind;
    int* i;
    float* r;
    FreeValue(int& v) : kind(Int), i(&v), r(nullptr) {}     // NOLINT: implicit
    FreeValue(float& v) : kind(Real), i(nullptr), r(&v) {}  // NOLINT: implicit
};

// Reads values free-form from a unit: blanks, tabs, commas and line ends
// separate; empty lines are passed over; the rest of the line after the
// last value is discarded; a slash ends the request, leaving the values not
// yet read as they were; two commas leave the value between them as it was.
// Reals convert from their decimal text straight to single precision.
// Nothing is echoed.
void read_free(int unit, std::initializer_list<FreeValue> values);

// Where read_free warns that a comma between two digits may be a decimal
// comma ("13,5" read as 13 and 5).  Any (the start-up state): at every
// such comma, for the design calculator, whose answers are single numbers
// and pairs.  BesideBlanks: only on a line whose numbers blanks also
// separate ("1,5 3"), or where the digits after the comma are passed over,
// for the plot dialogues, whose prompts ask for comma lists
// ("start,stop,label increment": "100,500,50" is three numbers).
enum class DecimalCommaRule { Any, BesideBlanks };
void decimal_comma_rule(DecimalCommaRule rule);

// Writes the free-form echo line of the values to the console: a blank,
// then 12 columns for each integer and 15 for each real, and a line end.
void echo_free(std::initializer_list<FreeValue> values);

// read_free, then echo_free when the unit is UNIT_ANSWERS.
void ask_free(int unit, std::initializer_list<FreeValue> values);

// Writes a free-form text line: one blank, the text, a line end.
void write_free_line(const std::string& text);

// Writes a prompt: the text without a line end, the cursor staying behind
// it.  The console is flushed before the next console read.
void prompt(const std::string& text);

// The yes/no question.  Reads one line from the source that INPUTL.INUNIT
// names, echoes its first 20 columns when that is 50, and returns (and
// stores in IANS) 1 for yes (the first of y Y s S d D j J in the first 20
// columns), -1 for no (n or N first) and 0 for neither.
int NYES(int& IANS);
int NYES();

// ---------------------------------------------------------------------------
// Output fields.  Each appends to a line being built.

// Iw: integer right-aligned in w columns; w asterisks when it does not fit.
void put_i(std::string& line, int value, int w);

// Fw.d: the single-precision value rounded to nearest with d decimals,
// right-aligned in w columns; a leading zero only where the field has a
// column to spare; w asterisks when it does not fit.  Infinite and undefined
// values show as Inf, -Inf and NaN right-aligned, or asterisks where even
// those do not fit.
void put_f(std::string& line, float value, int w, int d);

// Aw: the first w characters of the text, blank-padded.
void put_a(std::string& line, const std::string& text, int w);

// nX: n blanks.
void put_x(std::string& line, int n);

// The echo fields: an integer in 12 columns, a real in 15 columns with 7
// significant digits (fixed point from 0.1 to below 10^7, else an exponent).
void put_echo_int(std::string& line, int value);
void put_echo_real(std::string& line, float value);

// Writes a line (a line end is added) to the console, to the report, or to
// the console first and then the report.  A report that can no longer be
// written throws OutputError; so does write_both when the console cannot.
void write_console(const std::string& line);
void write_report(const std::string& line);
void write_both(const std::string& line);

// A block of lines to the console, then the same block to the report.
void write_block(const std::vector<std::string>& lines);

}  // namespace velkor
