#include "cli/CliSession.h"

#include <wx/filename.h>
#include <wx/stdpaths.h>

#include "BuildSettings.h"
#include "Common/gwxFileCommon.h"
#include "QBCommon/Endpoints.h"
#include "QBCommon/OAuth2Record.h"
#include "cli/CliArgs.h"
#include "cli/CliConsole.h"
#include "cli/CliExit.h"
#include "cli/CliSignals.h"

namespace {

const int kPasswordTries = 3;
const int kAuthorisationDays = 180;
const int kRenewalFromDays = 152;

wxString FromSecret(std::string secret)
{
    wxString text = wxString::FromUTF8(secret.data(), secret.size());
    WipeString(secret);
    return text;
}

wxString QuotedNames(const wxArrayString& names)
{
    wxString list;
    for (const wxString& name : names)
        list += (list.empty() ? "\"" : ", \"") + name + "\"";
    return list;
}

// The data folder's parent ($XDG_DATA_HOME) is missing on a fresh account;
// the credential and response folders below it are made one level deep.
void EnsureDataHome()
{
    wxFileName dataFolder = wxFileName::DirName(wxStandardPaths::Get().GetUserDataDir());
    dataFolder.RemoveLastDir();
    if (!dataFolder.DirExists())
        wxFileName::Mkdir(dataFolder.GetPath(), 0700, wxPATH_MKDIR_FULL);
}

} // namespace

int ReadCheckedPassword(QBLockFile& file, const PasswordOptions& options, wxString& password)
{
    const int tries = options.FromTerminal() ? kPasswordTries : 1;
    for (int attempt = 0; attempt < tries; ++attempt) {
        const int status = ReadPassword(options,
                                        attempt == 0 ? wxString("Please enter your password: ")
                                                     : wxString("Invalid Password - Please try again: "),
                                        password);
        if (status != kExitOk)
            return status;
        wxString candidate = password;
        const bool valid = file.CheckPassword(candidate);
        WipeString(candidate);
        if (valid)
            return kExitOk;
        WipeString(password);
    }
    Console::Get().Err("Invalid Password");
    return kExitPassword;
}

wxDateTime AccessEnds(const wxDateTime& date)
{
    return date + wxDateSpan::Days(kAuthorisationDays);
}

void WarnIfAccessEndsSoon(const QBOnline& client, const wxString& company)
{
    const int age = client.GetAuthorisationAge();
    if (client.GetProtocol() == AuthProtocol::OAuth1 && age >= kRenewalFromDays && age < kAuthorisationDays)
        Console::Get().Err(wxString::Format("Warning: the authorisation of \"%s\" ends in %d days: renew it with "
                                            "quillvault-cli extend --company \"%s\".",
                                            company, kAuthorisationDays - age, company));
}

Session::Session()
    : consumerKey(FromSecret(DecodeConsumerSetting(QV_CONSUMER_KEY_B64))),
      consumerSecret(FromSecret(DecodeConsumerSetting(QV_CONSUMER_SECRET_B64)))
{
    lockFile.SetUserInteraction(&interaction);
}

QBOnline& Session::Client()
{
    if (!client) {
        EnsureDataHome();
        client = std::make_unique<QBOnline>();
        client->SetUserInteraction(&interaction);
    }
    return *client;
}

Session::~Session()
{
    client.reset();
    WipeString(consumerKey);
    WipeString(consumerSecret);
}

bool Session::LoadFile()
{
    return lockFile.Load(consumerKey);
}

int Session::LoadStored()
{
    if (LoadFile())
        return kExitOk;
    if (lockFile.ReadFailed())
        return kExitCredentialFile;
    Console::Get().Err("No company is authorised yet: run quillvault-cli authorise first.");
    return kExitAuthorisation;
}

int Session::ResolveCompany(const wxString& command, const wxString& requested, wxString& chosen)
{
    Console& console = Console::Get();
    const wxArrayString& names = lockFile.GetNames();
    if (names.empty()) {
        console.Err("No company is authorised yet: run quillvault-cli authorise first.");
        return kExitAuthorisation;
    }
    wxString wanted = requested;
    wanted.Trim(true).Trim(false);
    if (wanted.empty()) {
        if (names.size() == 1) {
            chosen = names[0];
            return kExitOk;
        }
        console.Err("Several companies are stored; choose one with --company NAME:");
        for (const wxString& name : names)
            console.Err("  " + name);
        return kExitUsage;
    }
    for (const wxString& name : names) {
        if (name == wanted) {
            chosen = name;
            return kExitOk;
        }
    }
    int matches = 0;
    for (const wxString& name : names) {
        if (name.CmpNoCase(wanted) == 0) {
            chosen = name;
            ++matches;
        }
    }
    if (matches == 1)
        return kExitOk;
    return UsageError(command, "no company named \"" + wanted + "\" is stored; stored: " + QuotedNames(names));
}

int Session::Unlock(const PasswordOptions& options)
{
    wxString password;
    const int status = ReadCheckedPassword(lockFile, options, password);
    WipeString(password);
    return status;
}

int Session::CreateFile(const PasswordOptions& options, QBLockFile::Create mode)
{
    wxString password;
    const int status = ReadNewPassword(options, password);
    if (status != kExitOk)
        return status;
    EnsureDataHome();
    const bool created = lockFile.CreateFile(password, mode);
    if (!created && lockFile.ReadFailed()) {
        // Left alone: it may hold companies that are still wanted.
        WipeString(password);
        return kExitCredentialFile;
    }
    // A file that another program made meanwhile is used when it is under
    // the same password.
    bool ok = lockFile.Load(consumerKey);
    if (ok)
        ok = lockFile.CheckPassword(password);
    WipeString(password);
    if (!ok) {
        Console::Get().Err(!created && lockFile.IsLoaded() ? QBLockFile::kMadeElsewhereText
                                                           : "File error saving password.");
        return kExitPassword;
    }
    return kExitOk;
}

Session::StoredAccess Session::ReadStoredAccess(const wxString& name)
{
    StoredAccess access;
    OAuth2Record record;
    const QBLockFile::RecordKind kind = lockFile.LoadOAuth2Authentication(name, record);
    if (kind == QBLockFile::RecordKind::OAuth2) {
        access.oauth2 = true;
        access.realmID = record.companyId;
        access.authorised = record.authorised;
        access.ends = record.refreshExpires;
        access.usable = record.Usable();
        // A damaged expiry counts as ended; the date still shows.
        if (!access.ends.IsValid() && access.authorised.IsValid())
            access.ends = access.authorised;
        return access;
    }
    if (kind == QBLockFile::RecordKind::OAuth1) {
        std::string token;
        std::string tokenSecret;
        wxDateTime date; // stays invalid when the date does not parse
        access.usable = lockFile.LoadAuthentication(name, access.realmID, token, tokenSecret, date);
        WipeString(token);
        WipeString(tokenSecret);
        access.authorised = date;
        if (date.IsValid())
            access.ends = AccessEnds(date);
    }
    return access;
}

int Session::CheckStoredAuthorisation(const wxString& name)
{
    const StoredAccess access = ReadStoredAccess(name);
    if (access.usable)
        return kExitOk;
    // A record that is unusable for another reason than its end (a field
    // missing or damaged) has not ended, whatever date it holds.
    if (access.oauth2 && access.ends.IsValid() && access.ends <= wxDateTime::Now())
        Console::Get().Err(wxString::Format("Authentication expired - need to re-Authorise! The access to \"%s\" "
                                            "ended on %s; run quillvault-cli authorise.",
                                            name, access.ends.FormatISODate()));
    else if (!access.oauth2 && access.authorised.IsValid() &&
             AuthorisationAgeDays(access.authorised) >= kAuthorisationDays)
        Console::Get().Err(wxString::Format("Authentication expired - need to re-Authorise! \"%s\" was authorised "
                                            "on %s; run quillvault-cli authorise.",
                                            name, access.authorised.FormatISODate()));
    else
        Console::Get().Err(
            wxString::Format("The stored authorisation of \"%s\" cannot be read: run quillvault-cli authorise.", name));
    return kExitAuthorisation;
}

int Session::ConnectStored(const wxString& name)
{
    interaction.UseStoredCompany(name);
    if (Client().Connect(&lockFile, consumerKey, consumerSecret))
        return kExitOk;
    Console& console = Console::Get();
    console.EndTransient();
    if (CancelRequested()) {
        console.Err("Cancelled.");
        return kExitCancelled;
    }
    // The core has said why; the credential file, not the authorisation,
    // needs seeing to.
    if (Client().RenewalUnstored())
        return kExitCredentialFile;
    if (Client().ServiceTrouble())
        return kExitServiceTrouble; // the core has said why
    if (interaction.AuthorisationRefused() || Client().AuthorisationLost())
        console.Err(wxString::Format("Authentication failed - need to re-Authorise! QuickBooks Online no longer "
                                     "accepts the authorisation of \"%s\": run quillvault-cli authorise.",
                                     name));
    else
        console.Err(wxString::Format("Could not connect to \"%s\".", name));
    return kExitAuthorisation;
}

int Session::AuthoriseNew(bool loopback)
{
    interaction.UseNewAuthorisation();
    if (loopback) {
        Endpoints endpoints = Client().GetEndpoints();
        endpoints.loopbackRedirect = true;
        Client().SetEndpoints(endpoints);
    }
    if (Client().Connect(&lockFile, consumerKey, consumerSecret))
        return kExitOk;
    Console& console = Console::Get();
    console.EndTransient();
    if (CancelRequested() || interaction.CodesCancelled()) {
        console.Err("Cancelled: nothing was authorised.");
        return kExitCancelled;
    }
    console.Err("The authorisation failed: nothing was stored.");
    return Client().ServiceTrouble() ? kExitServiceTrouble : kExitAuthorisation;
}
