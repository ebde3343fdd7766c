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
    return e;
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
