// export: one sealed ZIP of a backup for an auditor.
#include <wx/filename.h>

#include "archive/SealedExport.h"
#include "cli/CliArgs.h"
#include "cli/CliConsole.h"
#include "cli/CliExit.h"
#include "cli/Commands.h"

int RunExport(const CommandArgs& args)
{
    ParsedArgs parsed;
    wxString error;
    if (!ParseArgs(args, {}, parsed, error))
        return UsageError("export", error);
    if (parsed.positional.size() != 2)
        return UsageError("export", "name the backup's manifest and the ZIP file to write");
    const wxString manifest = parsed.positional[0];
    wxString zip = parsed.positional[1];
    if (!wxFileName::FileExists(manifest))
        return UsageError("export", "no such manifest: " + manifest);
    if (wxFileName(zip).GetExt().Lower() != "zip")
        zip += ".zip";
    if (wxFileName::Exists(zip))
        return UsageError("export", "will not replace " + zip);
    if (!ExportRun(manifest, zip, error)) {
        Console::Get().Err("quillvault-cli export: " + error);
        return kExitBackup;
    }
    Console::Get().Out("Sealed the backup into " + zip + "; check it with quillvault-cli verify " + zip +
                       ", or unpacked with sha256sum -c SHA256SUMS.");
    return kExitOk;
}
