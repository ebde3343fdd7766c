#include "backup/CopyResponseJsonReindent.h"

#include <wx/log.h>

#include "Common/FileBytes.h"
#include "Common/NumberText.h"
#include "backup/CopyResponseOutput.h"

bool ReindentJsonFile(const wxString& path, std::string* out, JsonPageFacts& facts, size_t maxSpaces)
{
    // A file that cannot be read or is empty goes the parser's way, which
    // reports it.
    std::string& bytes = PageInputBuffer();
    return ReadFileBytes(path, bytes) && !bytes.empty() && ReindentJson(bytes, out, facts, maxSpaces);
}

bool ReadQueryNumResults(const JsonPageFacts& facts, int& count)
{
    if (!facts.rootIsObject)
        return false;
    if (!facts.queryResponseFound) {
        wxLogDebug("Query: JSON Response is not QueryResponse.");
        return false;
    }
    if (!facts.maxResultsFound) {
        wxLogDebug("Query: maxResults field not found in QueryResponse JSON file.");
        return false;
    }
    int parsed = 0;
    if (facts.maxResults.empty() || !ParseBase10Int(facts.maxResults, parsed))
        return false;
    count = parsed;
    return true;
}
