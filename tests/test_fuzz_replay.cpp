// Replays the inputs kept for one fuzz target through that target's own
// entry point, built with the ordinary compiler: the seeds of
// fuzz/corpus/<target>/ and, where there are any, the findings kept as
// regression cases in tests/data/fuzz/<target>/.  An input that crashes,
// trips a sanitizer or breaks one of the target's checks fails the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/test_util.h"

// Not every target has a start-up of its own.
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(dir + "/" + e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

using velkor_test::slurp;

void replay(const std::string& dir, size_t min_count) {
    static bool started = false;
    if (!started) {
        if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(nullptr, nullptr);
        started = true;
    }
    const std::vector<std::string> inputs = files_in(dir);
    EXPECT_GE(inputs.size(), min_count) << dir;
    for (const std::string& path : inputs) {
        SCOPED_TRACE(path);
        const std::string data = slurp(path);
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    }
}

}  // namespace

// The suite is named after the target (VELKOR_FUZZ_SUITE, e.g. fuzz_velkor).
TEST(VELKOR_FUZZ_SUITE, Seeds) { replay(VELKOR_FUZZ_SEEDS, 1); }

// Only a target with kept findings has this case, and its folder holds one
// at least.
#ifdef VELKOR_FUZZ_FINDINGS
TEST(VELKOR_FUZZ_SUITE, Findings) { replay(VELKOR_FUZZ_FINDINGS, 1); }
#endif
