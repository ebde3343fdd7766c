// OAuth 2.0: the authorisation-code grant with either the maker's code page
// (the user copies code and company ID) or a loopback redirect, Bearer data
// requests, refresh with rotation (stored before use), and revocation.
#pragma once

#include <string>

#include "QBCommon/CompanyAuthorisation.h"
#include "QBCommon/OAuth2Record.h"

class OAuth2Authorisation : public CompanyAuthorisation {
public:
    explicit OAuth2Authorisation(QBOnline& client) : client(client) {}

    // Works with a record read from the credential file.
    void UseRecord(const OAuth2Record& stored) { record = stored; }

    AuthProtocol Protocol() const override { return AuthProtocol::OAuth2; }
    bool Obtain() override;
    bool Store(QBLockFile& file, wxString& name) override;
    bool AuthoriseRequest(const std::string& url, const std::string& query, std::string& fullURL,
                          std::string& authorization, bool post) override;
    bool RecoverFromRefusal() override;
    bool Lost() const override { return lost; }
    bool RenewalUnstored() const override { return unstored; }
    bool ServiceTrouble() const override { return serviceTrouble; }
    bool Renew() override;
    bool Revoke() override;
    wxDateTime AuthorisedOn() const override { return record.authorised; }
    wxDateTime AccessEnds() const override { return record.refreshExpires; }

private:
    // Trades the newest stored refresh token for new tokens, stores them and
    // only then uses them. False, after saying why, when that fails. With
    // `storedAccessWillDo`, a newer stored access token with time left is
    // taken instead of renewing.
    bool Refresh(bool storedAccessWillDo = true);
    // Whether the access token has enough time left to be sent.
    bool AccessHasTimeLeft() const;
    // Takes the company's stored record when it holds a newer grant than
    // this one; false when it does not.
    bool AdoptStoredRecord();
    // Stores a renewal the credential file could not take when it was made,
    // once in a while.
    void RetryPendingStore();
    // Asks for the code: by the user copying it, or through the loopback.
    bool ReceiveCode(std::string& redirectURI, wxString& companyId, std::string& code);

    QBOnline& client;
    OAuth2Record record;
    bool lost = false;
    bool unstored = false;
    bool serviceTrouble = false;
    // The record in use is newer than the one in the credential file.
    bool storePending = false;
    wxDateTime lastStoreTry;
};
