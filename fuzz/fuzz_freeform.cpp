// The free-form reader and NYES on fuzzed answers.
//
// Input: a first line that is the script (one request a byte), then the
// answer text.  The answer text feeds both the answer file (unit 50, with
// its echo) and the console (unit 5, no echo); a script byte with its high
// bit set reads from the console.  Properties beyond the sanitizers: the
// echo lines keep their fixed widths, NYES gives -1, 0 or 1 and echoes
// exactly 20 columns, and a failed read is an InputError naming its source.
#include <initializer_list>

#include "all/all.h"
#include "dialog/dialog.h"
#include "harness.h"

using namespace velkor;
using velkor_fuzz::fail;

namespace {

velkor_fuzz::LimitStream* g_out;

size_t echo_width(std::initializer_list<FreeValue> v) {
    size_t w = 1;
    for (const FreeValue& x : v) w += x.kind == FreeValue::Int ? 12 : 15;
    return w + 1;  // and the line end
}

void ask(int unit, std::initializer_list<FreeValue> v) {
    g_out->restart();
    ask_free(unit, v);
    size_t want = unit == UNIT_ANSWERS ? echo_width(v) : 0;
    if (g_out->buf.text().size() != want) fail("free-form echo of the wrong width");
}

void run_request(uint8_t op) {
    const int unit = op & 0x80 ? UNIT_CONSOLE : UNIT_ANSWERS;
    int i1 = -7, i2 = 11, i3 = 0;
    float r1 = 1.5f, r2 = -2.25f, r3 = 0.0f;
    switch (op & 0x7) {
        case 0: {
            INPUTL.INUNIT = unit;
            g_out->restart();
            int ians = 99;
            int code = NYES(ians);
            if (code < -1 || code > 1 || ians != code) fail("NYES code out of range");
            size_t want = unit == UNIT_ANSWERS ? 21 : 0;
            if (g_out->buf.text().size() != want) fail("NYES echo is not 20 columns");
            break;
        }
        case 1: ask(unit, {i1}); break;
        case 2: ask(unit, {r1}); break;
        case 3: ask(unit, {r1, r2}); break;
        case 4: ask(unit, {i1, r1}); break;
        case 5: ask(unit, {r1, r2, r3}); break;
        case 6: ask(unit, {i1, i2, i3}); break;
        default: ask(unit, {r1, i1, r2, i2}); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    velkor_fuzz::Bytes b{data, size};
    const std::string script = b.line();
    const std::string text = b.rest();
    std::istringstream con_in(text), ans_in(text);
    velkor_fuzz::LimitStream out(1 << 16);
    g_out = &out;
    reset_all();
    bind_console(con_in, out.os);
    bind_answer_file(ans_in, "answers.txt");
    try {
        for (unsigned char op : script) run_request(op);
    } catch (const InputError& e) {
        const std::string m = e.what();
        if (e.kind == InputError::Open) fail("a read reported an open failure");
        if (m.find("console") == std::string::npos && m.find("answers.txt") == std::string::npos)
            fail("input error without its source");
    }
    reset_all();
    return 0;
}
