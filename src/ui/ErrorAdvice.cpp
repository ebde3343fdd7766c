#include "ui/ErrorAdvice.h"

namespace {

// Advice shared by several kinds of error.
const char* const kCheckConnection = "Check the internet connection, then try again.";
const char* const kAnswerNotUnderstood =
    "QuickBooks Online answered in a way this program does not understand: try again later.";
const char* const kAnswerDamaged =
    "The answer from QuickBooks Online was cut short or damaged on its way: back up again.";
const char* const kOutputFolder = "Check that the output folder is writable and has free space, then back up again.";
const char* const kFileOfTheRunMissing = "The backup's other files are saved: back up again to fetch the missing ones.";
const char* const kTooLargeForCsv =
    "Choose QuickBooks XML or JSON files for this company: they keep records of any size.";
const char* const kCredentialFileUnsaved =
    "Nothing was saved. Start the program again, enter the password, and authorise the company again.";
const char* const kSaveElsewhere =
    "Check that the folder is writable and has free space, or save it in another folder.";

// The first entry whose every part the message holds gives the advice; each
// error a person can meet in the window has its entry (see the window tests).
const struct {
    const char* part;
    const char* alsoPart; // may be empty
    const char* advice;
} kAdvice[] = {
    // The Backups window, restore and compare: first, as their boxes name
    // the error beneath them, which may be of any other kind.
    {"This backup cannot be restored:", "", "Choose another backup; Verify shows what is wrong with this one."},
    {"The backup cannot be read:", "", "Choose another backup; Verify shows what is wrong with this one."},
    {"This backup's reports cannot be shown:", "", "Choose another backup; Verify shows what is wrong with this one."},
    {"and no other company is stored to restore into", "",
     "Connect to the company the backup is of, or authorise the company to restore into, then restore again."},
    {"than the connected one", "", "Connect to the company the backup is of in the main window, then compare again."},
    {"is company ID", "", "Choose the company to restore into again: the stored name belongs to another company."},
    {"The restore plan could not be made:", "",
     "Nothing was written. Check the internet connection, then restore again."},
    {"the restore journal cannot be written", "",
     "Check that the backup's folder is writable and has free space, then restore again."},
    {"The comparison could not be made:", "", "Check the internet connection and the backups, then compare again."},
    {"Error saving the comparison:", "", kSaveElsewhere},
    {"Error saving the restore report:", "", kSaveElsewhere},

    // Authorising and connecting.
    {"Failed to receive valid access token", "invalid_grant",
     "The code was not accepted. Copy it again from the browser, or authorise again."},
    {"Failed to receive valid", "token",
     "QuickBooks Online did not complete the authorisation. Check the internet connection, then press CONNECT to "
     "authorise again."},
    {"own OAuth 2.0 client ID", "",
     "Install the program from where it is published: this copy was built without the credentials QuickBooks "
     "Online knows."},
    {"did not confirm the cancellation", "",
     "The access may still be listed for the company: cancel it under Apps in QuickBooks Online."},
    {"Network Error", "", kCheckConnection},
    {"URL Request Failed.", "", kCheckConnection},
    {"Authentication failed!", "", "Press CONNECT to try again, and authorise the company in the browser."},
    {"did not authorise", "", "Press CONNECT to try again, and choose to connect in the browser."},
    {"holds no authorisation code", "", "Press CONNECT to try again."},
    {"No answer came from the browser", "",
     "Press CONNECT to try again, and finish in the browser before the wait ends."},
    {"Cannot listen on localhost", "", "Close the program that uses the port, or try again in a moment."},
    {"(ApplicationAuthorizationFailed)", "",
     "Authorise the company again with CONNECT TO QUICKBOOKS; if it is still refused, the company belongs to the "
     "other environment."},
    {"Could not connect to", "",
     "Check the internet connection, then connect to it in the main window and restore again."},
    {"Re-Authorise Failed.", "", "The access stays as it was. Try Extend again later."},
    {"Time extension failed.", "", "The authorisation stays as it was until it ends; it can be extended next time."},
    {"Not connected to QuickBooks", "", "Press CONNECT TO QUICKBOOKS first."},
    {"Company Name mismatch", "",
     "The company may have been renamed since it was connected: connect to it again, then back up again."},
    {"CompanyInfo:", "", kAnswerNotUnderstood},
    {"ReconnectResponse", "", kAnswerNotUnderstood},
    {"PlatformResponse", "", kAnswerNotUnderstood},
    {"Error Code:", "", "QuickBooks Online refused the request: the text above says why; try again later."},

    // The credential file.
    {"Failed to load QB file.", "",
     "The credential file could not be read: check that its folder is there and readable, then connect again."},
    {"Error saving authorisation.", "", "Check that the credential file's folder is writable, then authorise again."},
    {"QB file not ready", "", kCredentialFileUnsaved},
    {"File not loaded or no data to save.", "", kCredentialFileUnsaved},
    {"Failed password check before saving.", "", kCredentialFileUnsaved},
    {"Failed to encrypt the company's record.", "", kCredentialFileUnsaved},
    {"File error saving password.", "",
     "The password stays as it was: check that the credential file's folder is writable, then change it again."},
    {"Failed to lock file:", "",
     "Another copy of the program may be using the credential file: close it, then try again."},
    {"Failed to read file:", "", "Check that the file is there and readable, then try again."},
    {"Failed to open file:", "", "Check that its folder is there, writable and has free space, then try again."},
    {"File not found:", "", "The file may have been moved or removed: put it back, then try again."},
    {"The credential file is damaged:", "",
     "The companies left out need a new authorisation: connect to each with CONNECT TO QUICKBOOKS."},
    {"taken into the credential file", "could not be written",
     "Check that the credential file's folder is writable; the records are taken in again at the next start."},
    {"Cannot create a response file in:", "",
     "Check that the folder is there, writable and has free space, then start the program again."},

    // A backup run.
    {"Cannot lock the profile for the backup", "", "Check that the profile's folder is writable, then back up again."},
    {"Invalid request?", "", "Connect to the company with CONNECT TO QUICKBOOKS, then press BACKUP NOW again."},
    {"Can't create thread!", "", "The computer is short of resources: close other programs, then try again."},
    {"Error saving to", "file:", kOutputFolder},
    {"Error writing file:", "", kOutputFolder},
    {"Error creating folder", "", "Check that the output folder is writable, or choose another with Change...."},
    {"Error saving the backup manifest", "", kOutputFolder},
    {"Error reading back a", "for the manifest",
     "Check the output folder's disk, then back up again: the manifest cannot vouch for this file."},
    {"could not be made read-only", "",
     "Check the output folder's permissions, or untick Make Finished Backups Read-Only in Options."},
    {"nested too deeply to write in structured form", "",
     "Choose the raw form in Options (Raw QuickBooks XML or JSON), then back up again."},
    {"too large to convert to a table", "", kTooLargeForCsv},
    {"nested too deeply to convert", "", kTooLargeForCsv},
    {"Not enough memory", "",
     "Close other programs, then back up again; QuickBooks XML or JSON files need less memory than CSV."},
    {"Error loading", "response file", kAnswerDamaged},
    {"not well-formed", "", kAnswerDamaged},
    {"XML parsing error", "", kAnswerDamaged},
    {"Empty response file.", "", kAnswerDamaged},
    {"JSON file input stream error!", "", "Check that the disk has free space, then back up again."},
    {"Error reading file:", "", "Check that the disk has free space, then back up again."},
    {"No data contents to save:", "", kAnswerDamaged},
    {"counts", "the backup is incomplete",
     "Back up again; if the numbers still differ, the records QuickBooks Online gave are saved."},
    {"twice: the backup is incomplete", "",
     "Back up again; if this goes on, QuickBooks Online's pages are at fault, and the records it gave are saved."},
    {"The changes QuickBooks Online sent could not be read", "",
     "Back up again; if this goes on, untick Back Up Only Changes Since the Last Backup in Options for a full "
     "backup."},
    {"The backup this run builds on cannot be read", "",
     "Back up again; if this goes on, untick Back Up Only Changes Since the Last Backup in Options for a full "
     "backup."},
    {"The list of attachment files could not be read", "",
     "Back up again; if this goes on, untick Back Up Attachment Files in Options."},
    {"Attachment file not saved:", "", kFileOfTheRunMissing},
    {"No download address for attachment", "", kFileOfTheRunMissing},
    {"The report received", "", kFileOfTheRunMissing},
    {"Intuit Fault:", "", "QuickBooks Online refused the request: the text above says why; try again later."},
    {"Invalid response contents", "", kAnswerNotUnderstood},
    {"Invalid Response File Format", "", kAnswerNotUnderstood},
    {"Unexpected JSON response file format", "", kAnswerNotUnderstood},
    {"Unable to decipher Intuit response.", "", kAnswerNotUnderstood},
    {"Invalid XML format", "", kAnswerNotUnderstood},
    {"is not valid IntuitResponse", "", kAnswerNotUnderstood},
    {"XML document nested too deeply", "", kAnswerNotUnderstood},
    {"XML document refers to the entity", "", kAnswerNotUnderstood},
    {"Failed to initialise CURL!", "",
     "Install the program again: the part of it that reaches the internet is missing."},

    // Help.
    {"Cannot open HTML help book", "", "Install the program again to bring back its help."},
    {"Unknown Help Topic", "", "Open the help with View Help in the Help menu and choose the topic there."},
};

// Texts that say what to do already keep their own words.
const char* const kNextStepWords[] = {
    "please",        "try again",       "choose another", "authorise again",  "authorise it", "connect to it",
    "connect again", "back up in full", "move it away",   "use its password", "writable",     "choose two backups",
};

bool NamesNextStep(const wxString& text)
{
    const wxString lower = text.Lower();
    for (const char* words : kNextStepWords)
        if (lower.Contains(words))
            return true;
    return false;
}

} // namespace

wxString WithAdvice(const wxString& message)
{
    if (NamesNextStep(message))
        return message;
    for (const auto& entry : kAdvice)
        if (message.Contains(entry.part) && (!*entry.alsoPart || message.Contains(entry.alsoPart)))
            return message + "\n\n" + entry.advice;
    return message;
}
