// The client of one QuickBooks Online company: connection, authorisation,
// company information and queries. Every response body lands in the response
// file, where it is checked before anyone copies it.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include <simdjson.h>
#include <wx/datetime.h>
#include <wx/string.h>

#include "Common/EasyCurl.h"
#include "QBCommon/Endpoints.h"

class CompanyAuthorisation;
class PrivateResponseFile;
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
    // The change feed: the records of `entities` (comma-separated) changed
    // after `changedSince` (ISO 8601), deleted ones as tombstones.
    bool GetChangesToFile(const wxString& entities, const wxString& changedSince, bool json);
    // One batch request of queries (`jsonBody`: its BatchItemRequest list),
    // answered in JSON: each item's QueryResponse or Fault under its bId.
    bool GetBatchToFile(const std::string& jsonBody);
    // The report `name` (TrialBalance, GeneralLedger, ...) with `parameters`
    // ("start_date=2026-01-01&end_date=...", each value percent-encoded),
    // asked and checked as a query is.
    bool GetReportToFile(const wxString& name, const std::string& parameters, bool json);
    // Another client of the connected company, for data requests sent side
    // by side with this one's: a transfer and a response file of its own,
    // the company's authorisation shared (and renewed) through this object,
    // which must outlive it. It asks the user nothing.
    std::unique_ptr<QBOnline> MakeLane();
    // Data requests sent so far by this client and its lanes, each attempt
    // counted: the service meters them.
    int GetDataReads() const { return Owner().dataReads; }
    // The body of a POST data request.
    struct RequestBody {
        std::string contentType;
        std::string bytes;
    };
    // A JSON data request to `path` under the company's URL ("invoice",
    // "invoice/12", "upload"), with the percent-encoded `query` (may be
    // empty), a GET without `body`, else a POST. The answer, whatever its
    // status, is in the response file; false when none came (said why).
    // A throttled answer sets IsThrottled().
    bool SendDataRequest(const std::string& path, const std::string& query, const RequestBody* body);
    // A fresh temporary URL of the file of Attachable `id` on the storage
    // host, asked of the service like any data request.
    bool GetDownloadURL(const wxString& id, std::string& url);
    bool DoRequestURLFile(const std::string& url, const std::string& signedQuery, bool json);
    // A request whose URL is complete, with an Authorization header value
    // (empty for none); `shownURL` is what a network error reports. With
    // `quietOnPassingFault`, a broken connection is left for the caller to
    // report or try again; `outcome` receives the transfer's result.
    bool DoRequestURLFile(const std::string& fullURL, const std::string& authorization, bool json,
                          const std::string& shownURL, bool quietOnPassingFault = false, int* outcome = nullptr);
    bool CheckFormat(bool query, bool report, bool json);
    // Whether the response file holds an answer with `expected` in its head,
    // else (with `report`) why not.
    bool CheckAnswer(const wxString& expected, bool report, bool json);
    void DecodeXMLErrorMessage();
    // A fault in JSON: throttling sets the flag, anything else is logged.
    void DecodeJSONErrorMessage();
    static bool ReadQueryNumResults(const wxXmlDocument& doc, int& count);
    static bool ReadQueryNumResults(simdjson::dom::element value, int& count);

    wxString GetRealmID() const { return realmID; }
    wxString GetCompanyName() const { return companyName; }
    int GetAuthorisationAge() const;
    // The protocol of the connected company's authorisation.
    AuthProtocol GetProtocol() const;
    // When access to the connected company ends unless renewed (OAuth 1.0a:
    // 180 days after its date; OAuth 2.0: when the refresh token expires);
    // invalid when not connected.
    wxDateTime GetAccessEnds() const;
    // The service no longer accepts the authorisation (OAuth 2.0 refresh
    // refused): only a new authorisation in the browser helps.
    bool AuthorisationLost() const;
    // A renewal could not be stored in the credential file (it said so): the
    // file, not the authorisation, needs seeing to.
    bool RenewalUnstored() const;
    // The last Connect or renewal failed because the service could not be
    // reached or answered badly (it said so): nothing says the authorisation
    // is gone, and a later try may work.
    bool ServiceTrouble() const;
    bool IsThrottled() const { return throttled; }
    bool IsConnected() const { return connected; }
    // The transfer of every request: its limits, and a cancel that reaches a
    // request in flight.
    EasyCurl& GetTransfer() { return transfer; }
    wxString GetResponseFilePath() const { return responseFilePath; }

    void SetUserInteraction(UserInteraction* ui) { interaction = ui; }
    // Tests and the command line point the client at other endpoints.
    void SetEndpoints(const Endpoints& e) { endpoints = e; }
    const Endpoints& GetEndpoints() const { return endpoints; }

private:
    friend class OAuth1Authorisation;
    friend class OAuth2Authorisation;

    // Why the company information was not had at connect.
    enum class ConnectFault { Network, Authentication, Throttled, NotAllowed, NotAnswering };
    ConnectFault ClassifyConnectFault(const wxString& received) const;
    // Connects with the stored record of `companyName`; false on an
    // unusable record (then a new authorisation is wanted).
    bool UseStoredAuthorisation();
    // Fetches a data URL (`query` percent-encoded, may be empty) authorised
    // as the company's protocol asks; a refused authorisation is renewed and
    // the request repeated once where the protocol allows, and a request
    // that met a passing fault (a server error, a broken connection) is sent
    // once more after a pause. A request with a body writes (not counted as
    // a read) unless `reads`.
    bool RequestData(const std::string& url, const std::string& query, bool json, const RequestBody* body = nullptr,
                     bool reads = false);
    // DoRequestURLFile, a POST of `body` when there is one.
    bool Transfer(const std::string& fullURL, const std::string& authorization, bool json, const std::string& shownURL,
                  bool quietOnPassingFault, int* outcome, const RequestBody* body);
    void ResetSigning();
    // Stores the new authorisation dated today; on failure the connection ends.
    bool StoreAuthorisation();
    // False (logged) when the new authorisation would replace another
    // company's record of the same name and the user does not want that.
    bool MayReplaceStoredCompany();
    // The realm ID as one percent-encoded path segment of a data URL.
    std::string RealmForURL() const;
    // Overwrites the response file with spaces, then empties it.
    void WipeResponseFile();
    // The client whose authorisation this one's requests use: itself, or
    // the one that made this lane.
    QBOnline& Owner() { return lead ? *lead : *this; }
    const QBOnline& Owner() const { return lead ? *lead : *this; }
    CompanyAuthorisation* Authorisation() { return Owner().authorisation.get(); }

    QBOnline* lead = nullptr;
    // Lanes authorise and renew one at a time.
    std::recursive_mutex authorisationLock;
    std::atomic<int> dataReads{0};

    wxString userDataFolder;
    bool throttled = false;
    std::string accessToken;
    std::string tokenSecret;
    std::string consumerKey;
    std::string consumerSecret;
    wxString realmID;
    wxString companyName;
    wxString responseFilePath;
    // This object's own response file; responseFilePath is its path.
    std::unique_ptr<PrivateResponseFile> responseFile;
    bool connected = false;
    EasyCurl transfer;
    QBLockFile* lockFile = nullptr;
    wxString applicationName;
    wxDateTime authorisationDate;
    Endpoints endpoints;
    std::unique_ptr<CompanyAuthorisation> authorisation;
    // Inside Connect: a refused renewal is followed by a new authorisation
    // rather than reported.
    bool connecting = false;
    // Why a new consent is asked for when a stored authorisation was refused
    // (empty for a first authorisation); said before the browser opens.
    wxString consentReason;
    // Connect stopped because a renewal could not be stored.
    bool renewalUnstored = false;
    // Connect stopped on a service that could not be reached or answered badly.
    bool serviceTrouble = false;
    std::unique_ptr<OAuth::Consumer> consumer;
    std::unique_ptr<OAuth::Token> token;
    std::unique_ptr<OAuth::Client> client;
    UserInteraction* interaction = nullptr;
};
