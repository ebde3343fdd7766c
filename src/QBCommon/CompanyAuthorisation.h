// An authorised company as one protocol holds it: OAuth 1.0a (signed
// requests, 180-day tokens) or OAuth 2.0 (Bearer access tokens renewed with a
// rotating refresh token). QBOnline picks the implementation from the stored
// record, or from the build's setting for a new authorisation, and asks
// nothing else about the protocol.
#pragma once

#include <memory>
#include <string>

#include <wx/datetime.h>
#include <wx/string.h>

#include "QBCommon/Endpoints.h"

class QBLockFile;
class QBOnline;

class CompanyAuthorisation {
public:
    virtual ~CompanyAuthorisation() = default;

    virtual AuthProtocol Protocol() const = 0;

    // The consent in the browser and the token exchange for a new company.
    // On true the client's realm ID is set and data requests can be
    // authorised; nothing is stored yet.
    virtual bool Obtain() = 0;
    // Stores the authorisation under `name` (trimmed in place).
    virtual bool Store(QBLockFile& file, wxString& name) = 0;

    // The URL to fetch for a data request to `url` with the percent-encoded
    // `query` (may be empty), and the Authorization header value to send
    // (empty for none); `post` for a POST with a JSON or multipart body.
    // False, after saying why, when the request cannot be authorised.
    virtual bool AuthoriseRequest(const std::string& url, const std::string& query, std::string& fullURL,
                                  std::string& authorization, bool post) = 0;
    // The service refused a request's authorisation (HTTP 401): true when a
    // renewed authorisation is in place and the request may be repeated once.
    virtual bool RecoverFromRefusal() = 0;
    // The service will never accept this authorisation again: a new consent
    // in the browser is needed.
    virtual bool Lost() const { return false; }
    // The service granted a renewal that could not be stored in the
    // credential file: the service still knows the authorisation, and a new
    // consent would meet the same file.
    virtual bool RenewalUnstored() const { return false; }
    // The last token request failed because the service could not be
    // reached, answered badly or refused the program's own credentials (it
    // said so): the authorisation may well be fine, and a new consent would
    // not help.
    virtual bool ServiceTrouble() const { return false; }

    // Extends the access (the Extend menu); stores the result.
    virtual bool Renew() = 0;
    // Ends the access at the service (the De-authorise menu).
    virtual bool Revoke() = 0;

    // When the stored authorisation was made, and when access ends unless it
    // is renewed first.
    virtual wxDateTime AuthorisedOn() const = 0;
    virtual wxDateTime AccessEnds() const = 0;
};

// The implementation for `protocol`, working for `client`.
std::unique_ptr<CompanyAuthorisation> MakeAuthorisation(AuthProtocol protocol, QBOnline& client);
