/*
 * Checks OAuth 1.0 request signing from the inside out: percent-encoding first, then the signature
 * base string and the HMAC-SHA1 signature against RFC 5849 examples, then the parsing of token
 * responses, and last the signed query strings a client builds. The client tests cut the signed
 * query into raw pairs and look values up by name, so a missing or doubled parameter shows as a
 * wrong count. The finished URL then goes to a Python script, so that an independent
 * implementation judges the signature. The fixed consumer key and secret are shared by the client
 * tests.
 */
#include <ctime>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "QBCommon/OAuth.h"
#include "support/ScriptServer.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// The name=value pairs of a query string, as they stand (not decoded).
Pairs SplitQuery(const std::string& query)
{
    Pairs pairs;
    size_t start = 0;
    // The loop also runs when start equals the size, so "a=1&" gives a second, empty pair and an
    // empty string gives one empty pair. A stray "&" in a signed query therefore shows up in the
    // pair count.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string pair = query.substr(start, end - start);
        const size_t equals = pair.find('=');
        // Cuts at the first "=", so "a=b=c" becomes "a" and "b=c". A part without "=" becomes a
        // name with an empty value.
        pairs.emplace_back(pair.substr(0, equals), equals == std::string::npos ? "" : pair.substr(equals + 1));
        start = end + 1;
    }
    return pairs;
}

// Returns all values of the name in query order, so callers can tell an absent parameter (empty)
// from a doubled one (two entries).
std::vector<std::string> Values(const Pairs& pairs, const std::string& name)
{
    std::vector<std::string> values;
    for (const auto& p : pairs)
        if (p.first == name)
            values.push_back(p.second);
    return values;
}

// Asks oauthlib whether `url` carries a valid HMAC-SHA1 signature.
int CheckWithOauthlib(const std::string& url, const std::string& consumerSecret, const std::string& tokenSecret,
                      bool silent = false)
{
    // The tests read the result as 0 for an accepted signature and 1 for a refused one.
    return RunProgram({"/usr/bin/python3", SupportScriptPath("oauth_check.py"), url, consumerSecret, tokenSecret},
                      silent);
}

const std::string consumerKey = "qyprdFakeConsumerKey0123";
// The signing key is the two encoded secrets joined by "&". The reserved characters here, "&"
// above all, make the signature come out wrong if the secret is used unencoded.
const std::string consumerSecret = "kd94hf93k423kf44+/=&secret";

} // namespace

TEST(OAuthURLEncode, EncodesAllButUnreservedWithUpperCaseHex)
{
    // Each row is checked in both directions. The row of raw bytes gives its length, because its
    // leading NUL would otherwise end the string at once.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"AZaz09-._~", "AZaz09-._~"},
        {" ", "%20"},
        {"*", "%2A"},
        {"\"'", "%22%27"},
        {"+/=&?%", "%2B%2F%3D%26%3F%25"},
        {"J\xC3\xB6rg", "J%C3%B6rg"},
        {std::string("\x00\x7F\xFF", 3), "%00%7F%FF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OAuth::URLEncode(c.first), c.second) << c.first;
        EXPECT_EQ(OAuth::URLDecode(c.second), c.first) << c.second;
    }
    // A "%" without two hex digits is not a code.
    EXPECT_EQ(OAuth::URLDecode("100%"), "100%");
    EXPECT_EQ(OAuth::URLDecode("%4"), "%4");
    // A bad code is kept as it stands and decoding goes on behind it. Lower-case hex digits are
    // read too, though the encoder writes upper case.
    EXPECT_EQ(OAuth::URLDecode("%zz%c3%a4"), "%zz\xC3\xA4");
}

// The example request of RFC 5849 section 3.4.1.1, with its base string as
// printed there.
TEST(OAuthSignature, BaseStringOfRfcExample)
{
    // Values are given decoded, and a3 comes twice, so the container has to keep duplicates.
    const OAuth::KeyValuePairs parameters = {
        {"b5", "=%3D"},
        {"a3", "a"},
        {"c@", ""},
        {"a2", "r b"},
        {"oauth_consumer_key", "9djdj82h48djs9d2"},
        {"oauth_token", "kkg2d1bg8f75shh5"},
        {"oauth_signature_method", "HMAC-SHA1"},
        {"oauth_timestamp", "137131201"},
        {"oauth_nonce", "7d8f3e4a"},
        {"c2", ""},
        {"a3", "2 q"},
    };
    // Pairs are encoded, sorted, then encoded again as a whole: "r b" becomes "r%20b" and then
    // "r%2520b". Equal names sort by value, so "2 q" precedes "a". Sorting uses the encoded names:
    // "c%40" comes before "c2" because "%" is lower than "2".
    EXPECT_EQ(
        OAuth::Client::SignatureBaseString("POST", "http://example.com/request", parameters),
        "POST&http%3A%2F%2Fexample.com%2Frequest&a2%3Dr%2520b%26a3%3D2%2520q%26a3%3Da%26b5%3D%253D%25253D%26c%2540%"
        "3D%26c2%3D%26oauth_consumer_key%3D9djdj82h48djs9d2%26oauth_nonce%3D7d8f3e4a%26oauth_signature_method%"
        "3DHMAC-SHA1%26oauth_timestamp%3D137131201%26oauth_token%3Dkkg2d1bg8f75shh5");

    // Base string URIs of section 3.4.1.2: scheme and host in lower case,
    // default port dropped, query removed, path kept as it is.
    EXPECT_EQ(OAuth::Client::SignatureBaseString("get", "http://EXAMPLE.COM:80/r%20v/X?id=123", {}),
              "GET&http%3A%2F%2Fexample.com%2Fr%2520v%2FX&");
    // Port 8080 is not the default for https, so it stays. With no parameters passed, the base
    // string still ends in its second "&".
    EXPECT_EQ(OAuth::Client::SignatureBaseString("GET", "https://www.example.net:8080/?q=1", {}),
              "GET&https%3A%2F%2Fwww.example.net%3A8080%2F&");
}

// The protected-resource request of RFC 5849 section 1.2: its credentials,
// and the signature as it appears in the request there.
TEST(OAuthSignature, SignatureOfRfcExample)
{
    const OAuth::KeyValuePairs parameters = {
        {"file", "vacation.jpg"},
        {"size", "original"},
        {"oauth_consumer_key", "dpf43f3p2l4k3l03"},
        {"oauth_token", "nnpp935s01sl7vtp"},
        {"oauth_signature_method", "HMAC-SHA1"},
        {"oauth_timestamp", "137131202"},
        {"oauth_nonce", "chapoH"},
    };
    const std::string base = OAuth::Client::SignatureBaseString("GET", "http://photos.example.net/photos", parameters);
    EXPECT_EQ(base, "GET&http%3A%2F%2Fphotos.example.net%2Fphotos&file%3Dvacation.jpg%26oauth_consumer_key%"
                    "3Ddpf43f3p2l4k3l03%26oauth_nonce%3DchapoH%26oauth_signature_method%3DHMAC-SHA1%26oauth_"
                    "timestamp%3D137131202%26oauth_token%3Dnnpp935s01sl7vtp%26size%3Doriginal");
    // Sign returns plain Base64 text. Encoding it for a request is a separate step, which turns
    // the "/" into "%2F" and the final "=" into "%3D".
    const std::string signature = OAuth::Client::Sign(base, "kd94hf93k423kf44", "pfsferu6ol9j7j98");
    EXPECT_EQ(OAuth::URLEncode(signature), "MdpQcU8iPSUjWoN%2FUDMsK2sui9I%3D");
}

TEST(OAuthToken, ExtractsTokenFromResponse)
{
    // Covers "+" read as a space, "%2B" as a plus sign, a final "&" that adds no pair, and an
    // extra name that extract passes over.
    const auto pairs = OAuth::ParseKeyValuePairs("oauth_token_secret=s%2Bcr%3Dt&oauth_token=tok+en&extra=1&");
    EXPECT_EQ(pairs.size(), 3u);
    const OAuth::Token token = OAuth::Token::extract(pairs);
    EXPECT_EQ(token.key(), "tok en");
    EXPECT_EQ(token.secret(), "s+cr=t");
    EXPECT_EQ(token.verifier(), "");

    const OAuth::Token fromText = OAuth::Token::extract("oauth_token=a&oauth_token_secret=b");
    EXPECT_EQ(fromText.key(), "a");
    EXPECT_EQ(fromText.secret(), "b");
    // Empty text is no parse error; it simply yields no pairs.
    EXPECT_TRUE(OAuth::ParseKeyValuePairs("").empty());
}

TEST(OAuthToken, MalformedResponsesThrowWithLibraryTexts)
{
    struct Case {
        std::string response;
        bool parseError;
        std::string text;
    };
    // A name without "=" counts as malformed text, not as a missing key, even when it is the very
    // name being looked for.
    const Case cases[] = {
        {"oauth_token_secret=b", false, "Couldn't find oauth_token in response"},
        {"oauth_token=a&oauth_callback_confirmed=true", false, "Couldn't find oauth_token_secret in response"},
        {"<html>Unauthorized</html>", true, "Failed to find '=' in key-value pair."},
        {"oauth_token=a&oauth_token_secret", true, "Failed to find '=' in key-value pair."},
    };
    for (const auto& c : cases) {
        // Caught by hand because both the exception's type and its text matter. ADD_FAILURE does
        // not stop the test, so the remaining cases still run.
        try {
            OAuth::Token::extract(c.response);
            ADD_FAILURE() << "no exception for " << c.response;
        } catch (const OAuth::ParseError& e) {
            EXPECT_TRUE(c.parseError) << c.response;
            EXPECT_EQ(std::string(e.what()), c.text);
        } catch (const OAuth::MissingKeyError& e) {
            EXPECT_FALSE(c.parseError) << c.response;
            EXPECT_EQ(std::string(e.what()), c.text);
        }
    }
    // Both are runtime errors, which is what the callers catch.
    EXPECT_THROW(OAuth::ParseKeyValuePairs("x"), std::runtime_error);
    // An empty list has nothing to parse, so this one fails on the missing key.
    EXPECT_THROW(OAuth::Token::extract(OAuth::KeyValuePairs()), std::runtime_error);
}

// Signed URLs as the client builds them, checked by oauthlib.
TEST(OAuthClient, SignedQueryStringsVerifyWithOauthlib)
{
    // A query with spaces, quotes, "*" and non-ASCII letters, encoded by the
    // caller as it builds the raw URL.
    const std::string query = "select * from Customer where DisplayName = 'J\xC3\xB6rg \"Bj\xC3\xB8rn\"' ";
    const std::string encodedQuery = OAuth::URLEncode(query);
    ASSERT_EQ(encodedQuery, "select%20%2A%20from%20Customer%20where%20DisplayName%20%3D%20%27J%C3%B6rg%20%22Bj%C3%"
                            "B8rn%22%27%20");
    // The capitals and the default port must be normalised for signing. If they were signed as
    // written, oauthlib would work out a different base string.
    const std::string endpoint = "https://Sandbox-Quickbooks.API.example.com:443/v3/company/1234/query";

    struct Case {
        const char* name;
        std::string url;
        bool withToken;
        std::string verifier;
        bool includeVerifier;
        bool expectVerifier;
    };
    const Case cases[] = {
        {"no own parameters, no token", endpoint, false, "", false, false},
        {"query, token", endpoint + "?query=" + encodedQuery + "&minorversion=4", true, "", false, false},
        {"verifier asked for and present", endpoint + "?a=1", true, "v3r1f1er", true, true},
        {"verifier present, not asked for", endpoint, true, "v3r1f1er", false, false},
        {"verifier asked for, none on the token", endpoint, true, "", true, false},
    };

    const OAuth::Consumer consumer(consumerKey, consumerSecret);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The "*" has to become "%2A" in the signing key, which an encoder that leaves it alone
        // would get wrong. Without a token this half of the key is empty.
        const std::string tokenSecret = c.withToken ? "pfsferu6ol9j7j98*" : "";
        OAuth::Token token("nnpp935s01sl7vtp", tokenSecret);
        token.setVerifier(c.verifier);
        // The client is handed the addresses of the consumer and token, so both are declared
        // before it and outlive it.
        const OAuth::Client client(&consumer, c.withToken ? &token : nullptr);

        const std::string signedQuery = client.getURLQueryString(OAuth::Http::Get, c.url, "", c.includeVerifier);
        ASSERT_FALSE(signedQuery.empty());
        EXPECT_NE(signedQuery[0], '?');
        // Bytes above 0x7F fail whether char is signed or not: as negative numbers they fall below
        // the space, otherwise they exceed the upper limit.
        for (const char ch : signedQuery)
            EXPECT_TRUE(ch > ' ' && ch < 0x7F && ch != '"' && ch != '*') << signedQuery;

        const Pairs pairs = SplitQuery(signedQuery);
        // Compares by name, then by value, in encoded form.
        for (size_t i = 1; i < pairs.size(); ++i)
            EXPECT_LE(pairs[i - 1], pairs[i]) << "not sorted: " << signedQuery;
        // Comparing with a one-element list checks the value and that it occurs once. The nonce,
        // timestamp and signature change from call to call, so just their count is checked below.
        EXPECT_EQ(Values(pairs, "oauth_consumer_key"), std::vector<std::string>{consumerKey});
        EXPECT_EQ(Values(pairs, "oauth_signature_method"), std::vector<std::string>{"HMAC-SHA1"});
        EXPECT_EQ(Values(pairs, "oauth_version"), std::vector<std::string>{"1.0"});
        EXPECT_EQ(Values(pairs, "oauth_nonce").size(), 1u);
        EXPECT_EQ(Values(pairs, "oauth_timestamp").size(), 1u);
        EXPECT_EQ(Values(pairs, "oauth_signature").size(), 1u);
        EXPECT_EQ(Values(pairs, "oauth_token").size(), c.withToken ? 1u : 0u);
        EXPECT_EQ(Values(pairs, "oauth_verifier"),
                  c.expectVerifier ? std::vector<std::string>{c.verifier} : std::vector<std::string>{});

        // The URL's own parameters travel unchanged, and only once.
        const size_t ownStart = c.url.find('?');
        // Six protocol parameters go out without a token; a token adds oauth_token, and a sent
        // verifier one more. The case with "?a=1" thus expects 7 + 1 + 1 = 9 pairs.
        const size_t protocolCount = c.withToken ? 7 + c.expectVerifier : 6;
        // A URL without "?" needs its own branch, since splitting an empty string would count one
        // pair too many.
        const Pairs own = ownStart == std::string::npos ? Pairs() : SplitQuery(c.url.substr(ownStart + 1));
        EXPECT_EQ(pairs.size(), protocolCount + own.size());
        for (const auto& p : own)
            EXPECT_EQ(Values(pairs, p.first), std::vector<std::string>{p.second});

        // Built from the bare endpoint, because the signed query already contains the URL's own
        // parameters.
        const std::string signedURL = endpoint + "?" + signedQuery;
        EXPECT_EQ(CheckWithOauthlib(signedURL, consumerSecret, tokenSecret), 0) << signedURL;
        // The checker does reject: the same URL under a wrong token secret.
        EXPECT_EQ(CheckWithOauthlib(signedURL, consumerSecret, tokenSecret + "x", true), 1);
    }
}

TEST(OAuthClient, EveryCallHasAFreshNonce)
{
    const OAuth::Consumer consumer(consumerKey, consumerSecret);
    const OAuth::Token token("key", "secret");
    const OAuth::Client client(&consumer, &token);

    // Calls in the same second share the timestamp; the nonce must still differ.
    std::set<std::string> nonces;
    const int calls = 50;
    for (int i = 0; i < calls; ++i) {
        // The clock is read on both sides of the call, so a second that ticks over in between does
        // not fail the test.
        const long long before = std::time(nullptr);
        const Pairs pairs = SplitQuery(client.getURLQueryString(OAuth::Http::Get, "https://example.com/x"));
        const long long after = std::time(nullptr);
        // If the parameter is missing, at() throws and the test fails, where an index would read
        // past the end.
        const std::string nonce = Values(pairs, "oauth_nonce").at(0);
        EXPECT_GE(nonce.size(), 16u);
        nonces.insert(nonce);
        const long long timestamp = std::stoll(Values(pairs, "oauth_timestamp").at(0));
        EXPECT_TRUE(before <= timestamp && timestamp <= after) << timestamp;
    }
    // The set drops repeats, so its size reaches 50 just when no two nonces are equal.
    EXPECT_EQ(nonces.size(), static_cast<size_t>(calls));
}
