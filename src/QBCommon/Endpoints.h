// The nine endpoint settings of the service client. Hosts come from the build
// settings; the development variable named by QV_SERVICE_URL_VARIABLE points
// every endpoint at one base URL (the local sandbox).
#pragma once

#include <string>

struct Endpoints {
    std::string requestTokenURL;
    std::string callbackURL;
    std::string callbackParameter;
    std::string authorisationPageURL;
    std::string disconnectURL;
    std::string reconnectURL;
    std::string accessTokenURL;
    std::string dataBaseURL;
    std::string queryParameter;

    // The build's defaults, or all under the override base URL when the
    // development variable is set.
    static Endpoints FromSettings();
    // Every endpoint under `baseURL` (no trailing slash needed).
    static Endpoints ForBaseURL(const std::string& baseURL);
    // The version list and product page of the update check.
    static std::string VersionListURL();
    static std::string ProductPageURL();
    // The override base URL, or empty.
    static std::string ServiceOverride();
};

// The consumer credentials of the build, decoded from their URL-safe Base64 form.
std::string DecodeConsumerSetting(const std::string& base64url);
