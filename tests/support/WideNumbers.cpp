#include "support/WideNumbers.h"

#include <cstring>

#include <simdjson.h>

#include "Common/NumberText.h"

std::string MarkWideNumbers(const std::string& input, std::vector<std::string>& numbers)
{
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
            out += "\"wide number " + std::to_string(numbers.size()) + "\"";
            numbers.push_back(token);
        } else {
            out += token;
        }
        i = j;
    }
    return out;
}

void PutBackWideNumbers(std::string& text, const std::vector<std::string>& numbers)
{
    for (size_t n = 0; n < numbers.size(); ++n) {
        const std::string mark = "wide number " + std::to_string(n);
        for (const std::string& quoted : {"\"" + mark + "\"", mark}) {
            const size_t at = text.find(quoted);
            if (at != std::string::npos) {
                text.replace(at, quoted.size(), numbers[n]);
                break;
            }
        }
    }
}
