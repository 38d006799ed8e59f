// NYES: the scan of the first 20 columns and its echo.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "dialog/dialog.h"
#include "tests/test_util.h"

using namespace velkor;

namespace {

using Nyes = velkor_test::ConsoleTest;

}  // namespace

// The scan stops at the first letter it knows, wherever it stands in a word: "maybe not" gives 1
// because its y in column 3 comes before the n.
TEST_F(Nyes, FirstRecognisedLetterDecides) {
    struct Case {
        const char* line;
        int code;
    } cases[] = {
        {"Yes", 1}, {"n", -1}, {"  Ja", 1}, {"SI", 1}, {"dunno", 1}, {"da", 1},
        {"sure", 1}, {"no", -1}, {"N", -1}, {"nein", -1}, {"maybe not", 1},
        {"oui", 0}, {"ok", 0}, {"1", 0}, {"", 0}, {"                   y", 1},
        {"                    y", 0},           // the y stands in column 21
        {"12345678901234567890n yes", 0},
        {"xxxxxxxxxxxxxxxxxxxN", -1},
    };
    for (const Case& c : cases) {
        con_in.str(std::string(c.line) + "\n");
        // str() replaces the text but keeps the stream's state flags, so an end of file met in one
        // case would fail the next read.
        con_in.clear();
        // 99 is no answer code, so the check below proves that NYES stored one, 0 included.
        int ians = 99;
        EXPECT_EQ(NYES(ians), c.code) << '"' << c.line << '"';
        EXPECT_EQ(ians, c.code) << '"' << c.line << '"';
    }
    EXPECT_EQ(con_out.str(), "");  // from the console: no echo
}

TEST_F(Nyes, EchoesExactlyTwentyColumnsFromTheAnswerFile) {
    // Short, overlong, empty and CR-ended lines: each echo is padded or cut to 20 columns, without
    // the CR.
    answers.str("y\n123456789012345678901234567890\n\nno\r\n");
    bind_answer_file(answers, "answers.txt");
    INPUTL.INUNIT = UNIT_ANSWERS;
    EXPECT_EQ(NYES(), 1);
    EXPECT_EQ(NYES(), 0);
    EXPECT_EQ(NYES(), 0);
    EXPECT_EQ(NYES(), -1);
    EXPECT_EQ(con_out.str(),
              "y                   \n"
              "12345678901234567890\n"
              "                    \n"
              "no                  \n");
    EXPECT_THROW(NYES(), InputError);  // the end of the answers
}
