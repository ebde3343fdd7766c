#include "backup/ChangeFeed.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "archive/PageRecords.h"
#include "backup/EntityTypes.h"

ChangeFetch HowChangesAreFetched(const wxString& entity)
{
    // Not in the feed (TimeActivity is deleted like any transaction, the tax
    // types are the service's own, the preferences one record): the queries
    // of these types take MetaData.LastUpdatedTime.
    if (entity == "TaxAgency" || entity == "JournalCode" || entity == "TimeActivity" || entity == "TaxCode" ||
        entity == "TaxRate" || entity == "Preferences")
        return ChangeFetch::Counted;
    // Not in the feed either, and without an Id of their own (exchange rates)
    // or in a wrapped form (recurring templates); the company information is
    // taken by every run.
    if (IsSingleRecordEntity(entity) || entity == "ExchangeRate" || entity == "RecurringTransaction")
        return ChangeFetch::Whole;
    return ChangeFetch::Feed;
}

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date.
long long DaysFromCivil(int y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

} // namespace

bool ParseIsoTime(const wxString& text, long long& seconds)
{
    const std::string s = text.utf8_string();
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0, used = 0;
    if (std::sscanf(s.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &se, &used) != 6 || used != 19)
        return false;
    size_t at = static_cast<size_t>(used);
    if (at < s.size() && s[at] == '.')
        for (++at; at < s.size() && s[at] >= '0' && s[at] <= '9'; ++at) {
        }
    long long offset = 0;
    if (at < s.size() && s[at] == 'Z') {
        ++at;
    } else if (at < s.size() && (s[at] == '+' || s[at] == '-')) {
        int oh = 0, om = 0, n = 0;
        if (std::sscanf(s.c_str() + at + 1, "%2d:%2d%n", &oh, &om, &n) != 2 || n != 5)
            return false;
        offset = (oh * 60LL + om) * 60 * (s[at] == '-' ? -1 : 1);
        at += 6;
    } else {
        return false;
    }
    if (at != s.size() || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || se > 60)
        return false;
    seconds = DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600LL + mi * 60 +
              se - offset;
    return true;
}

wxString IsoTimeUtc(long long seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &t);
#else
    gmtime_r(&t, &utc);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S+00:00", &utc);
    return text;
}

bool ChangeCollector::Take(const std::string& json, Answer& answer, std::string& error)
{
    using archive::Value;
    Value root;
    if (!archive::FromJson(json, root, error))
        return false;
    const Value* feed = root.Find("CDCResponse");
    if (!feed || !feed->IsArray()) {
        error = "the answer of the change feed holds no CDCResponse";
        return false;
    }
    answer = Answer();
    if (const Value* time = root.Find("time"))
        answerTime = time->text();
    for (const Value& part : feed->items()) {
        const Value* responses = part.Find("QueryResponse");
        if (!responses || !responses->IsArray())
            continue;
        for (const Value& response : responses->items()) {
            for (const Value::Member& member : response.members()) {
                if (!member.second.IsArray())
                    continue; // startPosition, maxResults
                for (const Value& record : member.second.items()) {
                    const std::string id = archive::RecordId(record);
                    if (id.empty()) {
                        error = "a record of " + member.first + " in the change feed has no Id";
                        return false;
                    }
                    ++answer.objects;
                    long long updated = -1;
                    const Value* time = archive::FindPath(record, "MetaData.LastUpdatedTime");
                    if (time)
                        ParseIsoTime(wxString::FromUTF8(time->text()), updated);
                    answer.newest = std::max(answer.newest, updated);
                    const Value* status = record.Find("status");
                    const bool deleted = status && status->text() == "Deleted";
                    auto [it, added] = seen.try_emplace({member.first, id});
                    if (!added && it->second.updated > updated)
                        continue;
                    if (added)
                        it->second.order = next++;
                    it->second.record = record;
                    it->second.updated = updated;
                    it->second.deleted = deleted;
                }
            }
        }
    }
    return true;
}

std::vector<const archive::Value*> ChangeCollector::Changed(const std::string& entity) const
{
    std::vector<const Seen*> found;
    for (const auto& [key, item] : seen)
        if (key.first == entity && !item.deleted)
            found.push_back(&item);
    std::sort(found.begin(), found.end(), [](const Seen* a, const Seen* b) { return a->order < b->order; });
    std::vector<const archive::Value*> records;
    for (const Seen* item : found)
        records.push_back(&item->record);
    return records;
}

std::vector<DeletedRecord> ChangeCollector::Deleted() const
{
    std::vector<std::pair<size_t, DeletedRecord>> found;
    for (const auto& [key, item] : seen) {
        if (!item.deleted)
            continue;
        const archive::Value* time = archive::FindPath(item.record, "MetaData.LastUpdatedTime");
        found.push_back({item.order, {key.first, key.second, time ? time->text() : std::string()}});
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<DeletedRecord> deleted;
    for (auto& [order, record] : found)
        deleted.push_back(std::move(record));
    return deleted;
}

std::vector<std::string> ChangeCollector::ChangedEntities() const
{
    std::vector<std::string> names;
    for (const auto& [key, item] : seen)
        if (!item.deleted && std::find(names.begin(), names.end(), key.first) == names.end())
            names.push_back(key.first);
    return names;
}

int ChangeCollector::ChangedCount() const
{
    return static_cast<int>(
        std::count_if(seen.begin(), seen.end(), [](const auto& entry) { return !entry.second.deleted; }));
}

namespace {

std::string Quoted(const std::string& text)
{
    return archive::ToJson(archive::Value::String(text));
}

} // namespace

std::string QueryResponseJson(const std::string& entity, const std::vector<const archive::Value*>& records,
                              const std::string& time)
{
    std::string out = "{\"QueryResponse\":{" + Quoted(entity) + ":[";
    for (size_t i = 0; i < records.size(); ++i)
        out += (i ? "," : "") + archive::ToJson(*records[i]);
    out +=
        "],\"startPosition\":1,\"maxResults\":" + std::to_string(records.size()) + "},\"time\":" + Quoted(time) + "}";
    return out;
}

std::string DeletedRecordsJson(const std::vector<DeletedRecord>& deleted)
{
    std::string out = "{\"Deleted\":[";
    for (size_t i = 0; i < deleted.size(); ++i) {
        const DeletedRecord& record = deleted[i];
        out += std::string(i ? "," : "") + "\n{\"entity\":" + Quoted(record.entity) + ",\"Id\":" + Quoted(record.id) +
               ",\"time\":" + Quoted(record.time) + "}";
    }
    out += "\n]}\n";
    return out;
}

bool ParseDeletedRecords(const std::string& text, std::vector<DeletedRecord>& deleted, std::string& error)
{
    archive::Value root;
    if (!archive::FromJson(text, root, error))
        return false;
    const archive::Value* list = root.Find("Deleted");
    if (!list || !list->IsArray()) {
        error = "holds no list of deleted records";
        return false;
    }
    deleted.clear();
    for (const archive::Value& item : list->items()) {
        const archive::Value* entity = item.Find("entity");
        const archive::Value* id = item.Find("Id");
        const archive::Value* time = item.Find("time");
        if (!entity || !id || entity->text().empty() || id->text().empty()) {
            error = "names a deleted record without its type or Id";
            return false;
        }
        deleted.push_back({entity->text(), id->text(), time ? time->text() : std::string()});
    }
    return true;
}
