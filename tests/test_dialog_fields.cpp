// The output fields Iw, Fw.d, Aw, nX and the echo fields.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "dialog/dialog.h"
#include "dialog/rows.h"

using namespace velkor;

namespace {

std::string F(float v, int w, int d) {
    std::string s;
    put_f(s, v, w, d);
    return s;
}

std::string I(int v, int w) {
    std::string s;
    put_i(s, v, w);
    return s;
}

std::string echo_real(float v) {
    std::string s;
    put_echo_real(s, v);
    return s;
}

}  // namespace

TEST(Fields, FixedPointLayout) {
    struct Case {
        float v;
        int w, d;
        const char* out;
    } cases[] = {
        {0.5f, 6, 3, " 0.500"},      // leading zero where there is room
        {1234.5f, 6, 1, "1234.5"},   // fills the field exactly
        {12345.f, 6, 1, "******"},   // does not fit
        {-0.05f, 6, 4, "-.0500"},    // zero dropped for want of room
        {-0.05f, 7, 4, "-0.0500"},
        {0.5f, 4, 3, ".500"},
        {0.5f, 3, 3, "***"},
        {-1.5f, 4, 1, "-1.5"},
        {-12.5f, 4, 1, "****"},      // no room for the sign
        {0.0f, 6, 3, " 0.000"},
        {-0.0001f, 6, 3, "-0.000"},  // a negative value keeps its sign
        {200.2f, 7, 1, "  200.2"},
        {26.565f, 7, 2, "  26.57"},
        {0.8847f, 8, 4, "  0.8847"},
        {1e30f, 8, 3, "********"},
        {3.0e9f, 12, 1, "3000000000.0"},
        {1.0e16f, 20, 1, " 10000000272564224.0"},  // beyond 2^53 once scaled
        {1.0e20f, 24, 1, " 100000002004087734272.0"},
    };
    for (const Case& c : cases) EXPECT_EQ(F(c.v, c.w, c.d), c.out) << c.v << " F" << c.w << "." << c.d;
}

TEST(Fields, RoundsTheSinglePrecisionValue) {
    // 0.0125f is slightly above 0.0125 and 0.1125f slightly below: the
    // float's own value decides, not a decimal string of it.
    EXPECT_GT(double(0.0125f), 0.0125);
    EXPECT_EQ(F(0.0125f, 6, 3), " 0.013");
    EXPECT_LT(double(0.1125f), 0.1125);
    EXPECT_EQ(F(0.1125f, 6, 3), " 0.112");
    EXPECT_EQ(F(2.675f, 5, 2), " 2.67");
    EXPECT_EQ(F(1.005f, 5, 2), " 1.00");
    EXPECT_EQ(F(0.9995f, 5, 3), "0.999");  // 0.9995f lies below 0.9995
    EXPECT_EQ(F(9.96f, 4, 1), "10.0");     // the carry widens the integer part
    EXPECT_EQ(F(9.96f, 3, 1), "***");
    EXPECT_EQ(F(-0.96f, 4, 1), "-1.0");
}

TEST(Fields, NonFiniteValues) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(F(inf, 7, 2), "    Inf");
    EXPECT_EQ(F(-inf, 7, 2), "   -Inf");
    EXPECT_EQ(F(nan, 7, 2), "    NaN");
    EXPECT_EQ(F(-inf, 3, 1), "***");
    EXPECT_EQ(F(nan, 2, 0), "**");
}

TEST(Fields, IntegerTextAndBlanks) {
    EXPECT_EQ(I(12, 4), "  12");
    EXPECT_EQ(I(-7, 3), " -7");
    EXPECT_EQ(I(999, 3), "999");
    EXPECT_EQ(I(1000, 3), "***");
    EXPECT_EQ(I(-100, 3), "***");
    EXPECT_EQ(I(std::numeric_limits<int>::min(), 12), " -2147483648");
    EXPECT_EQ(I(std::numeric_limits<int>::min(), 11), "-2147483648");
    EXPECT_EQ(I(std::numeric_limits<int>::min(), 10), "**********");

    std::string s = "x";
    put_a(s, " m. ", 4);
    put_a(s, "abcdef", 3);
    put_a(s, "ab", 4);
    put_x(s, 2);
    EXPECT_EQ(s, "x m. abcab    ");
}

// A row built in a buffer: the same columns as the fields appended to a
// string, and not one byte beyond them.
TEST(Fields, RowInABuffer) {
    char row[40];
    std::memset(row, '#', sizeof row);
    char* p = row;
    p = put_i(p, 7, 3);
    p = put_x(p, 2);
    p = put_f(p, 1.6284f, 8, 3);
    p = put_f(p, -0.05f, 5, 4);  // does not fit
    p = put_f(p, 0.5f, 0, 2);    // no columns at all
    p = put_x(p, -1);
    p = put_f(p, 0.5f, 4, 3);
    ASSERT_EQ(p - row, 3 + 2 + 8 + 5 + 4);
    EXPECT_EQ(std::string(row, p), "  7     1.628*****.500");
    EXPECT_EQ(*p, '#');
}

TEST(Fields, EchoFieldsKeepWidthAndSevenDigits) {
    std::string s;
    put_echo_int(s, 12);
    put_echo_int(s, -2147483647 - 1);
    EXPECT_EQ(s, "          12 -2147483648");

    // Every typed value reads back from its 15 columns as the same float.
    const float values[] = {100.f, 0.9f,     0.04f,   150.f,     0.005f,    -0.1f,    9999999.f,
                            1.0e7f, 1.0e-20f, -3.4e38f, 0.f,      1.4e-45f, 0.09999999f, 123456.7f};
    for (float v : values) {
        const std::string e = echo_real(v);
        ASSERT_EQ(e.size(), 15u) << e;
        EXPECT_EQ(std::strtof(e.c_str(), nullptr), v) << e;
    }
    EXPECT_EQ(echo_real(0.9f), "      0.9000000");
    EXPECT_EQ(echo_real(0.04f), "   4.000000E-02");

    // Infinite and undefined values look as they do in every other field.
    EXPECT_EQ(echo_real(std::numeric_limits<float>::infinity()), "            Inf");
    EXPECT_EQ(echo_real(-std::numeric_limits<float>::infinity()), "           -Inf");
    EXPECT_EQ(echo_real(std::numeric_limits<float>::quiet_NaN()), "            NaN");
}
