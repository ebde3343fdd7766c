// A comparison as text for a person: the counts per entity type, the
// changes in the closed period, then every change with its members.
#pragma once

#include <string>

#include "compare/Comparison.h"

namespace compare {

std::string ComparisonText(const Comparison& comparison);

// A member value as a person reads it: text and amounts as in the files,
// "(none)" for an absent member, a line or address as its compact JSON.
std::string ValueText(const archive::Value& value);

} // namespace compare
