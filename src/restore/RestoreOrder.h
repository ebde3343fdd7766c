// The order a restore writes in: name lists before what refers to them,
// parents before the children of their ParentRef, transactions after the
// lists, the ones that link to others after what they link to, Attachables
// last; removals after everything else, linking ones first.
#pragma once

#include <vector>

#include "restore/RestorePlan.h"

namespace restore {

void OrderPlan(std::vector<PlanItem>& items);

// A transaction lists the ones that link to it (an invoice its payments);
// those links are made again by the linking transaction when it is
// restored, so they are left out of what is written.
void DropBackLinks(const std::string& entity, archive::Value& body);

} // namespace restore
