#include "backup/ManifestRecorder.h"

#include <algorithm>
#include <cstring>

#include <simdjson.h>
#include <wx/ffile.h>
#include <wx/log.h>

#include "Common/FileBytes.h"
#include "Common/JsonReindent.h"
#include "Common/NumberText.h"
#include "QBCommon/QBOnline.h"
#include "archive/ManifestChain.h"
#include "archive/ReadOnlyRun.h"
#include "backup/CopyResponseOutput.h"

namespace {

// The service puts QueryResponse and its attributes at the start of an XML
// page.
const size_t kXmlHeadBytes = 4096;

bool ReadXmlTotal(const std::string& head, int& total)
{
    const size_t tag = head.find("<QueryResponse");
    if (tag == std::string::npos)
        return false;
    const size_t end = head.find('>', tag);
    if (end == std::string::npos)
        return false;
    const std::string attributes = head.substr(tag, end - tag);
    const char* const name = " totalCount=\"";
    const size_t at = attributes.find(name);
    if (at == std::string::npos)
        return false;
    const size_t from = at + std::strlen(name);
    const size_t close = attributes.find('"', from);
    return close != std::string::npos && ParseBase10Int(attributes.substr(from, close - from), total);
}

bool ReadJsonTotal(const wxString& path, int& total)
{
    // One pass over the text in this thread's page buffer steps over the
    // records without an index or a copy of the page.
    std::string& bytes = PageInputBuffer();
    if (!ReadFileBytes(path, bytes))
        return false;
    JsonPageFacts facts;
    int value = 0;
    if (ReindentJson(bytes, nullptr, facts)) {
        if (!facts.totalCountFound || !ParseBase10Int(facts.totalCount, value) || value < 0)
            return false;
        total = value;
        return true;
    }
    // A page the re-indenter does not vouch for goes to the parser.
    const simdjson::padded_string text(bytes);
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document document;
    if (parser.iterate(text).get(document))
        return false;
    int64_t parsed = 0;
    if (document.find_field_unordered("QueryResponse").find_field_unordered("totalCount").get_int64().get(parsed) ||
        parsed < 0 || parsed > 0x7fffffff)
        return false;
    total = static_cast<int>(parsed);
    return true;
}

} // namespace

bool ReadReportedTotal(const wxString& responsePath, int& total)
{
    wxFFile file(responsePath, "rb");
    if (!file.IsOpened())
        return false;
    std::string head(kXmlHeadBytes, '\0');
    head.resize(file.Read(&head[0], head.size()));
    file.Close();
    const size_t first = head.find_first_not_of(" \t\r\n\xef\xbb\xbf");
    if (first == std::string::npos)
        return false;
    if (head[first] == '<')
        return ReadXmlTotal(head, total);
    return head[first] == '{' && ReadJsonTotal(responsePath, total);
}

void ManifestRecorder::Begin(const QBOnline& client, const wxString& outputFolder, const wxString& namePart,
                             const wxString& stamp)
{
    manifest = RunManifest();
    unreadable = false;
    attachmentsShort = false;
    attachmentPlaces.clear();
    folder = outputFolder;
    manifest.programVersion = ProgramVersion();
    manifest.companyName = client.GetCompanyName();
    manifest.companyID = client.GetRealmID();
    manifest.protocol = client.GetProtocol() == AuthProtocol::OAuth2 ? "OAuth 2.0" : "OAuth 1.0a";
    manifest.started = ManifestTime(wxDateTime::Now());
    manifest.namePart = namePart;
    manifest.stamp = stamp.StartsWith("-") ? stamp.Mid(1) : stamp;
}

ManifestEntity& ManifestRecorder::Entity(const wxString& name)
{
    for (ManifestEntity& entity : manifest.entities) {
        if (entity.name == name)
            return entity;
    }
    manifest.entities.push_back(ManifestEntity());
    manifest.entities.back().name = name;
    return manifest.entities.back();
}

void ManifestRecorder::Written(wxFileName output, const wxString& extension, const wxString& entity, int page,
                               int records, const wxString& responsePath)
{
    output.SetExt(extension);
    ManifestFile file;
    file.name = output.GetFullName();
    file.entity = entity;
    file.page = page;
    file.format = extension;
    file.records = records;
    if (!HashFile(output.GetFullPath(), file.size, file.sha256)) {
        wxLogWarning("Error reading back a backup file for the manifest:\n%s", output.GetFullPath());
        unreadable = true;
        return;
    }
    bool replaced = false;
    for (ManifestFile& listed : manifest.files)
        if (listed.name == file.name) {
            listed = file;
            replaced = true;
        }
    if (!replaced)
        manifest.files.push_back(file);

    ManifestEntity& summary = Entity(entity);
    int reported = 0;
    if (page <= 1 && ReadReportedTotal(responsePath, reported))
        summary.reported = reported;
}

void ManifestRecorder::EntityCounted(const wxString& entity, int counted, bool incomplete)
{
    ManifestEntity& summary = Entity(entity);
    summary.counted = counted;
    summary.incomplete = incomplete;
}

void ManifestRecorder::PutInOrder()
{
    const auto rank = [](const std::vector<wxString>& order, const wxString& name, auto&& same) {
        for (size_t i = 0; i < order.size(); ++i)
            if (same(order[i], name))
                return i;
        return order.size();
    };
    const auto equal = [](const wxString& a, const wxString& b) { return a == b; };
    // "xml raw" is the form of the extension "xml".
    const auto form = [](const wxString& format, const wxString& extension) {
        return format.BeforeFirst(' ') == extension;
    };
    std::stable_sort(manifest.files.begin(), manifest.files.end(), [&](const ManifestFile& a, const ManifestFile& b) {
        const size_t ea = rank(entityOrder, a.entity, equal), eb = rank(entityOrder, b.entity, equal);
        if (ea != eb)
            return ea < eb;
        if (a.page != b.page)
            return a.page < b.page;
        return rank(manifest.formats, a.format, form) < rank(manifest.formats, b.format, form);
    });
    std::stable_sort(manifest.entities.begin(), manifest.entities.end(),
                     [&](const ManifestEntity& a, const ManifestEntity& b) {
                         return rank(entityOrder, a.name, equal) < rank(entityOrder, b.name, equal);
                     });
    // Every form of a page holds the same records: the page counts once.
    for (ManifestEntity& entity : manifest.entities) {
        entity.pages = 0;
        entity.records = 0;
        int lastPage = -1;
        for (const ManifestFile& file : manifest.files) {
            if (file.entity != entity.name || file.page == lastPage)
                continue;
            lastPage = file.page;
            entity.pages = std::max(entity.pages, file.page == 0 ? 1 : file.page);
            entity.records += file.records;
        }
    }
}

void ManifestRecorder::ReportWritten(const wxString& path, ManifestReport entry)
{
    entry.name = wxFileName(path).GetFullName();
    if (!HashFile(path, entry.size, entry.sha256)) {
        wxLogWarning("Error reading back a report file for the manifest:\n%s", path);
        unreadable = true;
        return;
    }
    manifest.reports.push_back(entry);
}

void ManifestRecorder::AttachmentsDone(int expected, bool listedInFull)
{
    manifest.attachmentsExpected = expected;
    attachmentsShort = !listedInFull;
}

void ManifestRecorder::AttachmentWritten(const wxString& path, long long place)
{
    ManifestAttachment file;
    file.name = AttachmentFolderName(manifest.namePart, manifest.stamp) + "/" + wxFileName(path).GetFullName();
    if (!HashFile(path, file.size, file.sha256)) {
        wxLogWarning("Error reading back an attachment file for the manifest:\n%s", path);
        unreadable = true;
        return;
    }
    const auto at = std::upper_bound(attachmentPlaces.begin(), attachmentPlaces.end(), place);
    manifest.attachments.insert(manifest.attachments.begin() + (at - attachmentPlaces.begin()), file);
    attachmentPlaces.insert(at, place);
}

wxString ManifestRecorder::Finish(RunStatus& status, int filesExpected)
{
    if (manifest.files.empty())
        return wxString();
    PutInOrder();
    for (const ManifestEntity& entity : manifest.entities)
        if (entity.incomplete)
            status = status == RunStatus::Complete ? RunStatus::Incomplete : status;
    if (status == RunStatus::Complete &&
        (unreadable || attachmentsShort ||
         static_cast<int>(manifest.attachments.size()) < manifest.attachmentsExpected ||
         static_cast<int>(manifest.reports.size()) < manifest.reportsExpected))
        status = RunStatus::Incomplete;
    manifest.status = status;
    manifest.filesExpected = filesExpected;
    manifest.ended = ManifestTime(wxDateTime::Now());
    LinkToPrevious(manifest, folder);
    wxFileName path(folder, ManifestFileName(manifest.namePart, manifest.stamp));
    if (!WriteManifest(manifest, path.GetFullPath())) {
        wxLogError("Error saving the backup manifest:\n%s", path.GetFullPath());
        // Its files are there, but nothing vouches for them.
        if (status == RunStatus::Complete)
            status = RunStatus::Failed;
        return wxString();
    }
    if (makeReadOnly && !MakeRunReadOnly(path.GetFullPath(), manifest))
        wxLogWarning("Some files of the backup could not be made read-only:\n%s", path.GetFullPath());
    return path.GetFullPath();
}
