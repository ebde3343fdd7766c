#include "cli/CliRunResult.h"

#include <cstdio>

bool ParseRunResult(const wxString& message, int& saved, int& total)
{
    return std::sscanf(message.utf8_str(), "Downloaded %d of %d backup files.", &saved, &total) == 2;
}

bool AttachmentsComplete(const wxString& message)
{
    int saved = 0;
    int total = 0;
    const wxString line = message.AfterFirst('\n');
    return line.empty() ||
           (std::sscanf(line.utf8_str(), "Saved %d of %d attachment files.", &saved, &total) == 2 && saved == total);
}

bool RunResultComplete(const wxString& message)
{
    int saved = 0;
    int total = 0;
    return ParseRunResult(message, saved, total) && saved == total && total > 0 && AttachmentsComplete(message);
}
