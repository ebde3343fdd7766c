#include "QBCommon/QBOnline.h"

#include <cstdio>

#include <wx/crt.h>
#include <wx/log.h>
#include <wx/xml/xml.h>

#include "Common/UserInteraction.h"
#include "Common/XmlLoad.h"
#include "Common/gwxFileCommon.h"
#include "QBCommon/CompanyAuthorisation.h"
#include "QBCommon/CompanyName.h"
#include "QBCommon/QBLockFile.h"

#ifndef wxLogStatus
#define wxLogStatus wxDO_LOG_IF_ENABLED(Status)
#endif

bool QBOnline::GetAuthorised()
{
    authorisation = MakeAuthorisation(endpoints.newAuthorisations, *this);
    if (!authorisation->Obtain())
        return false;

    wxLogStatus("Connecting...");
    connected = true;
    if (!GetCompanyInfo(companyName, true, false)) {
        wxLogStatus("Authentication failed!");
        wxLogError("Authentication failed!");
        // The new grant is stored nowhere, so no one could use or cancel it
        // later, yet the company would list the connection: it is cancelled
        // now, quietly, when the service is there to hear it.
        if (transfer.GetResponseCode() != 0) {
            wxLogNull quiet;
            authorisation->Revoke();
        }
        connected = false;
        Disconnect();
        return false;
    }

    return StoreAuthorisation();
}

bool QBOnline::DeAuthorise()
{
    if (!connected || !authorisation) {
        wxLogError("Not connected to QuickBooks.");
        return false;
    }
    const bool done = authorisation->Revoke();
    if (done)
        Disconnect();
    return done;
}

bool QBOnline::ReAuthorise()
{
    if (!connected || !authorisation) {
        wxLogError("Not connected to QuickBooks.");
        return false;
    }
    return authorisation->Renew();
}

bool QBOnline::MayReplaceStoredCompany()
{
    // Records are kept by company name, and storing one replaces the record
    // of that name: another company's, when two companies have one name.
    lockFile->Reload();
    const wxString name = CompanyNameAsStored(companyName, realmID);
    const wxString storedId = lockFile->StoredCompanyId(name);
    if (storedId.empty() || storedId == realmID)
        return true;
    const wxString text = wxString::Format("Another company is stored under the name \"%s\" (company ID %s).\n"
                                           "Its authorisation would be replaced by the new one (company ID %s), and "
                                           "Quillvault could no longer back it up.\n\nReplace it?\n",
                                           name, storedId, realmID);
    if (interaction && interaction->AskYesNo("Company Name Already Stored", text))
        return true;
    wxLogError("The authorisation of company ID %s was not stored: another company (ID %s) is stored under the "
               "same name, \"%s\". Rename one of them in QuickBooks Online, then authorise again.",
               realmID, storedId, name);
    return false;
}

bool QBOnline::StoreAuthorisation()
{
    if (!lockFile || !lockFile->IsLoaded()) {
        wxLogError("QB file not ready");
        connected = false;
        Disconnect();
        return false;
    }

    authorisationDate = wxDateTime::Now();
    // The name as it is stored, listed and compared at the next connect.
    companyName = CompanyNameAsStored(companyName, realmID);
    if (!MayReplaceStoredCompany()) {
        // Nobody will hold the new grant: it is cancelled at once, if the
        // service can be reached.
        if (authorisation)
            authorisation->Revoke();
        connected = false;
        Disconnect();
        return false;
    }
    if (authorisation && authorisation->Store(*lockFile, companyName))
        return true;

    connected = false;
    Disconnect();
    wxLogError("Error saving authorisation.");
    return false;
}

void QBOnline::WipeResponseFile()
{
    // A renewal answer carries the new token secret; it is not left on disk.
    FILE* file = wxFopen(responseFilePath, "r+b");
    if (!file)
        return;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        std::rewind(file);
        for (long i = 0; i < size; ++i)
            std::fputc(' ', file);
    }
    std::fclose(file);
    if (FILE* emptied = wxFopen(responseFilePath, "wb"))
        std::fclose(emptied);
}

bool QBOnline::DecodeXMLResponse(bool renewal, std::string* newToken, std::string* newSecret)
{
    wxXmlDocument document;
    // The parser's own complaints would come on top of ours.
    if (!LoadXmlFile(document, responseFilePath, true) || !document.GetRoot()) {
        wxLogError("Invalid XML format.");
        return false;
    }
    const wxXmlNode* root = document.GetRoot();
    if (renewal && root->GetName() != "ReconnectResponse") {
        wxLogError("XML file is not valid ReconnectResponse.");
        return false;
    }
    if (!renewal && root->GetName() != "PlatformResponse") {
        wxLogError("XML file is not valid PlatformResponse.");
        return false;
    }

    wxString code, message;
    std::string tokenText, secretText;
    for (const wxXmlNode* child = root->GetChildren(); child; child = child->GetNext()) {
        if (child->GetType() != wxXML_ELEMENT_NODE)
            continue;
        const wxString& name = child->GetName();
        if (name == "ErrorCode") {
            code = child->GetNodeContent();
        } else if (name == "ErrorMessage") {
            message = child->GetNodeContent();
        } else if (name == "OAuthToken" || name == "OAuthTokenSecret") {
            wxString content = child->GetNodeContent();
            std::string& target = name == "OAuthToken" ? tokenText : secretText;
            WipeString(target);
            target = std::string(content.utf8_str());
            WipeString(content);
        }
    }

    bool success = false;
    if (code == "0") {
        if (renewal) {
            if (newToken)
                *newToken = tokenText;
            if (newSecret)
                *newSecret = secretText;
        }
        success = true;
    } else {
        wxLogError("Error Code:%s\n%s\n", code, message);
    }
    WipeString(tokenText);
    WipeString(secretText);
    return success;
}
