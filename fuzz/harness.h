// harness.h: what every fuzz target shares.
//
// A bounded output stream, so that a long table that the fuzzed answers ask
// for ends the run instead of looking like a hang (the programs stream their
// tables; a long one is legitimate), a private work folder for the files the
// programs write, and small readers that turn fuzz bytes into arguments.
#pragma once

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>

namespace velkor_fuzz {

// Thrown by LimitBuf once the output passes its limit.  Not derived from
// std::exception, so that no handler of the programs takes it for theirs.
struct OutputLimit {};

// An output buffer that keeps what is written (up to the limit) and throws
// OutputLimit when a write would pass the limit.
class LimitBuf : public std::streambuf {
public:
    explicit LimitBuf(size_t limit) : limit_(limit) {}
    // From now on a write past the limit fails quietly, like a full disk,
    // instead of throwing.
    void fail_at_limit() { quiet_ = true; }
    bool failed() const { return failed_; }
    const std::string& text() const { return text_; }
    void clear() { text_.clear(); }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        if (text_.size() >= limit_) {
            if (quiet_) return failed_ = true, traits_type::eof();
            throw OutputLimit{};
        }
        text_.push_back(traits_type::to_char_type(c));
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (text_.size() + static_cast<size_t>(n) > limit_) {
            if (!quiet_) throw OutputLimit{};
            failed_ = true;
            const size_t room = limit_ - text_.size();
            text_.append(s, room);
            return static_cast<std::streamsize>(room);
        }
        text_.append(s, static_cast<size_t>(n));
        return n;
    }

private:
    size_t limit_;
    bool quiet_ = false;
    bool failed_ = false;
    std::string text_;
};

// An ostream over a LimitBuf whose OutputLimit passes through the stream
// (a stream rethrows what its buffer throws only when badbit is in its
// exception mask).
struct LimitStream {
    LimitBuf buf;
    std::ostream os;
    explicit LimitStream(size_t limit) : buf(limit), os(&buf) { os.exceptions(std::ios::badbit); }
    // A stream whose writes fail quietly at the limit, like a file on a
    // full disk: no exception, the stream only goes bad.
    struct FullDisk {};
    LimitStream(size_t limit, FullDisk) : buf(limit), os(&buf) { buf.fail_at_limit(); }
    void restart() {
        buf.clear();
        os.clear();
    }
};

// With VELKOR_FUZZ_SHOW set, a target shows what its run wrote to the
// console (for looking at one input by hand).
inline void show(const std::string& console_text) {
    if (std::getenv("VELKOR_FUZZ_SHOW")) std::fwrite(console_text.data(), 1, console_text.size(), stderr);
}

// The work folder of this process, removed with what it holds at exit.
inline std::string& work_folder() {
    static std::string path;
    return path;
}

inline void remove_work_folder() {
    const std::string& dir = work_folder();
    if (dir.empty()) return;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                unlink((dir + "/" + e->d_name).c_str());
        closedir(d);
    }
    rmdir(dir.c_str());
}

// Moves the process into a folder of its own under TMPDIR (or /tmp), so the
// report and plot files the programs write land there.  libFuzzer reads and
// writes its corpus and artifacts after this: give it absolute paths.
inline void enter_work_folder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string buf = std::string(tmp && *tmp ? tmp : "/tmp") + "/velkor-fuzz-XXXXXX";
    if (!mkdtemp(&buf[0]) || chdir(buf.c_str()) != 0) {
        std::perror("velkor fuzz: work folder");
        std::abort();
    }
    work_folder() = buf;
    std::atexit(remove_work_folder);
}

// Like a full disk: files stop growing at BYTES, and writes beyond fail
// (the stream goes bad) instead of killing the process.  Called from the
// first run, after libFuzzer has installed its own signal handlers.
inline void cap_file_size(rlim_t bytes) {
    static bool done = false;
    if (done) return;
    done = true;
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = {bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &lim);
}

// Reads fuzz bytes as arguments; past the end every read gives zero.
struct Bytes {
    const uint8_t* p;
    size_t n;
    bool empty() const { return n == 0; }
    uint8_t u8() {
        if (!n) return 0;
        --n;
        return *p++;
    }
    int32_t i32() {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k) v |= uint32_t(u8()) << (8 * k);
        return static_cast<int32_t>(v);
    }
    // A small integer in [lo, hi].
    int small(int lo, int hi) { return lo + u8() % (hi - lo + 1); }
    // Any float bit pattern, Inf and NaN included.
    float f32() {
        uint32_t v = static_cast<uint32_t>(i32());
        float f;
        std::memcpy(&f, &v, sizeof f);
        return f;
    }
    // A float mostly in a plotting range: a small signed value in steps of
    // 1/64, now and then any bit pattern.
    float inches() {
        uint8_t k = u8();
        if (k == 0xff) return f32();
        return static_cast<float>(static_cast<int16_t>(uint16_t(u8()) | uint16_t(k) << 8)) / 64.0f;
    }
    std::string rest() {
        std::string s(reinterpret_cast<const char*>(p), n);
        p += n;
        n = 0;
        return s;
    }
    // Bytes up to the next line end (consumed), without it.
    std::string line() {
        std::string s;
        while (n && *p != '\n') s.push_back(static_cast<char>(u8()));
        u8();
        return s;
    }
};

// Stops the fuzzer with a message: a broken property of the code under test.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "velkor fuzz: %s\n", what);
    std::abort();
}

}  // namespace velkor_fuzz
