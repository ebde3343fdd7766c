// What an incremental run takes from the service's change feed: the records
// changed or created since a time and the ones deleted, collected over as
// many answers as the feed's limit of objects needs.
#pragma once

#include <map>
#include <string>
#include <vector>

#include <wx/string.h>

#include "archive/RecordValue.h"

// How an incremental run fetches an entity type's changes.
enum class ChangeFetch {
    Feed,    // the change feed, deletions included
    Counted, // counted since the base and in all: taken from the base when
             // neither count moved, else every record
    Whole,   // every record, as a full run does
};
ChangeFetch HowChangesAreFetched(const wxString& entity);

// The most objects the feed gives in one answer (all types together).
const int kFeedAnswerLimit = 1000;
// The feed looks back this far.
const int kFeedWindowDays = 30;

// "2016-11-06T14:25:30+01:00", "...30.123-08:00" or "...30Z" as seconds
// since the epoch; false when it is no such time.
bool ParseIsoTime(const wxString& text, long long& seconds);
// Seconds since the epoch as "2016-11-06T13:25:30+00:00".
wxString IsoTimeUtc(long long seconds);

struct DeletedRecord {
    std::string entity;
    std::string id;
    std::string time; // MetaData.LastUpdatedTime of the tombstone
};

class ChangeCollector {
public:
    struct Answer {
        int objects = 0;
        // The newest LastUpdatedTime in the answer (seconds), -1 when none.
        long long newest = -1;
    };
    // Takes one answer of the feed in JSON. A record seen again keeps its
    // newest form: a deletion after a change deletes it, a record made again
    // after its deletion is there again. False with `error` when the text is
    // no answer of the feed.
    bool Take(const std::string& json, Answer& answer, std::string& error);

    // The changed and created records of `entity`, in the order first seen.
    std::vector<const archive::Value*> Changed(const std::string& entity) const;
    std::vector<DeletedRecord> Deleted() const;
    // The entity types with changed or created records.
    std::vector<std::string> ChangedEntities() const;
    int ChangedCount() const;
    // The time of the newest answer taken, as the service wrote it.
    const std::string& AnswerTime() const { return answerTime; }

private:
    std::string answerTime;
    struct Seen {
        archive::Value record;
        long long updated = -1;
        bool deleted = false;
        size_t order = 0;
    };
    std::map<std::pair<std::string, std::string>, Seen> seen; // (entity, Id)
    size_t next = 0;
};

// The query response a full run would have had for `records` of `entity`:
// the text the page copiers take.
std::string QueryResponseJson(const std::string& entity, const std::vector<const archive::Value*>& records,
                              const std::string& time);

// The deletions file of an incremental run.
std::string DeletedRecordsJson(const std::vector<DeletedRecord>& deleted);
// Reads it back; false with `error` when it is none.
bool ParseDeletedRecords(const std::string& text, std::vector<DeletedRecord>& deleted, std::string& error);
