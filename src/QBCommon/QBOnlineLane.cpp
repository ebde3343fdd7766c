#include "QBCommon/QBOnline.h"

std::unique_ptr<QBOnline> QBOnline::MakeLane()
{
    auto lane = std::make_unique<QBOnline>();
    lane->lead = &Owner();
    lane->connected = connected;
    lane->realmID = realmID;
    lane->companyName = companyName;
    lane->endpoints = endpoints;
    lane->transfer.SetLimits(transfer.GetLimits());
    return lane;
}
