// Queries asked of the service many at a time: the items of a batch request,
// each answered on its own (a page, a count or a fault).
#pragma once

#include <string>
#include <vector>

#include <wx/string.h>

#include "archive/RecordValue.h"

// The most items the service takes in one batch request.
const int kBatchItemLimit = 30;

// The body of a batch request of `queries`, their bIds their places from 1.
std::string BatchQueriesJson(const std::vector<wxString>& queries);

// The QueryResponse of each of the `queries` items of an answer to
// BatchQueriesJson, held in `root`: null for an item answered with a fault
// or not at all. False with `error` when the text is no batch answer.
bool ReadBatchAnswer(const std::string& json, size_t queries, archive::Value& root,
                     std::vector<const archive::Value*>& responses, std::string& error);

// The count a QueryResponse gives ("totalCount"), -1 where it gives none.
int CountOf(const archive::Value* response);
