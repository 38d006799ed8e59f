// The title editor on fuzzed lines, control characters included.
//
// Input: a first byte that picks the mode, a line that is the title, then
// the typed lines.  Mode 0 hands each line to EDITC directly; the other
// modes run TITLL with the lines as the console (unit 5) and as the answer
// file (unit 50 or another unit), the answer unit and IEDIT taken from the
// mode byte.  Properties beyond the sanitizers: the title stays 76
// characters, LINE is not changed, ICMD is 5, 0 or -1, and NCHAR is the
// length of the title without trailing blanks.
#include "all/all.h"
#include "dialog/dialog.h"
#include "harness.h"
#include "plot/plot.h"

using namespace velkor;
using velkor_fuzz::fail;

namespace {

std::string fit(std::string s, size_t n) {
    s.resize(n, ' ');
    return s;
}

void check_title(const std::string& title) {
    if (title.size() != 76) fail("the title is not 76 characters");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    velkor_fuzz::enter_work_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    velkor_fuzz::Bytes b{data, size};
    const uint8_t mode = b.u8();
    std::string title = fit(b.line(), 76);
    velkor_fuzz::LimitStream out(1 << 20);
    reset_all();
    if (mode % 4 == 0) {
        std::istringstream none;
        bind_console(none, out.os);
        char prompt_char = '/';
        while (!b.empty()) {
            const std::string line = fit(b.line(), 78);
            const std::string copy = line;
            int icmd = 42;
            EDITC(line, title, icmd, prompt_char);
            check_title(title);
            if (line != copy) fail("EDITC changed its LINE");
            if (icmd != 0 && icmd != 5 && icmd != -1) fail("ICMD out of range");
        }
    } else {
        static const int units[] = {5, 50, 7};
        const int kunit = units[(mode >> 2) % 3];
        int iedit = (mode >> 4) % 4 - 1;  // -1, 0, 1 or 2
        std::istringstream con_in(b.rest());
        std::istringstream ans_in(con_in.str());
        bind_console(con_in, out.os);
        bind_answer_file(ans_in, "answers");
        try {
            for (int k = 0; k < 4; ++k) {
                int nchar = -1;
                TITLL(title, nchar, kunit, iedit);
                check_title(title);
                size_t last = title.find_last_not_of(' ');
                int want = last == std::string::npos ? 0 : static_cast<int>(last) + 1;
                if (nchar != want) fail("NCHAR is not the title's length");
                if (iedit != 1) fail("TITLL left IEDIT other than 1");
            }
        } catch (const RunError&) {
            // the lines ran out: the ordinary end of a fuzzed dialogue
        }
    }
    velkor_fuzz::show(out.buf.text());
    reset_all();
    return 0;
}
