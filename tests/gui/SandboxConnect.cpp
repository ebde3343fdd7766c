#include "gui/SandboxConnect.h"

#include "BuildSettings.h"
#include "QBCommon/Endpoints.h"
#include "support/Sandbox.h"
#include "support/ScriptedInteraction.h"
#include "ui/MainFrame.h"

namespace {

std::string Between(const std::string& text, const std::string& before, const std::string& after)
{
    const size_t start = text.find(before);
    if (start == std::string::npos)
        return std::string();
    const size_t from = start + before.size();
    return text.substr(from, text.find(after, from) - from);
}

// Connects `client` through the browser flow, the consent given for `realm`
// (the default company when empty).
bool Authorise(MainFrame* window, const Sandbox& sandbox, ScriptedInteraction& user, QBOnline& client,
               const std::string& realm)
{
    Endpoints endpoints = Endpoints::ForBaseURL(sandbox.BaseURL());
    endpoints.newAuthorisations = AuthProtocol::OAuth1; // the consent below is OAuth 1.0a's
    client.SetEndpoints(endpoints);
    client.SetUserInteraction(&user);
    user.confirmations.push_back(true);
    auto requestToken = std::make_shared<std::string>();
    user.onBrowser = [requestToken](const wxString& url) {
        *requestToken = Between(url.ToStdString(), "oauth_token=", "&");
    };
    user.enterCodes = [&sandbox, requestToken, realm](wxString& companyId, wxString& code) {
        const std::string answer = sandbox.Control("/_control/consent?oauth_token=" + *requestToken +
                                                   (realm.empty() ? std::string() : "&realm=" + realm));
        companyId = Between(answer, "\"realmId\": \"", "\"");
        code = Between(answer, "\"oauth_verifier\": \"", "\"");
        return !code.empty();
    };
    return client.Connect(&window->GetLockFile(), DecodeConsumerSetting(QV_CONSUMER_KEY_B64),
                          DecodeConsumerSetting(QV_CONSUMER_SECRET_B64));
}

} // namespace

bool ConnectToSandbox(MainFrame* window, const Sandbox& sandbox, ScriptedInteraction& user)
{
    QBLockFile& lockFile = window->GetLockFile();
    wxString password = "test-password";
    lockFile.CreateFile(password);
    lockFile.Load(DecodeConsumerSetting(QV_CONSUMER_KEY_B64));
    password = "test-password";
    lockFile.CheckPassword(password);
    lockFile.SetUserInteraction(&user);
    const bool connected = Authorise(window, sandbox, user, window->GetClient(), std::string());
    window->SetConnectionStateForTests(connected, false);
    sandbox.Control("/_control/requests?clear=1");
    return connected;
}

bool AuthoriseAnotherCompany(MainFrame* window, const Sandbox& sandbox, ScriptedInteraction& user, QBOnline& other,
                             const std::string& realm)
{
    // The chooser lists the stored companies, then NEW.
    user.choices.push_back(static_cast<int>(window->GetLockFile().GetNames().size()));
    return Authorise(window, sandbox, user, other, realm);
}
