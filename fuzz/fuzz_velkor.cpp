// Whole velkor sessions driven by a fuzzed answer file.
//
// The console answers "y" to the file question and names the answer file,
// which holds the fuzz data; the console output and the report go to
// bounded streams, so a long table that the answers ask for ends the run
// (the program streams its tables, and a long one is legitimate).  Each
// run ends in one of three ways: task 0, an InputError (malformed answer or
// end of the answers), or the output limit.  The report then holds whole
// lines only: nothing written before the end is cut or lost.  One input in
// five writes its report to a disk that fills up: the run must then stop
// with the report's write error, not carry on as if the lines were kept.
//
// Integer answers of more than six digits are left out: an element count in
// the billions asks for billions of rows, and task 6 drops rows silently,
// so such a run is legitimate but takes minutes without any output for the
// limit to see.  The regression tests cover the extreme counts instead.
#include <fstream>

#include "all/all.h"
#include "design/design.h"
#include "dialog/dialog.h"
#include "harness.h"
#include "plot/plot.h"

using namespace velkor;
using velkor_fuzz::fail;

namespace {

// The characters that end a free-form token, and line ends.
bool separates(uint8_t c) {
    return c == ' ' || c == '\t' || c == ',' || c == '/' || c == '\n' || c == '\r';
}

// True when a token of the text is an integer of more than six digits.
bool has_long_integer(const uint8_t* data, size_t size) {
    size_t k = 0;
    while (k < size) {
        while (k < size && separates(data[k])) ++k;
        if (k < size && (data[k] == '+' || data[k] == '-')) ++k;
        size_t digits = 0;
        while (k < size && data[k] >= '0' && data[k] <= '9') ++k, ++digits;
        if (digits > 6 && (k == size || separates(data[k]))) return true;
        while (k < size && !separates(data[k])) ++k;
    }
    return false;
}

void whole_lines(const std::string& text, const char* what) {
    if (!text.empty() && text.back() != '\n') fail(what);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    velkor_fuzz::enter_work_folder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (has_long_integer(data, size)) return -1;  // not added to the corpus
    {
        std::ofstream f("answers", std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::istringstream con_in("y\nanswers\n");
    velkor_fuzz::LimitStream con_out(1 << 18), rep(1 << 18);
    // One input in five writes its report to a disk that fills up.
    const bool disk_fills = size % 5 == 0;
    velkor_fuzz::LimitStream full_rep(512 + size * 37 % 8192, velkor_fuzz::LimitStream::FullDisk{});
    reset_all();
    bind_console(con_in, con_out.os);
    bind_report(disk_fills ? full_rep.os : rep.os);
    bool limited = false;
    bool report_error = false;
    try {
        VELKOR();
    } catch (const RunError& e) {
        const auto* input = dynamic_cast<const InputError*>(&e);
        if (!input) {
            if (std::string(e.what()).find("report") == std::string::npos)
                fail("a write failed that was not the report's");
            report_error = true;
        } else if (input->kind == InputError::Open) {
            fail("the answer file did not open");
        }
        try {
            report_failure_on_console(e);
        } catch (const velkor_fuzz::OutputLimit&) {
            limited = true;
        }
    } catch (const velkor_fuzz::OutputLimit&) {
        limited = true;
    }
    if (!limited && !disk_fills) whole_lines(rep.buf.text(), "the report ends inside a line");
    if (!limited && full_rep.buf.failed() && !report_error)
        fail("the report could not be written and the run went on as if it had");
    velkor_fuzz::show(con_out.buf.text());
    reset_all();
    return 0;
}
