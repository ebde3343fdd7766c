#include "QBCommon/OAuth.h"

// Placeholder bodies of the request signing.
namespace OAuth {
std::string URLEncode(const std::string& text) { return text; }
std::string URLDecode(const std::string& text) { return text; }
KeyValuePairs ParseKeyValuePairs(const std::string&) { return KeyValuePairs(); }
Consumer::Consumer(const std::string& key, const std::string& secret) : m_key(key), m_secret(secret) {}
Consumer::~Consumer() {}
Token::Token(const std::string& key, const std::string& secret) : m_key(key), m_secret(secret) {}
Token::Token(const std::string& key, const std::string& secret, const std::string& verifier) : m_key(key), m_secret(secret), m_verifier(verifier) {}
Token::~Token() {}
Token Token::extract(const std::string&) { throw MissingKeyError("Couldn't find oauth_token in response"); }
Token Token::extract(const KeyValuePairs&) { throw MissingKeyError("Couldn't find oauth_token in response"); }
Client::Client(const Consumer* c, const Token* t) : consumer(c), token(t) {}
std::string Client::getURLQueryString(Http, const std::string&, const std::string&, bool) const { return std::string(); }
std::string Client::SignatureBaseString(const std::string&, const std::string&, const KeyValuePairs&) { return std::string(); }
std::string Client::Sign(const std::string&, const std::string&, const std::string&) { return std::string(); }
} // namespace OAuth
