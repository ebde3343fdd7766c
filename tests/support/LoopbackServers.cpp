#include "support/LoopbackServers.h"

#include <wx/string.h>

#include "Common/EasyCurl.h"
#include "platform/LoopbackSocket.h"

int ClosedLoopbackPort()
{
    platform::ListenFailure failure = platform::ListenFailure::None;
    const platform::Socket socket = platform::ListenOnLoopback(false, 0, failure);
    if (socket == platform::kNoSocket)
        return 0;
    const int port = platform::LocalPort(socket);
    platform::CloseSocket(socket);
    return port;
}

FixedAnswerServer::FixedAnswerServer(const std::string& body)
{
    const wxString file = folder.File("answer");
    if (WriteFileBytes(file, body))
        server = std::make_unique<ScriptServer>("http_fixture.py",
                                                std::vector<std::string>{"--fixed-answer", file.ToStdString()});
}

int FixedAnswerServer::Requests() const
{
    EasyCurl curl;
    wxString count;
    long value = -1;
    if (curl.GetURLToString(BaseURL() + "/count", count) != 0 || !count.ToLong(&value))
        return -1;
    return static_cast<int>(value);
}
