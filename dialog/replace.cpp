// Writing a file beside its real name and renaming it over it.
//
// Facts relied on: rename within one folder replaces the target in one
// step (readers see the old file or the new, never part of one); a file
// made with O_CREAT | O_EXCL is a new file, never an existing one or a link
// (so a guessed name cannot redirect the write); open's mode 0666 is cut
// by the umask (and a folder's default ACL) as for any new file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dialog/dialog.h"
#include "dialog/stops.h"

namespace velkor {

namespace {

// Characters of the temporary's random part, and how many: 62^10 names,
// drawn from the system's random source, so no other run guesses them.
constexpr char kNameChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr int kRandomChars = 10;
// Tries before giving up on names that all exist (a folder full of them).
constexpr int kNameTries = 100;
// The longest part of the file's own name kept in the temporary's, so that
// the temporary's name stays within the usual 255-byte limit.
constexpr std::size_t kKeptName = 200;

// The temporaries not yet committed or given up, for a signal handler: a
// slot holds the name's characters, owned by its FileReplacement, which
// empties the slot before the name goes.  More at once than the slots
// (a program writes a few) are not removed on a signal.
constexpr int kSlots = 64;
std::atomic<const char*> g_pending[kSlots];

void hold(const std::string& temp) {
    static const bool registered = (register_stop_action(remove_pending_replacements), true);
    (void)registered;
    for (std::atomic<const char*>& slot : g_pending) {
        const char* none = nullptr;
        if (slot.compare_exchange_strong(none, temp.c_str())) return;
    }
}

void release(const std::string& temp) {
    for (std::atomic<const char*>& slot : g_pending) {
        const char* mine = temp.c_str();
        if (slot.compare_exchange_strong(mine, nullptr)) return;
    }
}

std::string random_part() {
    // One source a thread: a random_device is not to be shared between
    // threads (files are written whole from several at once).
    thread_local std::random_device source;
    std::uniform_int_distribution<int> pick(0, int(sizeof kNameChars) - 2);
    std::string s;
    for (int i = 0; i < kRandomChars; ++i) s += kNameChars[pick(source)];
    return s;
}

// Why PATH cannot be replaced whole, told before anything is made: EISDIR
// for a folder, the system's reason for an existing file the user cannot
// write (a plain write would refuse it); 0 for neither.  EXISTS and ST
// (out): whether PATH is there, and its status.
int file_fault(const std::string& path, bool& exists, struct stat& st) {
    exists = ::stat(path.c_str(), &st) == 0;
    if (!exists) return 0;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) return errno;
    return 0;
}

// The folder PATH lies in: "." for a bare name, "/" at the root.
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

FileReplacement::FileReplacement(const std::string& path, const std::string& what)
    : path_(path), what_(what) {
    // A stop signal waits until the temporary is held for its handler.
    const StopSignalsBlocked blocked;
    struct stat st;
    bool exists = false;
    // A plain write would fail here: so does the replacement, rather than
    // putting a new file in place of one the user cannot write.
    if (const int err = file_fault(path, exists, st)) fail("write", err);
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string stem = dir + "." + base.substr(0, kKeptName) + ".";
    int fd = -1;
    int err = EEXIST;
    for (int i = 0; i < kNameTries && fd < 0 && err == EEXIST; ++i) {
        temp_ = stem + random_part();
        fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        err = fd < 0 ? errno : 0;
    }
    if (fd < 0) {
        temp_.clear();
        fail("create", err);
    }
    // A replaced file keeps its permission bits, as a plain write keeps them.
    if (exists && S_ISREG(st.st_mode)) ::fchmod(fd, st.st_mode & 0777);
    stream_ = ::fdopen(fd, "wb");
    if (stream_ == nullptr) {
        err = errno;
        ::close(fd);
        ::unlink(temp_.c_str());
        temp_.clear();
        fail("create", err);
    }
    hold(temp_);
}

FileReplacement::~FileReplacement() { discard(); }

void FileReplacement::fail(const std::string& doing, int err) {
    throw OutputError("cannot " + doing + " " + what_ + " '" + path_ + "'" +
                      (err != 0 ? ": " + std::string(std::strerror(err)) : std::string()));
}

void FileReplacement::write(const std::string& text) {
    if (stream_ == nullptr) fail("write", EBADF);
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stream_) != text.size()) {
        const int err = errno;
        discard();
        fail("write", err);
    }
}

void FileReplacement::commit(bool failed_elsewhere) {
    if (stream_ == nullptr) fail("write", EBADF);
    errno = 0;
    bool ok = std::fflush(stream_) == 0 && !std::ferror(stream_);
    int err = ok ? 0 : errno;
    if (std::fclose(stream_) != 0 && ok) {
        ok = false;
        err = errno;
    }
    stream_ = nullptr;
    // The name is held for a signal until it is gone: renamed or removed.
    const StopSignalsBlocked blocked;
    if (ok && !failed_elsewhere && std::rename(temp_.c_str(), path_.c_str()) == 0) {
        release(temp_);
        temp_.clear();
        return;
    }
    if (ok && !failed_elsewhere) err = errno;
    ::unlink(temp_.c_str());
    release(temp_);
    temp_.clear();
    fail("write", failed_elsewhere ? 0 : err);
}

void FileReplacement::discard() {
    if (stream_ != nullptr) std::fclose(stream_);
    stream_ = nullptr;
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        release(temp_);
    }
    temp_.clear();
}

void remove_pending_replacements() {
    for (std::atomic<const char*>& slot : g_pending) {
        const char* name = slot.load();
        if (name != nullptr) ::unlink(name);
    }
}

void replace_file(const std::string& path, const std::string& text, const std::string& what,
                  const std::string& hint) {
    // Two names of one input file are refused as they are, without the hint.
    check_output_file(path);
    try {
        FileReplacement out(path, what);
        out.write(text);
        out.commit();
    } catch (const OutputError& e) {
        if (hint.empty()) throw;
        throw OutputError(std::string(e.what()) + "; " + hint);
    }
}

void check_outputs(const std::vector<std::string>& paths, const std::string& hint) {
    std::set<std::string> seen;
    for (const std::string& p : paths) {
        check_output_file(p);
        if (!seen.insert(p).second)
            throw OutputError("refusing to write '" + p + "' twice" +
                              (hint.empty() ? std::string() : ": " + hint));
        bool exists = false;
        struct stat st;
        const int err = file_fault(p, exists, st);
        if (err == EISDIR) throw OutputError("cannot write " + p + ": it is a folder");
        if (err != 0)
            throw OutputError(p + ": cannot be written: " + std::strerror(err) +
                              "; make it writable" + (hint.empty() ? std::string() : " or " + hint));
        // The temporary is made in the folder, and renamed there.
        if (::faccessat(AT_FDCWD, folder_of(p).c_str(), W_OK | X_OK, AT_EACCESS) != 0)
            throw OutputError("cannot write " + p + ": " + std::strerror(errno));
    }
}

}  // namespace velkor
