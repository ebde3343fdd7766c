#include "archive/ChainSource.h"

#include <algorithm>
#include <map>
#include <optional>

#include <wx/filename.h>

#include "Common/FileBytes.h"
#include "archive/PageRecords.h"
#include "backup/BaseChain.h"
#include "backup/ChangeFeed.h"
#include "backup/ManifestVerify.h"

namespace archive {

namespace {

std::string Utf8(const wxString& text)
{
    return text.utf8_string();
}

bool Holds(const RunManifest& manifest, const wxString& format)
{
    return std::any_of(manifest.formats.begin(), manifest.formats.end(),
                       [&](const wxString& stated) { return stated == format || stated == format + " raw"; });
}

class ChainSource : public RecordSource {
public:
    ChainSource(std::vector<BaseChainLink> chain, bool json, bool forced)
        : chain(std::move(chain)), json(json), forced(forced)
    {
        const BaseChainLink& newest = this->chain.back();
        description.companyName = Utf8(newest.manifest.companyName);
        description.companyID = Utf8(newest.manifest.companyID);
        description.time = Utf8(newest.manifest.started);
        description.manifestPath = Utf8(newest.path);
        for (const wxString& format : newest.manifest.formats)
            description.formats.push_back(Utf8(format));
        description.status = forced ? "damaged" : "complete";
        for (const BaseChainLink& link : this->chain)
            description.files += static_cast<int>(link.manifest.files.size());
    }

    const SourceDescription& Description() const override { return description; }

    // The records the chain holds: a type that no later run changed has the
    // records its newest whole run lists; the others are counted as read.
    void CountRecords()
    {
        std::vector<std::string> touched;
        for (size_t i = 1; i < chain.size(); ++i) {
            std::vector<DeletedRecord> deleted;
            std::string error;
            if (ReadDeleted(i, deleted, error))
                for (const DeletedRecord& record : deleted)
                    touched.push_back(record.entity);
        }
        description.records = 0;
        for (const std::string& entity : Entities()) {
            const wxString name = wxString::FromUTF8(entity);
            const int held = ChainRecordCount(chain, name);
            if (held >= 0 && std::find(touched.begin(), touched.end(), entity) == touched.end()) {
                description.records += held;
                continue;
            }
            std::string error;
            ForEach(
                entity, [&](const std::string&, const Value&) { return ++description.records, true; }, error);
        }
    }

    std::vector<std::string> Entities() override
    {
        std::vector<std::string> names;
        for (const BaseChainLink& link : chain)
            for (const ManifestFile& file : link.manifest.files) {
                const std::string name = Utf8(file.entity);
                if (file.name != link.manifest.deletedFile &&
                    std::find(names.begin(), names.end(), name) == names.end())
                    names.push_back(name);
            }
        return names;
    }

    bool ForEach(const std::string& entity, const RecordVisitor& each, std::string& error) override
    {
        // The newest run that holds every record of the type starts it off.
        size_t start = 0;
        for (size_t i = 0; i < chain.size(); ++i)
            if (HoldsEveryRecordOf(chain[i].manifest, wxString::FromUTF8(entity)))
                start = i;
        // Later runs' changes by Id; a deleted record has no value.
        std::map<std::string, size_t> index;
        std::vector<std::pair<std::string, std::optional<Value>>> changes;
        const auto note = [&](const std::string& id, std::optional<Value> record) {
            auto [it, added] = index.try_emplace(id, changes.size());
            if (added)
                changes.push_back({id, std::move(record)});
            else
                changes[it->second].second = std::move(record);
        };
        for (size_t i = start + 1; i < chain.size(); ++i) {
            const wxString folder = Folder(i);
            const auto take = [&](const std::string& id, const Value& record) {
                note(id, record);
                return true;
            };
            if (ReadRunRecords(folder, chain[i].manifest, json, entity, take, error, forced) == PageRead::Failed)
                return false;
            std::vector<DeletedRecord> deleted;
            if (!ReadDeleted(i, deleted, error))
                return false;
            for (const DeletedRecord& record : deleted)
                if (record.entity == entity)
                    note(record.id, std::nullopt);
        }

        std::vector<bool> handed(changes.size(), false);
        bool stopped = false;
        const auto pass = [&](const std::string& id, const Value& record) {
            const auto found = index.find(id);
            if (found == index.end())
                return each(id, record);
            handed[found->second] = true;
            const std::optional<Value>& changed = changes[found->second].second;
            return !changed || each(id, *changed);
        };
        const PageRead read = ReadRunRecords(
            Folder(start), chain[start].manifest, json, entity,
            [&](const std::string& id, const Value& record) {
                stopped = !pass(id, record);
                return !stopped;
            },
            error, forced);
        if (read == PageRead::Failed)
            return false;
        for (size_t i = 0; !stopped && i < changes.size(); ++i)
            if (!handed[i] && changes[i].second)
                stopped = !each(changes[i].first, *changes[i].second);
        return true;
    }

private:
    wxString Folder(size_t i) const { return wxFileName(chain[i].path).GetPath(); }

    bool ReadDeleted(size_t i, std::vector<DeletedRecord>& deleted, std::string& error) const
    {
        if (chain[i].manifest.deletedFile.empty())
            return true;
        const wxString path = wxFileName(Folder(i), chain[i].manifest.deletedFile).GetFullPath();
        std::string text, why;
        if (forced && !wxFileName::FileExists(path))
            return true;
        if (!ReadFileBytes(path, text) || !ParseDeletedRecords(text, deleted, why)) {
            error = Utf8(chain[i].manifest.deletedFile) + ": " + (why.empty() ? "cannot be read" : why);
            return false;
        }
        return true;
    }

    std::vector<BaseChainLink> chain;
    bool json;
    bool forced;
    SourceDescription description;
};

} // namespace

OpenResult OpenChain(const wxString& manifestPath, bool force)
{
    OpenResult result;
    std::vector<BaseChainLink> chain;
    wxString error;
    if (!ReadBaseChain(manifestPath, chain, error)) {
        result.failure = OpenFailure::Damaged;
        result.error = Utf8(error);
        result.problems.push_back(result.error);
        return result;
    }
    bool damaged = false;
    for (const BaseChainLink& link : chain) {
        const RunCheck check = VerifyRun(link.path);
        if (check.outcome == RunOutcome::Complete)
            continue;
        damaged = true;
        if (force)
            continue;
        result.failure = check.outcome == RunOutcome::Damaged ? OpenFailure::Damaged : OpenFailure::Incomplete;
        result.error = Utf8(DescribeRunCheck(check));
        if (link.path != manifestPath)
            result.error = "the backup it builds on is not whole: " + result.error;
        for (const wxString& problem : check.problems)
            result.problems.push_back(Utf8(problem));
        return result;
    }
    const auto all = [&](const wxString& format) {
        return std::all_of(chain.begin(), chain.end(),
                           [&](const BaseChainLink& link) { return Holds(link.manifest, format); });
    };
    const bool json = all("json");
    if (!json && !all("xml")) {
        result.failure = OpenFailure::CsvOnly;
        result.error = Utf8(wxFileName(manifestPath).GetFullName()) +
                       ": its backups are not all in JSON, nor all in XML, the forms records are read back from";
        return result;
    }
    auto source = std::make_unique<ChainSource>(std::move(chain), json, damaged);
    source->CountRecords();
    result.source = std::move(source);
    return result;
}

} // namespace archive
