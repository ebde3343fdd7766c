// What every command that works with stored companies does first: open the
// credential file, pick the company, verify the password, connect.
#pragma once

#include <memory>

#include <wx/datetime.h>
#include <wx/string.h>

#include "QBCommon/QBLockFile.h"
#include "QBCommon/QBOnline.h"
#include "cli/CliInteraction.h"
#include "cli/CliPassword.h"

class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Reads the credential file; false when there is none yet.
    bool LoadFile();
    // LoadFile for a command that needs a stored company: kExitOk, or after
    // printing why, the exit status.
    int LoadStored();
    bool HasCompanies() const { return lockFile.IsLoaded() && !lockFile.GetNames().empty(); }

    // The company named by --company (exact, else the one that matches
    // ignoring case), or the only stored one. Returns kExitOk or, after
    // printing why, an exit status.
    int ResolveCompany(const wxString& command, const wxString& requested, wxString& chosen);

    // Asks for the password and verifies it (three tries on a terminal).
    int Unlock(const PasswordOptions& options);

    // A new credential file under a new password.
    int CreateFile(const PasswordOptions& options, QBLockFile::Create mode);

    // The stored authorisation must still be usable, checked without any
    // request: an expired one ends here rather than in a browser flow.
    int CheckStoredAuthorisation(const wxString& name);

    // Connects to a stored company. Never starts the browser flow.
    int ConnectStored(const wxString& name);

    // Runs the authorisation flow for a new (or renewed) company; with
    // `loopback` an OAuth 2.0 consent comes back to a listener on localhost
    // instead of being copied from the code page.
    int AuthoriseNew(bool loopback = false);

    // What the credential file holds of `name`'s access, read without any
    // request. `authorised` stays invalid when the record cannot be read.
    struct StoredAccess {
        bool oauth2 = false;
        wxString realmID;
        wxDateTime authorised;
        // When access ends unless it is renewed (OAuth 2.0: every backup
        // renews it).
        wxDateTime ends;
        bool usable = false;
    };
    StoredAccess ReadStoredAccess(const wxString& name);

    QBLockFile& LockFile() { return lockFile; }
    // The program's consumer settings, for credential file objects and
    // clients of its own (a run of several companies at once).
    const wxString& ConsumerKey() const { return consumerKey; }
    const wxString& ConsumerSecret() const { return consumerSecret; }
    // Created on first use: commands that only read the credential file
    // leave the response file's folder alone.
    QBOnline& Client();

private:
    wxString consumerKey;
    wxString consumerSecret;
    CliInteraction interaction;
    // The client keeps a pointer to the credential file: it goes first.
    QBLockFile lockFile;
    std::unique_ptr<QBOnline> client;
};

// Asks for the password of `file` (three tries on a terminal) and verifies
// it; `password` keeps it for the caller, who wipes it. Returns kExitOk, or
// after printing why, the exit status.
int ReadCheckedPassword(QBLockFile& file, const PasswordOptions& options, wxString& password);

// The day the OAuth 1.0a authorisation dated `date` stops working (180 days later).
wxDateTime AccessEnds(const wxDateTime& date);

// Warns on the error stream when `client`'s OAuth 1.0a authorisation of
// `company` is old enough to be extended and ends within the month.
void WarnIfAccessEndsSoon(const QBOnline& client, const wxString& company);
