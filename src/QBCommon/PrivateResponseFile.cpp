#include "QBCommon/PrivateResponseFile.h"

#include <wx/dir.h>
#include <wx/log.h>
#include <wx/utils.h>

namespace {

const char kPublishedName[] = "response.txt";
const char kPrivatePrefix[] = "response-";
const char kPrivateSuffix[] = ".tmp";
const int kNameTries = 100;

wxString PrivateName(int attempt)
{
    static int counter = 0;
    ++counter;
    return wxString::Format("%s%lu-%d-%d%s", kPrivatePrefix, wxGetProcessId(), counter, attempt, kPrivateSuffix);
}

} // namespace

PrivateResponseFile::PrivateResponseFile(const wxString& folder)
    : publishedPath(folder + wxFILE_SEP_PATH + kPublishedName)
{
    RemoveAbandoned(folder);
    for (int attempt = 0; attempt < kNameTries && held == platform::kNotHeld; ++attempt) {
        const wxString candidate = folder + wxFILE_SEP_PATH + PrivateName(attempt);
        const platform::HeldResult made = platform::CreateHeldFile(candidate, held);
        if (made == platform::HeldResult::Held)
            path = candidate;
        else if (made == platform::HeldResult::Failed)
            break;
    }
}

PrivateResponseFile::~PrivateResponseFile()
{
    if (held != platform::kNotHeld)
        platform::PublishHeldFile(held, path, publishedPath);
}

void PrivateResponseFile::RemoveAbandoned(const wxString& folder)
{
    wxLogNull quiet;
    wxArrayString found;
    wxDir::GetAllFiles(folder, &found, wxString(kPrivatePrefix) + "*" + kPrivateSuffix, wxDIR_FILES);
    for (const wxString& file : found)
        platform::RemoveIfNotHeld(file);
}
