// What the service lets a restore write: which entity types, in which order,
// and which members of a record it computes or keeps to itself.
#pragma once

#include <string>

#include "archive/RecordValue.h"

namespace restore {

// Why records of `entity` cannot be written through the service's API, or
// empty when they can.
std::string NotWritableReason(const std::string& entity);

// Name lists are deactivated rather than deleted; transactions are deleted.
bool IsNameList(const std::string& entity);

// The place of `entity` in a restore: name lists before what refers to them,
// transactions after them, the ones that link to others after those, and
// Attachables last. Unknown types come just before Attachables.
int EntityRank(const std::string& entity);

// `record` without the members the service sets itself (Id, SyncToken,
// MetaData, computed balances and totals, line Ids, attachment links), with
// the members that are lists written as lists: the body of a create, or the
// source of an update's members.
archive::Value WritableMembers(const std::string& entity, const archive::Value& record);

// Whether the service sets `member` of `entity` itself.
bool IsReadOnlyMember(const std::string& entity, const std::string& member);

// The members the service computes for `entity` (listed in the plan's notes).
std::string ReadOnlyNote(const std::string& entity);

} // namespace restore
