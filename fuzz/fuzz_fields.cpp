// The output fields on every float and integer: Iw and Fw.d, appended to a
// string and written into a buffer, equal the plain C-library rendering of
// the same value (tests/field_reference.h); the echo fields always take
// exactly their width and print only digits, signs, points, blanks,
// asterisks and the letters of Inf, NaN and an exponent.
#include "dialog/dialog.h"
#include "harness.h"
#include "tests/field_reference.h"

using namespace velkor;
using velkor_fuzz::fail;

namespace {

void check(const std::string& s, size_t want, const char* what) {
    if (s.size() != want) fail(what);
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == ' ' ||
              c == '*' || c == 'I' || c == 'n' || c == 'f' || c == 'N' || c == 'a' || c == 'E'))
        {
            std::fprintf(stderr, "field [%s]\n", s.c_str());
            fail("a field holds a stray character");
        }
}

// The field as a string and as written into a buffer, against the
// reference; the buffer form writes no byte past the field.
void compare(const std::string& got, const char* buf, const char* end, const std::string& want,
             const char* what) {
    if (got == want && std::string(buf, end) == want && *end == '#') return;
    std::fprintf(stderr, "field [%s] / [%s], want [%s]\n", got.c_str(),
                 std::string(buf, end).c_str(), want.c_str());
    fail(what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    velkor_fuzz::Bytes b{data, size};
    while (!b.empty()) {
        const float v = b.f32();
        const int iv = b.i32();
        const int w = b.small(0, 24);
        const int d = b.small(0, 15);
        char buf[32];
        std::string s;
        std::memset(buf, '#', sizeof buf);
        put_f(s, v, w, d);
        char* e = put_f(buf, v, w, d);
        compare(s, buf, e, velkor_ref::field_f(v, w, d), "Fw.d differs from the plain rendering");
        s.clear();
        std::memset(buf, '#', sizeof buf);
        put_i(s, iv, w);
        e = put_i(buf, iv, w);
        compare(s, buf, e, velkor_ref::field_i(iv, w), "Iw differs from the plain rendering");
        s.clear();
        put_echo_real(s, v);
        check(s, 15, "real echo is not 15 wide");
        s.clear();
        put_echo_int(s, iv);
        check(s, 12, "integer echo is not 12 wide");
    }
    return 0;
}
