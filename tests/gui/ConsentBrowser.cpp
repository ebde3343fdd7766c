#include "gui/ConsentBrowser.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <regex>
#include <thread>

#include <curl/curl.h>
#include <sys/stat.h>
#include <wx/dir.h>
#include <wx/filename.h>

namespace {

size_t Collect(char* data, size_t size, size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

HttpAnswer Perform(const std::string& url, const std::string* form)
{
    HttpAnswer answer;
    CURL* curl = curl_easy_init();
    if (!curl) {
        answer.error = "no libcurl handle";
        return answer;
    }
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // The sandbox is on this machine: no proxy of the environment applies.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    if (form)
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, form->c_str());
    const CURLcode result = curl_easy_perform(curl);
    if (result == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
        char* redirect = nullptr;
        if (curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &redirect) == CURLE_OK && redirect)
            answer.location = redirect;
    } else {
        answer.error = curl_easy_strerror(result);
    }
    curl_easy_cleanup(curl);
    return answer;
}

std::string Escape(const std::string& text)
{
    char* escaped = curl_easy_escape(nullptr, text.c_str(), static_cast<int>(text.size()));
    std::string result = escaped ? escaped : "";
    curl_free(escaped);
    return result;
}

std::string Unescape(std::string text)
{
    static const std::pair<const char*, const char*> entities[] = {{"&lt;", "<"},   {"&gt;", ">"},  {"&quot;", "\""},
                                                                   {"&#x27;", "'"}, {"&#39;", "'"}, {"&amp;", "&"}};
    for (const auto& entity : entities) {
        const std::string from = entity.first;
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
            text.replace(at, from.size(), entity.second);
    }
    return text;
}

std::map<std::string, std::string> Attributes(const std::string& tag)
{
    std::map<std::string, std::string> attributes;
    static const std::regex attribute(R"re(([A-Za-z_-]+)="([^"]*)")re");
    for (std::sregex_iterator it(tag.begin(), tag.end(), attribute), end; it != end; ++it)
        attributes[(*it)[1]] = Unescape((*it)[2]);
    return attributes;
}

std::vector<std::map<std::string, std::string>> Inputs(const std::string& html)
{
    std::vector<std::map<std::string, std::string>> inputs;
    static const std::regex input(R"(<input\b[^>]*>)");
    for (std::sregex_iterator it(html.begin(), html.end(), input), end; it != end; ++it)
        inputs.push_back(Attributes(it->str()));
    return inputs;
}

// "http://host:port" of an absolute URL.
std::string Origin(const std::string& url)
{
    const size_t hostStart = url.find("://");
    if (hostStart == std::string::npos)
        return std::string();
    return url.substr(0, url.find('/', hostStart + 3));
}

std::string Resolve(const std::string& base, const std::string& reference)
{
    if (reference.find("://") != std::string::npos)
        return reference;
    return Origin(base) + reference;
}

} // namespace

HttpAnswer HttpGet(const std::string& url)
{
    return Perform(url, nullptr);
}

HttpAnswer HttpPostForm(const std::string& url, const std::vector<std::pair<std::string, std::string>>& fields)
{
    std::string form;
    for (const auto& field : fields) {
        if (!form.empty())
            form += '&';
        form += Escape(field.first) + "=" + Escape(field.second);
    }
    return Perform(url, &form);
}

ConsentBrowser::ConsentBrowser()
{
    wxFileName::Mkdir(folder.File("opened"), wxS_DIR_DEFAULT);
    const std::string script = "#!/bin/sh\n"
                               "# Records the address it is asked to open, one file per call.\n"
                               "dir='" +
                               std::string(folder.File("opened").utf8_str()) +
                               "'\n"
                               "tmp=$(mktemp \"$dir/.open.XXXXXX\") || exit 1\n"
                               "printf '%s\\n' \"$1\" > \"$tmp\" && mv \"$tmp\" \"$dir/$(date +%s%N)-$$.url\"\n";
    WriteFileBytes(Command(), script);
    chmod(Command().utf8_str(), 0755);
}

wxString ConsentBrowser::Command() const
{
    return folder.File("record-url.sh");
}

void ConsentBrowser::RegisterIn(const wxString& dataHome, const wxString& configHome) const
{
    const wxString applications = dataHome + "/applications";
    wxFileName::Mkdir(applications, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    wxFileName::Mkdir(configHome, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    const std::string desktop = "[Desktop Entry]\n"
                                "Type=Application\n"
                                "Name=Quillvault test browser\n"
                                "Exec=\"" +
                                std::string(Command().utf8_str()) +
                                "\" %u\n"
                                "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n"
                                "NoDisplay=true\n";
    WriteFileBytes(applications + "/quillvault-test-browser.desktop", desktop);
    const std::string associations = "[Default Applications]\n"
                                     "x-scheme-handler/http=quillvault-test-browser.desktop\n"
                                     "x-scheme-handler/https=quillvault-test-browser.desktop\n"
                                     "[Added Associations]\n"
                                     "x-scheme-handler/http=quillvault-test-browser.desktop;\n"
                                     "x-scheme-handler/https=quillvault-test-browser.desktop;\n";
    WriteFileBytes(configHome + "/mimeapps.list", associations);
}

std::vector<std::string> ConsentBrowser::Opened() const
{
    wxArrayString files;
    wxDir::GetAllFiles(folder.File("opened"), &files, "*.url", wxDIR_FILES);
    files.Sort();
    std::vector<std::string> urls;
    for (const wxString& file : files) {
        std::string url = ReadFileBytes(file);
        while (!url.empty() && (url.back() == '\n' || url.back() == '\r'))
            url.pop_back();
        urls.push_back(url);
    }
    return urls;
}

std::string ConsentBrowser::WaitForOpened(size_t known, int seconds) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        const std::vector<std::string> urls = Opened();
        if (urls.size() > known)
            return urls.back();
        if (std::chrono::steady_clock::now() > deadline)
            return std::string();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool ConsentBrowser::Consent(const std::string& url, const std::string& companyName, const std::string& realm,
                             std::string& redirect, std::string& error)
{
    const HttpAnswer consent = HttpGet(url);
    if (consent.status != 200) {
        error = "consent page: HTTP " + std::to_string(consent.status) + " " + consent.error;
        return false;
    }

    // The form whose hidden realm field names the company, as the user picks
    // it by its name on the page.
    static const std::regex formPattern(R"(<form\b[^>]*>[\s\S]*?</form>)");
    for (std::sregex_iterator it(consent.body.begin(), consent.body.end(), formPattern), end; it != end; ++it) {
        const std::string form = it->str();
        std::vector<std::pair<std::string, std::string>> fields;
        bool forRealm = false;
        for (const auto& input : Inputs(form)) {
            const auto name = input.find("name");
            const auto value = input.find("value");
            if (name == input.end() || value == input.end())
                continue;
            fields.emplace_back(name->second, value->second);
            forRealm = forRealm || (name->second == "realm" && value->second == realm);
        }
        if (!forRealm)
            continue;
        if (Unescape(form).find(companyName) == std::string::npos) {
            error = "the consent page does not name the company beside its Authorise button";
            return false;
        }
        const std::string tag = form.substr(0, form.find('>') + 1);
        const auto attributes = Attributes(tag);
        const auto action = attributes.find("action");
        const auto method = attributes.find("method");
        if (action == attributes.end()) {
            error = "the company's form has no action";
            return false;
        }
        const std::string target = Resolve(url, action->second);
        HttpAnswer authorised;
        if (method != attributes.end() && (method->second == "post" || method->second == "POST")) {
            authorised = HttpPostForm(target, fields);
        } else {
            std::string query;
            for (const auto& field : fields)
                query += (query.empty() ? "?" : "&") + Escape(field.first) + "=" + Escape(field.second);
            authorised = HttpGet(target + query);
        }
        if (authorised.status < 300 || authorised.status > 399 || authorised.location.empty()) {
            error = "Authorise: expected a redirect, got HTTP " + std::to_string(authorised.status) + " " +
                    authorised.error;
            return false;
        }
        redirect = Resolve(target, authorised.location);
        return true;
    }
    error = "the consent page has no Authorise form for realm " + realm;
    return false;
}

bool ConsentBrowser::Authorise(const std::string& url, const std::string& companyName, const std::string& realm,
                               AuthorisationCodes& codes, std::string& error)
{
    std::string redirect;
    if (!Consent(url, companyName, realm, redirect, error))
        return false;
    const HttpAnswer callback = HttpGet(redirect);
    if (callback.status != 200) {
        error = "callback page " + redirect + ": HTTP " + std::to_string(callback.status);
        return false;
    }
    for (const auto& input : Inputs(callback.body)) {
        const auto id = input.find("id");
        const auto value = input.find("value");
        if (id == input.end() || value == input.end())
            continue;
        if (id->second == "companyId")
            codes.companyId = value->second;
        else if (id->second == "authorisationCode")
            codes.authorisationCode = value->second;
    }
    if (codes.companyId.empty() || codes.authorisationCode.empty()) {
        error = "the callback page shows no codes";
        return false;
    }
    return true;
}

bool ConsentBrowser::AuthoriseToLoopback(const std::string& url, const std::string& companyName,
                                         const std::string& realm, std::string& error)
{
    std::string redirect;
    if (!Consent(url, companyName, realm, redirect, error))
        return false;
    if (redirect.compare(0, 17, "http://localhost:") != 0) {
        error = "the service redirected to " + redirect + ", not to this computer";
        return false;
    }
    // The program's own listener answers the browser with a short page.
    const HttpAnswer answer = HttpGet(redirect);
    if (answer.status != 200) {
        error = "loopback " + redirect + ": HTTP " + std::to_string(answer.status) + " " + answer.error;
        return false;
    }
    return true;
}
