// What two records have to share to be the same record: the same members
// with the same values, whatever the form they were stored in (JSON or XML)
// and leaving out what the service changes on every save.
#pragma once

#include <cstdint>
#include <string>

#include "archive/RecordValue.h"

namespace compare {

// The form both sides are compared in: a value written in XML meets its JSON
// twin here. A reference without a name ({"value": "12"}) is its value; an
// amount is its number without trailing zeros ("12.50" is "12.5").
const archive::Value& Unwrapped(const archive::Value& value);
std::string NormalLeaf(const archive::Value& value);

// A one-item array is that item (XML does not say whether an element is a
// list); object members in name order.
std::string CanonicalText(const archive::Value& value);

// The record's canonical text without SyncToken and MetaData.LastUpdatedTime,
// which alone are no change.
std::string RecordCanonicalText(const archive::Value& record);

// A 64-bit digest of a text.
std::uint64_t Digest(const std::string& text);

// Whether a member at the top of a record is left out of a comparison.
bool IgnoredTopMember(const std::string& name);
bool IgnoredMetaMember(const std::string& name);

} // namespace compare
