// The styled JSON writer on its own: escapes, numbers, scalars at the root.
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "Common/JsonDocument.h"
#include "Common/JsonWriter.h"

namespace {

std::string Styled(const std::string& json)
{
    JsonDocument document;
    std::string error;
    EXPECT_TRUE(document.Parse(json, error)) << json << ": " << error;
    std::string out;
    WriteStyledJson(document.Root(), out);
    return out;
}

} // namespace

TEST(WriteStyledJson, ScalarsEscapesAndNumbers)
{
    const struct {
        std::string in, out;
    } cases[] = {
        {R"("q\" b\\ s/ \b\f\n\r\t")", "\"q\\\" b\\\\ s/ \\b\\f\\n\\r\\t\"\n"},
        {R"("\u0001\u001f\u007f")", "\"\\u0001\\u001F\x7f\"\n"},
        {R"("\u00e9\u6771\ud83d\ude00")", "\"\xC3\xA9\xE6\x9D\xB1\xF0\x9F\x98\x80\"\n"},
        {"-9223372036854775808", "-9223372036854775808\n"},
        {"18446744073709551615", "18446744073709551615\n"},
        {"[0.1, 1.5e-7, 0.000001, 200000.0, 1e21, -2.50, 123456789.87]",
         "[\n   0.1,\n   1.5e-7,\n   0.000001,\n   200000,\n   1e+21,\n   -2.5,\n   123456789.87\n]\n"},
        {"[[],{},[[]]]", "[\n   [\n   ],\n   {\n   },\n   [\n      [\n      ]\n   ]\n]\n"},
        {"null", "null\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Styled(c.in), c.out) << c.in;
}

// The parser refuses documents nested past its limit; up to it, the writer's
// own stack carries any depth.
TEST(WriteStyledJson, DeepestParsableDocument)
{
    const size_t depth = simdjson::DEFAULT_MAX_DEPTH;
    const std::string out = Styled(std::string(depth, '[') + std::string(depth, ']'));
    EXPECT_EQ(out.size(), 3 * depth * (depth - 1) + 4 * depth);
    EXPECT_EQ(out.substr(out.size() - 2), "]\n");
}

// Doubles between 2^64 and 1e21 (and -2^63 and -1e21) came out as long
// integers that the reader refuses: every number written reads back as the
// same value.
TEST(WriteStyledJson, EveryNumberWrittenReadsBack)
{
    const double values[] = {3e19,
                             -3e19,
                             1.8446744073709552e19,
                             -9.223372036854777e18,
                             9.2233720368547758e18,
                             1e20,
                             -1e20,
                             9.999999999999999e20,
                             1e21,
                             -1e21,
                             2.5e20,
                             123456789.87,
                             1e-7,
                             0.0};
    for (const double value : values) {
        char text[64];
        std::snprintf(text, sizeof text, "[%.17g]", value);
        const std::string out = Styled(text);
        JsonDocument document;
        std::string error;
        ASSERT_TRUE(document.Parse(out, error)) << text << " -> " << out << ": " << error;
        const simdjson::dom::element number = document.Root().at(0).value();
        ASSERT_TRUE(number.is_number()) << out;
        EXPECT_EQ(number.get_double().value(), value) << text << " -> " << out;
    }
    EXPECT_EQ(Styled("3e19"), "3e+19\n");
    EXPECT_EQ(Styled("1e20"), "1e+20\n");
    EXPECT_EQ(Styled("1.5e19"), "15000000000000000000\n");
}
