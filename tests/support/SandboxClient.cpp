#include "support/SandboxClient.h"

#include <memory>
#include <string>

#include "BuildSettings.h"
#include "QBCommon/Endpoints.h"
#include "support/Sandbox.h"

namespace {

std::string Between(const std::string& text, const std::string& before, const std::string& after)
{
    const size_t start = text.find(before);
    if (start == std::string::npos)
        return std::string();
    const size_t from = start + before.size();
    return text.substr(from, text.find(after, from) - from);
}

} // namespace

void OpenTestCredentialFile(QBLockFile& lockFile, ScriptedInteraction& user)
{
    wxString password = "test-password";
    lockFile.CreateFile(password);
    lockFile.Load(DecodeConsumerSetting(QV_CONSUMER_KEY_B64));
    password = "test-password";
    lockFile.CheckPassword(password);
    lockFile.SetUserInteraction(&user);
}

void ScriptSandboxConsent(const Sandbox& sandbox, ScriptedInteraction& user, QBOnline& client, const std::string& realm)
{
    client.SetUserInteraction(&user);
    Endpoints endpoints = Endpoints::ForBaseURL(sandbox.BaseURL());
    endpoints.newAuthorisations = AuthProtocol::OAuth1; // the consent below is OAuth 1.0a's
    client.SetEndpoints(endpoints);

    user.confirmations.push_back(true);
    // Shared by the two steps and outliving this call.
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
}

bool AuthoriseAtSandbox(const Sandbox& sandbox, ScriptedInteraction& user, QBOnline& client, QBLockFile& lockFile,
                        const std::string& realm)
{
    ScriptSandboxConsent(sandbox, user, client, realm);
    return client.Connect(&lockFile, DecodeConsumerSetting(QV_CONSUMER_KEY_B64),
                          DecodeConsumerSetting(QV_CONSUMER_SECRET_B64));
}

SandboxClient::SandboxClient(const Sandbox& sandbox)
{
    OpenTestCredentialFile(lockFile, user);
    connected = AuthoriseAtSandbox(sandbox, user, client, lockFile);
    user.onBrowser = nullptr;
    user.enterCodes = nullptr;
}
