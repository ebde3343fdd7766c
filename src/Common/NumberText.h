// Text forms of numbers that read back to exactly the same value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The fewest digits that read back to the same double, laid out as JavaScript
// prints numbers: plain decimals while the decimal exponent lies between -6
// and 20 (239.0 -> "239", 0.000001 -> "0.000001"), scientific outside
// ("1e+21", "1.5e-7"). Amounts such as 123456789.87 keep every digit.
std::string FormatDouble(double value);

// FormatDouble for JSON output: a whole number beyond the 64-bit integer range
// keeps the scientific form ("3e+19"), since JSON readers refuse it as an
// integer.
std::string FormatJsonDouble(double value);

// True when the whole text is a base-10 integer with an optional sign that
// fits an int; the value goes to `out` only then.
bool ParseBase10Int(const std::string& text, int& out);

// True when the whole text is a JSON number as the grammar has it, whatever
// its size: readers refuse numbers beyond 64-bit integers and doubles, and
// such a number is kept as the text it is written with once it is known to be
// a number at all.
bool IsJsonNumberText(std::string_view text);
