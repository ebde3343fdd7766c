// The credential file and its records: the file's text (byte-order marks,
// line ends, quoted names), record ciphertexts that may be anything, and
// record plaintexts that may be anything once decrypted: OAuth 1.0a fields
// and dates, OAuth 2.0 records. A record encrypts and decrypts to itself, and
// an OAuth 2.0 record that parses formats back to one that parses the same.
#include <cstddef>
#include <cstdint>
#include <string>

#include <wx/datetime.h>

#include "Common/AppPaths.h"
#include "FuzzSupport.h"
#include "QBCommon/OAuth2Record.h"
#include "QBCommon/QBLockFile.h"

// The private record handling of the credential file, for the fuzzer.
struct QBLockFileFuzzAccess {
    static bool Encrypt(const std::string& plaintext, const std::string& passphrase, std::string& encoded)
    {
        return QBLockFile::EncryptRecord(plaintext, passphrase, encoded);
    }
    static bool Decrypt(const std::string& encoded, const std::string& passphrase, std::string& plaintext)
    {
        return QBLockFile::DecryptRecord(encoded, passphrase, plaintext);
    }
    static void CompanyIds(const QBLockFile& file, const std::string& passphrase)
    {
        for (const wxString& line : file.records)
            QBLockFile::RecordCompanyId(line, passphrase);
    }
};

namespace {

const wxString password = "Correct horse 7";
const wxString consumerKey = "qyprdFuzzConsumerKey0123";
std::string passphrase;
std::string header;

bool SameTime(const wxDateTime& a, const wxDateTime& b)
{
    return a.IsValid() == b.IsValid() && (!a.IsValid() || a == b);
}

void OAuth2Plaintext(const std::string& plaintext)
{
    OAuth2Record record;
    if (!ParseOAuth2Record(plaintext, record))
        return;
    std::string formatted;
    FormatOAuth2Record(record, formatted);
    OAuth2Record again;
    if (!ParseOAuth2Record(formatted, again))
        FuzzFail("a formatted OAuth 2.0 record does not parse");
    if (again.companyId != record.companyId || again.accessToken != record.accessToken ||
        again.refreshToken != record.refreshToken || !SameTime(again.accessExpires, record.accessExpires) ||
        !SameTime(again.refreshExpires, record.refreshExpires) || !SameTime(again.authorised, record.authorised))
        FuzzFail("an OAuth 2.0 record changes when formatted and parsed again");
}

// Loads the file as it stands and asks for every company in it.
void ReadFile(const std::string& bytes, bool expectPassword)
{
    QBLockFile file;
    FuzzWriteFile(file.GetFilePath(), bytes);
    if (!file.Load(consumerKey)) {
        // Refused as no credential file: it must say so, and be kept.
        if (!file.ReadFailed())
            FuzzFail("a credential file that is there neither loads nor is refused");
        if (expectPassword)
            FuzzFail("a credential file with the file's own password check is refused");
        return;
    }
    wxString candidate = password;
    const bool unlocked = file.CheckPassword(candidate);
    if (expectPassword && !unlocked)
        FuzzFail("the file's password is refused");
    if (!unlocked)
        return;
    QBLockFileFuzzAccess::CompanyIds(file, passphrase);
    const wxArrayString names = file.GetNames();
    for (const wxString& name : names) {
        wxString companyId;
        std::string token, secret;
        wxDateTime date;
        file.LoadAuthentication(name, companyId, token, secret, date);
        OAuth2Record record;
        file.LoadOAuth2Authentication(name, record);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    FuzzSetUp(argc, argv);
    passphrase = std::string(password.utf8_str()) + std::string(consumerKey.utf8_str());
    header = std::string(QBLockFile::HashPassword(password).utf8_str()) + "\n";
    QBLockFile file;
    if (!EnsureFolder(file.GetFilePath().BeforeLast('/')))
        FuzzFail("no data folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);

    // The input as a record's plaintext.
    OAuth2Plaintext(input);
    std::string encoded, decrypted;
    if (!QBLockFileFuzzAccess::Encrypt(input, passphrase, encoded))
        FuzzFail("a plaintext does not encrypt");
    if (!QBLockFileFuzzAccess::Decrypt(encoded, passphrase, decrypted) || decrypted != input)
        FuzzFail("a record does not decrypt to its plaintext");

    // The input as a ciphertext.
    QBLockFileFuzzAccess::Decrypt(input, passphrase, decrypted);

    // The input as the records of a file, after one that holds it encrypted;
    // then as the whole file.
    ReadFile(header + "\"Fuzz Co\"," + encoded + "\n" + input, true);
    ReadFile(input, false);
    return 0;
}
