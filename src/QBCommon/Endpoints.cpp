#include "QBCommon/Endpoints.h"

#include <cstdlib>

#include <cryptopp/base64.h>
#include <cryptopp/filters.h>

#include "BuildSettings.h"

namespace {

const char* const requestTokenPath = "/oauth/v1/get_request_token";
const char* const accessTokenPath = "/oauth/v1/get_access_token";
const char* const authorisationPagePath = "/Connect/Begin";
const char* const disconnectPath = "/api/v1/connection/disconnect";
const char* const reconnectPath = "/api/v1/connection/reconnect";
const char* const dataBasePath = "/v3/company/";
const char* const callbackPath = "/soft/Quillvault/authorised.html";
const char* const versionListPath = "/soft/versions.txt";
const char* const productPagePath = "/soft/Quillvault/";
const char* const oauth2AuthorisePath = "/connect/oauth2";
const char* const oauth2TokenPath = "/oauth2/v1/tokens/bearer";
const char* const oauth2RevokePath = "/v2/oauth2/tokens/revoke";

// The development variable `name` when set to one of two words, else the
// build's `fallback`.
std::string Choice(const char* name, const char* fallback, const char* first, const char* second)
{
    const char* value = std::getenv(name);
    if (value && (std::string(value) == first || std::string(value) == second))
        return value;
    return fallback;
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::char_traits<char>::length(prefix), prefix) == 0;
}

std::string WithoutTrailingSlashes(std::string url)
{
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

} // namespace

std::string Endpoints::ServiceOverride()
{
    const char* value = std::getenv(QV_SERVICE_URL_VARIABLE);
    if (!value)
        return std::string();
    // Only a plain http(s) base URL is taken; anything else would turn the
    // endpoints into something other than URLs, so it is ignored.
    const std::string base = WithoutTrailingSlashes(value);
    if (!StartsWith(base, "http://") && !StartsWith(base, "https://"))
        return std::string();
    if (base.find_first_of("?# \t\r\n") != std::string::npos)
        return std::string();
    const size_t hostStart = base.find("://") + 3;
    if (base.size() <= hostStart)
        return std::string();
    return base;
}

Endpoints Endpoints::ForBaseURL(const std::string& baseURL)
{
    const std::string base = WithoutTrailingSlashes(baseURL);
    Endpoints e;
    e.requestTokenURL = base + requestTokenPath;
    e.callbackURL = base + callbackPath;
    e.callbackParameter = "oauth_callback=";
    e.authorisationPageURL = base + authorisationPagePath;
    e.disconnectURL = base + disconnectPath;
    e.reconnectURL = base + reconnectPath;
    e.accessTokenURL = base + accessTokenPath;
    e.dataBaseURL = base + dataBasePath;
    e.queryParameter = "query=";
    e.oauth2AuthoriseURL = base + oauth2AuthorisePath;
    e.oauth2TokenURL = base + oauth2TokenPath;
    e.oauth2RevokeURL = base + oauth2RevokePath;
    e.oauth2RedirectURL = base + callbackPath;
    e.newAuthorisations = ProtocolSetting();
    e.loopbackRedirect = LoopbackRedirectSetting();
    return e;
}

AuthProtocol ProtocolSetting()
{
    return Choice(QV_AUTH_PROTOCOL_VARIABLE, QV_AUTH_PROTOCOL, "oauth1", "oauth2") == "oauth1" ? AuthProtocol::OAuth1
                                                                                               : AuthProtocol::OAuth2;
}

bool LoopbackRedirectSetting()
{
    return Choice(QV_OAUTH2_REDIRECT_VARIABLE, QV_OAUTH2_REDIRECT, "page", "loopback") == "loopback";
}

Endpoints Endpoints::FromSettings()
{
    const std::string base = ServiceOverride();
    if (!base.empty())
        return ForBaseURL(base);

    Endpoints e;
    e.requestTokenURL = std::string(QV_OAUTH_HOST) + requestTokenPath;
    e.callbackURL = std::string(QV_MAKER_HOST) + callbackPath;
    e.callbackParameter = "oauth_callback=";
    e.authorisationPageURL = std::string(QV_APPCENTER_HOST) + authorisationPagePath;
    e.disconnectURL = std::string(QV_APPCENTER_HOST) + disconnectPath;
    e.reconnectURL = std::string(QV_APPCENTER_HOST) + reconnectPath;
    e.accessTokenURL = std::string(QV_OAUTH_HOST) + accessTokenPath;
    e.dataBaseURL = std::string(QV_DATA_HOST) + dataBasePath;
    e.queryParameter = "query=";
    e.oauth2AuthoriseURL = QV_OAUTH2_AUTHORISE_URL;
    e.oauth2TokenURL = QV_OAUTH2_TOKEN_URL;
    e.oauth2RevokeURL = QV_OAUTH2_REVOKE_URL;
    const std::string redirect = QV_OAUTH2_REDIRECT_URI;
    e.oauth2RedirectURL = redirect.empty() ? std::string(QV_MAKER_HOST) + callbackPath : redirect;
    e.newAuthorisations = ProtocolSetting();
    e.loopbackRedirect = LoopbackRedirectSetting();
    e.loopbackPort = QV_OAUTH2_LOOPBACK_PORT;
    return e;
}

std::string Endpoints::VersionListURL()
{
    const std::string base = ServiceOverride();
    return (base.empty() ? std::string(QV_UPDATE_HOST) : base) + versionListPath;
}

std::string Endpoints::ProductPageURL()
{
    const std::string base = ServiceOverride();
    return (base.empty() ? std::string(QV_MAKER_HOST) : base) + productPagePath;
}

std::string DecodeConsumerSetting(const std::string& base64url)
{
    // The settings carry no padding; the decoder needs none.
    std::string decoded;
    CryptoPP::StringSource source(base64url, true, new CryptoPP::Base64URLDecoder(new CryptoPP::StringSink(decoded)));
    return decoded;
}
