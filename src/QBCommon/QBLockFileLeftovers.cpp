// Files beside the credential file that hold records it may lack: the
// temporary file of a run stopped while it replaced the file (after the
// service had renewed a grant and retired the old refresh token), and a
// renewal kept aside because the file could not take it. The next start
// takes their newer records in and removes them.
#include <cctype>

#include <wx/dir.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/textbuf.h>

#include "Common/FileLock.h"
#include "Common/FileReplace.h"
#include "Common/gwxFileCommon.h"
#include "QBCommon/OAuth2Record.h"
#include "QBCommon/QBLockFile.h"
#include "QBCommon/QBLockFileIO.h"
#include "platform/FileKind.h"

namespace {

// What orders two records of one company: an OAuth 2.0 record by its access
// token's expiry (a later renewal ends later), an OAuth 1.0a one by its date.
struct RecordAge {
    wxString companyId;
    wxDateTime issued;
    bool ok = false;
};

RecordAge AgeOf(const std::string& plaintext)
{
    RecordAge age;
    if (IsOAuth2Record(plaintext)) {
        OAuth2Record record;
        age.ok = ParseOAuth2Record(plaintext, record) && record.accessExpires.IsValid();
        age.companyId = record.companyId;
        age.issued = record.accessExpires;
        return age;
    }
    const size_t comma = plaintext.find(',');
    const size_t last = plaintext.rfind(',');
    if (comma == std::string::npos || last == comma)
        return age;
    age.companyId = wxString::FromUTF8(plaintext.data(), comma);
    wxString::const_iterator end;
    const wxString date = wxString::FromUTF8(plaintext.substr(last + 1));
    age.ok = !age.companyId.empty() && age.issued.ParseFormat(date, "%Y-%m-%d", &end) && end == date.end();
    return age;
}

} // namespace

wxArrayString QBLockFile::LeftoverPaths() const
{
    wxArrayString paths;
    const wxString target = FollowedFilePath(GetFilePath());
    if (target.empty())
        return paths;
    const wxFileName name(target);
    wxDir folder(name.GetPath());
    if (!folder.IsOpened())
        return paths;
    // Temporary files are named after the file and six letters or digits;
    // any other name (a copy the user made) is not ours to take or remove.
    wxString found;
    for (bool more = folder.GetFirst(&found, name.GetFullName() + "??????", wxDIR_FILES | wxDIR_HIDDEN); more;
         more = folder.GetNext(&found)) {
        const wxString suffix = found.Mid(name.GetFullName().length());
        bool temporary = suffix.length() == 6;
        for (const wxUniChar c : suffix)
            temporary = temporary && c.IsAscii() && std::isalnum(static_cast<unsigned char>(c.GetValue()));
        const wxString path = name.GetPath() + wxFILE_SEP_PATH + found;
        if (temporary && platform::IsPlainFile(path))
            paths.Add(path);
    }
    return paths;
}

bool QBLockFile::TakeNewer(const wxString& line, const wxString& name, wxArrayString& targetRecords,
                           wxArrayString& targetNames, const std::string& passphrase)
{
    std::string plaintext;
    if (!DecryptLine(line, passphrase, plaintext))
        return false;
    const RecordAge candidate = AgeOf(plaintext);
    WipeString(plaintext);
    if (!candidate.ok)
        return false;
    for (size_t i = 0; i < targetRecords.size(); ++i) {
        if (!DecryptLine(targetRecords[i], passphrase, plaintext))
            continue;
        const RecordAge present = AgeOf(plaintext);
        WipeString(plaintext);
        if (present.companyId != candidate.companyId)
            continue;
        if (present.ok && !candidate.issued.IsLaterThan(present.issued))
            return false;
        WipeString(targetRecords[i]);
        targetRecords[i] = line;
        targetNames[i] = name;
        notInFile.Add(name);
        return true;
    }
    targetRecords.Add(line);
    targetNames.Add(name);
    notInFile.Add(name);
    return true;
}

void QBLockFile::AdoptLeftovers()
{
    const wxArrayString leftovers = LeftoverPaths();
    if (leftovers.empty())
        return;
    // Under the lock no one is writing a temporary file: whatever is there
    // was left behind.
    FileLock lock;
    if (!LockForChange(lock))
        return;
    std::string bytes;
    wxString reason;
    if (credentialfile::ReadWholeFile(GetFilePath(), bytes, reason) != credentialfile::ReadResult::Ok)
        return;
    wxString freshHeader;
    wxArrayString freshRecords, freshNames;
    const bool valid = ParseContents(bytes, freshHeader, freshRecords, freshNames);
    if (!valid || freshHeader != header) {
        WipeString(freshHeader);
        for (auto& record : freshRecords)
            WipeString(record);
        return;
    }
    std::string passphrase;
    MakePassphrase(passphrase);
    int taken = 0;
    for (const wxString& path : leftovers) {
        wxString otherHeader;
        wxArrayString otherRecords, otherNames;
        // One under another password is from before a password change,
        // which dropped every company: it holds nothing to take.
        if (credentialfile::ReadWholeFile(path, bytes, reason) == credentialfile::ReadResult::Ok &&
            ParseContents(bytes, otherHeader, otherRecords, otherNames) && otherHeader == header) {
            for (size_t i = 0; i < otherRecords.size(); ++i)
                taken += TakeNewer(otherRecords[i], otherNames[i], freshRecords, freshNames, passphrase) ? 1 : 0;
        }
        WipeString(bytes);
        WipeString(otherHeader);
        for (auto& record : otherRecords)
            WipeString(record);
    }
    WipeString(passphrase);
    bool stored = true;
    if (taken > 0) {
        AdoptContents(freshHeader, freshRecords, freshNames);
        stored = SaveFile();
        if (stored)
            notInFile.Clear();
        wxLogWarning("%s", wxString::Format("%d newer company record%s that an earlier run could not store %s taken "
                                            "into the credential file%s.",
                                            taken, taken == 1 ? "" : "s", taken == 1 ? "was" : "were",
                                            stored ? "" : " for this run; the file could not be written"));
    }
    WipeString(freshHeader);
    for (auto& record : freshRecords)
        WipeString(record);
    // Kept while the file lacks what they hold.
    if (stored)
        for (const wxString& path : leftovers)
            wxRemoveFile(path);
}

bool QBLockFile::KeepAside(const wxString& name, const OAuth2Record& record)
{
    std::string plaintext;
    FormatOAuth2Record(record, plaintext);
    wxString line;
    const bool encrypted = EncryptLine(name, plaintext, line);
    WipeString(plaintext);
    const wxString target = FollowedFilePath(GetFilePath());
    if (!encrypted || target.empty())
        return false;
    const wxString eol = wxTextBuffer::GetEOL();
    std::string content;
    content.reserve(UTF8Length(header) + UTF8Length(line) + 2 * UTF8Length(eol));
    AppendUTF8(content, header);
    AppendUTF8(content, eol);
    AppendUTF8(content, line);
    AppendUTF8(content, eol);
    WipeString(line);
    wxLogNull quiet; // the caller says what happened
    wxFile file;
    // Private to the user, named as the leftovers the next start looks for.
    const wxString path = wxFileName::CreateTempFileName(target + ".", &file);
    bool ok = !path.empty() && file.IsOpened() && file.Write(content.data(), content.size()) == content.size();
    ok = file.IsOpened() && file.Flush() && file.Close() && ok;
    WipeString(content);
    if (!ok) {
        if (!path.empty())
            wxRemoveFile(path);
        return false;
    }
    SyncFolder(wxFileName(target).GetPath());
    return true;
}
