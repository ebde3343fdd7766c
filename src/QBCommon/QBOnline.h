// The client of one QuickBooks Online company: connection, authorisation,
// company information and queries. Every response body lands in the response
// file, where it is checked before anyone copies it.
#pragma once

#include <memory>
#include <string>

#include <simdjson.h>
#include <wx/datetime.h>
#include <wx/string.h>

#include "Common/EasyCurl.h"
#include "QBCommon/Endpoints.h"

class QBLockFile;
class UserInteraction;
class wxXmlDocument;

namespace OAuth {
class Consumer;
class Token;
class Client;
} // namespace OAuth

class QBOnline {
public:
    QBOnline();
    ~QBOnline();
    QBOnline(const QBOnline&) = delete;
    QBOnline& operator=(const QBOnline&) = delete;

    bool Connect(QBLockFile* lockFile, wxString consumerKey, wxString consumerSecret);
    void Disconnect();
    bool GetCompanyInfo(wxString& name, bool report, bool json);
    static bool ReadCompanyName(const wxXmlDocument& doc, wxString& name);
    static bool ReadCompanyName(simdjson::dom::element value, wxString& name);

    bool GetAuthorised();
    bool ReAuthorise();
    bool DeAuthorise();
    bool DecodeXMLResponse(bool renewal, std::string* token, std::string* tokenSecret);

    bool GetQueryToFile(const wxString& query, bool json);
    bool DoRequestURLFile(const std::string& url, const std::string& signedQuery, bool json);
    bool CheckFormat(bool query, bool report, bool json);
    void DecodeXMLErrorMessage();
    static bool ReadQueryNumResults(const wxXmlDocument& doc, int& count);
    static bool ReadQueryNumResults(simdjson::dom::element value, int& count);

    wxString GetRealmID() const { return realmID; }
    wxString GetCompanyName() const { return companyName; }
    int GetAuthorisationAge() const;
    bool IsThrottled() const { return throttled; }
    bool IsConnected() const { return connected; }
    wxString GetResponseFilePath() const { return responseFilePath; }

    void SetUserInteraction(UserInteraction* ui) { interaction = ui; }
    // Tests and the command line point the client at other endpoints.
    void SetEndpoints(const Endpoints& e) { endpoints = e; }
    const Endpoints& GetEndpoints() const { return endpoints; }

private:
    void ResetSigning();
    // Stores the new authorisation dated today; on failure the connection ends.
    bool StoreAuthorisation();
    // The realm ID as one percent-encoded path segment of a data URL.
    std::string RealmForURL() const;
    // Overwrites the response file with spaces, then empties it.
    void WipeResponseFile();

    wxString userDataFolder;
    bool throttled = false;
    std::string accessToken;
    std::string tokenSecret;
    std::string consumerKey;
    std::string consumerSecret;
    wxString realmID;
    wxString companyName;
    wxString responseFilePath;
    bool connected = false;
    EasyCurl transfer;
    QBLockFile* lockFile = nullptr;
    wxString applicationName;
    wxDateTime authorisationDate;
    Endpoints endpoints;
    std::unique_ptr<OAuth::Consumer> consumer;
    std::unique_ptr<OAuth::Token> token;
    std::unique_ptr<OAuth::Client> client;
    UserInteraction* interaction = nullptr;
};
