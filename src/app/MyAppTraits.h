// Application traits: the program's own log display and standard paths.
#pragma once

#include <wx/apptrait.h>

class MyAppTraits : public wxGUIAppTraits {
public:
    wxLog* CreateLogTarget() override;
    wxStandardPaths& GetStandardPaths() override;
};
