#include "backup/AttachmentList.h"

#include <charconv>

#include "Common/FileBytes.h"
#include "Common/JsonDocument.h"
#include "backup/WorkerThread.h"

namespace {

// A saved file's name; the temporary name it is written under adds about
// thirty bytes, and both stay within 255.
const size_t kMaxNameBytes = 200;
// Longer endings are not taken for an extension.
const size_t kMaxExtensionChars = 10;

size_t Utf8Length(const wxString& text)
{
    return text.utf8_str().length();
}

// `text` cut to at most `bytes` of UTF-8, on a character boundary.
wxString CutToBytes(const wxString& text, size_t bytes)
{
    wxString kept;
    size_t used = 0;
    for (const wxUniChar c : text) {
        const size_t size = Utf8Length(wxString(c));
        if (used + size > bytes)
            break;
        kept += c;
        used += size;
    }
    return kept;
}

// ".pdf" of "Invoice 1001.pdf": letters and digits only, so it needs no
// further care; empty when the name has no such ending.
wxString Extension(const wxString& fileName)
{
    const int dot = fileName.Find('.', true);
    if (dot <= 0)
        return wxString();
    const wxString ext = fileName.Mid(dot + 1);
    if (ext.empty() || ext.length() > kMaxExtensionChars)
        return wxString();
    for (const wxUniChar c : ext)
        if (!c.IsAscii() || !wxIsalnum(c))
            return wxString();
    return "." + ext;
}

wxString MemberText(simdjson::dom::element record, const char* name)
{
    simdjson::dom::element member;
    if (!JsonMember(record, name, member))
        return wxString();
    return JsonValueText(member);
}

} // namespace

wxString AttachmentFileName(const wxString& id, const wxString& fileName)
{
    const wxString ext = Extension(fileName);
    wxString idPart = SafeFileNamePart(id);
    if (Utf8Length(idPart) > kMaxNameBytes / 4)
        idPart = CutToBytes(idPart, kMaxNameBytes / 4);
    wxString stem = SafeFileNamePart(fileName.Left(fileName.length() - ext.length()));
    const size_t room = kMaxNameBytes - Utf8Length(idPart) - 1 - Utf8Length(ext);
    if (Utf8Length(stem) > room)
        stem = CutToBytes(stem, room);
    // Some systems drop a name's trailing dots and spaces.
    while (ext.empty() && !stem.empty() && (stem.Last() == '.' || stem.Last() == ' '))
        stem.Last() = '_';
    if (stem.empty() && ext.empty())
        return idPart;
    return idPart + "-" + stem + ext;
}

bool IsWebURL(const std::string& url)
{
    return url.compare(0, 8, "https://") == 0 || url.compare(0, 7, "http://") == 0;
}

bool ReadAttachmentPage(const wxString& path, std::vector<AttachmentFile>& files, int& records)
{
    records = 0;
    std::string text;
    if (!ReadFileBytes(path, text))
        return false;
    JsonDocument document;
    std::string error;
    if (!document.Parse(text, error))
        return false;
    simdjson::dom::element response;
    if (!JsonMember(document.Root(), "QueryResponse", response))
        return false;
    simdjson::dom::element list;
    if (!JsonMember(response, "Attachable", list))
        return true; // a page past the end
    simdjson::dom::array array;
    if (list.get_array().get(array) != simdjson::SUCCESS)
        return false;
    for (simdjson::dom::element record : array) {
        ++records;
        AttachmentFile file;
        file.id = MemberText(record, "Id");
        file.fileName = MemberText(record, "FileName");
        file.url = std::string(MemberText(record, "TempDownloadUri").utf8_str());
        const wxString access = MemberText(record, "FileAccessUri");
        // A note without a file has none of these.
        if (file.id.empty() || (file.fileName.empty() && file.url.empty() && access.empty()))
            continue;
        const std::string size(MemberText(record, "Size").utf8_str());
        long long bytes = 0;
        const auto [end, fault] = std::from_chars(size.data(), size.data() + size.size(), bytes);
        if (!size.empty() && fault == std::errc() && end == size.data() + size.size() && bytes >= 0)
            file.size = bytes;
        files.push_back(file);
    }
    return true;
}
