// The members in which two versions of one record differ, each with its path
// ("Line[2].SalesItemLineDetail.Qty", "BillAddr.Line1") and both values.
#pragma once

#include <string>
#include <vector>

#include "archive/RecordValue.h"

namespace compare {

struct MemberChange {
    std::string path;
    // Null where the member is absent on that side.
    archive::Value older;
    archive::Value newer;
};

// Lines (array items that are objects with an Id) are matched by their Id,
// so that a removed line is one removed line. Positions in a path count from
// 1, in the newer record, or the older one for a removed item.
std::vector<MemberChange> DiffRecords(const archive::Value& older, const archive::Value& newer);

} // namespace compare
