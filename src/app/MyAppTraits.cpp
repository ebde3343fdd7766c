#include "app/MyAppTraits.h"

#include "Common/AppPaths.h"
#include "app/MyLogGui.h"

wxLog* MyAppTraits::CreateLogTarget()
{
    return new MyLogGui;
}

wxStandardPaths& MyAppTraits::GetStandardPaths()
{
    static AppStandardPaths paths;
    return paths;
}
