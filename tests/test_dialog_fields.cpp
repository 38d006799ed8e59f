// The output fields Iw, Fw.d, Aw, nX and the echo fields.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "dialog/dialog.h"
#include "tests/field_reference.h"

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
        {1.0e17f, 20, 0, "  99999998430674944."},   // no decimals: the point stays
        {9.11e18f, 22, 0, "  9109999743647350784."},  // also beyond 10^18
        {5.7e19f, 20, 0, "********************"},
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

// Fw.d and Iw, appended to a string and written into a buffer, equal the
// plain C-library rendering of the same value for every width and decimal
// count the tables use and more: the fast paths write the bytes of the
// plain rule.
TEST(Fields, EqualThePlainRendering) {
    std::vector<float> values = {0.0f, -0.0f, std::numeric_limits<float>::infinity(),
                                 -std::numeric_limits<float>::infinity(),
                                 std::numeric_limits<float>::quiet_NaN(),
                                 -std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                                 std::numeric_limits<float>::min(),
                                 std::numeric_limits<float>::denorm_min(), 9.11e18f, 5.7e19f,
                                 -9.11e18f, 1e17f, 0.8847f, 26.565f, 200.2f, -0.05f};
    // Powers of ten and their neighbours: the digit counts and the limits
    // of the fast paths (2^32 and 10^18 once scaled).
    for (int e = -45; e <= 38; ++e) {
        const float p = std::strtof(("1e" + std::to_string(e)).c_str(), nullptr);
        for (float v : {p, std::nextafter(p, 0.0f), std::nextafter(p, std::numeric_limits<float>::infinity())}) {
            values.push_back(v);
            values.push_back(-v);
        }
    }
    for (int d = 0; d <= 12; ++d) {
        const float edge = static_cast<float>(4294967295.0 / std::pow(10.0, d));
        values.push_back(edge);
        values.push_back(std::nextafter(edge, 0.0f));
        values.push_back(std::nextafter(edge, std::numeric_limits<float>::infinity()));
    }
    // Ties at d decimals: (2k + 1) / 2^(d + 1) scaled by 10^d ends in .5.
    for (int d = 0; d <= 12; ++d)
        for (int k : {0, 1, 2, 3, 4, 5, 12, 99, 1000, 4095})
            values.push_back(std::ldexp(float(2 * k + 1), -(d + 1)));
    std::mt19937 gen(1234);
    for (int k = 0; k < 400; ++k) {  // any bit pattern
        const uint32_t bits = gen();
        float v;
        std::memcpy(&v, &bits, sizeof v);
        values.push_back(v);
    }
    std::uniform_real_distribution<float> table(-2000.0f, 2000.0f);
    for (int k = 0; k < 400; ++k) values.push_back(table(gen) / (1 << (k % 12)));

    int ints[] = {0, 1, -1, 9, 10, -10, 99, 100, 999999999, 1000000000, -999999999,
                  std::numeric_limits<int>::max(), std::numeric_limits<int>::min()};
    for (int w = 0; w <= 26; ++w) {
        for (int v : ints) {
            const std::string want = velkor_ref::field_i(v, w);
            EXPECT_EQ(I(v, w), want) << v << " I" << w;
            char buf[40];
            std::memset(buf, '#', sizeof buf);
            char* e = put_i(buf, v, w);
            EXPECT_EQ(std::string(buf, e), want) << v << " I" << w;
            EXPECT_EQ(*e, '#');
        }
        for (int i = 0; i < 200; ++i) {
            const int v = static_cast<int>(gen()) >> (i % 31);
            EXPECT_EQ(I(v, w), velkor_ref::field_i(v, w)) << v << " I" << w;
        }
        for (int d = 0; d <= 15; ++d) {
            for (float v : values) {
                const std::string want = velkor_ref::field_f(v, w, d);
                const std::string got = F(v, w, d);
                char buf[40];
                std::memset(buf, '#', sizeof buf);
                char* e = put_f(buf, v, w, d);
                if (got != want || std::string(buf, e) != want || *e != '#') {
                    ADD_FAILURE() << std::hexfloat << v << std::defaultfloat << " (" << v << ") F"
                                  << w << "." << d << ": [" << got << "] / ["
                                  << std::string(buf, e) << "], want [" << want << "]";
                    return;
                }
            }
        }
    }
    // More decimals than any table has, in a field wide enough for them.
    for (float v : {std::numeric_limits<float>::max(), -1.5f, 0.1f})
        for (int d : {30, 40, 60})
            for (int w : {d + 1, d + 2, d + 41})
                EXPECT_EQ(F(v, w, d), velkor_ref::field_f(v, w, d)) << v << " F" << w << "." << d;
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
