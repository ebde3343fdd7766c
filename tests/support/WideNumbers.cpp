#include "support/WideNumbers.h"

#include <cctype>
#include <cstring>

#include <simdjson.h>

#include "Common/NumberText.h"

namespace {

int Byte(char c)
{
    return static_cast<unsigned char>(c);
}

// The input with each escape of an ASCII character (\u0041) read as that
// character: the letters a parsed string can hold.
std::string WithAsciiEscapesRead(const std::string& input)
{
    std::string out;
    for (size_t i = 0; i < input.size(); ++i) {
        if (input.compare(i, 4, "\\u00") == 0 && i + 6 <= input.size() && std::isxdigit(Byte(input[i + 4])) &&
            std::isxdigit(Byte(input[i + 5])) && input[i + 4] < '8') {
            out += static_cast<char>(std::stoi(input.substr(i + 4, 2), nullptr, 16));
            i += 5;
        } else {
            out += input[i];
        }
    }
    return out;
}

// "wide number" and letters found nowhere in `input`.
std::string UnusedMark(const std::string& input)
{
    const std::string searched = input + "\n" + WithAsciiEscapesRead(input);
    std::string mark = "wide number Q";
    while (searched.find(mark) != std::string::npos)
        mark += static_cast<char>('A' + mark.size() % 26);
    return mark + " ";
}

} // namespace

std::string MarkWideNumbers(const std::string& input, WideNumbers& wide)
{
    std::vector<std::string>& numbers = wide.numbers;
    wide.mark = UnusedMark(input);
    simdjson::dom::parser parser;
    std::string out;
    bool inString = false;
    for (size_t i = 0; i < input.size();) {
        const char c = input[i];
        if (inString || c == '"') {
            out += c;
            if (inString && c == '\\' && i + 1 < input.size())
                out += input[++i];
            else if (c == '"')
                inString = !inString;
            ++i;
            continue;
        }
        if (c != '-' && (c < '0' || c > '9')) {
            out += c, ++i;
            continue;
        }
        size_t j = i;
        while (j < input.size() && std::strchr("0123456789+-.eE", input[j]) != nullptr)
            ++j;
        const std::string token = input.substr(i, j - i);
        if (IsJsonNumberText(token) && parser.parse(token).error() == simdjson::NUMBER_ERROR) {
            out += "\"" + wide.mark + std::to_string(numbers.size()) + "\"";
            numbers.push_back(token);
        } else {
            out += token;
        }
        i = j;
    }
    return out;
}

void PutBackWideNumbers(std::string& text, const WideNumbers& wide)
{
    const std::vector<std::string>& numbers = wide.numbers;
    // From the last, so that "... 1" is never found within "... 10".
    for (size_t n = numbers.size(); n-- > 0;) {
        const std::string mark = wide.mark + std::to_string(n);
        for (const std::string& quoted : {"\"" + mark + "\"", mark}) {
            const size_t at = text.find(quoted);
            if (at != std::string::npos) {
                text.replace(at, quoted.size(), numbers[n]);
                break;
            }
        }
    }
}
