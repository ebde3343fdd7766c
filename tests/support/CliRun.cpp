#include "support/CliRun.h"

#include "BuildSettings.h"

std::string CliPath()
{
    return std::string(QV_BINARY_DIR) + "/src/quillvault-cli";
}

bool CliBuilt()
{
    return access(CliPath().c_str(), X_OK) == 0;
}

std::string Str(const wxString& text)
{
    return std::string(text.utf8_str());
}

RunResult RunCli(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
                 const std::string& input)
{
    CliProcess process(args, env);
    process.Write(input);
    return process.Finish();
}
