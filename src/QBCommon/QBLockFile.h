// The credential file "setup.dat": per company the realm ID, the OAuth access
// token and secret and the authorisation date, each record encrypted under the
// user's password followed by the consumer key.
#pragma once

#include <string>

#include <wx/arrstr.h>
#include <wx/datetime.h>
#include <wx/string.h>

class FileLock;
class UserInteraction;
struct OAuth2Record;

// Whole days from `date` to now, truncated as the file format defines it.
int AuthorisationAgeDays(const wxDateTime& date, const wxDateTime& now = wxDateTime::Now());

class QBLockFile {
public:
    QBLockFile();
    ~QBLockFile();
    QBLockFile(const QBLockFile&) = delete;
    QBLockFile& operator=(const QBLockFile&) = delete;

    // False when there is no file, and when it cannot be read or is no
    // credential file: that is logged with the path (and the system's
    // reason), and ReadFailed() tells. Company lines that cannot be read are
    // left out with a warning.
    bool Load(const wxString& consumerKey);
    bool IsLoaded() const { return loaded; }
    // The last Load found a file it could not read; it must not be replaced.
    bool ReadFailed() const { return readFailed; }
    // Reads the file again, keeping the consumer key and the checked
    // password; false (and nothing changes) when it cannot be read or is now
    // under another password.
    bool Reload();
    bool CheckPassword(wxString& candidate);
    // NewOnly: the caller found no file, so the user was not told that one
    // is replaced; a file that another program has made since then is kept.
    enum class Create { NewOnly, Replace };
    // False when the file could not be written, or exists and cannot be
    // read (then it is left alone), or exists and `mode` is NewOnly.
    bool CreateFile(wxString& newPassword, Create mode = Create::Replace);
    // What the user is told when the file that NewOnly kept is under another
    // password.
    static const char* const kMadeElsewhereText;
    bool SaveAuthentication(wxString& name, const wxString& companyId, const std::string& token,
                            const std::string& tokenSecret, wxDateTime date);
    bool LoadAuthentication(wxString name, wxString& companyId, std::string& token, std::string& tokenSecret,
                            wxDateTime& date);
    // OAuth 2.0 records (QBLockFileOAuth2.cpp): same file, encryption and
    // passphrase as the OAuth 1.0a ones, told apart by their plaintext.
    enum class RecordKind { Unreadable, OAuth1, OAuth2 };
    // Stores `record` for `name` (trimmed and cleaned in place, as
    // SaveAuthentication does), replacing the company's earlier record.
    bool SaveOAuth2Authentication(wxString& name, const OAuth2Record& record);
    // What is stored for `name`; for an OAuth 2.0 record `record` is filled
    // (check Usable() for its expiry). Unreadable: missing, another password
    // or consumer key, damaged.
    RecordKind LoadOAuth2Authentication(wxString name, OAuth2Record& record);
    // The company ID of the record stored for `name`, either protocol; empty
    // when there is none or it does not decrypt.
    wxString StoredCompanyId(wxString name) const;

    // Before a renewal is asked for: the file's lock can be had now and the
    // folder takes a file of the size the renewed file will have (space,
    // permissions), so that the service's answer will not meet a file that
    // cannot take it. False, after saying why, when not.
    bool ProveWritable(size_t extraBytes);
    // A record line that could not be stored in the file: kept in a private
    // side file in the same folder, which the next start takes in. False
    // when even that cannot be written.
    bool KeepAside(const wxString& name, const OAuth2Record& record);

    // The record of `name` held here is newer than the file's: it was taken
    // from a file beside it, and the credential file could not be rewritten.
    bool NewerThanFile(const wxString& name) const { return notInFile.Index(name, true) != wxNOT_FOUND; }

    // -1 cancelled or not loaded, 0 new authorisation wanted, 1 a stored company
    // was chosen (its name in `name`).
    int ChooseCompany(wxString& name);
    bool SaveFile();
    void Reset();

    void SetUserInteraction(UserInteraction* ui) { interaction = ui; }
    const wxArrayString& GetNames() const { return names; }
    wxString GetFilePath() const;
    // Locked while a change of the file is made.
    wxString GetLockPath() const;
    // Locked while a company's authorisation is renewed, service request
    // included, so that processes sharing the file renew one at a time.
    wxString GetRenewalLockPath() const;
    static wxString HashPassword(const wxString& text);

private:
    // Feeds arbitrary record text to the decryption and parsing below.
    friend struct QBLockFileFuzzAccess;

    wxString header;
    wxString consumerKey;
    bool loaded = false;
    bool readFailed = false;
    wxString directory;
    wxArrayString records;
    wxArrayString names;
    wxString password;
    UserInteraction* interaction = nullptr;

    // Secret handling (QBLockFileCrypto.cpp). Nothing here throws, and no
    // buffer that held a secret is released without being wiped: callers
    // reserve their output strings so that appending never reallocates.
    static size_t UTF8Length(const wxString& text);
    static void AppendUTF8(std::string& out, const wxString& text);
    static void AppendFromUTF8(wxString& out, const char* data, size_t length);
    static bool EncryptRecord(const std::string& plaintext, const std::string& passphrase, std::string& encoded);
    static bool DecryptRecord(const std::string& encoded, const std::string& passphrase, std::string& plaintext);
    // The password's UTF-8 followed by the consumer key, into an empty string.
    void MakePassphrase(std::string& passphrase) const;
    // Stores one finished record line for `name` (company `companyId`) in
    // place of the company's earlier record, under whatever name, and writes
    // the file: under the file's lock, applied to the file as it is now.
    bool PutRecord(const wxString& name, const wxString& companyId, const wxString& line);
    // Header, record lines and names of the file's bytes (which are wiped).
    // A line that is no company record (cut short, changed by hand) is left
    // out and counted in `damaged`. False when the first line is no password
    // check: then the bytes are no credential file.
    bool ParseContents(std::string& bytes, wxString& toHeader, wxArrayString& toRecords, wxArrayString& toNames,
                       size_t* damaged = nullptr) const;
    void AdoptContents(const wxString& newHeader, const wxArrayString& newRecords, const wxArrayString& newNames);
    // Logs why when the lock cannot be had.
    bool LockForChange(FileLock& lock) const;
    // Leftovers (QBLockFileLeftovers.cpp): files beside the credential file
    // that a run stopped while writing, or a renewal kept aside. Their newer
    // records are taken into the file, then they go. Done once the password
    // is known, under the file's lock.
    void AdoptLeftovers();
    // Paths of the leftovers in the folder.
    wxArrayString LeftoverPaths() const;
    // `line`, a record from a file beside the credential file, replaces an
    // older record of the same company in the target lists, or joins them
    // when the company is not there; true when they changed.
    bool TakeNewer(const wxString& line, const wxString& name, wxArrayString& targetRecords, wxArrayString& targetNames,
                   const std::string& passphrase);
    bool leftoversChecked = false;
    wxArrayString notInFile;

    // The company ID inside a record line; empty when it does not decrypt.
    static wxString RecordCompanyId(const wxString& line, const std::string& passphrase);
    // The decrypted plaintext of a record line; false when it does not decrypt.
    static bool DecryptLine(const wxString& line, const std::string& passphrase, std::string& plaintext);
    // The decrypted plaintext of `name`'s record; false when there is none
    // or it does not decrypt.
    bool DecryptNamedRecord(const wxString& name, std::string& plaintext);
    // "name",ciphertext for a finished plaintext.
    bool EncryptLine(const wxString& name, const std::string& plaintext, wxString& line);
};
