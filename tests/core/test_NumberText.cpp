/*
 * Checks the conversions between numbers and text: doubles to their shortest decimal form, the
 * variant for JSON, and strict reading of base-10 integers. Fixed tables pin down the layout at
 * its turning points, and a random test reads the text back with strtod and compares the bits.
 * Both formatters share their digits but part ways for large whole numbers, where the JSON form
 * changes to an exponent sooner.
 */
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "Common/NumberText.h"

TEST(FormatDouble, LaysOutShortestDigitsAsJavaScriptDoes)
{
    // Plain notation covers magnitudes from 1e-6 up to, but not including, 1e21: 1e20 is written
    // out in full, while 1e21 and 1.5e-7 get an exponent.
    const std::pair<double, const char*> cases[] = {
        {239.0, "239"},
        {200000.0, "200000"},
        {123456789.87, "123456789.87"},
        {0.000001, "0.000001"},
        {1e21, "1e+21"},
        {1.5e-7, "1.5e-7"},
        {1e20, "100000000000000000000"},
        {123456789012345680000.0, "123456789012345680000"},
        {0.1, "0.1"},
        {0.5, "0.5"},
        {1.0 / 3, "0.3333333333333333"},
        {1234.5e-12, "1.2345e-9"},
        {2.5e300, "2.5e+300"},
        {5e-324, "5e-324"},
        {0.0, "0"},
        {-0.0, "0"},
        {-239.0, "-239"},
        {-123456789.87, "-123456789.87"},
        {-0.000001, "-0.000001"},
        {-1.5e-7, "-1.5e-7"},
        {-1e21, "-1e+21"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDouble(c.first), c.second) << c.second;
}

// A JSON reader takes a number without fraction or exponent for an integer:
// a whole number whose text lies beyond 64-bit integers keeps its exponent.
TEST(FormatJsonDouble, WholeNumbersBeyond64BitsKeepTheirExponent)
{
    // The written text decides, not the value. -2^63 fits, but its shortest digits written out
    // give -9223372036854776000, which is below the 64-bit range, so it keeps an exponent; the
    // next double towards zero gives -9223372036854775000, which fits.
    const std::pair<double, const char*> cases[] = {
        {-9223372036854775808.0, "-9.223372036854776e+18"},
        {-9223372036854774784.0, "-9223372036854775000"},
        {18446744073709549568.0, "18446744073709550000"},
        {18446744073709551616.0, "1.8446744073709552e+19"},
        {1e20, "1e+20"},
        {239.0, "239"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatJsonDouble(c.first), c.second) << c.second;
}

// Every finite double reads back bit for bit, in the layout its magnitude calls for.
TEST(FormatDouble, ReadsBackToTheSameDouble)
{
    // The fixed seed gives the same values on each run, so a failure can be repeated.
    std::mt19937_64 random(20240611);
    std::uniform_int_distribution<long long> cents(-100000000000LL, 100000000000LL);
    for (int i = 0; i < 20000; ++i) {
        double value;
        if (i % 2 == 0) {
            // Any bit pattern: the whole range of magnitudes and subnormals.
            const uint64_t bits = random();
            std::memcpy(&value, &bits, sizeof value);
            // NaN and the infinities are left to the table above.
            if (!std::isfinite(value))
                continue;
        } else {
            // Amounts as a ledger holds them.
            value = static_cast<double>(cents(random)) / 100;
        }
        const std::string text = FormatDouble(value);
        const double back = std::strtod(text.c_str(), nullptr);
        if (value == 0)
            ASSERT_EQ(back, 0.0) << text; // -0 is written as "0", as JavaScript does
        else
            ASSERT_EQ(std::memcmp(&back, &value, sizeof value), 0) << text;

        const bool scientific = text.find('e') != std::string::npos;
        const double magnitude = std::fabs(value);
        const bool plain = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e21);
        ASSERT_EQ(scientific, !plain) << text;
    }
}

TEST(ParseBase10Int, AcceptsOnlyWholeIntegers)
{
    const std::pair<const char*, int> good[] = {
        {"0", 0}, {"42", 42}, {"-12", -12}, {"+7", 7}, {"007", 7}, {"2147483647", 2147483647},
    };
    for (const auto& c : good) {
        int out = -99;
        EXPECT_TRUE(ParseBase10Int(c.first, out)) << c.first;
        EXPECT_EQ(out, c.second) << c.first;
    }
    for (const char* bad : {"", "+", "-", "1a", " 1", "1 ", "1.0", "0x10", "2147483648", "+-1", "1e3"}) {
        // A value no input yields, which shows that a refused text leaves `out` untouched.
        int out = -99;
        EXPECT_FALSE(ParseBase10Int(bad, out)) << bad;
        EXPECT_EQ(out, -99) << bad;
    }
}
