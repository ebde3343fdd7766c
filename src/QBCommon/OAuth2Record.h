// What the credential file keeps of an OAuth 2.0 authorisation, and its
// plaintext form inside the encrypted record:
//   @oauth2,<companyId>,<accessToken>,<accessExpires>,<refreshToken>,<refreshExpires>,<authorised>
// with UTC times as %Y-%m-%dT%H:%M:%SZ. A record with a comma or backslash
// in a field starts with "@oauth2e" instead, and each such character is
// preceded by a backslash. An OAuth 1.0a plaintext starts with
// the company ID, which never starts with "@", so the two cannot be confused.
#pragma once

#include <string>

#include <wx/datetime.h>
#include <wx/string.h>

struct OAuth2Record {
    wxString companyId;
    std::string accessToken;
    wxDateTime accessExpires;
    std::string refreshToken;
    wxDateTime refreshExpires;
    // When the company was first authorised (the consent in the browser).
    wxDateTime authorised;

    OAuth2Record() = default;
    OAuth2Record(const OAuth2Record&) = default;
    OAuth2Record& operator=(const OAuth2Record&) = default;
    ~OAuth2Record() { Wipe(); }
    void Wipe();

    // Every field present, and the refresh token not yet expired.
    bool Usable(const wxDateTime& now = wxDateTime::Now()) const;
};

// The marker that starts an OAuth 2.0 plaintext.
extern const char kOAuth2RecordMarker[];

// The plaintext of `record`, UTF-8, into `plaintext` (emptied first).
void FormatOAuth2Record(const OAuth2Record& record, std::string& plaintext);
// Whether `plaintext` is an OAuth 2.0 record at all.
bool IsOAuth2Record(const std::string& plaintext);
// Reads an OAuth 2.0 plaintext; false when it is not one or a field is
// missing. A time that does not parse is left invalid, which counts as
// expired.
bool ParseOAuth2Record(const std::string& plaintext, OAuth2Record& record);

// UTC time text of the record format, and back (invalid when it does not parse).
std::string FormatUTC(const wxDateTime& time);
wxDateTime ParseUTC(const std::string& text);
