// The service's answers as the client reads them: OAuth 1.0a token bodies
// (form-encoded key=value pairs), OAuth 2.0 token and error answers, and the
// response file's checks and decoders (faults, company information, record
// counts, reconnect and disconnect answers).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include <wx/xml/xml.h>

#include "Common/JsonDocument.h"
#include "Common/XmlLoad.h"
#include "FuzzSupport.h"
#include "QBCommon/OAuth.h"
#include "QBCommon/OAuth2Tokens.h"
#include "QBCommon/QBOnline.h"

namespace {

std::unique_ptr<QBOnline> client;

bool Unreserved(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

void OAuth1Bodies(const std::string& text)
{
    try {
        OAuth::ParseKeyValuePairs(text);
    } catch (const OAuth::ParseError&) {
    }
    try {
        OAuth::Token::extract(text);
    } catch (const OAuth::MissingKeyError&) {
    } catch (const OAuth::ParseError&) {
    }
    OAuth::URLDecode(text);
    const std::string encoded = OAuth::URLEncode(text);
    for (size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '%') {
            if (i + 2 >= encoded.size())
                FuzzFail("a truncated percent escape");
            i += 2;
        } else if (!Unreserved(encoded[i])) {
            FuzzFail("a reserved character left unencoded");
        }
    }
    if (OAuth::URLDecode(encoded) != text)
        FuzzFail("percent-decoding does not undo percent-encoding");
}

void OAuth2Answers(const std::string& text)
{
    TokenGrant grant;
    const long century = 100L * 366 * 24 * 3600;
    if (ParseTokenGrant(text, grant)) {
        if (grant.accessToken.empty() || grant.refreshToken.empty())
            FuzzFail("a grant without its tokens");
        if (grant.expiresIn <= 0 || grant.expiresIn > century || grant.refreshExpiresIn <= 0 ||
            grant.refreshExpiresIn > century)
            FuzzFail("a grant with a lifetime out of range");
    } else if (!grant.accessToken.empty() || !grant.refreshToken.empty() || grant.expiresIn || grant.refreshExpiresIn) {
        FuzzFail("a refused grant left something behind");
    }
    if (!TokenErrorText(400, text).StartsWith("HTTP 400"))
        FuzzFail("an error text without its status");
}

void ResponseFile(const std::string& text)
{
    const wxString path = client->GetResponseFilePath();
    FuzzWriteFile(path, text);
    for (const bool query : {true, false})
        for (const bool json : {true, false})
            client->CheckFormat(query, true, json);
    client->DecodeXMLErrorMessage();
    std::string token, secret;
    client->DecodeXMLResponse(true, &token, &secret);
    client->DecodeXMLResponse(false, nullptr, nullptr);

    wxString name;
    int count = 0;
    JsonDocument json;
    std::string error;
    if (json.Parse(text, error)) {
        QBOnline::ReadCompanyName(json.Root(), name);
        QBOnline::ReadQueryNumResults(json.Root(), count);
    }
    wxXmlDocument xml;
    if (LoadXmlFile(xml, path, true) && xml.GetRoot()) {
        QBOnline::ReadCompanyName(xml, name);
        QBOnline::ReadQueryNumResults(xml, count);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzSetUp(argc, argv);
    client.reset(new QBOnline);
    if (client->GetResponseFilePath().empty())
        FuzzFail("no response file");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    OAuth1Bodies(text);
    OAuth2Answers(text);
    ResponseFile(text);
    return 0;
}
