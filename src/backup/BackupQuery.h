// The query texts of an entity type in a backup: its pages and its count.
#pragma once

#include <wx/string.h>

// Name lists answer a plain query with their active records only; for these
// the query asks for inactive records as well, so that a backup holds every
// record the company has.
bool HasActiveFlag(const wxString& entity);

// With `changedSince` ("2016-11-06T13:25:30+00:00"), only the records changed
// after that time, oldest change first.
wxString BackupQueryText(const wxString& entity, int startPosition, int pageSize,
                         const wxString& changedSince = wxString());

// The query that counts the records the pages of `entity` hold.
wxString BackupCountText(const wxString& entity, const wxString& changedSince = wxString());
