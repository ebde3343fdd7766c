// What two records have to share to be the same record: the same members
// with the same values, whatever the form they were stored in (JSON or XML)
// and leaving out what the service changes on every save.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/RecordValue.h"

namespace compare {

// The form both sides are compared in: a value written in XML meets its JSON
// twin here. A one-item list is its item (XML does not say whether an
// element is a list), a reference without a name ({"value": "12"}) is its
// value, and an amount is its number without trailing zeros ("12.50" is
// "12.5").
const archive::Value& Unwrapped(const archive::Value& value);
std::string NormalLeaf(const archive::Value& value);

// A 64-bit digest of a value in that form. Members count in any order; a
// null member and an empty list are no member; an object without members is
// an empty text (an empty XML element).
std::uint64_t ValueDigest(const archive::Value& value);

// The record's digest without SyncToken, MetaData.LastUpdatedTime and the
// download addresses, which alone are no change. `bytes` gets the size of
// the record's text, roughly, for bounding what is held in memory.
std::uint64_t RecordDigest(const archive::Value& record, std::size_t& bytes);

// Whether a member at the top of a record (or in its MetaData) is left out
// of a comparison.
bool IgnoredTopMember(const std::string& name);
bool IgnoredMetaMember(const std::string& name);

} // namespace compare
