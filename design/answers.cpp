// The answers of a run kept as they are read: for a console session that
// ends on an error, the file velkor.ans beside the report, from which the
// session goes on; with --save-answers, a file of them for any run.  Both
// hold one answer line a line, as the answer file is read.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

#include "design/design.h"
#include "design/design_internal.h"
#include "dialog/stops.h"

namespace velkor {

namespace {

// What a console session keeps in memory for velkor.ans at most; a session
// piped in from something endless stops keeping there, and says so.
constexpr std::size_t kKeepMax = std::size_t(16) << 20;

struct Answers {
    bool on = false;        // answers are being kept
    bool console = false;   // the session's answers are typed at the console
    std::string typed;      // the lines typed so far, for velkor.ans
    bool too_many = false;  // typed stopped at kKeepMax
    long lines = 0;         // answer lines read so far
    bool last_whole = true;  // the last line could be read whole
    int save_fd = -1;       // the --save-answers file, written line by line
    std::string save_name;
    std::string report;     // the report's name, beside which velkor.ans goes
    bool told = false;      // the end-of-run message has been written
};

Answers g_answers;

// The typed answers where a stop signal's action can reach them: an
// unlinked memory file written a line at a time (the handler may come in
// the middle of a string's growth, never of a write(2)), the bytes of it
// that are whole lines, and the texts the action writes, made beforehand.
struct StopCopy {
    std::atomic<int> fd{-1};        // the memory file; -1: nothing to keep at a stop
    std::atomic<long long> bytes{0};
    std::atomic<bool> too_many{false};
    std::atomic<bool> saved{false};  // --save-answers holds them: only say so
    char dir[4096] = "";             // the report's folder with its slash, or ""
    char said[8192] = "";            // with --save-answers: the whole message
    char go_on[8192] = "";           // "velkor [--report R] " and the folder as a word
};

StopCopy g_stop;

// write(2) of a C string from the handler.
void put(int fd, const char* text) {
    for (std::size_t k = 0, n = std::strlen(text); k < n;) {
        const ssize_t w = ::write(fd, text + k, n - k);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        k += std::size_t(w);
    }
}

// The stop action (dialog/stops.h): the answers typed so far into
// velkor.ans beside the report (velkor-1.ans ... when it is there), as an
// error keeps them, and a word on the standard error.  Async-signal-safe:
// open(2), pread(2), write(2), close(2) and fixed buffers only.
void keep_on_stop() {
    const int saved_errno = errno;
    const int src = g_stop.fd.exchange(-1);
    if (g_stop.saved.load()) {
        g_stop.saved.store(false);
        put(2, g_stop.said);
    } else if (g_stop.too_many.load()) {
        put(2, "velkor: stopped; the answers typed were too many to keep (more than 16 MiB); "
               "--save-answers FILE keeps any number.\n");
    } else if (src >= 0 && g_stop.bytes.load() > 0) {
        const long long n = g_stop.bytes.load();
        char name[4096 + 32], base[32];
        for (int k = 0; k < 1000; ++k) {
            // base: "velkor.ans" or "velkor-K.ans", K in decimal.
            std::size_t b = 0;
            for (const char* c = "velkor"; *c;) base[b++] = *c++;
            if (k > 0) {
                base[b++] = '-';
                char digits[4];
                int d = 0;
                for (int v = k; v > 0; v /= 10) digits[d++] = char('0' + v % 10);
                while (d > 0) base[b++] = digits[--d];
            }
            for (const char* c = ".ans"; *c;) base[b++] = *c++;
            base[b] = '\0';
            std::size_t m = 0;
            for (const char* c = g_stop.dir; *c;) name[m++] = *c++;
            for (const char* c = base; *c;) name[m++] = *c++;
            name[m] = '\0';
            const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 && errno == EEXIST) continue;
            if (fd < 0) {
                put(2, "velkor: stopped; the answers typed could not be kept: cannot create '");
                put(2, name);
                put(2, "'\n");
                break;
            }
            char buf[4096];
            bool ok = true;
            for (long long off = 0; ok && off < n;) {
                const long long want = std::min(n - off, static_cast<long long>(sizeof buf));
                const ssize_t r = ::pread(src, buf, std::size_t(want), off_t(off));
                if (r < 0 && errno == EINTR) continue;
                if (r <= 0) break;
                for (ssize_t k2 = 0; k2 < r;) {
                    const ssize_t w = ::write(fd, buf + k2, std::size_t(r - k2));
                    if (w < 0 && errno == EINTR) continue;
                    if (w <= 0) {
                        ok = false;
                        break;
                    }
                    k2 += w;
                }
                off += r;
            }
            if (::close(fd) != 0) ok = false;
            if (!ok) {
                ::unlink(name);
                put(2, "velkor: stopped; the answers typed could not be kept: cannot write '");
                put(2, name);
                put(2, "'\n");
                break;
            }
            put(2, "velkor: stopped; the answers typed so far are in ");
            put(2, name);
            put(2, ", one a line.\nAdd the answers still to come at its end and run: ");
            put(2, g_stop.go_on);
            put(2, base);
            put(2, "\n");
            break;
        }
    }
    errno = saved_errno;
}

// Copies TEXT into the fixed buffer TO of N bytes; false when it does not
// fit (the stop then says nothing of a file it cannot name).
bool fixed_copy(char* to, std::size_t n, const std::string& text) {
    if (text.size() + 1 > n) return false;
    std::memcpy(to, text.c_str(), text.size() + 1);
    return true;
}

// Writes TEXT to FD whole; false (errno set) when it cannot.
bool write_all(int fd, const std::string& text) {
    for (std::size_t k = 0; k < text.size();) {
        const ssize_t n = ::write(fd, text.data() + k, text.size() - k);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        k += std::size_t(n);
    }
    return true;
}

void on_line(int, const std::string& line, bool whole) {
    Answers& a = g_answers;
    if (!a.on) return;
    ++a.lines;
    a.last_whole = whole;
    if (!whole) return;  // a line too long to read is no answer to keep
    if (a.save_fd >= 0 && !write_all(a.save_fd, line + "\n")) {
        const int err = errno;
        ::close(a.save_fd);
        a.save_fd = -1;
        throw OutputError("cannot write the answers file '" + a.save_name +
                          "': " + std::strerror(err));
    }
    if (a.console && !a.too_many) {
        if (a.typed.size() + line.size() + 1 > kKeepMax) {
            a.too_many = true;
            a.typed.clear();
            a.typed.shrink_to_fit();
            g_stop.too_many.store(true);
        } else {
            a.typed += line;
            a.typed += '\n';
            // The stop's copy: counted once the line is in it whole.
            const int fd = g_stop.fd.load();
            if (fd >= 0) {
                if (write_all(fd, line + "\n"))
                    g_stop.bytes.store(static_cast<long long>(a.typed.size()));
                else
                    g_stop.fd.store(-1);  // a stop then keeps nothing, as before
            }
        }
    }
}

// NAME as a word of a shell command line: quoted where it holds anything
// but the characters of plain names.
std::string shell_word(std::string name) {
    // A name starting with a dash must not read as an option.
    if (!name.empty() && name[0] == '-') name = "./" + name;
    const char* plain =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./+-:=@%,";
    if (!name.empty() && name.find_first_not_of(plain) == std::string::npos) return name;
    std::string w = "'";
    for (char c : name) w += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return w + "'";
}

// The command that goes on from the answers file FILE.
std::string go_on(const std::string& file) {
    std::string cmd = "velkor ";
    if (g_answers.report != RunOptions().REPORT)
        cmd += "--report " + shell_word(g_answers.report) + " ";
    return cmd + shell_word(file);
}

// Creates velkor.ans beside the report, or velkor-1.ans, velkor-2.ans ...
// where a file of that name is there already (never written over), and
// writes the typed answers into it.  Returns its name, or "" with the
// reason in WHY.
std::string save_typed(std::string& why) {
    const std::string& report = g_answers.report;
    const std::size_t slash = report.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "" : report.substr(0, slash + 1);
    for (int k = 0; k < 1000; ++k) {
        const std::string name = dir + (k == 0 ? "velkor" : "velkor-" + std::to_string(k)) + ".ans";
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            why = "cannot create '" + name + "': " + std::strerror(errno);
            return "";
        }
        const bool ok = write_all(fd, g_answers.typed);
        const int err = errno;
        if (::close(fd) != 0 || !ok) {
            why = "cannot write '" + name + "': " + std::strerror(ok ? errno : err);
            ::unlink(name.c_str());
            return "";
        }
        return name;
    }
    why = "velkor.ans to velkor-999.ans are all there already";
    return "";
}

// What the message adds about the kept answers: where they are, which line
// was wrong and how to go on.  E (in): the failure.
std::string advice(const std::exception& e) {
    Answers& a = g_answers;
    if (!a.on || a.lines == 0) return "";
    const InputError* in = dynamic_cast<const InputError*>(&e);
    std::string file;
    const char* kept = a.console ? "typed" : "read";
    if (a.save_fd >= 0) {
        file = a.save_name;
    } else if (a.console) {
        if (a.too_many)
            return "The answers typed were too many to keep (more than " +
                   std::to_string(kKeepMax >> 20) +
                   " MiB); --save-answers FILE keeps any number.\n";
        std::string why;
        file = save_typed(why);
        if (file.empty()) return "The answers typed could not be kept: " + why + ".\n";
    } else {
        return "";  // the answer file holds them already
    }
    const std::string n = std::to_string(a.lines);
    std::string s = "The answers " + std::string(kept) + " so far are in " + file + ", one a line";
    if (in && in->kind == InputError::Syntax && a.last_whole)
        return s + "; its line " + n + " (answer " + n + ") is the one in error.\n" +
               "Fix that line and run: " + go_on(file) + "\n";
    if (in && in->kind == InputError::Syntax)
        return s + "; answer " + n + ", the line too long, is not among them.\n" +
               "Write it as line " + n + ", and the answers after it, and run: " + go_on(file) +
               "\n";
    if (in && in->kind == InputError::EndOfInput)
        return s + ".\nAdd the answers still to come at its end and run: " + go_on(file) + "\n";
    return s + ".\nOnce the cause is mended, run: " + go_on(file) + "\n";
}

// Readies the stop action for this run's answers: a console session's go
// into a memory file, a --save-answers file is named.  Registered once a
// program.
void arm_stop_copy() {
    const Answers& a = g_answers;
    static int memory = -1;
    static const bool registered = (register_stop_action(keep_on_stop), true);
    (void)registered;
    g_stop.fd.store(-1);
    g_stop.bytes.store(0);
    g_stop.too_many.store(false);
    g_stop.saved.store(false);
    if (a.save_fd >= 0) {
        g_stop.saved.store(fixed_copy(g_stop.said, sizeof g_stop.said,
                                      "velkor: stopped; the answers " +
                                          std::string(a.console ? "typed" : "read") +
                                          " so far are in " + a.save_name + ", one a line.\n"));
        return;
    }
    if (!a.console) return;  // the answer file holds them already
    const std::size_t slash = a.report.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "" : a.report.substr(0, slash + 1);
    std::string cmd = "velkor ";
    if (a.report != RunOptions().REPORT) cmd += "--report " + shell_word(a.report) + " ";
    if (!dir.empty()) cmd += shell_word(dir);
    if (!fixed_copy(g_stop.dir, sizeof g_stop.dir, dir) ||
        !fixed_copy(g_stop.go_on, sizeof g_stop.go_on, cmd))
        return;
    if (memory < 0) memory = ::memfd_create("velkor-answers", MFD_CLOEXEC);
    if (memory < 0 || ::ftruncate(memory, 0) != 0) return;
    ::lseek(memory, 0, SEEK_SET);
    g_stop.fd.store(memory);
}

}  // namespace

void keep_answers(const RunOptions& OPTIONS, bool CONSOLE) {
    reset_answers();
    Answers& a = g_answers;
    a.console = CONSOLE;
    a.report = OPTIONS.REPORT;
    if (!OPTIONS.SAVE_ANSWERS.empty()) {
        const std::string& name = OPTIONS.SAVE_ANSWERS;
        check_output_file(name);  // not over the answer file being read
        // Emptied only once it is known not to be the report, which would
        // empty it in turn (and which may be another run's report).
        int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        const bool created = fd >= 0;
        if (fd < 0 && errno == EEXIST) fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0)
            throw OutputError("cannot create the answers file '" + name +
                              "': " + std::strerror(errno));
        struct stat s, r;
        if (::fstat(fd, &s) == 0 && ::stat(OPTIONS.REPORT.c_str(), &r) == 0 &&
            s.st_dev == r.st_dev && s.st_ino == r.st_ino) {
            ::close(fd);
            if (created) ::unlink(name.c_str());  // no empty report left behind
            throw OutputError("refusing to write the answers to '" + name + "': it is '" +
                              OPTIONS.REPORT + "', the report; name another file");
        }
        if (S_ISREG(s.st_mode) && ::ftruncate(fd, 0) != 0) {
            const int err = errno;
            ::close(fd);
            throw OutputError("cannot write the answers file '" + name +
                              "': " + std::strerror(err));
        }
        a.save_fd = fd;
        a.save_name = name;
    }
    a.on = true;
    arm_stop_copy();
    watch_lines(on_line);
}

std::string kept_answers_advice(const std::exception& E) {
    if (g_answers.told) return "";
    g_answers.told = true;
    // Kept once: a stop after the message writes no second file.
    g_stop.fd.store(-1);
    g_stop.saved.store(false);
    g_stop.too_many.store(false);
    return advice(E);
}

void warn_unless_between(const char* WHAT, float X, float LO, float HI) {
    const bool bounded = !std::isinf(double(HI));
    if (double(X) > double(LO) && (!bounded || double(X) < double(HI))) return;
    char value[32], lo[32], hi[32];
    std::snprintf(value, sizeof value, "%g", double(X));
    std::snprintf(lo, sizeof lo, "%g", double(LO));
    std::snprintf(hi, sizeof hi, "%g", double(HI));
    const std::string must = bounded ? std::string("lie between ") + lo + " and " + hi
                                     : std::string("be above ") + lo;
    const char* article = std::strchr("aeiou", WHAT[0]) ? "an " : "a ";
    warn_line(INPUTL.INUNIT, article + std::string(WHAT) + " of " + value +
                                 " cannot make an antenna: it must " + must +
                                 " (the design goes on with it)");
}

void warn_if_band_uncovered(const DESIGN_t& D, float ELREQ, float FUPPER) {
    // The count reaches the upper frequency exactly when it is at least
    // ELREQ; the margin keeps a count that rounding leaves a hair short
    // from being warned of.
    // A design already warned of as impossible is not warned of again.
    const bool sound = D.FL > 0 && D.FU > D.FL && D.TAU > 0 && D.TAU < 1 && D.K1 > 0 &&
                       D.K2 > 0 && std::isfinite(double(ELREQ)) && std::isfinite(double(FUPPER));
    if (!sound || !(double(FUPPER) < double(D.FU) * (1 - 1e-5))) return;
    char text[160];
    std::snprintf(text, sizeof text,
                  "%d elements reach only up to %.1f MHz, short of the upper frequency of %g: "
                  "the band needs %.1f (the design goes on with %d)",
                  D.NEL, double(FUPPER), double(D.FU), double(ELREQ), D.NEL);
    warn_line(INPUTL.INUNIT, text);
}

void reset_answers() {
    watch_lines(nullptr);
    g_stop.fd.store(-1);
    g_stop.saved.store(false);
    g_stop.too_many.store(false);
    if (g_answers.save_fd >= 0) ::close(g_answers.save_fd);
    g_answers = Answers();
}

}  // namespace velkor
