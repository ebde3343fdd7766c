// OAuth 1.0a: the three-legged flow with the code entry, requests signed with
// HMAC-SHA1, renewal and cancellation through the connection-management
// endpoints. The tokens live in the client's fields, as they always have.
#pragma once

#include "QBCommon/CompanyAuthorisation.h"

class OAuth1Authorisation : public CompanyAuthorisation {
public:
    explicit OAuth1Authorisation(QBOnline& client) : client(client) {}

    // Signs with the access token and secret the client holds (a stored record).
    void UseStoredTokens();

    AuthProtocol Protocol() const override { return AuthProtocol::OAuth1; }
    bool Obtain() override;
    bool Store(QBLockFile& file, wxString& name) override;
    bool AuthoriseRequest(const std::string& url, const std::string& query, std::string& fullURL,
                          std::string& authorization, bool post) override;
    bool RecoverFromRefusal() override { return false; }
    bool Renew() override;
    bool Revoke() override;
    wxDateTime AuthorisedOn() const override;
    wxDateTime AccessEnds() const override;

private:
    QBOnline& client;
};
