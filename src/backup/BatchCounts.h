// Counts asked of the service many at a time: `select count(*)` queries sent
// as the items of batch requests, each item answered on its own.
#pragma once

#include <string>
#include <vector>

#include <wx/string.h>

// The most items the service takes in one batch request.
const int kBatchItemLimit = 30;

// The body of a batch request of `queries`, their bIds their places from 1.
std::string BatchQueriesJson(const std::vector<wxString>& queries);

// The counts of an answer to BatchQueriesJson of `queries` queries: -1 for an
// item answered with a fault, without a count, or not at all. False with
// `error` when the text is no batch answer.
bool ReadBatchCounts(const std::string& json, size_t queries, std::vector<int>& counts, std::string& error);
