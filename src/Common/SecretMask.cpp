#include "Common/SecretMask.h"

#include <cctype>
#include <cstring>

#include "Common/gwxFileCommon.h"

namespace {

const char kMask[] = "****";

const char* const kSecretNames[] = {
    "oauth_token",  "oauth_token_secret", "oauth_signature", "oauth_verifier",
    "access_token", "refresh_token",      "client_secret",   "code",
};

const char* const kSchemes[] = {"Bearer", "Basic"};

bool IsNameChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool MatchesAt(const std::string& text, size_t pos, const char* word)
{
    const size_t len = std::strlen(word);
    if (pos + len > text.size())
        return false;
    for (size_t i = 0; i < len; ++i)
        if (std::tolower(static_cast<unsigned char>(text[pos + i])) !=
            std::tolower(static_cast<unsigned char>(word[i])))
            return false;
    return pos + len == text.size() || !IsNameChar(text[pos + len]);
}

// RFC 7235 token68, the form of a Bearer or Basic credential.
bool IsToken68Char(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-._~+/", c) != nullptr;
}

size_t SkipBlanks(const std::string& text, size_t pos)
{
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
        ++pos;
    return pos;
}

// End of a quoted value whose opening quote is at `open`: the position of the
// closing quote, or the end of the text when it is cut off.
size_t QuotedEnd(const std::string& text, size_t open)
{
    size_t pos = open + 1;
    while (pos < text.size() && text[pos] != '"') {
        if (text[pos] == '\\' && pos + 1 < text.size())
            ++pos;
        ++pos;
    }
    return pos;
}

// End of an unquoted query, form or header value starting at `pos`.
size_t PlainValueEnd(const std::string& text, size_t pos)
{
    while (pos < text.size() && std::strchr("&#;,\"'<> \t\r\n", text[pos]) == nullptr)
        ++pos;
    return pos;
}

struct Span {
    size_t begin = 0;
    size_t end = 0;
};

// The secret value of a parameter whose name ends at `after`; an empty span
// when the name is not followed by a value this parameter form carries.
Span ParameterValue(const std::string& text, size_t nameBegin, size_t after, bool queryOnly)
{
    Span none{after, after};
    const bool quotedName = nameBegin > 0 && text[nameBegin - 1] == '"' && after < text.size() && text[after] == '"';
    if (quotedName) {
        if (queryOnly)
            return none;
        size_t pos = SkipBlanks(text, after + 1);
        if (pos >= text.size() || text[pos] != ':')
            return none;
        pos = SkipBlanks(text, pos + 1);
        if (pos >= text.size() || text[pos] != '"')
            return none;
        return {pos + 1, QuotedEnd(text, pos)};
    }
    if (after >= text.size() || text[after] != '=')
        return none;
    if (queryOnly && nameBegin > 0 && std::strchr("?&#", text[nameBegin - 1]) == nullptr)
        return none;
    const size_t pos = after + 1;
    if (pos < text.size() && text[pos] == '"')
        return {pos + 1, QuotedEnd(text, pos)};
    return {pos, PlainValueEnd(text, pos)};
}

Span SchemeCredential(const std::string& text, size_t after)
{
    const size_t begin = SkipBlanks(text, after);
    if (begin == after)
        return {after, after};
    size_t end = begin;
    while (end < text.size() && IsToken68Char(text[end]))
        ++end;
    while (end > begin && end < text.size() && text[end] == '=')
        ++end;
    return {begin, end};
}

} // namespace

std::string MaskSecrets(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    size_t pos = 0;
    while (pos < text.size()) {
        Span secret;
        if (pos == 0 || !IsNameChar(text[pos - 1])) {
            for (const char* name : kSecretNames) {
                if (MatchesAt(text, pos, name)) {
                    const size_t after = pos + std::strlen(name);
                    secret = ParameterValue(text, pos, after, std::strcmp(name, "code") == 0);
                    break;
                }
            }
            for (const char* scheme : kSchemes) {
                if (secret.begin == secret.end && MatchesAt(text, pos, scheme))
                    secret = SchemeCredential(text, pos + std::strlen(scheme));
            }
        }
        if (secret.begin < secret.end) {
            out.append(text, pos, secret.begin - pos);
            out += kMask;
            pos = secret.end;
        } else {
            out += text[pos++];
        }
    }
    return out;
}

wxString MaskSecrets(const wxString& text)
{
    std::string utf8 = text.ToStdString(wxConvUTF8);
    std::string masked = MaskSecrets(utf8);
    WipeString(utf8);
    wxString result = wxString::FromUTF8(masked);
    WipeString(masked);
    return result;
}

namespace {

void ReplaceAll(std::string& text, const std::string& what)
{
    if (what.size() < 4)
        return;
    for (size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + sizeof kMask - 1))
        text.replace(pos, what.size(), kMask);
}

} // namespace

wxString MaskKnownSecret(const wxString& text, const std::string& secret)
{
    if (secret.size() < 4)
        return text;
    std::string utf8 = text.ToStdString(wxConvUTF8);
    ReplaceAll(utf8, secret);
    wxString result = wxString::FromUTF8(utf8);
    WipeString(utf8);
    return result;
}
