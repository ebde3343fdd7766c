#include "QBCommon/OAuth.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <vector>

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/hmac.h>
#include <cryptopp/osrng.h>
#include <cryptopp/sha.h>

#include "Common/gwxFileCommon.h"

namespace OAuth {

namespace {

bool IsUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Form decoding: "+" is a space as well as "%20".
std::string FormDecode(const std::string& text)
{
    std::string plus(text);
    std::replace(plus.begin(), plus.end(), '+', ' ');
    return URLDecode(plus);
}

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The base string URI: scheme and host in lower case, the default port
// dropped, the path kept (at least "/"), query and fragment removed.
std::string BaseStringURI(const std::string& url)
{
    std::string rest = url.substr(0, url.find_first_of("?#"));
    std::string scheme;
    const size_t schemeEnd = rest.find("://");
    if (schemeEnd != std::string::npos) {
        scheme = Lower(rest.substr(0, schemeEnd));
        rest = rest.substr(schemeEnd + 3);
    }
    const size_t pathStart = rest.find('/');
    std::string authority = rest.substr(0, pathStart);
    std::string path = pathStart == std::string::npos ? std::string("/") : rest.substr(pathStart);

    const size_t at = authority.rfind('@');
    if (at != std::string::npos)
        authority = authority.substr(at + 1);
    std::string host = authority;
    std::string port;
    const size_t bracket = authority.rfind(']');
    const size_t colon = authority.rfind(':');
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    host = Lower(host);
    if ((scheme == "http" && port == "80") || (scheme == "https" && port == "443"))
        port.clear();

    std::string base;
    if (!scheme.empty())
        base = scheme + "://";
    base += host;
    if (!port.empty())
        base += ":" + port;
    return base + path;
}

// One parameter of the signed request: its encoded name and value decide
// the order, and `text` is what goes into the query string.
struct Parameter {
    std::string name;
    std::string value;
    std::string text;
};

bool ParameterLess(const Parameter& a, const Parameter& b)
{
    return a.name != b.name ? a.name < b.name : a.value < b.value;
}

std::string NormalisedParameters(const std::vector<Parameter>& sorted)
{
    std::string normalised;
    for (const auto& p : sorted) {
        if (!normalised.empty())
            normalised += '&';
        normalised += p.name + "=" + p.value;
    }
    return normalised;
}

Parameter ProtocolParameter(const std::string& name, const std::string& value)
{
    const std::string encoded = URLEncode(value);
    return {URLEncode(name), encoded, URLEncode(name) + "=" + encoded};
}

std::string NewNonce()
{
    CryptoPP::AutoSeededRandomPool rng;
    CryptoPP::byte bytes[16];
    rng.GenerateBlock(bytes, sizeof bytes);
    std::string nonce;
    CryptoPP::StringSource(bytes, sizeof bytes, true, new CryptoPP::HexEncoder(new CryptoPP::StringSink(nonce), false));
    return nonce;
}

} // namespace

std::string URLEncode(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (IsUnreserved(c)) {
            encoded += ch;
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 0x0F];
        }
    }
    return encoded;
}

std::string URLDecode(const std::string& text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            // A "%" without two hex digits is kept as it stands.
            decoded += text[i];
        }
    }
    return decoded;
}

KeyValuePairs ParseKeyValuePairs(const std::string& encoded)
{
    KeyValuePairs pairs;
    size_t start = 0;
    while (start <= encoded.size()) {
        size_t end = encoded.find('&', start);
        if (end == std::string::npos)
            end = encoded.size();
        const std::string pair = encoded.substr(start, end - start);
        // Empty stretches ("a=1&&b=2", a trailing "&") carry no pair.
        if (!pair.empty()) {
            const size_t equals = pair.find('=');
            if (equals == std::string::npos)
                throw ParseError("Failed to find '=' in key-value pair.");
            pairs.emplace(FormDecode(pair.substr(0, equals)), FormDecode(pair.substr(equals + 1)));
        }
        start = end + 1;
    }
    return pairs;
}

Consumer::Consumer(const std::string& key, const std::string& secret) : m_key(key), m_secret(secret) {}

Consumer::~Consumer()
{
    WipeString(m_key);
    WipeString(m_secret);
}

Token::Token(const std::string& key, const std::string& secret) : m_key(key), m_secret(secret) {}

Token::Token(const std::string& key, const std::string& secret, const std::string& verifier)
    : m_key(key), m_secret(secret), m_verifier(verifier)
{
}

Token::~Token()
{
    WipeString(m_key);
    WipeString(m_secret);
    WipeString(m_verifier);
}

Token Token::extract(const std::string& response)
{
    KeyValuePairs pairs = ParseKeyValuePairs(response);
    // The pairs hold the token secret: wipe them however extraction ends.
    struct Wiper {
        KeyValuePairs& pairs;
        ~Wiper()
        {
            for (auto& p : pairs)
                WipeString(p.second);
        }
    } wiper{pairs};
    return extract(pairs);
}

Token Token::extract(const KeyValuePairs& response)
{
    const auto token = response.find("oauth_token");
    if (token == response.end())
        throw MissingKeyError("Couldn't find oauth_token in response");
    const auto secret = response.find("oauth_token_secret");
    if (secret == response.end())
        throw MissingKeyError("Couldn't find oauth_token_secret in response");
    return Token(token->second, secret->second);
}

Client::Client(const Consumer* consumer, const Token* token) : consumer(consumer), token(token) {}

std::string Client::getURLQueryString(Http type, const std::string& url, const std::string&, bool includeVerifier) const
{
    // The requests carry no form-encoded body, so only the URL's own
    // parameters and the protocol parameters are signed.
    std::vector<Parameter> parameters;
    const size_t queryStart = url.find('?');
    if (queryStart != std::string::npos) {
        const std::string query = url.substr(queryStart + 1, url.find('#', queryStart) - queryStart - 1);
        size_t start = 0;
        while (start <= query.size()) {
            size_t end = query.find('&', start);
            if (end == std::string::npos)
                end = query.size();
            const std::string text = query.substr(start, end - start);
            if (!text.empty()) {
                const size_t equals = text.find('=');
                const std::string name = text.substr(0, equals);
                const std::string value = equals == std::string::npos ? std::string() : text.substr(equals + 1);
                parameters.push_back({URLEncode(FormDecode(name)), URLEncode(FormDecode(value)), text});
            }
            start = end + 1;
        }
    }

    const std::string noSecret;
    parameters.push_back(ProtocolParameter("oauth_consumer_key", consumer ? consumer->key() : noSecret));
    parameters.push_back(ProtocolParameter("oauth_nonce", NewNonce()));
    parameters.push_back(ProtocolParameter("oauth_signature_method", "HMAC-SHA1"));
    parameters.push_back(
        ProtocolParameter("oauth_timestamp", std::to_string(static_cast<long long>(std::time(nullptr)))));
    if (token && !token->key().empty())
        parameters.push_back(ProtocolParameter("oauth_token", token->key()));
    if (includeVerifier && token && !token->verifier().empty())
        parameters.push_back(ProtocolParameter("oauth_verifier", token->verifier()));
    parameters.push_back(ProtocolParameter("oauth_version", "1.0"));

    std::stable_sort(parameters.begin(), parameters.end(), ParameterLess);
    const std::string baseString = std::string(type == Http::Post ? "POST&" : "GET&") + URLEncode(BaseStringURI(url)) +
                                   "&" + URLEncode(NormalisedParameters(parameters));
    const std::string signature =
        Sign(baseString, consumer ? consumer->secret() : noSecret, token ? token->secret() : noSecret);
    parameters.push_back(ProtocolParameter("oauth_signature", signature));
    std::stable_sort(parameters.begin(), parameters.end(), ParameterLess);

    std::string result;
    for (const auto& p : parameters) {
        if (!result.empty())
            result += '&';
        result += p.text;
    }
    return result;
}

std::string Client::SignatureBaseString(const std::string& method, const std::string& baseUrl,
                                        const KeyValuePairs& parameters)
{
    std::vector<Parameter> encoded;
    for (const auto& p : parameters)
        encoded.push_back({URLEncode(p.first), URLEncode(p.second), std::string()});
    std::stable_sort(encoded.begin(), encoded.end(), ParameterLess);
    std::string upper(method);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper + "&" + URLEncode(BaseStringURI(baseUrl)) + "&" + URLEncode(NormalisedParameters(encoded));
}

std::string Client::Sign(const std::string& baseString, const std::string& consumerSecret,
                         const std::string& tokenSecret)
{
    std::string key = URLEncode(consumerSecret) + "&" + URLEncode(tokenSecret);
    // The HMAC keeps its own copy of the key in memory that it clears itself.
    CryptoPP::HMAC<CryptoPP::SHA1> hmac(reinterpret_cast<const CryptoPP::byte*>(key.data()), key.size());
    WipeString(key);

    CryptoPP::byte digest[CryptoPP::HMAC<CryptoPP::SHA1>::DIGESTSIZE];
    hmac.CalculateDigest(digest, reinterpret_cast<const CryptoPP::byte*>(baseString.data()), baseString.size());
    std::string signature;
    CryptoPP::StringSource(digest, sizeof digest, true,
                           new CryptoPP::Base64Encoder(new CryptoPP::StringSink(signature), false));
    return signature;
}

} // namespace OAuth
