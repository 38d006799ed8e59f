// test_nec_util.h: what the velkor-nec tests share besides tests/test_util.h:
// folders of their own, the reports of the calculator made from answers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_util.h"

namespace nec_test {

const std::string DATA = std::string(VELKOR_TEST_DATA) + "/nec/";
const std::string EXAMPLES = std::string(VELKOR_EXAMPLES) + "/";

// The worked example: 100 to 200 MHz in metres, tau 0.9, sigma 0.04,
// fitted constants, 12 elements; task 3 with radius 0.005 and feed 100 ohm.
const char* const WORKED = "100 200\n4\n0.9\n1\n0.04\nn\n12\n3\n0.005 100\n0\n";

using velkor_test::exists;
using velkor_test::files_in;
using velkor_test::fresh_dir;
using velkor_test::lines_of;
using velkor_test::quote;
using velkor_test::slurp;
using velkor_test::spit;

// Runs the calculator in DIR on the answers TEXT: DIR/velkor.out.
inline std::string make_report(const std::string& dir, const std::string& text) {
    spit(dir + "/answers.txt", text);
    const std::string cmd = "cd " + quote(dir) + " && printf 'y\\nanswers.txt\\n' | " +
                            quote(VELKOR_EXE) + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::remove((dir + "/answers.txt").c_str());
    return dir + "/velkor.out";
}

}  // namespace nec_test
