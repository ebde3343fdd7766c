// The subcommands. Each takes the arguments after its name and returns the
// program's exit status.
#pragma once

#include <string>
#include <vector>

using CommandArgs = std::vector<std::string>;

int RunBackup(const CommandArgs& args);
int RunCompanies(const CommandArgs& args);
int RunAuthorise(const CommandArgs& args);
int RunExtend(const CommandArgs& args);
int RunDeauthorise(const CommandArgs& args);
int RunConvert(const CommandArgs& args);
int RunNewPassword(const CommandArgs& args);
int RunVerify(const CommandArgs& args);
int RunDiff(const CommandArgs& args);
int RunRestore(const CommandArgs& args);
int RunPrune(const CommandArgs& args);
int RunExport(const CommandArgs& args);
// backup --all: every stored company, with the arguments of backup.
int RunBackupAll(const CommandArgs& args);
