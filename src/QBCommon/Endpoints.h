// The endpoint settings of the service client for both protocols. Hosts come
// from the build settings; the development variable named by
// QV_SERVICE_URL_VARIABLE points every endpoint at one base URL (the local
// sandbox), and two more development variables choose the protocol of new
// authorisations and the OAuth 2.0 redirect style.
#pragma once

#include <string>

enum class AuthProtocol { OAuth1, OAuth2 };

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

    // OAuth 2.0: consent page, token and revocation endpoints, and the
    // registered code page that shows the code and the company ID.
    std::string oauth2AuthoriseURL;
    std::string oauth2TokenURL;
    std::string oauth2RevokeURL;
    std::string oauth2RedirectURL;
    // Protocol of new authorisations; a stored record keeps its own.
    AuthProtocol newAuthorisations = AuthProtocol::OAuth2;
    // OAuth 2.0 redirect to a one-request listener on localhost instead of
    // the code page, at this port (0: any, which only the local sandbox
    // takes; the service matches the registered URI exactly).
    bool loopbackRedirect = false;
    int loopbackPort = 0;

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

// The protocol and redirect choices of the build, as the development
// variables override them.
AuthProtocol ProtocolSetting();
bool LoopbackRedirectSetting();

// The consumer credentials and OAuth 2.0 client of the build, decoded from their URL-safe Base64 form.
std::string DecodeConsumerSetting(const std::string& base64url);
