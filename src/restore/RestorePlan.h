// A restore plan: what will be done to each selected record, in the order it
// will be done, with the reason for each record that cannot be restored. It
// is data: printed as text or JSON, saved at the head of the restore journal,
// and carried out by RestoreApply, which decides nothing the plan did not say.
#pragma once

#include <string>
#include <vector>

#include "archive/RecordValue.h"
#include "compare/RecordDiff.h"

namespace restore {

enum class Action { Create, Update, Reactivate, Remove, None, Impossible };

// "create", "update", "reactivate", "remove", "none", "impossible"
const char* ActionText(Action action);
bool ActionFromText(const std::string& text, Action& action);

struct PlanItem {
    std::string entity;
    std::string id; // the backup's Id (the company's, for a removal)
    Action action = Action::None;
    std::string reason; // why, for impossible; what, for the others
    std::string label;  // document number or name
    // A transaction dated on or before the closing date.
    bool closedPeriod = false;
    // The company's SyncToken when the plan was made (update, reactivate,
    // remove): a different one at apply time is a conflict.
    std::string syncToken;
    // The target's record a name-list record was matched to (another
    // company), or empty.
    std::string matchedId;
    // For updates: the members as the comparison gives them (older: the
    // backup, newer: the company now).
    std::vector<compare::MemberChange> members;
    // What is written: the whole body of a create, or the members of an
    // update; read-only members left out. Null for the other actions.
    archive::Value body;
    // An update of a record this plan creates (a name-list record that was
    // inactive is created active, so that what refers to it can be
    // restored, and made inactive at the end): its Id comes from the Id map.
    bool ofNewRecord = false;
    // An update of the whole record rather than of the members in `body`.
    bool fullUpdate = false;
    // Attachables: the file in the backup's attachment folder, if any.
    std::string attachmentFile;
};

struct RestorePlan {
    std::string backup;        // the manifest's path
    std::string backupCompany; // the backed-up company's ID
    std::string backupTime;    // when the backup started
    std::string target;        // the company written to
    bool otherCompany = false;
    std::string closingDate;
    bool allowClosedPeriod = false;
    bool removeAdded = false;
    // What the restore leaves alone for every record, with why.
    std::vector<std::string> notes;
    // In the order they are carried out.
    std::vector<PlanItem> items;

    int Count(Action action) const;
    // A key for requestids: the same backup and plan target give the same.
    std::string BackupKey() const;
};

// The plan in plain words: the counts per action, then each record that is
// not left as it is, the impossible ones with why.
std::string PlanText(const RestorePlan& plan);
// JSON: one item per record with entity, id, action, reason and, for
// updates, the members. With `full`, everything needed to carry it out
// (bodies, SyncTokens), as the journal keeps it.
std::string PlanJson(const RestorePlan& plan, bool full);
bool PlanFromJson(const std::string& text, RestorePlan& plan, std::string& error);

} // namespace restore
