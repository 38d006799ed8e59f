// harness.h: what every fuzz target shares.
//
// A bounded output stream, so that a long table that the fuzzed answers ask
// for ends the run instead of looking like a hang (the programs stream their
// tables; a long one is legitimate), a private work folder for the files the
// programs write, and small readers that turn fuzz bytes into arguments.
#pragma once

#include <unistd.h>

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
    const std::string& text() const { return text_; }
    void clear() { text_.clear(); }

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        if (text_.size() >= limit_) throw OutputLimit{};
        text_.push_back(traits_type::to_char_type(c));
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        if (text_.size() + static_cast<size_t>(n) > limit_) throw OutputLimit{};
        text_.append(s, static_cast<size_t>(n));
        return n;
    }

private:
    size_t limit_;
    std::string text_;
};

// An ostream over a LimitBuf whose OutputLimit passes through the stream
// (a stream rethrows what its buffer throws only when badbit is in its
// exception mask).
struct LimitStream {
    LimitBuf buf;
    std::ostream os;
    explicit LimitStream(size_t limit) : buf(limit), os(&buf) { os.exceptions(std::ios::badbit); }
    void restart() {
        buf.clear();
        os.clear();
    }
};

// Moves the process into a folder of its own under TMPDIR (or /tmp), so the
// report and plot files the programs write land there.
inline void enter_work_folder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/velkor-fuzz-XXXXXX";
    std::string buf = tmpl;
    if (!mkdtemp(&buf[0]) || chdir(buf.c_str()) != 0) {
        std::perror("velkor fuzz: work folder");
        std::abort();
    }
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
