#include "ui/ErrorAdvice.h"

namespace {

// The first entry whose every part the message holds gives the advice.
const struct {
    const char* part;
    const char* alsoPart; // may be empty
    const char* advice;
} kAdvice[] = {
    {"Failed to receive valid access token", "invalid_grant",
     "The code was not accepted. Copy it again from the browser, or authorise again."},
    {"Failed to receive valid", "token",
     "QuickBooks Online did not complete the authorisation. Check the internet connection, then press CONNECT to "
     "authorise again."},
    {"Failed to renew the access", "",
     "Check the internet connection, then connect again; if this goes on, authorise the company again."},
    {"did not confirm the cancellation", "",
     "The access may still be listed for the company: cancel it under Apps in QuickBooks Online."},
    {"Network Error", "", "Check the internet connection, then try again."},
    {"Authentication failed!", "", "Press CONNECT to try again, and authorise the company in the browser."},
    {"did not authorise", "", "Press CONNECT to try again, and choose to connect in the browser."},
    {"holds no authorisation code", "", "Press CONNECT to try again."},
    {"No answer came from the browser", "",
     "Press CONNECT to try again, and finish in the browser before the wait ends."},
    {"Cannot listen on localhost", "", "Close the program that uses the port, or try again in a moment."},
    {"Re-Authorise Failed.", "", "The access stays as it was. Try Extend again later."},
    {"Time extension failed.", "", "The authorisation stays as it was until it ends; it can be extended next time."},
    {"Failed to load QB file.", "",
     "The credential file could not be read: check that its folder is there and "
     "readable, then connect again."},
    {"Error saving authorisation.", "", "Check that the credential file's folder is writable, then authorise again."},
    {"Error saving to", "file:", "Check that the output folder is writable and has free space, then back up again."},
    {"Error creating folder", "", "Check that the output folder is writable, or choose another with Change...."},
    {"Error saving the backup manifest", "",
     "Check that the output folder is writable and has free space, then back "
     "up again."},
    {"Can't create thread!", "", "The computer is short of resources: close other programs, then try again."},
    {"Not connected to QuickBooks", "", "Press CONNECT TO QUICKBOOKS first."},
    {"CompanyInfo:", "", "QuickBooks Online answered in a way this program does not understand: try again later."},
    {"Intuit Fault:", "", "QuickBooks Online refused the request: the text above says why; try again later."},
    {"Cannot open HTML help book", "", "Install the program again to bring back its help."},
    {"Could not open the folder", "", "Open it with the file manager of your choice."},
};

bool NamesNextStep(const wxString& text)
{
    const wxString lower = text.Lower();
    return lower.Contains("please") || lower.Contains("try again") || lower.Contains("choose another");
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
