#include "cli/CliInteraction.h"

#include <unistd.h>

#include <wx/utils.h>

#include "Common/gwxFileCommon.h"
#include "cli/CliConsole.h"
#include "cli/CliInput.h"
#include "cli/CliSignals.h"
#include "platform/Browser.h"

namespace {

const char* const kNewEntry = "--NEW--";

void TrimCodes(wxString& text)
{
    // Pasted codes often carry blanks or a Windows line end.
    TrimLeadingChars(text, " \t\n\r");
    TrimTrailingChars(text, " \t\n\r");
}

} // namespace

void CliInteraction::UseStoredCompany(const wxString& name)
{
    storedCompany = name;
    newAuthorisation = false;
}

void CliInteraction::UseNewAuthorisation()
{
    storedCompany.clear();
    newAuthorisation = true;
}

int CliInteraction::ChooseFromList(const wxString&, const wxString&, const wxArrayString& choices)
{
    const int count = static_cast<int>(choices.size());
    if (newAuthorisation) {
        // The chooser lists "--NEW--" last.
        return count > 0 && choices[count - 1] == kNewEntry ? count - 1 : -1;
    }
    for (int i = 0; i + 1 < count; ++i) {
        if (choices[i] == storedCompany)
            return i;
    }
    return -1;
}

bool CliInteraction::ConfirmOkCancel(const wxString&, const wxString&)
{
    if (!newAuthorisation) {
        // Only the authorise command runs the browser flow; a backup or an
        // extension must never end up waiting for someone at a browser.
        authorisationRefused = true;
        return false;
    }
    Console& console = Console::Get();
    console.EndTransient();
    console.Out("Quillvault needs your consent in a web browser to access your QuickBooks Online company.");
    console.Out("When you have authorised access, the browser shows a company ID and an authorisation code");
    console.Out("to enter here.");
    return true;
}

bool CliInteraction::AskYesNo(const wxString& caption, const wxString& text)
{
    Console& console = Console::Get();
    console.EndTransient();
    if (!StdinIsTerminal()) {
        console.Err(caption + ": " + OneLine(text) + " Answered No: there is no terminal to ask on.");
        return false;
    }
    console.Out(caption);
    console.Out(text);
    console.Prompt("[y/N] ");
    std::string answer;
    if (ReadLineFrom(STDIN_FILENO, answer) != ReadResult::Line)
        return false;
    return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

void CliInteraction::OpenBrowser(const wxString& url)
{
    Console& console = Console::Get();
    console.EndTransient();
    console.Out("Open this address in a web browser, sign in and authorise Quillvault:");
    console.Address("  " + url);
    browserStarted = platform::StartBrowser(url);
}

void CliInteraction::WaitForBrowser(int milliseconds)
{
    if (browserStarted)
        wxMilliSleep(milliseconds);
}

bool CliInteraction::EnterAuthorisationCodes(const wxString& title, wxString& companyId, wxString& authorisationCode)
{
    Console& console = Console::Get();
    console.EndTransient();
    console.Out(title);
    std::string id;
    std::string code;
    console.Prompt("Company ID : ");
    ReadResult result = ReadLineFrom(STDIN_FILENO, id);
    if (result == ReadResult::Line) {
        console.Prompt("Authorisation Code : ");
        result = ReadLineFrom(STDIN_FILENO, code);
    }
    if (!StdinIsTerminal())
        console.Prompt("\n");
    if (result != ReadResult::Line) {
        codesCancelled = true;
        WipeString(code);
        return false;
    }
    companyId = wxString::FromUTF8(id.data(), id.size());
    authorisationCode = wxString::FromUTF8(code.data(), code.size());
    WipeString(code);
    TrimCodes(companyId);
    TrimCodes(authorisationCode);
    return true;
}

bool CliInteraction::WaitForRedirect(const wxString&, const wxString&, int seconds,
                                     const std::function<bool(int milliseconds)>& poll)
{
    Console& console = Console::Get();
    console.EndTransient();
    console.Out("Waiting for the browser to hand the authorisation back (Ctrl+C cancels)...");
    // Short polls, so that Ctrl+C ends the wait at once.
    for (int waited = 0; waited < seconds * 1000; waited += 250) {
        if (CancelRequested()) {
            codesCancelled = true;
            return false;
        }
        if (poll(250))
            return true;
    }
    console.Err(wxString::Format("No answer came from the browser within %d minutes.", seconds / 60));
    return false;
}
