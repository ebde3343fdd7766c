#include "support/SandboxClient.h"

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

SandboxClient::SandboxClient(const Sandbox& sandbox)
{
    wxString password = "test-password";
    lockFile.CreateFile(password);
    const wxString key = DecodeConsumerSetting(QV_CONSUMER_KEY_B64);
    const wxString secret = DecodeConsumerSetting(QV_CONSUMER_SECRET_B64);
    lockFile.Load(key);
    password = "test-password";
    lockFile.CheckPassword(password);
    lockFile.SetUserInteraction(&user);
    client.SetUserInteraction(&user);
    Endpoints endpoints = Endpoints::ForBaseURL(sandbox.BaseURL());
    endpoints.newAuthorisations = AuthProtocol::OAuth1;
    client.SetEndpoints(endpoints);

    user.confirmations.push_back(true);
    std::string requestToken;
    user.onBrowser = [&](const wxString& url) { requestToken = Between(url.ToStdString(), "oauth_token=", "&"); };
    user.enterCodes = [&](wxString& companyId, wxString& code) {
        const std::string answer = sandbox.Control("/_control/consent?oauth_token=" + requestToken);
        companyId = Between(answer, "\"realmId\": \"", "\"");
        code = Between(answer, "\"oauth_verifier\": \"", "\"");
        return !code.empty();
    };
    connected = client.Connect(&lockFile, key, secret);
    user.onBrowser = nullptr;
    user.enterCodes = nullptr;
}
