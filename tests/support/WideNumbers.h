// Numbers the JSON parser refuses on its own (beyond 64-bit integers or
// doubles, though written as the grammar has it), hidden from it and put
// back: a reference for writers that keep such numbers as written.
#pragma once

#include <string>
#include <vector>

// The input with every such number replaced by a string naming it; the
// numbers are appended to `numbers` in the order met.
std::string MarkWideNumbers(const std::string& input, std::vector<std::string>& numbers);

// Puts each marked number back into `text`, in place of its mark, quoted or
// not (a styled writer quotes it, a value's text does not).
void PutBackWideNumbers(std::string& text, const std::vector<std::string>& numbers);
