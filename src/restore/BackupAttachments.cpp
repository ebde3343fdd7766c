#include "restore/BackupAttachments.h"

#include <wx/filename.h>

#include "backup/AttachmentList.h"
#include "backup/Manifest.h"

namespace restore {

std::function<std::string(const std::string&, const std::string&)>
BackupAttachmentFiles(const std::string& manifestPath)
{
    const wxString path = wxString::FromUTF8(manifestPath);
    RunManifest manifest;
    wxString error;
    if (manifestPath.empty() || !ReadManifest(path, manifest, error))
        return nullptr;
    const wxString folder = wxFileName(path).GetPath();
    return [folder, manifest](const std::string& id, const std::string& fileName) {
        const wxString file = folder + wxFILE_SEP_PATH + AttachmentFolderName(manifest.namePart, manifest.stamp) +
                              wxFILE_SEP_PATH +
                              AttachmentFileName(wxString::FromUTF8(id), wxString::FromUTF8(fileName));
        return wxFileName::FileExists(file) ? std::string(file.utf8_str()) : std::string();
    };
}

} // namespace restore
