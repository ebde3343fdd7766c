#include "gui/SandboxConnect.h"

#include "support/Sandbox.h"
#include "support/SandboxClient.h"
#include "ui/MainFrame.h"

bool ConnectToSandbox(MainFrame* window, const Sandbox& sandbox, ScriptedInteraction& user)
{
    QBLockFile& lockFile = window->GetLockFile();
    OpenTestCredentialFile(lockFile, user);
    const bool connected = AuthoriseAtSandbox(sandbox, user, window->GetClient(), lockFile);
    window->SetConnectionStateForTests(connected, false);
    sandbox.Control("/_control/requests?clear=1");
    return connected;
}

bool AuthoriseAnotherCompany(MainFrame* window, const Sandbox& sandbox, ScriptedInteraction& user, QBOnline& other,
                             const std::string& realm)
{
    // The chooser lists the stored companies, then NEW.
    user.choices.push_back(static_cast<int>(window->GetLockFile().GetNames().size()));
    return AuthoriseAtSandbox(sandbox, user, other, window->GetLockFile(), realm);
}
