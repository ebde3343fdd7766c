#include "support/WideNumbers.h"

#include <cstring>

#include <simdjson.h>

namespace {

// The JSON number grammar, without recursion: tokens may be as long as the
// input.
bool IsNumberText(const std::string& text)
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

} // namespace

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
        if (IsNumberText(token) && parser.parse(token).error() == simdjson::NUMBER_ERROR) {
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
