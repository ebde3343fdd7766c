// The credential file "setup.dat": reading, storing and choosing companies.
// The encryption and the UTF-8 handling of secrets are in QBLockFileCrypto.cpp.
#include "QBCommon/QBLockFile.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>

#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/strconv.h>
#include <wx/textbuf.h>

#include "Common/AppPaths.h"
#include "Common/FileLock.h"
#include "Common/FileReplace.h"
#include "Common/UserInteraction.h"
#include "Common/gwxFileCommon.h"
#include "QBCommon/CompanyName.h"
#include "QBCommon/OAuth2Record.h"
#include "QBCommon/QBLockFileIO.h"
#include "platform/FileKind.h"

namespace {

const char fileName[] = "setup.dat";
// Held while the credential file is read and replaced, so that changes made
// by several processes at once are applied one after the other.
const char lockFileName[] = "setup.lock";
const char renewalLockFileName[] = "renewal.lock";
const int changeLockWaitSeconds = 10;
const char newEntry[] = "--NEW--";
const int usableDays = 180;

} // namespace

namespace credentialfile {

ReadResult ReadWholeFile(const wxString& path, std::string& bytes, wxString& reason)
{
    // A FIFO or a device in the file's place would hold the program until
    // something writes to it.
    if (platform::IsSpecialFile(path)) {
        reason = "Not a regular file";
        return ReadResult::Failed;
    }
    errno = 0;
    FILE* file = wxFopen(path, "rb");
    if (!file) {
        const int error = errno;
        if (error == ENOENT)
            return ReadResult::Missing;
        reason = wxSysErrorMsgStr(error);
        return ReadResult::Failed;
    }
    // Reserved up front, so that no copy of the contents is left behind in
    // memory released by a growing buffer.
    // (A folder in the file's place reports a size of its own; it fails at
    // the first read.)
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        if (size > 0 && size < (1L << 28))
            bytes.reserve(static_cast<size_t>(size));
    }
    std::rewind(file);
    char chunk[65536];
    bool ok = true;
    for (;;) {
        const size_t got = std::fread(chunk, 1, sizeof chunk, file);
        bytes.append(chunk, got);
        if (got < sizeof chunk) {
            if (std::ferror(file)) {
                reason = wxSysErrorMsgStr(errno);
                ok = false;
            }
            break;
        }
    }
    std::fill(std::begin(chunk), std::end(chunk), ' ');
    std::fclose(file);
    if (!ok) {
        WipeString(bytes);
        return ReadResult::Failed;
    }
    return ReadResult::Ok;
}

} // namespace credentialfile

namespace {

using credentialfile::ReadResult;
using credentialfile::ReadWholeFile;

void ReadFailedMessage(const wxString& path, const wxString& reason)
{
    wxLogError("Error - Failed to read file:\n%s\n%s", path, reason);
}

// Replaces `path` with `content`: a temporary file beside it is written and
// synced, then renamed over it, so a failure at any point leaves the previous
// file whole, and the folder is synced, so that a power cut cannot bring the
// previous file back (with a refresh token the service has retired). The
// temporary file is created private to the user. `reason` gets the system's
// word for the step that failed (a full disk, say), when it gave one.
bool ReplaceFile(const wxString& directory, const wxString& path, const std::string& content, wxString& reason)
{
    wxLogNull quiet; // the caller decides what the user is told
    reason.clear();
    const auto failed = [&reason] {
        if (reason.empty() && wxSysErrorCode() != 0)
            reason = wxSysErrorMsgStr(wxSysErrorCode());
        return false;
    };
    errno = 0;
    if (!EnsureFolder(directory))
        return failed();
    // A link stays a link: its target is replaced, beside itself.
    const wxString target = FollowedFilePath(path);
    if (target.empty()) {
        reason = "It is a symbolic link whose target cannot be reached.";
        return false;
    }
    const wxString targetFolder = wxFileName(target).GetPath();
    wxFile file;
    const wxString temporary = wxFileName::CreateTempFileName(target + ".", &file);
    if (temporary.empty() || !file.IsOpened())
        return failed();
    // A write cut short is tried again for the rest, which then fails with
    // the reason (a full disk, say).
    size_t written = 0;
    while (written < content.size()) {
        errno = 0;
        const size_t n = file.Write(content.data() + written, content.size() - written);
        if (n == 0)
            break;
        written += n;
    }
    bool ok = written == content.size() || failed();
    ok = (file.Flush() || failed()) && ok;
    ok = (file.Close() || failed()) && ok;
    ok = ok && (RenameOver(temporary, target) || failed());
    if (!ok)
        wxRemoveFile(temporary);
    else
        SyncFolder(targetFolder); // the file is in place either way
    return ok;
}

// The open-failure message, and the system's reason on a line of its own.
void WriteFailedMessage(const wxString& path, const wxString& reason)
{
    OpenFailedMessage(path);
    if (!reason.empty())
        wxLogError("%s", reason);
}

// Splits `bytes` at LF, CR LF or CR. The first line is passed even when empty,
// later empty lines are skipped.
template <typename Visit> void ForEachLine(const std::string& bytes, size_t start, Visit visit)
{
    bool first = true;
    size_t pos = start;
    while (first || pos < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", pos);
        if (end == std::string::npos)
            end = bytes.size();
        if (first || end > pos)
            visit(bytes.data() + pos, end - pos, first);
        first = false;
        pos = end;
        if (pos < bytes.size())
            pos += bytes[pos] == '\r' && pos + 1 < bytes.size() && bytes[pos + 1] == '\n' ? 2 : 1;
    }
}

// Where the first comma-delimited field of a record line ends, just past its
// comma (or the end): the first comma outside double quotes, where quotes
// toggle as ExtractToken treats them.
template <typename Iterator> Iterator AfterFirstField(Iterator begin, Iterator end)
{
    bool quoted = false;
    for (; begin != end; ++begin) {
        if (*begin == '"')
            quoted = !quoted;
        else if (*begin == ',' && !quoted)
            return ++begin;
    }
    return end;
}

// The converter for a file that starts with a UTF-16 or UTF-32 byte-order
// mark, or null for UTF-8 (with or without its mark). `start` is set past the
// mark.
const wxMBConv* ByteOrderMark(const std::string& bytes, size_t& start)
{
    static const wxMBConvUTF32LE utf32le;
    static const wxMBConvUTF32BE utf32be;
    static const wxMBConvUTF16LE utf16le;
    static const wxMBConvUTF16BE utf16be;
    static const struct {
        const char* mark;
        size_t length;
        const wxMBConv* conv;
    } marks[] = {{"\xEF\xBB\xBF", 3, nullptr},
                 {"\xFF\xFE\0\0", 4, &utf32le},
                 {"\0\0\xFE\xFF", 4, &utf32be},
                 {"\xFF\xFE", 2, &utf16le},
                 {"\xFE\xFF", 2, &utf16be}};
    start = 0;
    for (const auto& m : marks) {
        if (bytes.size() >= m.length && bytes.compare(0, m.length, m.mark, m.length) == 0) {
            start = m.length;
            return m.conv;
        }
    }
    return nullptr;
}

bool IsBase64Char(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

// Base64 text with its padding, decoding to `bytes` bytes; false when it is
// not Base64 at all.
bool Base64Length(const char* data, size_t length, size_t& bytes)
{
    size_t padding = 0;
    while (padding < 2 && padding < length && data[length - 1 - padding] == '=')
        ++padding;
    if (length == 0 || length % 4 != 0)
        return false;
    for (size_t i = 0; i < length - padding; ++i)
        if (!IsBase64Char(data[i]))
            return false;
    bytes = length / 4 * 3 - padding;
    return true;
}

// The password check: Base64 of a SHA-256 digest, 44 characters.
bool LooksLikeHeader(const char* data, size_t length)
{
    size_t bytes = 0;
    return length == 44 && Base64Length(data, length, bytes) && bytes == 32;
}

// A company's line: a name field and the Base64 of an encrypted record,
// which is the salt and the key check (a block each) and whole blocks of
// the record and its MAC. A line cut short or changed by hand fails this.
bool LooksLikeRecordLine(const char* data, size_t length)
{
    const char* const cipher = AfterFirstField(data, data + length);
    if (cipher == data || cipher[-1] != ',')
        return false;
    size_t bytes = 0;
    const size_t block = 8, mac = 20;
    return Base64Length(cipher, static_cast<size_t>(data + length - cipher), bytes) && bytes % block == 0 &&
           bytes >= 2 * block + (mac + block - 1) / block * block;
}

} // namespace

int AuthorisationAgeDays(const wxDateTime& date, const wxDateTime& now)
{
    if (!date.IsValid() || !now.IsValid())
        return INT_MAX;
    // Whole minutes kept in 32 bits, as the stored ages have always been
    // counted, then whole hours and whole days, each truncated toward zero.
    const wxLongLong milliseconds = (now - date).GetMilliseconds();
    const int64_t minutes64 = milliseconds.GetValue() / 1000 / 60;
    const auto minutes = static_cast<int32_t>(static_cast<uint32_t>(minutes64 & 0xFFFFFFFF));
    return minutes / 60 / 24;
}

QBLockFile::QBLockFile() : directory(wxStandardPaths::Get().GetUserLocalDataDir()) {}

QBLockFile::~QBLockFile()
{
    WipeString(header);
    WipeString(consumerKey);
    WipeString(password);
    for (auto& record : records)
        WipeString(record);
}

wxString QBLockFile::GetFilePath() const
{
    return directory + wxFILE_SEP_PATH + fileName;
}

void QBLockFile::Reset()
{
    loaded = false;
    WipeString(header);
    WipeString(consumerKey);
    WipeString(password);
    for (auto& record : records)
        WipeString(record);
    records.Clear();
    names.Clear();
}

bool QBLockFile::Load(const wxString& key)
{
    const wxString path = GetFilePath();
    std::string bytes;
    wxString reason;
    const ReadResult result = ReadWholeFile(path, bytes, reason);
    if (result == ReadResult::Missing) {
        loaded = false;
        readFailed = false;
        return false;
    }
    Reset();
    consumerKey = key;
    readFailed = result == ReadResult::Failed;
    if (readFailed) {
        // Not the same as no file: whoever goes on must not write over it.
        ReadFailedMessage(path, reason);
        return false;
    }
    size_t damaged = 0;
    if (!ParseContents(bytes, header, records, names, &damaged)) {
        // Not ours, or ruined from its first line: its text is never shown,
        // and it is never written over.
        readFailed = true;
        Reset();
        consumerKey = key;
        wxLogError("%s", "The credential file is not a credential file, or its first line is damaged:\n" + path +
                             "\nIt was left as it is. Move it away to start again with a new password.");
        return false;
    }
    if (damaged > 0)
        wxLogWarning("%s",
                     wxString::Format("The credential file is damaged: %d of %d company records can be "
                                      "read, the others are left out (they will be gone after the next "
                                      "change of the file):\n",
                                      static_cast<int>(records.size()), static_cast<int>(records.size() + damaged)) +
                         path);
    loaded = true;
    return true;
}

bool QBLockFile::Reload()
{
    if (!loaded)
        return false;
    const wxString path = GetFilePath();
    std::string bytes;
    wxString reason;
    const ReadResult result = ReadWholeFile(path, bytes, reason);
    if (result != ReadResult::Ok) {
        if (result == ReadResult::Failed)
            ReadFailedMessage(path, reason);
        return false;
    }
    wxString freshHeader;
    wxArrayString freshRecords;
    wxArrayString freshNames;
    ParseContents(bytes, freshHeader, freshRecords, freshNames);
    // Under another password the records are not ours to read: what was
    // loaded stays until the password is asked again.
    const bool samePassword = freshHeader == header;
    if (samePassword)
        AdoptContents(freshHeader, freshRecords, freshNames);
    WipeString(freshHeader);
    for (auto& record : freshRecords)
        WipeString(record);
    return samePassword;
}

bool QBLockFile::ParseContents(std::string& bytes, wxString& toHeader, wxArrayString& toRecords, wxArrayString& toNames,
                               size_t* damaged) const
{
    if (damaged)
        *damaged = 0;
    bool headerValid = false;
    WipeString(toHeader);
    toRecords.Clear();
    toNames.Clear();
    size_t start = 0;
    if (const wxMBConv* conv = ByteOrderMark(bytes, start)) {
        // Rare: re-encode as UTF-8 and read on as usual.
        size_t length = 0;
        wxWCharBuffer wide = conv->cMB2WC(bytes.data() + start, bytes.size() - start, &length);
        wxString text;
        if (wide.data()) {
            text.assign(wide.data(), length);
            std::fill(wide.data(), wide.data() + length, L' ');
        }
        WipeString(bytes);
        bytes.reserve(UTF8Length(text));
        AppendUTF8(bytes, text);
        WipeString(text);
        start = 0;
    }
    ForEachLine(bytes, start, [&](const char* data, size_t length, bool first) {
        if (first) {
            headerValid = LooksLikeHeader(data, length);
            AppendFromUTF8(toHeader, data, length);
            return;
        }
        if (!LooksLikeRecordLine(data, length)) {
            if (damaged)
                ++*damaged;
            return;
        }
        // The name is taken from the first field only, so that a huge line
        // is not copied around just to find it.
        wxString nameField;
        AppendFromUTF8(nameField, data, static_cast<size_t>(AfterFirstField(data, data + length) - data));
        toNames.Add(ExtractToken(nameField, ','));
        toRecords.Add(wxString());
        AppendFromUTF8(toRecords.Last(), data, length);
    });
    WipeString(bytes);
    return headerValid;
}

void QBLockFile::AdoptContents(const wxString& newHeader, const wxArrayString& newRecords,
                               const wxArrayString& newNames)
{
    for (auto& record : records)
        WipeString(record);
    WipeString(header);
    header = newHeader;
    records = newRecords;
    names = newNames;
}

wxString QBLockFile::GetLockPath() const
{
    return directory + wxFILE_SEP_PATH + lockFileName;
}

wxString QBLockFile::GetRenewalLockPath() const
{
    return directory + wxFILE_SEP_PATH + renewalLockFileName;
}

bool QBLockFile::LockForChange(FileLock& lock) const
{
    wxString reason = "the folder cannot be created";
    if (EnsureFolder(directory)) {
        // Others hold the lock only while they read and replace the file, a
        // matter of milliseconds; one that holds it far longer has stopped,
        // and waiting for it would hang this program too.
        const FileLock::Result result =
            lock.AcquireWithin(GetLockPath(), std::chrono::seconds(changeLockWaitSeconds), &reason);
        if (result == FileLock::Locked)
            return true;
        if (result == FileLock::Busy)
            reason = wxString::Format("Another program has held it for more than %d seconds.", changeLockWaitSeconds);
    }
    wxLogError("Error - Failed to lock file:\n%s\n%s", GetLockPath(), reason);
    return false;
}

bool QBLockFile::CheckPassword(wxString& candidate)
{
    if (candidate.empty() || !loaded)
        return false;
    wxString hash = HashPassword(candidate);
    const bool equal = !hash.empty() && hash == header;
    if (equal && &candidate != &password) {
        WipeString(password);
        password = candidate;
    }
    WipeString(hash);
    // Once the records can be read: what a stopped run left beside the file
    // may hold the only live refresh token of a company.
    if (equal && !leftoversChecked) {
        leftoversChecked = true;
        AdoptLeftovers();
    }
    return equal;
}

bool QBLockFile::ProveWritable(size_t extraBytes)
{
    FileLock lock;
    if (!LockForChange(lock))
        return false;
    wxString reason;
    bool ok = false;
    {
        wxLogNull quiet; // the user is told below, once
        const wxString target = FollowedFilePath(GetFilePath());
        reason = "It is a symbolic link whose target cannot be reached.";
        if (!target.empty()) {
            // As large as the file will be: a full disk or a size limit shows now.
            const wxULongLong current = wxFileName::GetSize(target);
            const size_t size = (current == wxInvalidSize ? 0 : static_cast<size_t>(current.GetValue())) + extraBytes;
            wxFile file;
            errno = 0;
            const wxString temporary = wxFileName::CreateTempFileName(target + ".", &file);
            ok = !temporary.empty() && file.IsOpened();
            const std::string filler(64 * 1024, ' ');
            for (size_t written = 0; ok && written < size;) {
                const size_t n = file.Write(filler.data(), std::min(filler.size(), size - written));
                ok = n > 0;
                written += n;
            }
            ok = file.IsOpened() && file.Flush() && file.Close() && ok;
            reason = wxSysErrorMsgStr(errno != 0 ? errno : wxSysErrorCode());
            if (!temporary.empty())
                wxRemoveFile(temporary);
        }
    }
    if (!ok)
        WriteFailedMessage(GetFilePath(), reason);
    return ok;
}

const char* const QBLockFile::kMadeElsewhereText =
    "Another program has created the credential file meanwhile, under another password; it was left as it is. "
    "Use its password.";

bool QBLockFile::CreateFile(wxString& newPassword, Create mode)
{
    Reset();
    FileLock lock;
    if (!LockForChange(lock))
        return false;
    // A file that is there but cannot be read may hold companies that are
    // still wanted: it is never written over. Nor is one that another
    // program made after the caller found none: it may hold a company that
    // program has just authorised.
    {
        std::string bytes;
        wxString reason;
        const ReadResult read = ReadWholeFile(GetFilePath(), bytes, reason);
        WipeString(bytes);
        if (read == ReadResult::Failed) {
            readFailed = true;
            ReadFailedMessage(GetFilePath(), reason);
            return false;
        }
        if (read == ReadResult::Ok && mode == Create::NewOnly)
            return false;
    }
    wxString hash = HashPassword(newPassword);
    const wxString eol = wxTextBuffer::GetEOL();
    std::string content;
    content.reserve(UTF8Length(hash) + UTF8Length(eol));
    AppendUTF8(content, hash);
    AppendUTF8(content, eol);
    // A failure is noticed by the Load that follows.
    wxString reason;
    const bool written = ReplaceFile(directory, GetFilePath(), content, reason);
    WipeString(content);
    WipeString(hash);
    return written;
}

bool QBLockFile::SaveAuthentication(wxString& name, const wxString& companyId, const std::string& token,
                                    const std::string& tokenSecret, wxDateTime date)
{
    CleanCompanyName(name);
    if (!loaded || name.empty() || companyId.empty() || token.empty() || tokenSecret.empty() || password.empty() ||
        !date.IsValid()) {
        wxLogError("File not loaded or no data to save.");
        return false;
    }
    if (!CheckPassword(password)) {
        wxLogError("Failed password check before saving.");
        return false;
    }

    const wxString dateText = date.Format("%Y-%m-%d");
    std::string plaintext;
    plaintext.reserve(UTF8Length(companyId) + token.size() + tokenSecret.size() + UTF8Length(dateText) + 3);
    AppendUTF8(plaintext, companyId);
    plaintext += ',';
    plaintext += token;
    plaintext += ',';
    plaintext += tokenSecret;
    plaintext += ',';
    AppendUTF8(plaintext, dateText);
    wxString line;
    const bool encrypted = EncryptLine(name, plaintext, line);
    WipeString(plaintext);
    if (!encrypted) {
        wxLogError("Failed to encrypt the company's record.");
        return false;
    }
    const bool stored = PutRecord(name, companyId, line);
    WipeString(line);
    return stored;
}

bool QBLockFile::PutRecord(const wxString& name, const wxString& companyId, const wxString& line)
{
    // One change at a time, applied to the file as it is now: what another
    // process stored since this object read it stays.
    FileLock lock;
    if (!LockForChange(lock))
        return false;
    const wxString path = GetFilePath();
    std::string bytes;
    wxString reason;
    const ReadResult result = ReadWholeFile(path, bytes, reason);
    if (result != ReadResult::Ok) {
        ReadFailedMessage(path, result == ReadResult::Missing ? wxSysErrorMsgStr(ENOENT) : reason);
        return false;
    }
    wxString freshHeader;
    wxArrayString freshRecords;
    wxArrayString freshNames;
    ParseContents(bytes, freshHeader, freshRecords, freshNames);
    wxString hash = HashPassword(password);
    const bool samePassword = !hash.empty() && hash == freshHeader;
    WipeString(hash);
    if (!samePassword) {
        wxLogError("Failed password check before saving.");
        WipeString(freshHeader);
        for (auto& record : freshRecords)
            WipeString(record);
        return false;
    }

    // The company's earlier record goes, under its name or under an older
    // name the company had.
    std::string passphrase;
    MakePassphrase(passphrase);
    for (size_t i = freshRecords.size(); i-- > 0;) {
        if (freshNames[i] == name ||
            (!companyId.empty() && RecordCompanyId(freshRecords[i], passphrase) == companyId)) {
            WipeString(freshRecords[i]);
            freshRecords.RemoveAt(i);
            freshNames.RemoveAt(i);
        }
    }
    WipeString(passphrase);
    freshNames.Add(name);
    freshRecords.Add(line);
    AdoptContents(freshHeader, freshRecords, freshNames);
    WipeString(freshHeader);
    for (auto& record : freshRecords)
        WipeString(record);
    return SaveFile();
}

wxString QBLockFile::StoredCompanyId(wxString name) const
{
    name.Trim(true).Trim(false);
    const int index = names.Index(name, true);
    if (index == wxNOT_FOUND)
        return wxString();
    std::string passphrase;
    MakePassphrase(passphrase);
    const wxString id = RecordCompanyId(records[index], passphrase);
    WipeString(passphrase);
    return id;
}

wxString QBLockFile::RecordCompanyId(const wxString& line, const std::string& passphrase)
{
    const auto from = AfterFirstField(line.begin(), line.end());
    std::string encoded;
    encoded.reserve(static_cast<size_t>(line.end() - from));
    for (auto it = from; it != line.end(); ++it) {
        if ((*it).GetValue() >= 0x80) {
            WipeString(encoded);
            return wxString();
        }
        encoded += static_cast<char>((*it).GetValue());
    }
    std::string plaintext;
    const bool decrypted = DecryptRecord(encoded, passphrase, plaintext);
    WipeString(encoded);
    wxString id;
    if (decrypted) {
        size_t begin = 0;
        if (IsOAuth2Record(plaintext))
            begin = plaintext.find(',') + 1;
        const size_t comma = plaintext.find(',', begin);
        AppendFromUTF8(id, plaintext.data() + begin, (comma == std::string::npos ? plaintext.size() : comma) - begin);
    }
    WipeString(plaintext);
    return id;
}

bool QBLockFile::LoadAuthentication(wxString name, wxString& companyId, std::string& token, std::string& tokenSecret,
                                    wxDateTime& date)
{
    name.Trim(true).Trim(false);
    if (!loaded || name.empty() || password.empty() || consumerKey.empty())
        return false;
    const int index = names.Index(name, true);
    if (index == wxNOT_FOUND)
        return false;

    // Everything after the name field is the Base64 ciphertext; anything
    // beyond ASCII cannot belong to it.
    const wxString& line = records[index];
    const auto from = AfterFirstField(line.begin(), line.end());
    std::string encoded;
    encoded.reserve(static_cast<size_t>(line.end() - from));
    bool ascii = true;
    for (auto it = from; it != line.end() && ascii; ++it) {
        ascii = (*it).GetValue() < 0x80;
        encoded += static_cast<char>((*it).GetValue() & 0x7F);
    }

    std::string passphrase;
    std::string plaintext;
    bool decrypted = false;
    if (ascii) {
        MakePassphrase(passphrase);
        decrypted = DecryptRecord(encoded, passphrase, plaintext);
        WipeString(passphrase);
    }
    WipeString(encoded);
    if (!decrypted)
        return false;

    // company ID, token, token secret, date; the first three end at a comma.
    size_t pos = 0;
    auto nextField = [&plaintext, &pos](size_t& begin) {
        begin = pos;
        const size_t comma = plaintext.find(',', pos);
        const size_t end = comma == std::string::npos ? plaintext.size() : comma;
        pos = comma == std::string::npos ? plaintext.size() : comma + 1;
        return end - begin;
    };
    size_t begin = 0;
    size_t length = nextField(begin);
    WipeString(companyId);
    AppendFromUTF8(companyId, plaintext.data() + begin, length);
    length = nextField(begin);
    WipeString(token);
    token.assign(plaintext, begin, length);
    length = nextField(begin);
    WipeString(tokenSecret);
    tokenSecret.assign(plaintext, begin, length);

    // The date must fill the rest exactly; one that does not parse makes the
    // record unusable.
    wxString dateText;
    bool dateOk = true;
    for (size_t i = pos; i < plaintext.size() && dateOk; ++i) {
        // A byte beyond ASCII is no date; the toolkit would also assert when
        // asked to read it as a character of the narrow encoding.
        dateOk = static_cast<unsigned char>(plaintext[i]) < 0x80;
        if (dateOk)
            dateText += static_cast<wxChar>(plaintext[i]);
    }
    WipeString(plaintext);
    wxDateTime parsed;
    wxString::const_iterator end;
    dateOk = dateOk && parsed.ParseFormat(dateText, "%Y-%m-%d", &end) && end == dateText.end() && parsed.IsValid();
    if (dateOk)
        date = parsed;

    return dateOk && AuthorisationAgeDays(date) < usableDays && !companyId.empty() && !token.empty() &&
           !tokenSecret.empty();
}

int QBLockFile::ChooseCompany(wxString& name)
{
    if (!loaded)
        return -1;
    // Another program may have stored or renamed a company since the file
    // was loaded; the list and the record read next are the file's own.
    Reload();
    if (records.empty())
        return 0;
    wxArrayString choices(names);
    choices.Add(newEntry);
    const int chosen =
        interaction ? interaction->ChooseFromList("Select QuickBooks Company",
                                                  "Choose an existing company to access on QuickBooks,\n or select "
                                                  "NEW to authorise access to a new company,\n or re-authorise an "
                                                  "existing company.",
                                                  choices)
                    : -1;
    if (chosen < 0 || static_cast<size_t>(chosen) >= choices.size())
        return -1;
    if (choices[chosen] == newEntry) {
        name.clear();
        return 0;
    }
    name = choices[chosen];
    return 1;
}

bool QBLockFile::SaveFile()
{
    const wxString eol = wxTextBuffer::GetEOL();
    const bool withRecords = !records.empty() && records.size() == names.size();
    size_t size = UTF8Length(header) + UTF8Length(eol);
    if (withRecords)
        for (const auto& record : records)
            size += UTF8Length(record) + UTF8Length(eol);
    std::string content;
    content.reserve(size);
    AppendUTF8(content, header);
    AppendUTF8(content, eol);
    if (withRecords) {
        for (const auto& record : records) {
            AppendUTF8(content, record);
            AppendUTF8(content, eol);
        }
    }
    wxString reason;
    const bool written = ReplaceFile(directory, GetFilePath(), content, reason);
    WipeString(content);
    if (!written)
        WriteFailedMessage(GetFilePath(), reason);
    return written;
}
