#include "backup/CopyResponseJsonReindent.h"

#include <wx/file.h>
#include <wx/log.h>

#include "Common/NumberText.h"
#include "backup/CopyResponseOutput.h"

bool ReindentJsonFile(const wxString& path, std::string* out, JsonPageFacts& facts, size_t maxSpaces)
{
    std::string& bytes = PageInputBuffer();
    {
        wxLogNull quiet; // the parser's way reports the file's faults
        wxFile file;
        if (!wxFile::Exists(path) || !file.Open(path))
            return false;
        const wxFileOffset length = file.Length();
        if (length <= 0)
            return false;
        bytes.resize(static_cast<size_t>(length));
        if (file.Read(&bytes[0], bytes.size()) != static_cast<ssize_t>(bytes.size()))
            return false;
    }
    return ReindentJson(bytes, out, facts, maxSpaces);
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
