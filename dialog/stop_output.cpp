// What a stop signal writes of the console and the report (stops.h): the
// at-once action of the way out, and the start-up that registers it.
#include <errno.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "dialog/dialog.h"
#include "dialog/dialog_internal.h"
#include "dialog/output_internal.h"
#include "dialog/rows.h"
#include "dialog/stops.h"

namespace velkor::output {

namespace {

// Stop signals

// Writes TEXT[from, to) to FD from the handler: plain write(2) only.
void write_span(int fd, const char* text, std::size_t from, std::size_t to) {
    while (from < to) {
        const ssize_t n = ::write(fd, text + from, to - from);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        from += static_cast<std::size_t>(n);
    }
}

// Writes the rows block B holds in code to FD from the handler, made text
// a few at a time.
void write_code(int fd, const Block& b) {
    char text[64 * (ROW_MAX + 1)];
    const char* code = b.code;
    const char* const end = b.code + b.coded;
    while (code < end) {
        char* const out = format_rows(code, end, text, 64);
        write_span(fd, text, 0, static_cast<std::size_t>(out - text));
    }
}

// The stop action (stops.h): the report gets every whole line handed to
// it, and a console that is a regular file what waits for it.  Only files that cannot block are
// written (a pipe nobody reads would hang the stop), and not a file whose
// write the signal interrupted: its progress is not known.
//
// The handler runs in the program's thread (the writers block the
// signals), or the program's thread ends a wind-down with it.  The writers are told to start no write, and the handler waits
// for those they are in, unless one is a console write that may block: the
// handler then leaves the console alone.  Everything handed over is then
// still in the blocks from FIRST to CURRENT, in order (the oldest perhaps
// on the console already); after a failed write the writers dropped the
// rest, and the current block is dropped too.
void write_out_on_stop() {
    const int saved = errno;
    g_writer.stopping.store(true);
    bool console_free = true;
    for (bool waiting = true; waiting;) {
        waiting = false;
        for (const std::atomic<int>& busy : g_writer.busy) {
            const int b = busy.load();
            if (b == kAtConsole && !g_con.regular)
                console_free = false;
            else if (b != kIdle)
                waiting = true;
        }
        const struct timespec pause_ns = {0, 20000};
        if (waiting) ::nanosleep(&pause_ns, nullptr);
    }
    const unsigned first = g_rep.first;
    const unsigned last = g_rep.current + (g_writer.dropping ? 0u : 1u);
    if (console_free && g_con.to_fd && g_con.regular && !g_con.failed && !g_con.writing) {
        write_span(1, g_con.text, g_con.done, g_con.used);
        for (unsigned k = first; k != last; ++k) {
            const Block& b = g_rep.blocks[k % kBlocks];
            write_span(1, b.text, b.shown, b.used);
            write_code(1, b);
        }
    }
    const int fd = g_rep.fd;
    if (g_rep.open && fd >= 0 && g_rep.regular && !g_rep.failed) {
        // The file's own offset tells how much of the blocks it has, even
        // when the signal came between a write and the count after it.
        for (unsigned k = first; k != last; ++k) {
            const off_t off = ::lseek(fd, 0, SEEK_CUR);
            if (off < 0) break;
            const Block& b = g_rep.blocks[k % kBlocks];
            const long long from = static_cast<long long>(off) - b.base;
            const std::size_t used = b.used;
            if (from < 0) continue;
            if (static_cast<unsigned long long>(from) < used)
                write_span(fd, b.text, static_cast<std::size_t>(from), used);
            if (static_cast<unsigned long long>(from) <= used) write_code(fd, b);
        }
    }
    errno = saved;
}

}  // namespace

}  // namespace velkor::output

namespace velkor {

using namespace output;

void catch_stop_signals() {
    // A closed console pipe then fails a write (EPIPE) instead of ending the
    // program unannounced, with its report lost.
    ::signal(SIGPIPE, SIG_IGN);
    struct stat st;
    g_con.regular = ::fstat(1, &st) == 0 && S_ISREG(st.st_mode);
    static const bool registered = (register_stop_action(write_out_on_stop), true);
    (void)registered;
    install_stop_handler();
}

}  // namespace velkor
