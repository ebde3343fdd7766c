// What the two ways of making a restore plan share: the same company
// (compared with the backup) and another company (every record created).
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>

#include "archive/RecordSource.h"
#include "restore/RestorePlan.h"
#include "restore/RestorePlanner.h"

namespace restore::planning {

// An entity type and an Id.
using Key = std::pair<std::string, std::string>;

std::string Leaf(const archive::Value* value);
// What a person knows a record by: its number or name.
std::string LabelOf(const archive::Value& record);
bool Chosen(const PlanOptions& options, const std::string& entity);
bool Selected(const PlanOptions& options, const std::string& entity, const std::string& id);
bool Holds(archive::RecordSource& source, const std::string& entity);
// The records of `entity` in `source` whose Ids are in `wanted`.
bool Load(archive::RecordSource& source, const std::string& entity, const std::set<std::string>& wanted,
          std::map<std::string, archive::Value>& out, std::string& error);
// "YYYY-MM-DD" of the record's last update, or empty.
std::string UpdatedOn(const archive::Value& record);
PlanItem ItemFor(const std::string& entity, const std::string& id, const std::string& label);
// The item creates `record` again, or cannot, with why.
void PlanCreate(const PlanOptions& options, const archive::Value& record, PlanItem& item);

// The items for the company the backup is of. `gone`: every record of the
// backup that the company no longer has, selected or not.
bool PlanSameCompany(archive::RecordSource& backup, archive::RecordSource& company, const PlanOptions& options,
                     RestorePlan& plan, std::set<Key>& gone, std::string& error);
// The items for another company; Refused for one with transactions unless
// forced. `heldTypes`: the entity types the backup holds.
PlanResult PlanOtherCompany(archive::RecordSource& backup, archive::RecordSource& company, const PlanOptions& options,
                            RestorePlan& plan, std::set<std::string>& heldTypes, std::string& error);

} // namespace restore::planning
