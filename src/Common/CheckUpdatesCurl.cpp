#include "Common/CheckUpdatesCurl.h"

#include <wx/log.h>

#include "Common/EasyCurl.h"
#include "Common/gwxFileCommon.h"
#include "QBCommon/Endpoints.h"

bool CheckUpdates::GetVersion(wxString name, wxString& version)
{
    EasyCurl curl;
    if (!curl.HasHandle())
        return false;

    const wxString url = wxString::FromUTF8(Endpoints::VersionListURL());
    wxLogDebug("%s\n", "URL:\n" + url);

    wxString response;
    const int result = curl.GetURLToString(url, response);
    if (result != 0) {
        if (result > 0)
            wxLogError("%s", curl.GetErrorText(result));
        wxLogError("%s", "Network Error!\n\nURL:\n" + url);
        return false;
    }
    wxLogDebug("%s\n", "RESPONSE:\n" + response);
    return FindVersion(response, name, version);
}

bool CheckUpdates::FindVersion(const wxString& list, const wxString& name, wxString& version)
{
    const int at = list.Find(name);
    if (name.empty() || at == wxNOT_FOUND)
        return false;
    wxString rest = list.Mid(at);
    ExtractToken(rest, ',');
    version = ExtractToken(rest, '\n');
    TrimLeadingChars(version, " ,\t\r\n");
    TrimTrailingChars(version, " ,\t\r\n");
    return !version.empty();
}

bool CheckUpdates::ToDecimal(const wxString& text, double& value)
{
    // strtod alone would also take hexadecimal, "inf", "nan" and leading
    // blanks; a version is none of these.
    if (text.empty())
        return false;
    bool digits = false;
    for (auto it = text.begin(); it != text.end(); ++it) {
        const wxUniChar c = *it;
        if (c >= '0' && c <= '9')
            digits = true;
        else if (c != '.' && c != '+' && c != '-' && c != 'e' && c != 'E')
            return false;
    }
    return digits && text.ToCDouble(&value);
}

CheckUpdates::Verdict CheckUpdates::Compare(const wxString& ownVersion, const wxString& listedVersion)
{
    if (listedVersion == ownVersion)
        return Verdict::UpToDate;
    double own = 0, listed = 0;
    if (!ToDecimal(ownVersion, own) || !ToDecimal(listedVersion, listed))
        return Verdict::NoUpdates;
    return listed > own ? Verdict::NewerAvailable : Verdict::UpToDate;
}
