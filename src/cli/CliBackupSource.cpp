#include "cli/CliBackupSource.h"

#include "archive/BackupSource.h"
#include "cli/CliArgs.h"
#include "cli/CliConsole.h"
#include "cli/CliExit.h"

int OpenBackupFor(const wxString& command, const wxString& path, const wxString& stamp, bool force,
                  const wxString& refusal, std::unique_ptr<archive::RecordSource>& source)
{
    archive::OpenResult opened = archive::OpenBackup(path, stamp, force);
    if (opened.source) {
        source = std::move(opened.source);
        return kExitOk;
    }
    Console& console = Console::Get();
    switch (opened.failure) {
    case archive::OpenFailure::NotFound:
    case archive::OpenFailure::CsvOnly:
    case archive::OpenFailure::None:
        return UsageError(command, wxString::FromUTF8(opened.error));
    case archive::OpenFailure::Unreadable:
    case archive::OpenFailure::Damaged:
    case archive::OpenFailure::Incomplete:
        break;
    }
    console.Err(wxString::FromUTF8(opened.error));
    for (const std::string& problem : opened.problems)
        console.Err("  " + wxString::FromUTF8(problem));
    if (opened.failure == archive::OpenFailure::Unreadable)
        return kExitDamaged;
    console.Err(refusal);
    return opened.failure == archive::OpenFailure::Damaged ? kExitDamaged : kExitIncomplete;
}
