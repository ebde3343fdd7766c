#include "backup/Manifest.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include <cryptopp/files.h>
#include <cryptopp/filters.h>
#include <cryptopp/hex.h>
#include <cryptopp/sha.h>
#include <wx/ffile.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include "Common/JsonDocument.h"
#include "Common/JsonWriter.h"
#include "backup/CopyResponseOutput.h"

#ifndef QV_PROGRAM_VERSION
#define QV_PROGRAM_VERSION "unknown"
#endif

namespace {

// Tells a manifest from any other JSON file; a reader refuses other kinds.
const char* const kKind = "Quillvault backup manifest";
const int kLayout = 1;
// Far above the manifest of any company (about 300 bytes a file), far below
// what would hurt to read.
const wxFileOffset kLargestManifest = 256 << 20;

const char* const kStatusTexts[] = {"complete", "incomplete", "cancelled", "failed"};

void AppendQuoted(std::string& out, const wxString& text)
{
    const wxScopedCharBuffer utf8 = text.utf8_str();
    out += '"';
    for (size_t i = 0; i < utf8.length(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8.data()[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
}

void AppendMember(std::string& out, const char* name, const wxString& value)
{
    out += '"';
    out += name;
    out += "\":";
    AppendQuoted(out, value);
    out += ',';
}

void AppendMember(std::string& out, const char* name, std::uint64_t value)
{
    out += '"';
    out += name;
    out += "\":";
    out += std::to_string(value);
    out += ',';
}

void AppendFlag(std::string& out, const char* name, bool value)
{
    out += '"';
    out += name;
    out += value ? "\":true," : "\":false,";
}

// Closes an object or array whose last member left a comma behind.
void Close(std::string& out, char bracket)
{
    if (!out.empty() && out.back() == ',')
        out.back() = bracket;
    else
        out += bracket;
}

// '"name":["a","b"],'
void AppendList(std::string& out, const char* name, const std::vector<wxString>& items)
{
    out += '"';
    out += name;
    out += "\":[";
    for (const wxString& item : items) {
        AppendQuoted(out, item);
        out += ',';
    }
    Close(out, ']');
    out += ',';
}

// ',"name":{"name":...,"sha256":...}' for a link that is set.
void AppendLink(std::string& out, const char* name, const ManifestLink& link)
{
    if (link.empty())
        return;
    out += ",\"";
    out += name;
    out += "\":{";
    AppendMember(out, "name", link.name);
    AppendMember(out, "sha256", wxString(link.sha256));
    Close(out, '}');
}

bool Text(simdjson::dom::element object, const char* name, wxString& value)
{
    simdjson::dom::element member;
    if (!JsonMember(object, name, member) || member.type() != simdjson::dom::element_type::STRING)
        return false;
    const std::string_view text = member.get_string().value_unsafe();
    value = wxString::FromUTF8(text.data(), text.size());
    return true;
}

bool Number(simdjson::dom::element object, const char* name, std::uint64_t& value)
{
    simdjson::dom::element member;
    if (!JsonMember(object, name, member))
        return false;
    if (member.type() == simdjson::dom::element_type::UINT64) {
        value = member.get_uint64().value_unsafe();
        return true;
    }
    if (member.type() == simdjson::dom::element_type::INT64 && member.get_int64().value_unsafe() >= 0) {
        value = static_cast<std::uint64_t>(member.get_int64().value_unsafe());
        return true;
    }
    return false;
}

bool Flag(simdjson::dom::element object, const char* name, bool& value)
{
    simdjson::dom::element member;
    if (!JsonMember(object, name, member) || member.type() != simdjson::dom::element_type::BOOL)
        return false;
    value = member.get_bool().value_unsafe();
    return true;
}

bool Number(simdjson::dom::element object, const char* name, int& value)
{
    std::uint64_t wide = 0;
    if (!Number(object, name, wide) || wide > 0x7fffffff)
        return false;
    value = static_cast<int>(wide);
    return true;
}

bool IsHexDigest(const std::string& text)
{
    if (text.size() != 64)
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// A file name as a manifest may give it: a name in the manifest's own
// folder, never a path that leads elsewhere.
bool IsPlainFileName(const wxString& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (wxUniChar c : name) {
        if (c == '/' || c == '\\' || c == ':' || c < 0x20)
            return false;
    }
    return true;
}

// An attachment's name as a manifest may give it: the run's own attachment
// folder, one separator and a plain file name. Anything else could make a
// check read a file outside the run.
bool IsAttachmentName(const wxString& name, const RunManifest& run)
{
    wxString file;
    return IsPlainFileName(run.namePart) && IsPlainFileName(run.stamp) &&
           name.StartsWith(AttachmentFolderName(run.namePart, run.stamp) + "/", &file) && IsPlainFileName(file);
}

// An optional link to another manifest in the same folder. False when it is
// there but not a plain name with a digest.
bool ReadLink(simdjson::dom::element root, const char* name, ManifestLink& link)
{
    simdjson::dom::element member;
    if (!JsonMember(root, name, member))
        return true;
    wxString digest;
    if (!Text(member, "name", link.name) || !IsPlainFileName(link.name) || !Text(member, "sha256", digest))
        return false;
    link.sha256 = std::string(digest.utf8_str());
    return IsHexDigest(link.sha256);
}

} // namespace

wxString ProgramVersion()
{
    return QV_PROGRAM_VERSION;
}

wxString ManifestFileName(const wxString& namePart, const wxString& stamp)
{
    return namePart + "-Manifest-" + stamp + ".json";
}

bool HoldsEveryRecordOf(const RunManifest& run, const wxString& entity)
{
    return !IsIncremental(run) ||
           std::find(run.wholeEntities.begin(), run.wholeEntities.end(), entity) != run.wholeEntities.end();
}

wxString DeletedFileName(const wxString& namePart, const wxString& stamp)
{
    return namePart + "-Deleted-" + stamp + ".json";
}

wxString AttachmentFolderName(const wxString& namePart, const wxString& stamp)
{
    return namePart + "-Attachments-" + stamp;
}

const char* RunStatusText(RunStatus status)
{
    return kStatusTexts[static_cast<int>(status)];
}

wxString ListedPath(const wxString& folder, const wxString& name)
{
    wxFileName path = wxFileName::DirName(folder);
    const wxString sub = name.BeforeLast('/');
    if (!sub.empty())
        path.AppendDir(sub);
    path.SetFullName(name.AfterLast('/'));
    return path.GetFullPath();
}

bool ManifestSaysComplete(const RunManifest& m)
{
    return m.status == RunStatus::Complete && static_cast<int>(m.files.size()) == m.filesExpected &&
           (m.attachmentsExpected < 0 || static_cast<int>(m.attachments.size()) == m.attachmentsExpected) &&
           (m.reportsExpected < 0 || static_cast<int>(m.reports.size()) == m.reportsExpected);
}

wxString ManifestTime(const wxDateTime& time)
{
    // strftime's "+0100" with the colon ISO 8601 asks for.
    wxString zone = time.Format("%z");
    if (zone.length() == 5)
        zone.insert(3, ":");
    return time.Format("%Y-%m-%dT%H:%M:%S") + zone;
}

bool HashFile(const wxString& path, std::uint64_t& size, std::string& sha256)
{
    wxFFile file(path, "rb");
    if (!file.IsOpened())
        return false;
    CryptoPP::SHA256 hash;
    std::vector<unsigned char> buffer(1 << 18);
    std::uint64_t total = 0;
    for (;;) {
        const size_t got = file.Read(buffer.data(), buffer.size());
        if (file.Error())
            return false;
        hash.Update(buffer.data(), got);
        total += got;
        if (got < buffer.size())
            break;
    }
    unsigned char digest[CryptoPP::SHA256::DIGESTSIZE];
    hash.Final(digest);
    std::string hex;
    CryptoPP::StringSource(digest, sizeof digest, true, new CryptoPP::HexEncoder(new CryptoPP::StringSink(hex), false));
    size = total;
    sha256 = hex;
    return true;
}

std::string ManifestJson(const RunManifest& m)
{
    std::string out = "{";
    AppendMember(out, "kind", kKind);
    AppendMember(out, "layout", kLayout);
    AppendMember(out, "programVersion", m.programVersion);
    out += "\"company\":{";
    AppendMember(out, "name", m.companyName);
    AppendMember(out, "id", m.companyID);
    Close(out, '}');
    out += ',';
    AppendMember(out, "protocol", m.protocol);
    AppendMember(out, "started", m.started);
    AppendMember(out, "ended", m.ended);
    AppendMember(out, "namePart", m.namePart);
    AppendMember(out, "timeStamp", m.stamp);
    AppendList(out, "formats", m.formats);
    AppendMember(out, "status", RunStatusText(m.status));
    AppendMember(out, "filesExpected", static_cast<std::uint64_t>(m.filesExpected));
    AppendMember(out, "filesWritten", static_cast<std::uint64_t>(m.files.size()));
    if (m.dataReads >= 0)
        AppendMember(out, "dataReads", static_cast<std::uint64_t>(m.dataReads));
    out += "\"entities\":[";
    for (const ManifestEntity& entity : m.entities) {
        out += '{';
        AppendMember(out, "name", entity.name);
        AppendMember(out, "pages", static_cast<std::uint64_t>(entity.pages));
        AppendMember(out, "records", static_cast<std::uint64_t>(entity.records));
        if (entity.reported >= 0)
            AppendMember(out, "reportedRecords", static_cast<std::uint64_t>(entity.reported));
        if (entity.counted >= 0)
            AppendMember(out, "countedRecords", static_cast<std::uint64_t>(entity.counted));
        if (entity.incomplete)
            AppendFlag(out, "incomplete", true);
        Close(out, '}');
        out += ',';
    }
    Close(out, ']');
    out += ",\"files\":[";
    for (const ManifestFile& file : m.files) {
        out += '{';
        AppendMember(out, "name", file.name);
        AppendMember(out, "entity", file.entity);
        AppendMember(out, "page", static_cast<std::uint64_t>(file.page));
        AppendMember(out, "format", file.format);
        AppendMember(out, "size", file.size);
        AppendMember(out, "sha256", wxString(file.sha256));
        AppendMember(out, "records", static_cast<std::uint64_t>(file.records));
        Close(out, '}');
        out += ',';
    }
    Close(out, ']');
    if (m.attachmentsExpected >= 0) {
        out += ',';
        AppendMember(out, "attachmentsExpected", static_cast<std::uint64_t>(m.attachmentsExpected));
        AppendMember(out, "attachmentsWritten", static_cast<std::uint64_t>(m.attachments.size()));
        out += "\"attachments\":[";
        for (const ManifestAttachment& file : m.attachments) {
            out += '{';
            AppendMember(out, "name", file.name);
            AppendMember(out, "size", file.size);
            AppendMember(out, "sha256", wxString(file.sha256));
            Close(out, '}');
            out += ',';
        }
        Close(out, ']');
    }
    if (m.reportsExpected >= 0) {
        out += ',';
        AppendMember(out, "reportsExpected", static_cast<std::uint64_t>(m.reportsExpected));
        AppendMember(out, "reportsWritten", static_cast<std::uint64_t>(m.reports.size()));
        out += "\"reports\":[";
        for (const ManifestReport& file : m.reports) {
            out += '{';
            AppendMember(out, "name", file.name);
            AppendMember(out, "report", file.report);
            if (!file.basis.empty())
                AppendMember(out, "basis", file.basis);
            if (file.span > 0)
                AppendMember(out, "span", static_cast<std::uint64_t>(file.span));
            AppendMember(out, "parameters", file.parameters);
            AppendMember(out, "format", file.format);
            AppendMember(out, "size", file.size);
            AppendMember(out, "sha256", wxString(file.sha256));
            Close(out, '}');
            out += ',';
        }
        Close(out, ']');
    }
    if (m.sequence > 0)
        out += ",\"sequence\":" + std::to_string(m.sequence);
    AppendLink(out, "previous", m.previous);
    AppendLink(out, "base", m.base);
    if (IsIncremental(m)) {
        out += ",\"incremental\":{";
        AppendMember(out, "changedSince", m.changedSince);
        AppendMember(out, "deleted", m.deletedFile);
        AppendList(out, "whole", m.wholeEntities);
        Close(out, '}');
    }
    if (!m.serviceStarted.empty()) {
        out += ',';
        AppendMember(out, "serviceStarted", m.serviceStarted);
        out.pop_back();
    }
    if (!m.fullReason.empty()) {
        out += ',';
        AppendMember(out, "fullBecause", m.fullReason);
        out.pop_back();
    }
    out += '}';

    // The same layout as the structured JSON files beside it.
    JsonDocument document;
    std::string error;
    if (!document.Parse(out, error))
        return out;
    std::string styled;
    WriteStyledJson(document.Root(), styled);
    return styled;
}

bool WriteManifest(const RunManifest& manifest, const wxString& path)
{
    return WriteOutputFile(path, ManifestJson(manifest));
}

bool ReadManifest(const wxString& path, RunManifest& m, wxString& error)
{
    m = RunManifest();
    // A regular file only: a FIFO of that name would hold the open for ever.
    wxFFile file;
    if (wxFileExists(path))
        file.Open(path, "rb");
    const wxFileOffset length = file.IsOpened() ? file.Length() : -1;
    if (length < 0 || length > kLargestManifest) {
        if (length >= 0)
            error = "is too large for a manifest";
        else if (!wxFileExists(path) && wxFileName::Exists(path, wxFILE_EXISTS_ANY))
            error = "cannot be read: it is not a regular file";
        else
            error = "cannot be read";
        return false;
    }
    std::string text(static_cast<size_t>(length), '\0');
    if (file.Read(&text[0], text.size()) != text.size()) {
        error = "cannot be read";
        return false;
    }
    return ParseManifest(text, m, error);
}

bool ParseManifest(const std::string& text, RunManifest& m, wxString& error)
{
    m = RunManifest();
    JsonDocument document;
    std::string parseError;
    wxString kind;
    std::uint64_t layout = 0;
    if (!document.Parse(text, parseError) || !Text(document.Root(), "kind", kind) || kind != kKind ||
        !Number(document.Root(), "layout", layout)) {
        error = "is no backup manifest";
        return false;
    }
    if (layout != kLayout) {
        error =
            wxString::Format("has a layout (%llu) this version does not know", static_cast<unsigned long long>(layout));
        return false;
    }
    const simdjson::dom::element root = document.Root();
    simdjson::dom::element company, formats, entities, files;
    simdjson::dom::array formatList, entityList, fileList;
    wxString status;
    bool ok = Text(root, "programVersion", m.programVersion) && JsonMember(root, "company", company) &&
              Text(company, "name", m.companyName) && Text(company, "id", m.companyID) &&
              Text(root, "protocol", m.protocol) && Text(root, "started", m.started) && Text(root, "ended", m.ended) &&
              Text(root, "namePart", m.namePart) && Text(root, "timeStamp", m.stamp) && Text(root, "status", status) &&
              Number(root, "filesExpected", m.filesExpected) && JsonMember(root, "formats", formats) &&
              JsonMember(root, "entities", entities) && JsonMember(root, "files", files) &&
              !formats.get_array().get(formatList) && !entities.get_array().get(entityList) &&
              !files.get_array().get(fileList);
    if (ok)
        Number(root, "dataReads", m.dataReads);
    if (ok) {
        bool known = false;
        for (int i = 0; i < 4; ++i) {
            if (status == kStatusTexts[i]) {
                m.status = static_cast<RunStatus>(i);
                known = true;
            }
        }
        ok = known;
    }
    if (ok) {
        for (simdjson::dom::element format : formatList) {
            if (format.is_string())
                m.formats.push_back(wxString::FromUTF8(std::string(format.get_string().value_unsafe())));
        }
        for (simdjson::dom::element item : entityList) {
            ManifestEntity entity;
            ok = ok && Text(item, "name", entity.name) && Number(item, "pages", entity.pages) &&
                 Number(item, "records", entity.records);
            Number(item, "reportedRecords", entity.reported);
            Number(item, "countedRecords", entity.counted);
            Flag(item, "incomplete", entity.incomplete);
            m.entities.push_back(entity);
        }
        for (simdjson::dom::element item : fileList) {
            ManifestFile entry;
            wxString digest;
            ok = ok && Text(item, "name", entry.name) && IsPlainFileName(entry.name) &&
                 Text(item, "entity", entry.entity) && Number(item, "page", entry.page) &&
                 Text(item, "format", entry.format) && Number(item, "size", entry.size) &&
                 Text(item, "sha256", digest) && Number(item, "records", entry.records);
            entry.sha256 = std::string(digest.utf8_str());
            ok = ok && IsHexDigest(entry.sha256);
            m.files.push_back(entry);
        }
    }
    // Only runs that saved attachment files list them.
    simdjson::dom::element attachments;
    if (ok && JsonMember(root, "attachments", attachments)) {
        simdjson::dom::array attachmentList;
        ok = Number(root, "attachmentsExpected", m.attachmentsExpected) && !attachments.get_array().get(attachmentList);
        for (simdjson::dom::element item : attachmentList) {
            ManifestAttachment entry;
            wxString digest;
            ok = ok && Text(item, "name", entry.name) && IsAttachmentName(entry.name, m) &&
                 Number(item, "size", entry.size) && Text(item, "sha256", digest);
            entry.sha256 = std::string(digest.utf8_str());
            ok = ok && IsHexDigest(entry.sha256);
            m.attachments.push_back(entry);
        }
    }
    // Only runs that took reports list them.
    simdjson::dom::element reports;
    if (ok && JsonMember(root, "reports", reports)) {
        simdjson::dom::array reportList;
        ok = Number(root, "reportsExpected", m.reportsExpected) && !reports.get_array().get(reportList);
        for (simdjson::dom::element item : reportList) {
            ManifestReport entry;
            wxString digest;
            ok = ok && Text(item, "name", entry.name) && IsPlainFileName(entry.name) &&
                 Text(item, "report", entry.report) && Text(item, "parameters", entry.parameters) &&
                 Text(item, "format", entry.format) && Number(item, "size", entry.size) && Text(item, "sha256", digest);
            Text(item, "basis", entry.basis);
            Number(item, "span", entry.span);
            entry.sha256 = std::string(digest.utf8_str());
            ok = ok && IsHexDigest(entry.sha256);
            m.reports.push_back(entry);
        }
    }
    simdjson::dom::element sequence;
    if (ok && JsonMember(root, "sequence", sequence))
        ok = Number(root, "sequence", m.sequence) && m.sequence > 0;
    ok = ok && ReadLink(root, "previous", m.previous) && ReadLink(root, "base", m.base);
    simdjson::dom::element incremental, whole;
    simdjson::dom::array wholeList;
    // Manifests that only name a base (written before incremental runs said more) say nothing of it.
    if (ok && IsIncremental(m) && JsonMember(root, "incremental", incremental)) {
        ok = Text(incremental, "changedSince", m.changedSince) && Text(incremental, "deleted", m.deletedFile) &&
             (m.deletedFile.empty() || IsPlainFileName(m.deletedFile)) && JsonMember(incremental, "whole", whole) &&
             !whole.get_array().get(wholeList);
        if (ok)
            for (simdjson::dom::element item : wholeList)
                if (ok && (ok = item.is_string()))
                    m.wholeEntities.push_back(wxString::FromUTF8(std::string(item.get_string().value_unsafe())));
    }
    if (ok) {
        Text(root, "fullBecause", m.fullReason);
        Text(root, "serviceStarted", m.serviceStarted);
    }
    if (!ok) {
        error = "is damaged: a member is missing or has the wrong kind of value";
        return false;
    }
    // The counts are written beside the lists: they must agree.
    int written = -1;
    if (!Number(root, "filesWritten", written) || written != static_cast<int>(m.files.size())) {
        error = wxString::Format("is damaged: it lists %d files and says %s", static_cast<int>(m.files.size()),
                                 written < 0 ? wxString("nothing of how many were written")
                                             : wxString::Format("%d were written", written));
        return false;
    }
    written = -1;
    if (m.attachmentsExpected >= 0 &&
        (!Number(root, "attachmentsWritten", written) || written != static_cast<int>(m.attachments.size()))) {
        error = wxString::Format(
            "is damaged: it lists %d attachment files and says %s", static_cast<int>(m.attachments.size()),
            written < 0 ? wxString("nothing of how many were written") : wxString::Format("%d were written", written));
        return false;
    }
    return true;
}
