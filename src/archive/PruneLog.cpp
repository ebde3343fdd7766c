#include "archive/PruneLog.h"

#include <wx/file.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/textfile.h>

#include "Common/JsonDocument.h"
#include "Common/JsonWriter.h"

namespace {

const char* const kLogName = "Quillvault-Prune-Log.jsonl";

std::string Quoted(const wxString& text)
{
    std::string out;
    AppendJsonString(out, std::string(text.utf8_str()));
    return out;
}

wxString Member(simdjson::dom::element object, const char* name)
{
    simdjson::dom::element member;
    return JsonMember(object, name, member) ? JsonValueText(member) : wxString();
}

} // namespace

wxString PruneLogPath(const wxString& folder)
{
    return wxFileName(folder, kLogName).GetFullPath();
}

bool AppendPruneLog(const wxString& folder, const PrunedBackup& entry)
{
    const std::string line =
        "{\"removed\":" + Quoted(entry.manifestName) + ",\"sha256\":" + Quoted(wxString(entry.sha256)) +
        ",\"company\":" + Quoted(entry.companyID) + ",\"sequence\":" + std::to_string(entry.sequence) +
        ",\"started\":" + Quoted(entry.started) + ",\"removedAt\":" + Quoted(entry.removed) + "}\n";
    wxLogNull quiet;
    wxFile file;
    if (!file.Open(PruneLogPath(folder), wxFile::write_append))
        return false;
    // Synced before the files go: a pruned backup is never left unrecorded.
    return file.Write(line.data(), line.size()) == line.size() && file.Flush() && file.Close();
}

std::vector<PrunedBackup> ReadPruneLog(const wxString& folder)
{
    std::vector<PrunedBackup> entries;
    wxLogNull quiet;
    wxTextFile file;
    if (!wxFileName::FileExists(PruneLogPath(folder)) || !file.Open(PruneLogPath(folder), wxConvUTF8))
        return entries;
    for (wxString line = file.GetFirstLine(); !file.Eof(); line = file.GetNextLine()) {
        JsonDocument document;
        std::string error;
        if (line.empty() || !document.Parse(std::string(line.utf8_str()), error))
            continue;
        PrunedBackup entry;
        entry.manifestName = Member(document.Root(), "removed");
        entry.sha256 = std::string(Member(document.Root(), "sha256").utf8_str());
        entry.companyID = Member(document.Root(), "company");
        long sequence = 0;
        if (Member(document.Root(), "sequence").ToLong(&sequence))
            entry.sequence = static_cast<int>(sequence);
        entry.started = Member(document.Root(), "started");
        entry.removed = Member(document.Root(), "removedAt");
        if (!entry.manifestName.empty())
            entries.push_back(entry);
    }
    return entries;
}
