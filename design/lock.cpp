// The report's lock: one run at a time writes a report.
//
// An advisory lock (flock) on the report file, held through a descriptor
// of its own from the first look at the report to the end of the process.
// flock and not fcntl: a POSIX record lock would go when any descriptor of
// the file is closed, the report's own included.  Only regular files are
// locked: a device or a pipe as the report is shared on purpose.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "design/design.h"
#include "design/design_internal.h"

namespace velkor {

namespace {

int g_lock_fd = -1;  // the locked report, open for the lock alone
dev_t g_lock_dev;
ino_t g_lock_ino;

}  // namespace

void lock_report(const std::string& NAME, bool CREATE) {
    struct stat st;
    if (g_lock_fd >= 0 && ::stat(NAME.c_str(), &st) == 0 && st.st_dev == g_lock_dev &&
        st.st_ino == g_lock_ino)
        return;  // held already
    unlock_report();
    // Looked at before it is opened: opening and closing a pipe would end
    // the input of the program that reads it.
    if (::stat(NAME.c_str(), &st) == 0 ? !S_ISREG(st.st_mode) : !CREATE) return;
    // Opened without truncating: a report that another run holds is not
    // touched.  O_NONBLOCK: a pipe without a reader is not waited for.
    const int flags = O_WRONLY | O_NONBLOCK | O_CLOEXEC | (CREATE ? O_CREAT : 0);
    const int fd = ::open(NAME.c_str(), flags, 0666);
    if (fd < 0) return;  // not there yet, or not to be opened: open_report tells
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    int rc;
    while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        const int err = errno;
        ::close(fd);
        if (err == EWOULDBLOCK)
            throw OutputError(NAME + ": the report is in use by another velkor run; let it "
                                     "finish, or choose another report with --report FILE");
        return;  // a file system without locks: the run goes on unlocked
    }
    g_lock_fd = fd;
    g_lock_dev = st.st_dev;
    g_lock_ino = st.st_ino;
}

void unlock_report() {
    if (g_lock_fd >= 0) ::close(g_lock_fd);
    g_lock_fd = -1;
}

}  // namespace velkor
