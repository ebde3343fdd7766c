#include "Common/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace {

std::string Format(double value, bool json)
{
    if (value == 0)
        return "0";
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value < 0 ? "-Infinity" : "Infinity";

    // Scientific form gives the shortest round-trip digits and their
    // exponent. Everything is laid out in fixed buffers: a page of amounts
    // calls this for most of its cells.
    char sci[32];
    const char* const sciEnd = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific).ptr;
    const bool negative = sci[0] == '-';
    char digits[24];
    int k = 0;
    const char* at = sci + (negative ? 1 : 0);
    for (; *at != 'e'; ++at)
        if (*at != '.')
            digits[k++] = *at;
    ++at; // past 'e'
    if (*at == '+')
        ++at;
    int exponent = 0;
    std::from_chars(at, sciEnd, exponent);

    const int n = exponent + 1; // value = 0.digits x 10^n
    // A JSON reader takes a number without fraction or exponent for an
    // integer and refuses one beyond 64 bits: such a whole number keeps its
    // exponent so that it reads back as the same double. -2^63 itself counts:
    // its shortest digits, -9223372036854776000, lie beyond it.
    const bool beyond64Bits = value >= 18446744073709551616.0 || value <= -9223372036854775808.0;
    const bool exponentKept = json && beyond64Bits;
    char text[48];
    char* out = text;
    if (negative)
        *out++ = '-';
    const auto put = [&out](const char* from, int count) {
        std::memcpy(out, from, count);
        out += count;
    };
    const auto zeros = [&out](int count) {
        std::memset(out, '0', count);
        out += count;
    };
    if (k <= n && n <= 21 && !exponentKept) {
        put(digits, k);
        zeros(n - k);
    } else if (0 < n && n <= 21 && !exponentKept) {
        put(digits, n);
        *out++ = '.';
        put(digits + n, k - n);
    } else if (-6 < n && n <= 0) {
        put("0.", 2);
        zeros(-n);
        put(digits, k);
    } else {
        *out++ = digits[0];
        if (k > 1) {
            *out++ = '.';
            put(digits + 1, k - 1);
        }
        *out++ = 'e';
        *out++ = n - 1 >= 0 ? '+' : '-';
        out = std::to_chars(out, text + sizeof text, std::abs(n - 1)).ptr;
    }
    return std::string(text, out);
}

} // namespace

std::string FormatDouble(double value)
{
    return Format(value, false);
}

std::string FormatJsonDouble(double value)
{
    return Format(value, true);
}

bool ParseBase10Int(const std::string& text, int& out)
{
    if (text.empty())
        return false;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars takes a "-" but no "+"; a "+" must be followed by a digit.
    if (*first == '+') {
        ++first;
        if (first == last || *first < '0' || *first > '9')
            return false;
    }
    int value = 0;
    const auto result = std::from_chars(first, last, value, 10);
    if (result.ec != std::errc() || result.ptr != last)
        return false;
    out = value;
    return true;
}

bool IsJsonNumberText(std::string_view text)
{
    size_t i = 0;
    const auto digits = [&] {
        const size_t from = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i > from;
    };
    if (i < text.size() && text[i] == '-')
        ++i;
    if (i < text.size() && text[i] == '0')
        ++i;
    else if (!digits())
        return false;
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (!digits())
            return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    return i == text.size();
}
