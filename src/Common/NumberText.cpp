#include "Common/NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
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

    // Scientific form gives the shortest round-trip digits and their exponent.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string sci(buffer, result.ptr);

    std::string sign;
    size_t pos = 0;
    if (sci[0] == '-') {
        sign = "-";
        pos = 1;
    }
    const size_t ePos = sci.find('e');
    std::string digits;
    for (size_t i = pos; i < ePos; ++i)
        if (sci[i] != '.')
            digits += sci[i];
    const int exponent = std::atoi(sci.c_str() + ePos + 1);

    const int k = static_cast<int>(digits.size());
    const int n = exponent + 1; // value = 0.digits x 10^n
    // A JSON reader takes a number without fraction or exponent for an
    // integer and refuses one beyond 64 bits: such a whole number keeps its
    // exponent so that it reads back as the same double. -2^63 itself counts:
    // its shortest digits, -9223372036854776000, lie beyond it.
    const bool beyond64Bits = value >= 18446744073709551616.0 || value <= -9223372036854775808.0;
    std::string text;
    const bool exponentKept = json && beyond64Bits;
    if (k <= n && n <= 21 && !exponentKept) {
        text = digits + std::string(n - k, '0');
    } else if (0 < n && n <= 21 && !exponentKept) {
        text = digits.substr(0, n) + "." + digits.substr(n);
    } else if (-6 < n && n <= 0) {
        text = "0." + std::string(-n, '0') + digits;
    } else {
        text = digits.substr(0, 1);
        if (k > 1)
            text += "." + digits.substr(1);
        text += "e";
        text += (n - 1 >= 0) ? "+" : "-";
        text += std::to_string(std::abs(n - 1));
    }
    return sign + text;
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
