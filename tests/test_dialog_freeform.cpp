// Free-form reading of numbers, its echo, and the ends of a failed read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dialog/dialog.h"
#include "dialog/rows.h"
#include "tests/test_util.h"

using namespace velkor;

namespace {

// The console and the answer file bound to strings for one test.
struct Dialog : velkor_test::ConsoleTest {
    void give(const std::string& text) { answer_file(text); }
    // The answer file's next line, to see where a request stopped.
    std::string next_line() { return read_line(UNIT_ANSWERS); }
};

}  // namespace

TEST_F(Dialog, SeparatorsAndLines) {
    struct Case {
        const char* text;
        float a, b;
        const char* next;  // the line the next request starts on
    } cases[] = {
        {"100 200\nnext\n", 100, 200, "next"},
        {"100,200\nnext\n", 100, 200, "next"},
        {"100 , 200\nnext\n", 100, 200, "next"},
        {"100\n200\nnext\n", 100, 200, "next"},
        {"100 200 300\nnext\n", 100, 200, "next"},  // the 300 is lost
        {"\n\n  \n100\n\n200 x\nnext\n", 100, 200, "next"},
        {"\t100\t200\t\nnext\n", 100, 200, "next"},
        {"100,\n200\nnext\n", 100, 200, "next"},  // a comma at a line end only separates
        {"1.5E2 .9\nnext\n", 150, 0.9f, "next"},
        {"-1.5e-1 +2.\nnext\n", -0.15f, 2, "next"},
        {"100 2D1\nnext\n", 100, 20, "next"},
        {"100 200\r\nnext\r\n", 100, 200, "next"},
    };
    for (const Case& c : cases) {
        give(c.text);
        float a = -1, b = -1;
        read_free(UNIT_ANSWERS, {a, b});
        EXPECT_EQ(a, c.a) << c.text;
        EXPECT_EQ(b, c.b) << c.text;
        EXPECT_EQ(next_line(), c.next) << c.text;
    }
}

TEST_F(Dialog, NullValuesAndSlash) {
    struct Case {
        const char* text;
        float a, b, c;  // starting from 1, 2, 3
    } cases[] = {
        {"10,,30\n", 10, 2, 30},
        {",20\n30\n", 1, 20, 30},  // a comma first stands for a null value
        {"10/\n", 10, 2, 3},
        {"/\n", 1, 2, 3},
        {"10 20/30\n", 10, 20, 3},
        {"10,\n,30\n", 10, 2, 30},
        {"10,,,\n", 10, 2, 3},
    };
    for (const Case& c : cases) {
        give(std::string(c.text) + "next\n");
        float a = 1, b = 2, v = 3;
        read_free(UNIT_ANSWERS, {a, b, v});
        EXPECT_EQ(a, c.a) << c.text;
        EXPECT_EQ(b, c.b) << c.text;
        EXPECT_EQ(v, c.c) << c.text;
        EXPECT_EQ(next_line(), "next") << c.text;
    }
}

TEST_F(Dialog, RealsConvertStraightToSinglePrecision) {
    // Through double this text would round twice and land one step lower.
    give("1.00000005960464477539062500001\n0.1\n");
    float a = 0, b = 0;
    read_free(UNIT_ANSWERS, {a});
    read_free(UNIT_ANSWERS, {b});
    EXPECT_EQ(a, 1.00000012f);
    EXPECT_EQ(b, 0.1f);
    give("1e39 -1e39 1e-50\n");
    float c = 0;
    read_free(UNIT_ANSWERS, {a, b, c});
    EXPECT_TRUE(std::isinf(a) && a > 0);
    EXPECT_TRUE(std::isinf(b) && b < 0);
    EXPECT_EQ(c, 0.0f);
}

TEST_F(Dialog, IntegersAreStrict) {
    give("12 -3 +4 007\n2147483647 -2147483648\n");
    int a = 0, b = 0, c = 0, d = 0;
    read_free(UNIT_ANSWERS, {a, b, c, d});
    EXPECT_EQ(a, 12);
    EXPECT_EQ(b, -3);
    EXPECT_EQ(c, 4);
    EXPECT_EQ(d, 7);
    read_free(UNIT_ANSWERS, {a, b});
    EXPECT_EQ(a, 2147483647);
    EXPECT_EQ(b, -2147483647 - 1);

    for (const char* bad : {"1.5", "1e3", "12x", "2147483648", "-", "abc", "1.", "."}) {
        give(std::string(bad) + "\n");
        int v = 0;
        try {
            read_free(UNIT_ANSWERS, {v});
            ADD_FAILURE() << bad << " was read as " << v;
        } catch (const InputError& e) {
            EXPECT_EQ(e.kind, InputError::Syntax) << bad;
            EXPECT_NE(std::string(e.what()).find("answer file answers.txt line 1"),
                      std::string::npos)
                << e.what();
        }
    }
    for (const char* bad : {"abc", "1.5E", "1.5e+", "+", "1..2", "0x10", "inf", "nan", "1.5.2"}) {
        give(std::string("7 ") + bad + "\n");
        float a7 = 0, v = 0;
        EXPECT_THROW(read_free(UNIT_ANSWERS, {a7, v}), InputError) << bad;
    }
}

TEST_F(Dialog, EndOfInputNamesTheSource) {
    give("100\n\n");
    float a = 0, b = 0;
    try {
        read_free(UNIT_ANSWERS, {a, b});
        FAIL() << "no error at the end of the answers";
    } catch (const InputError& e) {
        EXPECT_EQ(e.kind, InputError::EndOfInput);
        EXPECT_NE(std::string(e.what()).find("answers.txt"), std::string::npos);
    }
    EXPECT_EQ(a, 100);  // what was read before the end stays

    con_in.str("");
    try {
        read_free(UNIT_CONSOLE, {a});
        FAIL() << "no error at the end of the console";
    } catch (const InputError& e) {
        EXPECT_EQ(e.kind, InputError::EndOfInput);
        EXPECT_NE(std::string(e.what()).find("console"), std::string::npos);
    }
    // The message starts a line of its own: after a prompt it ends the
    // prompt's line first; after a finished line it leaves no empty line.
    const InputError eof(InputError::EndOfInput, "end of input reading console");
    prompt(" Enter units ");
    report_failure_on_console(eof);
    write_console(" Tasks");
    report_failure_on_console(eof);
    EXPECT_EQ(con_out.str(),
              " Enter units \nERROR: end of input reading console\n"
              " Tasks\nERROR: end of input reading console\n");
}

TEST_F(Dialog, EchoOnlyFromTheAnswerFile) {
    give("100 200\n3\n");
    float a = 0, b = 0;
    int n = 0;
    ask_free(UNIT_ANSWERS, {a, b});
    ask_free(UNIT_ANSWERS, {n});
    EXPECT_EQ(con_out.str(),
              "        100.0000       200.0000\n"
              "            3\n");

    con_out.str("");
    con_in.str("5 6\n");
    ask_free(UNIT_CONSOLE, {a, b});
    EXPECT_EQ(con_out.str(), "");  // typing ended the line already
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, 6);

    // After a slash the echo shows every value with what it now holds.
    con_out.str("");
    give("7/\n");
    ask_free(UNIT_ANSWERS, {a, b});
    EXPECT_EQ(con_out.str(), "        7.000000       6.000000\n");
}

TEST_F(Dialog, ReportKeepsEveryLine) {
    std::ostringstream rep;
    bind_report(rep);
    ASSERT_TRUE(report_open());
    write_both("both");
    const char row[] = "row, and what follows it";
    row_end(put_text(row_begin(), row, 4));  // the first 4 characters only
    write_report("report only");
    write_console("console only");
    write_free_line("free");
    prompt(" Enter ");
    close_report();
    EXPECT_FALSE(report_open());
    EXPECT_EQ(rep.str(), "both\nrow,\nreport only\n");
    EXPECT_EQ(con_out.str(), "both\nrow,\nconsole only\n free\n Enter ");
}

namespace {

// A report that takes so many characters and then fails, like a disk that
// fills up.
struct FillingBuf : std::streambuf {
    std::string text;
    size_t room;
    explicit FillingBuf(size_t n) : room(n) {}
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        if (text.size() >= room) return traits_type::eof();
        text += traits_type::to_char_type(c);
        return c;
    }
};

}  // namespace

// A table's rows formatted into the report's buffer: both files get what
// each row written to the console and then to the report gives them, also
// when the report fails on the way.
TEST_F(Dialog, TableRowsAsRowByRow) {
    std::vector<std::string> table;
    for (int k = 0; k < 200; ++k) table.push_back(std::string(1 + k * 7 % 45, char('a' + k % 26)));
    table[150] = std::string(1500, '#');  // longer than a row: through write_both
    const size_t all = 200 * 60;  // more than the rows hold: no failure
    for (size_t room : {all, size_t(0), size_t(1), size_t(2333), size_t(4000)}) {
        SCOPED_TRACE(room);
        std::string con[2], rep[2];
        bool failed[2] = {false, false};
        for (int way = 0; way < 2; ++way) {
            con_out.str("");
            FillingBuf fill(room);
            std::ostream rep_stream(&fill);
            bind_report(rep_stream);
            prompt(" > ");  // the cursor behind a prompt when the table starts
            try {
                for (const std::string& r : table) {
                    if (way == 0) {
                        write_console(r);
                        write_report(r);
                    } else if (r.size() > ROW_MAX) {
                        write_both(r);
                    } else {
                        row_end(put_text(row_begin(), r.data(), r.size()));
                    }
                }
                end_rows();
            } catch (const OutputError&) {
                failed[way] = true;
            }
            // The console knows its cursor is at the start of a line.
            report_failure_on_console(OutputError("stop"));
            close_report();
            con[way] = con_out.str();
            rep[way] = fill.text;
        }
        EXPECT_EQ(failed[1], failed[0]);
        EXPECT_EQ(failed[0], room != all);
        EXPECT_EQ(con[1], con[0]);
        EXPECT_EQ(rep[1], rep[0]);
    }
}

// A row takes at most ROW_MAX columns: a field beyond them is refused
// before a character of it is written, and the table goes on.
TEST_F(Dialog, RowLongerThanItsRoomIsRefused) {
    std::ostringstream rep;
    bind_report(rep);
    RowCursor p = row_begin();
    p = put_x(p, int(ROW_MAX) - 8);
    p = put_f(p, 1.5f, 8, 2);
    row_end(p);  // exactly ROW_MAX columns
    p = row_begin();
    p = put_x(p, int(ROW_MAX) - 8);
    EXPECT_THROW(put_f(p, 1.5f, 9, 2), std::length_error);
    EXPECT_THROW(put_text(row_begin(), rep.str().data(), ROW_MAX + 1), std::length_error);
    row_end(put_i(row_begin(), 7, 3));
    end_rows();
    close_report();
    const std::string widest = std::string(ROW_MAX - 8, ' ') + "    1.50\n";
    EXPECT_EQ(rep.str(), widest + "  7\n");
    EXPECT_EQ(con_out.str(), widest + "  7\n");
}

// Long tables with the console and the report both files go through the
// writer thread, part of their rows still in code: the same bytes as each
// row written with the string fields, with lines for one file between the
// rows, values the field writers spell out by the C library, and a report
// that is closed while rows are on their way.
TEST_F(Dialog, LongTablesToTwoFilesAsRowByRow) {
    const std::string con_path = "rows_console.txt", rep_path = "rows_report.txt";
    std::string con_want, rep_want;
    std::fflush(stdout);
    const int saved = ::dup(1);
    const int fd = ::open(con_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ::dup2(fd, 1);
    ::close(fd);
    bind_console(con_in, std::cout);
    open_report(rep_path);
    const auto table = [&](int rows, int seed) {
        for (int k = 0; k < rows; ++k) {
            const int i = k * 7919 + seed;
            const float v = float(i % 100003) * 0.37f - 1.0e4f;
            const float odd = k % 500 == 0 ? 3.0e20f : k % 701 == 0 ? NAN : v;
            std::string line;
            put_i(line, k, 7);
            put_x(line, k % 3);
            put_f(line, v, 11, 3);
            put_f(line, odd, 12, 2);
            put_f(line, v, 30, 14);  // more decimals than the field code keeps
            put_f(line, 0.5f, 0, 2);
            line += k % 2 ? "ab" : "";
            RowCursor p = row_begin();
            p = put_i(p, k, 7);
            p = put_x(p, k % 3);
            p = put_f(p, v, 11, 3);
            p = put_f(p, odd, 12, 2);
            p = put_f(p, v, 30, 14);
            p = put_f(p, 0.5f, 0, 2);
            p = put_text(p, "ab", k % 2 ? 2 : 0);
            row_end(p);
            con_want += line + "\n";
            rep_want += line + "\n";
        }
    };
    table(60000, 1);
    end_rows();
    write_console("between");
    con_want += "between\n";
    write_report("report only");
    rep_want += "report only\n";
    table(40000, 2);
    write_both("last");  // no end_rows: the line waits for the rows before it
    con_want += "last\n";
    rep_want += "last\n";
    table(15000, 3);
    close_report();  // rows still with the writer
    const std::string rep_rows = rep_want;
    table(40000, 4);  // no report: the rows for the console alone
    end_rows();
    finish_console(0);
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    reset_all();
    const std::string con = velkor_test::slurp(con_path), rep = velkor_test::slurp(rep_path);
    EXPECT_TRUE(con == con_want) << con.size() << " characters, not " << con_want.size();
    EXPECT_TRUE(rep == rep_rows) << rep.size() << " characters, not " << rep_rows.size();
    std::remove(con_path.c_str());
    std::remove(rep_path.c_str());
}

namespace {

// A source that never ends and holds no line end, like /dev/zero.
struct ZeroBuf : std::streambuf {
    char block[4096] = {};
    int_type underflow() override {
        setg(block, block, block + sizeof block);
        return traits_type::to_int_type(block[0]);
    }
};

}  // namespace

// Input that is not a file of lines: a line beyond 1 MiB is refused at once
// (naming its source and line), a folder cannot be read, and the report
// this run writes is no answer file.
TEST_F(Dialog, InputThatIsNotAFileOfLines) {
    const std::string longest(1 << 20, 'x');
    give("1\n" + longest + "\n" + longest + "y\n");
    EXPECT_EQ(next_line(), "1");
    EXPECT_EQ(next_line(), longest);
    try {
        next_line();
        FAIL() << "a line of more than 1 MiB was read";
    } catch (const InputError& e) {
        EXPECT_EQ(e.kind, InputError::Syntax);
        EXPECT_STREQ(e.what(),
                     "a line longer than 1048576 characters reading answer file answers.txt line 3");
    }

    ZeroBuf zeros;
    std::istream endless(&zeros);
    bind_console(endless, con_out);
    try {
        read_line(UNIT_CONSOLE);
        FAIL() << "an endless line was read";
    } catch (const InputError& e) {
        EXPECT_STREQ(e.what(), "a line longer than 1048576 characters reading console line 1");
    }

    ASSERT_EQ(std::system("rm -rf folder && mkdir folder"), 0);
    open_answer_file("folder");
    try {
        next_line();
        FAIL() << "a folder read as an answer file";
    } catch (const InputError& e) {
        EXPECT_EQ(e.kind, InputError::Read);
        EXPECT_STREQ(e.what(), "cannot read answer file folder line 1: Is a directory");
    }

    // The report first, then the answer file of its name; and the other way.
    open_report("both.out");
    write_report(" a report line");
    try {
        open_answer_file("both.out");
        FAIL() << "the open report was opened as the answer file";
    } catch (const InputError& e) {
        EXPECT_EQ(e.kind, InputError::Open);
        EXPECT_STREQ(e.what(), "refusing to read 'both.out' as the answer file: it is 'both.out', "
                               "the report this run writes");
    }
    close_report();
    { std::ofstream("answers.in") << "100 200\n"; }
    open_answer_file("answers.in");
    EXPECT_THROW(open_report("answers.in"), OutputError);
    EXPECT_EQ(next_line(), "100 200");
}

namespace {

// What READ writes on the standard error while it runs.
template <class Read>
std::string standard_error_of(Read read) {
    char path[] = "/tmp/velkor-warn-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) return "no scratch file";
    std::fflush(stderr);
    const int saved = ::dup(2);
    ::dup2(fd, 2);
    read();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ::close(fd);
    const std::string err = velkor_test::slurp(path);
    ::unlink(path);
    return err;
}

// The expected standard error of a warning on line 1 of the answer file.
std::string answer_warning(const char* warned) {
    return *warned ? "warning: answer file answers.txt line 1: " + std::string(warned) + "\n" : "";
}

}  // namespace

// A comma between digits is read as list-directed input reads it, and
// told on the standard error where the numbers look like one decimal
// written with a comma: only for reals, only where neither side is a
// decimal already, once a line.
TEST_F(Dialog, DecimalCommaWarnings) {
    struct Case {
        const char* line;
        bool two;           // two reals asked for (else one real and one integer)
        const char* warned;  // what the standard error shows ("": nothing)
    } cases[] = {
        {"13,5 30", true, "'13,5' is read as 13 and 5; write 13.5 for a decimal"},
        {"-13,5", true, "'-13,5' is read as -13 and 5; write -13.5 for a decimal"},
        {"13,5,7", true, "'13,5' is read as 13 and 5; write 13.5 for a decimal"},
        {"0,9 1,5", true, "'0,9' is read as 0 and 9; write 0.9 for a decimal"},  // once a line
        {"0.5,5", true, ""},
        {"13,5.5", true, ""},
        {"13,5e1", true, ""},
        {"13e1,5", true, ""},
        {"13, 5", true, ""},
        {"13 ,5", true, ""},
        {"13,,5", true, ""},
        {"13,5", false, ""},  // an integer after the comma: the comma separates
        {"0,9", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        give(std::string(c.line) + "\n");
        const std::string err = standard_error_of([&c] {
            float a = 0, b = 0;
            int n = 0;
            if (c.two)
                read_free(UNIT_ANSWERS, {a, b});
            else
                read_free(UNIT_ANSWERS, {n, b});  // the first an integer: no real before a comma
        });
        EXPECT_EQ(err, answer_warning(c.warned));
    }
}

// The plot dialogues ask for comma lists ("start,stop,label increment"):
// there a comma between digits is told only where blanks also separate the
// numbers, as in a data file, or where the digits after it are passed over.
TEST_F(Dialog, DecimalCommaWarningsInCommaLists) {
    struct Case {
        const char* line;
        int reals;           // reals asked for
        const char* warned;  // what the standard error shows ("": nothing)
    } cases[] = {
        {"100,500,50", 3, ""},
        {"1,3,.5", 3, ""},
        {"100, 500, 50", 3, ""},
        {"1,5 3 4", 3, "'1,5' is read as 1 and 5; write 1.5 for a decimal"},
        {"0,5", 1, "'0,5' is read as 0 (what follows the comma is passed over); write 0.5 for a "
                   "decimal"},
        {"100,500", 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        decimal_comma_rule(DecimalCommaRule::BesideBlanks);
        give(std::string(c.line) + "\n");
        const std::string err = standard_error_of([&c] {
            float a = 0, b = 0, x = 0;
            if (c.reals == 3)
                read_free(UNIT_ANSWERS, {a, b, x});
            else if (c.reals == 2)
                read_free(UNIT_ANSWERS, {a, b});
            else
                read_free(UNIT_ANSWERS, {a});
        });
        EXPECT_EQ(err, answer_warning(c.warned));
    }
}
