// The output fields on every float and integer: Iw, Fw.d and the echo
// fields always take exactly their width, whatever the value (Inf and NaN
// included), and print only digits, signs, points, blanks, asterisks and
// the letters of Inf (Infinity in the echo), NaN and an exponent.
#include "dialog/dialog.h"
#include "harness.h"

using namespace velkor;
using velkor_fuzz::fail;

namespace {

void check(const std::string& s, size_t want, const char* what) {
    if (s.size() != want) fail(what);
    for (char c : s)
        if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == ' ' ||
              c == '*' || c == 'I' || c == 'n' || c == 'f' || c == 'N' || c == 'a' || c == 'E' ||
              c == 'i' || c == 't' || c == 'y'))
        {
            std::fprintf(stderr, "field [%s]\n", s.c_str());
            fail("a field holds a stray character");
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    velkor_fuzz::Bytes b{data, size};
    while (!b.empty()) {
        const float v = b.f32();
        const int iv = b.i32();
        const int w = b.small(0, 24);
        const int d = b.small(0, 15);
        std::string s;
        put_f(s, v, w, d);
        check(s, static_cast<size_t>(w), "Fw.d is not w wide");
        s.clear();
        put_i(s, iv, w);
        check(s, static_cast<size_t>(w), "Iw is not w wide");
        s.clear();
        put_echo_real(s, v);
        check(s, 15, "real echo is not 15 wide");
        s.clear();
        put_echo_int(s, iv);
        check(s, 12, "integer echo is not 12 wide");
    }
    return 0;
}
