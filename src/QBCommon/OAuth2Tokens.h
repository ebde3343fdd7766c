// The OAuth 2.0 token endpoint and revocation endpoint: code exchange,
// refresh and revoke, each a POST with the client's HTTP Basic credentials.
#pragma once

#include <string>

#include <wx/string.h>

#include "QBCommon/Endpoints.h"

class EasyCurl;

// What the token endpoint grants: tokens and their lifetimes in seconds.
struct TokenGrant {
    std::string accessToken;
    std::string refreshToken;
    long expiresIn = 0;
    long refreshExpiresIn = 0;

    TokenGrant() = default;
    TokenGrant(const TokenGrant&) = delete;
    TokenGrant& operator=(const TokenGrant&) = delete;
    ~TokenGrant() { Wipe(); }
    void Wipe();
};

enum class TokenOutcome {
    Granted,
    // The code or refresh token is used, expired or revoked: only a new
    // consent in the browser helps.
    InvalidGrant,
    // The service does not accept the program's own client ID or secret: a
    // fault of the build that no new consent can mend.
    ClientRefused,
    // Any other refusal of the service (a server error, an answer that is
    // not JSON...): the authorisation itself may be fine.
    Refused,
    // Nothing usable came back: no connection, or an answer that is not a grant.
    NetworkError,
    BadAnswer,
};

// Reads the token endpoint's JSON answer to a code exchange or refresh: both
// tokens, both lifetimes and a bearer token type. On false `grant` is wiped.
bool ParseTokenGrant(const std::string& answer, TokenGrant& grant);
// The user's text for a refused request: the HTTP status and the service's
// error and description, or the answer's first line; secrets masked, and
// `sent` (the token or code the request carried) wherever it is echoed.
wxString TokenErrorText(long status, const std::string& answer, const std::string& sent = std::string());

class OAuth2Tokens {
public:
    // Uses the build's client ID and secret.
    OAuth2Tokens(EasyCurl& transfer, const Endpoints& endpoints);

    TokenOutcome ExchangeCode(const std::string& code, const std::string& redirectURI, TokenGrant& grant);
    TokenOutcome Refresh(const std::string& refreshToken, TokenGrant& grant);
    // Ends the whole grant that `token` (a refresh or access token) belongs to.
    TokenOutcome Revoke(const std::string& token);

    // Why the last call did not succeed, for the user: the HTTP status and
    // the service's error, or the transfer error. Never holds a secret.
    const wxString& Problem() const { return problem; }
    // The HTTP status of the last answer; 0 when none came.
    long Status() const { return status; }
    // The last ExchangeCode sent a code that this process had sent before.
    bool CodeSentBefore() const { return codeSentBefore; }

private:
    // `sent` is the secret the form carries, masked in what is reported.
    TokenOutcome PostForm(const std::string& form, const std::string& sent, TokenGrant& grant);
    TokenOutcome Post(const std::string& url, const std::string& contentType, const std::string& body,
                      const std::string& sent, std::string& answer);

    EasyCurl& transfer;
    std::string tokenURL;
    std::string revokeURL;
    wxString problem;
    long status = 0;
    bool codeSentBefore = false;
};
