#include "support/Sandbox.h"

#include "BuildSettings.h"
#include "Common/EasyCurl.h"
#include "support/ScriptServer.h"

Sandbox::Sandbox(const std::vector<std::string>& extraArgs)
{
    const std::string portFile = (data.Path() + "/port").ToStdString();
    std::vector<std::string> args = {
        "/usr/bin/python3", std::string(QV_SOURCE_DIR) + "/sandbox/run", "--port", "0", "--port-file",    portFile,
        "--data",           (data.Path() + "/state").ToStdString(),      "--seed", "1", "--idle-timeout", "900",
        "--quiet"};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());
    for (const std::string& arg : extraArgs)
        tls = tls || arg == "--tls";

    port = StartPortServer(args, portFile, pid);
}

Sandbox::~Sandbox()
{
    StopServer(pid);
}

std::string Sandbox::BaseURL() const
{
    return (tls ? "https://" + std::string(LoopbackTlsHost()) + ":" : "http://127.0.0.1:") + std::to_string(port);
}

std::string Sandbox::Control(const std::string& pathAndQuery) const
{
    EasyCurl curl;
    wxString body;
    if (curl.GetURLToString(BaseURL() + pathAndQuery, body) != 0)
        return std::string();
    return body.ToStdString(wxConvUTF8);
}
