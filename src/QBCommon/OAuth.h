// OAuth 1.0a request signing (RFC 5849) with HMAC-SHA1, for GET requests that
// carry the protocol parameters in their query string.
#pragma once

#include <map>
#include <stdexcept>
#include <string>

namespace OAuth {

typedef std::multimap<std::string, std::string> KeyValuePairs;

class MissingKeyError : public std::runtime_error {
public:
    explicit MissingKeyError(const std::string& what) : std::runtime_error(what) {}
};

class ParseError : public std::runtime_error {
public:
    explicit ParseError(const std::string& what) : std::runtime_error(what) {}
};

// Percent-encodes every byte but the RFC 3986 unreserved characters, with
// upper-case hexadecimal digits.
std::string URLEncode(const std::string& text);
std::string URLDecode(const std::string& text);

// Splits form-encoded "a=1&b=2" text into decoded pairs; a pair without "="
// throws ParseError("Failed to find '=' in key-value pair.").
KeyValuePairs ParseKeyValuePairs(const std::string& encoded);

class Consumer {
public:
    Consumer(const std::string& key, const std::string& secret);
    ~Consumer();
    const std::string& key() const { return m_key; }
    const std::string& secret() const { return m_secret; }

private:
    std::string m_key;
    std::string m_secret;
};

class Token {
public:
    Token(const std::string& key, const std::string& secret);
    Token(const std::string& key, const std::string& secret, const std::string& verifier);
    ~Token();

    // Builds a token from the oauth_token and oauth_token_secret fields of a
    // form-encoded token response; throws MissingKeyError or ParseError.
    static Token extract(const std::string& response);
    static Token extract(const KeyValuePairs& response);

    const std::string& key() const { return m_key; }
    const std::string& secret() const { return m_secret; }
    const std::string& verifier() const { return m_verifier; }
    void setVerifier(const std::string& verifier) { m_verifier = verifier; }

private:
    std::string m_key;
    std::string m_secret;
    std::string m_verifier;
};

// Bodies of JSON or multipart requests are not signed (only form-encoded
// ones would be), so the method is all a POST changes.
enum class Http { Get, Post };

class Client {
public:
    // Keeps the two pointers; `token` may be null (request-token step).
    Client(const Consumer* consumer, const Token* token = nullptr);

    // The complete signed query string for `url` (which may carry its own
    // percent-encoded parameters): every parameter of the URL plus the
    // protocol parameters, sorted, joined with "&", without a leading "?".
    std::string getURLQueryString(Http type, const std::string& url, const std::string& body = std::string(),
                                  bool includeVerifier = false) const;

    // Signature base string and signature for explicit inputs, so that the
    // construction can be checked against published examples.
    static std::string SignatureBaseString(const std::string& method, const std::string& baseUrl,
                                           const KeyValuePairs& parameters);
    static std::string Sign(const std::string& baseString, const std::string& consumerSecret,
                            const std::string& tokenSecret);

private:
    const Consumer* consumer;
    const Token* token;
};

} // namespace OAuth
