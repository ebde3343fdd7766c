// Every error a person can meet in the window carries a next step in the
// user's words after its own text: in the log's boxes and in the Backups
// window's boxes.
#include <gtest/gtest.h>
#include <wx/log.h>
#include <wx/msgdlg.h>

#include "app/MyLogGui.h"
#include "gui/GuiTestSupport.h"
#include "ui/ErrorAdvice.h"

TEST(ErrorAdvice, EachErrorOfTheWindowCarriesItsNextStep)
{
    const char* const connection = "Check the internet connection, then try again.";
    const char* const notUnderstood =
        "QuickBooks Online answered in a way this program does not understand: try again later.";
    const char* const damaged = "The answer from QuickBooks Online was cut short or damaged on its way: back up again.";
    const char* const outputFolder = "Check that the output folder is writable and has free space, then back up again.";
    const char* const missingFile = "The backup's other files are saved: back up again to fetch the missing ones.";
    const char* const tooLargeForCsv =
        "Choose QuickBooks XML or JSON files for this company: they keep records of any size.";
    const char* const unsaved =
        "Nothing was saved. Start the program again, enter the password, and authorise the company again.";
    const char* const refused = "QuickBooks Online refused the request: the text above says why; try again later.";
    const char* const otherBackup = "Choose another backup; Verify shows what is wrong with this one.";
    const char* const saveElsewhere =
        "Check that the folder is writable and has free space, or save it in another folder.";
    const struct {
        const char* error;  // as the program words it, with sample values
        const char* advice; // empty: it names its next step itself, and is left as it is
    } table[] = {
        // Authorising and connecting.
        {"Failed to receive valid access token:\n\nHTTP 400: invalid_grant",
         "The code was not accepted. Copy it again from the browser, or authorise again."},
        {"Failed to receive valid request token:\n\noauth_problem=timestamp_refused",
         "QuickBooks Online did not complete the authorisation. Check the internet connection, then press CONNECT to "
         "authorise again."},
        {"QuickBooks Online does not accept this program's own OAuth 2.0 client ID or secret (invalid_client): HTTP "
         "401. Authorising again cannot mend this; the program must be built with the credentials of its registered "
         "app.\n\nHTTP 401: invalid_client",
         "Install the program from where it is published: this copy was built without the credentials QuickBooks "
         "Online knows."},
        {"QuickBooks Online did not confirm the cancellation:\nHTTP 500",
         "The access may still be listed for the company: cancel it under Apps in QuickBooks Online."},
        {"Network Error!\n\nURL:\nhttps://h.example/v3", connection},
        {"Network Error: Couldn't resolve host name\nhttps://h.example/v3/company/1/query", connection},
        {"URL Request Failed.", connection},
        {"Authentication failed!", "Press CONNECT to try again, and authorise the company in the browser."},
        {"QuickBooks Online did not authorise Harbourview Bakery (access_denied): nothing was stored.",
         "Press CONNECT to try again, and choose to connect in the browser."},
        {"The browser's answer holds no authorisation code: nothing was stored.", "Press CONNECT to try again."},
        {"No answer came from the browser: nothing was authorised.",
         "Press CONNECT to try again, and finish in the browser before the wait ends."},
        {"Cannot listen on localhost port 8765 for the browser's answer: another program may be using it.",
         "Close the program that uses the port, or try again in a moment."},
        {"QuickBooks Online does not let Quillvault reach company ID 9130 (ApplicationAuthorizationFailed). The "
         "company may belong to the service's other environment (sandbox or production) than the one this program "
         "reaches (production), or the app's access to it may have ended. Nothing was changed.",
         "Authorise the company again with CONNECT TO QUICKBOOKS; if it is still refused, the company belongs to the "
         "other environment."},
        {"Could not connect to \"Northwind Traders\".",
         "Check the internet connection, then connect to it in the main window and restore again."},
        {"Re-Authorise Failed.", "The access stays as it was. Try Extend again later."},
        {"Time extension failed.", "The authorisation stays as it was until it ends; it can be extended next time."},
        {"Not connected to QuickBooks.", "Press CONNECT TO QUICKBOOKS first."},
        {"Not connected to QuickBooks Online!", "Press CONNECT TO QUICKBOOKS first."},
        {"Company Name mismatch in received CompanyInfo file!",
         "The company may have been renamed since it was connected: connect to it again, then back up again."},
        {"CompanyInfo: the service answered with HTTP status 503.", notUnderstood},
        {"XML file is not valid ReconnectResponse.", notUnderstood},
        {"XML file is not valid PlatformResponse.", notUnderstood},
        {"Error Code:270\nOAuth Token rejected\n", refused},
        // ... and those that say what to do themselves.
        {"QuickBooks Online could not be reached: timed out; please try again later.\n\n", ""},
        {"QuickBooks Online is not answering properly (HTTP status 502): nothing was changed; please try again "
         "later.",
         ""},
        {"This code was already used; authorise again in the browser.\n\nHTTP 400: invalid_grant", ""},
        {"QuickBooks Online no longer accepts the authorisation of \"Harbourview Bakery\" (it has expired or was "
         "revoked): please authorise again.",
         ""},
        {"The renewal of the authorisation was not asked for: it could not be stored in the credential file. The "
         "authorisation is kept as it is; make the credential file writable and connect again.",
         ""},
        {"The authorisation of company ID 9130 was not stored: another company (ID 4620) is stored under the same "
         "name, \"Harbourview\". Rename one of them in QuickBooks Online, then authorise again.",
         ""},
        {"The authorisation of \"Northwind\" is no longer accepted: connect to it in the main window to authorise it "
         "again, then restore.",
         ""},
        {"De-Authorise Failed. Quillvault's access to Harbourview stays as it was; please try again later.", ""},

        // The credential file.
        {"Failed to load QB file.",
         "The credential file could not be read: check that its folder is there and readable, then connect again."},
        {"Error saving authorisation.", "Check that the credential file's folder is writable, then authorise again."},
        {"QB file not ready", unsaved},
        {"File not loaded or no data to save.", unsaved},
        {"Failed password check before saving.", unsaved},
        {"Failed to encrypt the company's record.", unsaved},
        {"File error saving password.",
         "The password stays as it was: check that the credential file's folder is writable, then change it again."},
        {"Error - Failed to lock file:\n/home/anna/.local/share/Quillvault/qb.lock\nResource busy",
         "Another copy of the program may be using the credential file: close it, then try again."},
        {"Error - Failed to read file:\n/home/anna/.local/share/Quillvault/qb.dat\nPermission denied",
         "Check that the file is there and readable, then try again."},
        {"Error - Failed to open file:\n/home/anna/.local/share/Quillvault/qb.dat",
         "Check that its folder is there, writable and has free space, then try again."},
        {"Error - File not found:\n/tmp/missing.csv",
         "The file may have been moved or removed: put it back, then try again."},
        {"The credential file is damaged: 2 of 3 company records can be read, the others are left out (they will be "
         "gone after the next change of the file):\n/home/anna/.local/share/Quillvault/qb.dat",
         "The companies left out need a new authorisation: connect to each with CONNECT TO QUICKBOOKS."},
        {"1 newer company record that an earlier run could not store was taken into the credential file for this "
         "run; the file could not be written.",
         "Check that the credential file's folder is writable; the records are taken in again at the next start."},
        {"2 newer company records that an earlier run could not store were taken into the credential file.", ""},
        {"Cannot create a response file in:\n/home/anna/.local/share/Quillvault",
         "Check that the folder is there, writable and has free space, then start the program again."},
        {"The credential file is not a credential file, or its first line is damaged:\n/home/anna/qb.dat\nIt was left "
         "as it is. Move it away to start again with a new password.",
         ""},
        {"Another program has created the credential file meanwhile, under another password; it was left as it is. "
         "Use its password.",
         ""},

        // A backup run.
        {"Cannot lock the profile for the backup:\n/home/anna/.local/share/Quillvault/run.lock\nRead-only file system",
         "Check that the profile's folder is writable, then back up again."},
        {"This profile is in use: quillvault-cli (process 4242) is backing it up.\nOnly one backup of a profile can "
         "run "
         "at a time; try again when it has finished.",
         ""},
        {"Invalid request?", "Connect to the company with CONNECT TO QUICKBOOKS, then press BACKUP NOW again."},
        {"Can't create thread!", "The computer is short of resources: close other programs, then try again."},
        {"Error saving to XML file:\n/b/Invoice.xml", outputFolder},
        {"Error saving to CSV file:\n/b/reports/TrialBalance.csv", outputFolder},
        {"Error writing file:\n/b/changes/Invoice-1.json", outputFolder},
        {"Error creating folder:\n/b/attachments",
         "Check that the output folder is writable, or choose another with Change...."},
        {"Error saving the backup manifest:\n/b/manifest.xml", outputFolder},
        {"Error reading back a backup file for the manifest:\n/b/Invoice.xml",
         "Check the output folder's disk, then back up again: the manifest cannot vouch for this file."},
        {"Some files of the backup could not be made read-only:\n/b/manifest.xml",
         "Check the output folder's permissions, or untick Make Finished Backups Read-Only in Options."},
        {"Document nested too deeply to write in structured form:\n/r/response.xml",
         "Choose the raw form in Options (Raw QuickBooks XML or JSON), then back up again."},
        {"JSON document too large to convert to a table (more than 50000000 cells)\n", tooLargeForCsv},
        {"JSON document nested too deeply to convert (more than 64 levels)\n", tooLargeForCsv},
        {"Not enough memory to convert the JSON response file to CSV:\n/r/response.json",
         "Close other programs, then back up again; QuickBooks XML or JSON files need less memory than CSV."},
        {"Error loading JSON response file:\n/r/response.json", damaged},
        {"ERROR: the JSON document is not well-formed", damaged},
        {"XML parsing error: 'unclosed token' at line 12", damaged},
        {"Empty response file.", damaged},
        {"No data contents to save:\n/r/response.json", damaged},
        {"JSON file input stream error!", "Check that the disk has free space, then back up again."},
        {"Error reading file:\n/r/response.xml", "Check that the disk has free space, then back up again."},
        {"QuickBooks Online counts 12 Invoice records but gave 10 of them: the backup is incomplete.",
         "Back up again; if the numbers still differ, the records QuickBooks Online gave are saved."},
        {"QuickBooks Online gave 3 of the 1000 Invoice records of page 2 twice: the backup is incomplete.",
         "Back up again; if this goes on, QuickBooks Online's pages are at fault, and the records it gave are saved."},
        {"The changes QuickBooks Online sent could not be read: no CDCResponse",
         "Back up again; if this goes on, untick Back Up Only Changes Since the Last Backup in Options for a full "
         "backup."},
        {"The backup this run builds on cannot be read: Co-Manifest-2027-01-02-023000.json is missing",
         "Back up again; if this goes on, untick Back Up Only Changes Since the Last Backup in Options for a full "
         "backup."},
        {"The list of attachment files could not be read:\n/r/response.json",
         "Back up again; if this goes on, untick Back Up Attachment Files in Options."},
        {"Attachment file not saved: receipt.pdf (Id 5000)\nHTTP 404", missingFile},
        {"No download address for attachment 5000 (HTTP status 500).", missingFile},
        {"The report received is not a report:\n/r/response.json", missingFile},
        {"Intuit Fault:ValidationFault, Error Code:4000\nError parsing query\nQueryParserError\n", refused},
        {"Invalid response contents (HTTP status 503):\n<html>Service Unavailable</html>", notUnderstood},
        {"Invalid Response File Format", notUnderstood},
        {"Unexpected JSON response file format", notUnderstood},
        {"Unable to decipher Intuit response.", notUnderstood},
        {"Invalid XML format (HTTP status 500).", notUnderstood},
        {"XML file is not valid IntuitResponse.", notUnderstood},
        {"XML document nested too deeply (more than 256 levels)", notUnderstood},
        {"XML document refers to the entity \"x\" of its document type declaration, whose text cannot be kept; it is "
         "refused",
         notUnderstood},
        {"Failed to initialise CURL!",
         "Install the program again: the part of it that reaches the internet is missing."},
        {"QuickBooks Online has refused the requests as too many for a minute; the backup stops here. Please try "
         "again later.",
         ""},
        {"QuickBooks Online reports more than 1000 changes of Invoice within one second: they cannot all be fetched "
         "as changes. Please back up in full.",
         ""},
        {"Folder not found:\n/b/gone\nIt may have been moved or removed; choose another with Change....", ""},

        // The Backups window, restore and compare.
        {"This backup cannot be restored: its manifest cannot be read", otherBackup},
        {"The backup cannot be read:\nno such file: Invoice.json", otherBackup},
        {"This backup's reports cannot be shown: its manifest cannot be read", otherBackup},
        {"This backup is of another company (ID 9130) than the connected one (ID 4620), and no other company is "
         "stored to restore into.",
         "Connect to the company the backup is of, or authorise the company to restore into, then restore again."},
        {"This backup is of another company (ID 9130) than the connected one (ID 4620).",
         "Connect to the company the backup is of in the main window, then compare again."},
        {"\"Northwind Traders\" is company ID 4620, not 9130.",
         "Choose the company to restore into again: the stored name belongs to another company."},
        {"The restore plan could not be made:\nNetwork Error: timed out",
         "Nothing was written. Check the internet connection, then restore again."},
        {"Nothing was restored: the restore journal cannot be written.\nPermission denied",
         "Check that the backup's folder is writable and has free space, then restore again."},
        {"The comparison could not be made:\nthe manifest cannot be read",
         "Check the internet connection and the backups, then compare again."},
        {"Error saving the comparison:\n/home/anna/comparison.csv", saveElsewhere},
        {"Error saving the restore report:\n/home/anna/restore.csv", saveElsewhere},
        {"The connected company (ID 4620) is not the one to restore into (ID 9130): connect to it in the main window "
         "first.",
         ""},
        {"The company ID 9130 is not in the credential file: authorise it first.", ""},
        {"The two backups are of different companies (IDs 9130 and 4620). Choose two backups of one company.", ""},

        // Help.
        {"Cannot open HTML help book: /usr/share/quillvault/quillvault.htb",
         "Install the program again to bring back its help."},
        {"Unknown Help Topic 42.", "Open the help with View Help in the Help menu and choose the topic there."},

        // A text the program does not know is left as it is.
        {"Something nobody foresaw.", ""},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.error);
        const wxString expected = *row.advice ? wxString(row.error) + "\n\n" + row.advice : wxString(row.error);
        EXPECT_EQ(WithAdvice(row.error), expected);
    }
}

TEST(ErrorAdvice, TheErrorBoxShowsTheAdviceAfterTheTextAndCopyTakesBoth)
{
    wxLog* previous = wxLog::SetActiveTarget(new MyLogGui);
    wxString shownText;
    bool pressed = false;
    ScopedRealDialogs real([&](wxDialog* dialog) {
        if (auto* box = wxDynamicCast(dialog, wxMessageDialog)) {
            shownText = box->GetMessage();
            return;
        }
        // The generic box passes the hooks twice on its way to the screen.
        if (!dialog->IsModal() || pressed)
            return;
        pressed = true;
        WaitUntil([] { return false; }, 1);
        SaveScreenshot(dialog, "error-with-advice");
        // OK carries Copy: a real press of Space on it.
        PressRealKey(dialog->FindWindow(wxID_OK), WXK_SPACE);
    });
    ModalWatchdog watchdog;
    SetClipboardText("left alone");
    wxLogError("Error saving the restore report:\n%s", "/home/anna/restore.csv");
    wxLog::FlushActive();
    delete wxLog::SetActiveTarget(previous);
    const wxString shown = "Error saving the restore report:\n/home/anna/restore.csv\n\nCheck that the folder is "
                           "writable and has free space, or save it in another folder.";
    EXPECT_TRUE(pressed);
    EXPECT_EQ(shownText, shown);
    EXPECT_EQ(ClipboardText(), shown);
}
