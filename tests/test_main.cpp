// The main of every test program: runs each test in a folder of its own.
//
// CTest starts every test of a program as a process of its own, side by
// side, all in the program's work folder; tests that write files of the
// same name (a plot file, velkor.out) must not meet there.  A run that
// names one test with --gtest_filter therefore works in a subfolder named
// after it; a plain run of the whole program stays where it was started.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::string test = ::testing::GTEST_FLAG(filter);
    if (!test.empty() && test.find_first_of("*?:-") == std::string::npos) {
        for (char& c : test)
            if (c == '/' || c == '\\') c = '_';
        ::mkdir(test.c_str(), 0755);
        if (::chdir(test.c_str()) != 0) {
            std::perror(test.c_str());
            return 1;
        }
    }
    return RUN_ALL_TESTS();
}
