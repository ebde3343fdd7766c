// The web browser of the acceptance test. It is registered as the desktop's
// handler of web links (and as $BROWSER), so that the program's own call to
// open the default browser reaches it; it only records the address. The test
// then does on the service's consent page what the user does in a browser:
// press "Authorise" for a company, follow the redirect, and read the two
// codes off the page the service sends the browser to.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <wx/string.h>

#include "support/TempDir.h"

struct HttpAnswer {
    long status = 0;
    std::string body;
    std::string location; // Location header of a redirect
    std::string error;    // libcurl's text when the transfer failed
};

// One request, without following redirects.
HttpAnswer HttpGet(const std::string& url);
HttpAnswer HttpPostForm(const std::string& url, const std::vector<std::pair<std::string, std::string>>& fields);

struct AuthorisationCodes {
    std::string companyId;
    std::string authorisationCode;
};

class ConsentBrowser {
public:
    ConsentBrowser();

    // Makes the recorder the default handler of http and https links in the
    // desktop configuration under these XDG data and config homes.
    void RegisterIn(const wxString& dataHome, const wxString& configHome) const;
    // The recorder's command line, for $BROWSER.
    wxString Command() const;

    // Addresses opened so far, oldest first.
    std::vector<std::string> Opened() const;
    // Waits up to `seconds` until more than `known` addresses have been
    // opened; returns the newest one, or "" when none came.
    std::string WaitForOpened(size_t known, int seconds) const;

    // On the consent page at `url`: checks that it offers `companyName`,
    // submits its "Authorise" form for `realm`, follows the redirect and
    // reads the codes. On failure `error` says where it stopped.
    static bool Authorise(const std::string& url, const std::string& companyName, const std::string& realm,
                          AuthorisationCodes& codes, std::string& error);
    // The same with a loopback redirect: the service sends the browser to
    // the program's listener on localhost, which takes the codes itself.
    static bool AuthoriseToLoopback(const std::string& url, const std::string& companyName, const std::string& realm,
                                    std::string& error);

private:
    // Presses "Authorise" for `realm` and returns the redirect's absolute address.
    static bool Consent(const std::string& url, const std::string& companyName, const std::string& realm,
                        std::string& redirect, std::string& error);

    TempDir folder;
};
