#include "QBCommon/OAuth2Tokens.h"

#include <algorithm>
#include <mutex>
#include <set>

#include <cryptopp/hex.h>
#include <cryptopp/sha.h>

#include "BuildSettings.h"
#include "Common/EasyCurl.h"
#include "Common/JsonDocument.h"
#include "Common/SecretMask.h"
#include "Common/gwxFileCommon.h"
#include "QBCommon/OAuth.h"

namespace {

const char* const formType = "application/x-www-form-urlencoded";
const char* const jsonType = "application/json";
// Room for any token answer up front: a buffer that grew would leave the
// tokens it held in freed memory, where no wipe reaches them.
const size_t answerRoom = 64 * 1024;

bool ReadString(simdjson::dom::element object, const char* name, std::string& out)
{
    simdjson::dom::element member;
    if (!JsonMember(object, name, member) || !member.is_string())
        return false;
    WipeString(out);
    out.assign(member.get_string().value_unsafe());
    return !out.empty();
}

bool ReadSeconds(simdjson::dom::element object, const char* name, long& out)
{
    simdjson::dom::element member;
    if (!JsonMember(object, name, member))
        return false;
    if (member.is_int64()) {
        const int64_t value = member.get_int64().value_unsafe();
        // Anything beyond a century is a fault, not a lifetime.
        if (value <= 0 || value > 100LL * 366 * 24 * 3600)
            return false;
        out = static_cast<long>(value);
        return true;
    }
    return false;
}

// A JSON string value for the revoke body; tokens are URL-safe, but a quote
// or backslash must never be able to change the document.
void AppendJsonString(std::string& out, const std::string& text)
{
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (static_cast<unsigned char>(c) >= 0x20)
            out += c;
    }
    out += '"';
}

// `text` without `secret`, as it stands and in the percent-encoded form a
// form body carries it.
wxString MaskSent(const wxString& text, const std::string& secret)
{
    std::string encoded = OAuth::URLEncode(secret);
    wxString masked = MaskKnownSecret(MaskKnownSecret(text, secret), encoded);
    WipeString(encoded);
    return masked;
}

// Whether this process has sent `code` before; remembered by digest only.
bool SentBefore(const std::string& code)
{
    static std::mutex guard;
    static std::set<std::string> digests;
    std::string digest;
    CryptoPP::SHA256 hash;
    CryptoPP::StringSource(code, true,
                           new CryptoPP::HashFilter(hash, new CryptoPP::HexEncoder(new CryptoPP::StringSink(digest))));
    const std::lock_guard<std::mutex> lock(guard);
    return !digests.insert(digest).second;
}

} // namespace

void TokenGrant::Wipe()
{
    WipeString(accessToken);
    WipeString(refreshToken);
    expiresIn = refreshExpiresIn = 0;
}

bool ParseTokenGrant(const std::string& answer, TokenGrant& grant)
{
    JsonDocument document(true); // wiped when it goes
    std::string parseError;
    std::string tokenType;
    const bool read =
        document.Parse(answer, parseError) && ReadString(document.Root(), "access_token", grant.accessToken) &&
        ReadString(document.Root(), "refresh_token", grant.refreshToken) &&
        ReadSeconds(document.Root(), "expires_in", grant.expiresIn) &&
        ReadSeconds(document.Root(), "x_refresh_token_expires_in", grant.refreshExpiresIn) &&
        ReadString(document.Root(), "token_type", tokenType) && wxString::FromUTF8(tokenType).CmpNoCase("bearer") == 0;
    if (!read)
        grant.Wipe();
    return read;
}

wxString TokenErrorText(long status, const std::string& answer, const std::string& sent)
{
    // {"error":"invalid_grant","error_description":".."}; anything else is
    // shown as its first line, masked.
    JsonDocument document;
    std::string parseError;
    std::string error, description;
    if (document.Parse(answer, parseError)) {
        ReadString(document.Root(), "error", error);
        ReadString(document.Root(), "error_description", description);
    }
    wxString text = wxString::Format("HTTP %ld", status);
    if (!error.empty()) {
        text += ": " + MaskSecrets(wxString::FromUTF8(error));
        if (!description.empty())
            text += " (" + MaskSecrets(wxString::FromUTF8(description)) + ")";
    } else if (!answer.empty()) {
        std::string first = answer.substr(0, std::min<size_t>(answer.find_first_of("\r\n"), 200));
        text += ": " + MaskSecrets(BodyText(first));
        WipeString(first);
    }
    return MaskSent(text, sent);
}

OAuth2Tokens::OAuth2Tokens(EasyCurl& transfer, const Endpoints& endpoints)
    : transfer(transfer), tokenURL(endpoints.oauth2TokenURL), revokeURL(endpoints.oauth2RevokeURL)
{
}

TokenOutcome OAuth2Tokens::ExchangeCode(const std::string& code, const std::string& redirectURI, TokenGrant& grant)
{
    std::string form;
    form.reserve(64 + 3 * (code.size() + redirectURI.size()));
    form += "grant_type=authorization_code&code=";
    form += OAuth::URLEncode(code);
    form += "&redirect_uri=";
    form += OAuth::URLEncode(redirectURI);
    codeSentBefore = SentBefore(code);
    const TokenOutcome outcome = PostForm(form, code, grant);
    WipeString(form);
    return outcome;
}

TokenOutcome OAuth2Tokens::Refresh(const std::string& refreshToken, TokenGrant& grant)
{
    std::string form;
    form.reserve(48 + 3 * refreshToken.size());
    form += "grant_type=refresh_token&refresh_token=";
    form += OAuth::URLEncode(refreshToken);
    const TokenOutcome outcome = PostForm(form, refreshToken, grant);
    WipeString(form);
    return outcome;
}

TokenOutcome OAuth2Tokens::Revoke(const std::string& token)
{
    std::string body;
    body.reserve(16 + 2 * token.size());
    body += "{\"token\":";
    AppendJsonString(body, token);
    body += '}';
    std::string answer;
    answer.reserve(answerRoom);
    const TokenOutcome outcome = Post(revokeURL, jsonType, body, token, answer);
    WipeString(body);
    WipeString(answer);
    return outcome;
}

TokenOutcome OAuth2Tokens::PostForm(const std::string& form, const std::string& sent, TokenGrant& grant)
{
    grant.Wipe();
    std::string answer;
    answer.reserve(answerRoom);
    TokenOutcome outcome = Post(tokenURL, formType, form, sent, answer);
    if (outcome == TokenOutcome::Granted && !ParseTokenGrant(answer, grant)) {
        problem = wxString::Format("HTTP %ld: the answer is not a token grant", status);
        outcome = TokenOutcome::BadAnswer;
    }
    WipeString(answer);
    if (outcome != TokenOutcome::Granted)
        grant.Wipe();
    return outcome;
}

TokenOutcome OAuth2Tokens::Post(const std::string& url, const std::string& contentType, const std::string& body,
                                const std::string& sent, std::string& answer)
{
    problem.clear();
    status = 0;
    std::string clientId = DecodeConsumerSetting(QV_OAUTH2_CLIENT_ID_B64);
    std::string clientSecret = DecodeConsumerSetting(QV_OAUTH2_CLIENT_SECRET_B64);
    const int result = transfer.Post(url, contentType, body, clientId, clientSecret, jsonType, answer);
    WipeString(clientId);
    if (result != 0) {
        WipeString(clientSecret);
        problem = "Network Error: ";
        if (result > 0)
            problem += transfer.GetErrorText(result);
        problem += "\n" + MaskSecrets(wxString::FromUTF8(url));
        return TokenOutcome::NetworkError;
    }
    status = transfer.GetResponseCode();
    if (status == 200) {
        WipeString(clientSecret);
        return TokenOutcome::Granted;
    }
    // The service knows the client secret and the token it was sent, and
    // may repeat them in its description.
    problem = MaskSent(TokenErrorText(status, answer, sent), clientSecret);
    WipeString(clientSecret);
    std::string error;
    {
        JsonDocument document;
        std::string parseError;
        if (document.Parse(answer, parseError))
            ReadString(document.Root(), "error", error);
    }
    // Only the service's own word counts: a gateway's 400 page is no
    // verdict on the grant.
    if (status == 400 && error == "invalid_grant")
        return TokenOutcome::InvalidGrant;
    if (error == "invalid_client")
        return TokenOutcome::ClientRefused;
    return TokenOutcome::Refused;
}
