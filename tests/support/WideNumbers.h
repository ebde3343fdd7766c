// Numbers the JSON parser refuses on its own (beyond 64-bit integers or
// doubles, though written as the grammar has it), hidden from it and put
// back: a reference for writers that keep such numbers as written.
#pragma once

#include <string>
#include <vector>

struct WideNumbers {
    // What stands in for the numbers: letters the input holds nowhere, not
    // even spelt with escapes, so that no text of the input is taken for it.
    std::string mark;
    std::vector<std::string> numbers; // in the order met
};

// The input with every such number replaced by a string naming it.
std::string MarkWideNumbers(const std::string& input, WideNumbers& wide);

// Puts each marked number back into `text`, in place of its mark, quoted or
// not (a styled writer quotes it, a value's text does not).
void PutBackWideNumbers(std::string& text, const WideNumbers& wide);
