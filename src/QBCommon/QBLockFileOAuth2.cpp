// OAuth 2.0 records of the credential file. They share the file, the
// encryption and the passphrase with the OAuth 1.0a records; only the
// plaintext differs (see OAuth2Record.h), so files written before hold
// nothing that changes meaning.
#include <wx/log.h>

#include "Common/gwxFileCommon.h"
#include "QBCommon/CompanyName.h"
#include "QBCommon/OAuth2Record.h"
#include "QBCommon/QBLockFile.h"

namespace {

// Past the first comma outside double quotes: where the ciphertext starts.
wxString::const_iterator CiphertextStart(const wxString& line)
{
    bool quoted = false;
    for (auto it = line.begin(); it != line.end(); ++it) {
        if (*it == '"')
            quoted = !quoted;
        else if (*it == ',' && !quoted)
            return ++it;
    }
    return line.end();
}

} // namespace

bool QBLockFile::DecryptNamedRecord(const wxString& name, std::string& plaintext)
{
    if (!loaded || name.empty() || password.empty() || consumerKey.empty())
        return false;
    const int index = names.Index(name, true);
    if (index == wxNOT_FOUND)
        return false;

    std::string passphrase;
    MakePassphrase(passphrase);
    const bool decrypted = DecryptLine(records[index], passphrase, plaintext);
    WipeString(passphrase);
    return decrypted;
}

bool QBLockFile::DecryptLine(const wxString& line, const std::string& passphrase, std::string& plaintext)
{
    const auto from = CiphertextStart(line);
    std::string encoded;
    encoded.reserve(static_cast<size_t>(line.end() - from));
    for (auto it = from; it != line.end(); ++it) {
        // Base64 is ASCII; anything else cannot belong to it.
        if ((*it).GetValue() >= 0x80) {
            WipeString(encoded);
            return false;
        }
        encoded += static_cast<char>((*it).GetValue());
    }
    const bool decrypted = DecryptRecord(encoded, passphrase, plaintext);
    WipeString(encoded);
    return decrypted;
}

bool QBLockFile::EncryptLine(const wxString& name, const std::string& plaintext, wxString& line)
{
    std::string passphrase;
    MakePassphrase(passphrase);
    std::string encoded;
    const bool encrypted = EncryptRecord(plaintext, passphrase, encoded);
    WipeString(passphrase);
    if (!encrypted) {
        WipeString(encoded);
        return false;
    }
    // "name",ciphertext with inner quotes doubled, which the reader's field
    // rule turns back into one.
    line.clear();
    line.reserve(2 * name.length() + encoded.size() + 3);
    line += '"';
    for (auto it = name.begin(); it != name.end(); ++it) {
        if (*it == '"')
            line += '"';
        line += *it;
    }
    line += "\",";
    for (const char c : encoded)
        line += wxUniChar(static_cast<unsigned char>(c));
    WipeString(encoded);
    return true;
}

bool QBLockFile::SaveOAuth2Authentication(wxString& name, const OAuth2Record& record)
{
    CleanCompanyName(name);
    if (!loaded || name.empty() || record.companyId.empty() || record.accessToken.empty() ||
        record.refreshToken.empty() || password.empty() || !record.accessExpires.IsValid() ||
        !record.refreshExpires.IsValid() || !record.authorised.IsValid()) {
        wxLogError("File not loaded or no data to save.");
        return false;
    }
    if (!CheckPassword(password)) {
        wxLogError("Failed password check before saving.");
        return false;
    }
    std::string plaintext;
    FormatOAuth2Record(record, plaintext);
    wxString line;
    const bool encrypted = EncryptLine(name, plaintext, line);
    WipeString(plaintext);
    if (!encrypted) {
        wxLogError("Failed to encrypt the company's record.");
        return false;
    }
    const bool stored = PutRecord(name, record.companyId, line);
    WipeString(line);
    return stored;
}

QBLockFile::RecordKind QBLockFile::LoadOAuth2Authentication(wxString name, OAuth2Record& record)
{
    name.Trim(true).Trim(false);
    std::string plaintext;
    if (!DecryptNamedRecord(name, plaintext))
        return RecordKind::Unreadable;
    RecordKind kind = RecordKind::OAuth1;
    if (IsOAuth2Record(plaintext)) {
        kind = RecordKind::OAuth2;
        ParseOAuth2Record(plaintext, record);
    }
    WipeString(plaintext);
    return kind;
}
