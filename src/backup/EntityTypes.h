// The entity types a backup fetches, in the order of a run.
#pragma once

#include <vector>

#include <wx/string.h>

// The original 32 entity types; entry 0 is fetched as company information,
// the others with queries.
extern const char* const kEntityNames[32];

// Which entity types a run fetches: the original 32 (for those whose tools
// expect exactly those files), or every queryable type the program knows.
enum class EntitySet { Core, All };

// The types of `set` in the order of a run, CompanyInfo first.
std::vector<wxString> BackupEntities(EntitySet set);
// Every type a run may have fetched, for reading a backup's file names.
const std::vector<wxString>& AllEntityNames();

// "<entity>-Changes": what an incremental run's files of the entity's changed
// and created records carry in place of the entity's name.
wxString ChangesKind(const wxString& entity);

// "core" or "all"; false for any other text.
bool ParseEntitySet(const wxString& text, EntitySet& set);

// Types with one record only, fetched without counting: the company's
// information and preferences.
bool IsSingleRecordEntity(const wxString& entity);
